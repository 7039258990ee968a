/*
 * Turns the raw 56-byte entries of the controller's error buffer into table rows and into the text
 * of the report file. error_buffer_rows reads each entry's little-endian fields at fixed offsets
 * and formats them with the small text helpers for time, status bits, source and error code.
 * Before any entry whose high time word has its top bit set, it inserts an extra PowerOn row.
 * error_report_text then writes a head block, followed by one fixed-width line per row, with
 * continuation lines for the further lines of each row's E-Code and F-Code details. The shared
 * state is one function-local static reached through g_error_buffer.
 */
#include "manual/manual_error_buffer.h"

#include "platform/le_bytes.h"
#include "state/status_texts.h"

namespace {

// The top bit of an entry's high time word (bytes 8-11) marks an entry after power-on: it is
// masked out of the time and makes error_buffer_rows add a PowerOn row.
constexpr uint32_t power_on_bit = 0x80000000u;

}  // namespace

// Built on the first call and shared by every caller; reset() puts it back to its defaults.
error_buffer_state& g_error_buffer()
{
    static error_buffer_state s;
    return s;
}

// Joins the two words, without the power-on bit, into a millisecond count and splits it up.
// Example: low 90061001, high 0 gives ms 1 and 90061 s, so s 1, m 1, h 1, days 1, which prints as
// "(01) 01:01:01.001". Each part is cut to 16 bits before printing.
QString error_time_text(uint32_t low, uint32_t high)
{
    uint64_t t = (uint64_t(high & ~power_on_bit) << 32) | low;
    const uint64_t ms = t % 1000;
    t /= 1000;
    const uint64_t s = t % 60, m = (t / 60) % 60, h = (t / 3600) % 24, days = t / 86400;
    return QString::asprintf("(%02u) %02u:%02u:%02u.%03u", unsigned(uint16_t(days)), unsigned(uint16_t(h)),
                             unsigned(uint16_t(m)), unsigned(uint16_t(s)), unsigned(uint16_t(ms)));
}

// Writes the 16 bits from bit 15 down, with a dash after bit 8 to part the two bytes: 0x0102 gives
// "00000001-00000010".
QString error_scode_text(uint16_t bits)
{
    QString t;
    for (int b = 15; b >= 0; --b) {
        t += (bits >> b) & 1 ? QLatin1Char('1') : QLatin1Char('0');
        if (b == 8)
            t += QLatin1Char('-');
    }
    return t;
}

// Sources 0-9 have names; any other value shows as two hex digits and an h, e.g. 12 gives "0Ch".
QString error_source_text(uint8_t source)
{
    static const char* const names[] = {"TVX",  "Inputs", "PB Local",  "PB Table", "PB 9",
                                        "USB",  "Auto",   "Next Func", "DN Local", "DN Table"};
    return source < 10 ? QString::fromLatin1(names[source]) : QString::asprintf("%02Xh", source);
}

QString error_code_text(uint8_t code)
{
    struct entry {
        uint8_t code;
        const char* text;
    };
    static const entry texts[] = {
        {2, " Waiting position, (wand is in HomePos)"},  {14, " Rereference error, no HomePos found"},
        {26, " Scanner error (scanner could not move)"}, {27, " Minimum teach angle not reached"},
        {28, " Teach without a tool/object"},             {29, " Move To HomePos problem"},
        {36, " Stop before tool"},                        {37, " No Object at set position"},
        {43, " Preposition not reached"},                 {63, " Go Position not reached"},
        {70, " Cable broken or scanner error -> power off"},
    };
    // A linear search of the small table; any code that is not in it gives "Common error".
    for (const entry& e : texts)
        if (e.code == code)
            return QString::fromLatin1(e.text);
    return QStringLiteral("Common error");
}

// Entry offsets read here: counter at 0, time words at 4 and 8, error code at 12, source at 13, a
// detail word at 14, three hundredths values at 18, 22 and 26, S-Code bits at 30, a word at 32,
// function at 34, and F-Code bytes at 36-43. The row number also counts power-on rows.
std::vector<error_buffer_row> error_buffer_rows(const error_buffer_entry* entries, int count, bool advanced)
{
    std::vector<error_buffer_row> rows;
    int number = 1;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = entries[i].data();
        const int32_t counter = le::i32(e);
        // A power-on row has number, counter, "PowerOn" and eight empty cells. Its detail strings
        // stay empty, so the detail lists keep one entry per table row.
        if (le::u32(e + 8) & power_on_bit) {
            error_buffer_row p;
            p.power_on = true;
            p.cells << QString::number(number++) << QString::number(counter) << QStringLiteral("PowerOn");
            for (int c = 0; c < 8; ++c)
                p.cells << QString();
            rows.push_back(p);
        }
        error_buffer_row r;
        const QString text = error_code_text(e[12]);
        // The first line is the code in decimal, the word at 14 in eight hex digits and the word
        // at 32 in four. The error text follows after the newline, and only the report's
        // continuation line carries it.
        r.ecode_detail = QString::asprintf("%03d-%08lX-%04X\n", e[12], static_cast<unsigned long>(le::u32(e + 14)),
                                           unsigned(le::u16(e + 32))) + text;
        QString hex = QString::asprintf("%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", e[36], e[37], e[38], e[39], e[40],
                                        e[41], e[42], e[43]);
        QStringList texts;
        status_texts_from_bits(texts, 0x7F, true, le::u32(e + 36), le::u32(e + 40), true);
        r.fcode_detail = hex;
        for (const QString& t : texts)
            r.fcode_detail += QLatin1Char('\n') + t;
        const QString joined = texts.join(QLatin1Char('\n'));
        // Advanced shows the hex line above the texts; otherwise only the texts are shown, which
        // leaves the cell empty when there are none.
        const QString fcell = advanced ? (texts.isEmpty() ? hex : hex + QLatin1Char('\n') + joined) : joined;
        const uint16_t fn = le::u16(e + 34);
        // Function 0xFFFF shows as "---". The hundredths values print with two decimals, so 1234
        // gives "12.34".
        r.cells << QString::number(number++) << QString::number(counter)
                << error_time_text(le::u32(e + 4), le::u32(e + 8))
                << error_source_text(e[13])
                << (fn == 0xFFFF ? QStringLiteral("---") : QString::asprintf("%03d", fn))
                << QString::asprintf("%.2f", le::i32(e + 18) / 100.0)
                << QString::asprintf("%.2f", le::i32(e + 22) / 100.0)
                << QString::asprintf("%.2f", le::i32(e + 26) / 100.0) << error_scode_text(le::u16(e + 30))
                << (advanced ? r.ecode_detail : text) << fcell;
        r.ecode_tip = text;
        r.fcode_tip = joined;
        rows.push_back(r);
    }
    return rows;
}

namespace {

// Fixed widths for the eleven report columns; a longer value is not cut and pushes the rest of its
// line to the right.
const char* const column_format = "%-4s%-9s%-20s%-12s%-9s%-10s%-10s%-9s%-18s%-18s%-18s";

// Cells missing from `c` print as empty, and cells beyond the eleventh are dropped.
QByteArray columns(const QStringList& c)
{
    QByteArray parts[11];
    for (int i = 0; i < 11; ++i)
        parts[i] = i < c.size() ? c[i].toUtf8() : QByteArray();
    return QString::asprintf(column_format, parts[0].constData(), parts[1].constData(), parts[2].constData(),
                             parts[3].constData(), parts[4].constData(), parts[5].constData(), parts[6].constData(),
                             parts[7].constData(), parts[8].constData(), parts[9].constData(), parts[10].constData())
        .toUtf8();
}

// The name is padded to 30 characters, followed by a space, the value and CR LF.
QByteArray field(const QString& name, const QString& value)
{
    return name.leftJustified(30).toUtf8() + ' ' + value.toUtf8() + "\r\n";
}

// The first detail line already stands in its column, so only the later lines go here, joined by
// "; " after the label. A single-line detail adds nothing.
QByteArray continuation(const char* label, const QString& detail)
{
    const QStringList lines = detail.split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return QByteArray();
    QByteArray b = QByteArray("             ") + label + ":";
    for (int i = 1; i < lines.size(); ++i)
        b += lines[i].toUtf8() + "; ";
    return b + "\r\n";
}

}  // namespace

// Each row keeps its first nine cells, padded to nine. The first line of each detail fills the
// last two columns, and a row without a detail gets empty ones. Each row is followed by its
// continuation lines and a blank line.
QByteArray error_report_text(const error_report_head& h, const QStringList& header, const std::vector<QStringList>& rows,
                             const QStringList& ecode_details, const QStringList& fcode_details)
{
    QByteArray b = "Tarvix Error Buffer\r\n";
    b += field(QStringLiteral("Date:"), h.date);
    b += field(h.cu_label, h.control_unit);
    b += field(h.cu_id_label, h.control_unit_id);
    b += field(h.scanner_label, h.scanner_id);
    b += field(QStringLiteral("I/O Module:"), h.io_module);
    b += field(QStringLiteral("FW_Version:"), h.firmware);
    b += field(QStringLiteral("Firmld Version:"), h.loader);
    b += QString::asprintf("%-30s V%s %s", "Host-Software Version:", "01.34   ", "07.08.2019").toUtf8() + "\r\n\r\n";
    b += field(QStringLiteral("Optional info text ..."), h.info_text) + "\r\n";
    b += columns(header) + "\r\n";
    for (size_t r = 0; r < rows.size(); ++r) {
        const QString e = r < size_t(ecode_details.size()) ? ecode_details[int(r)] : QString();
        const QString f = r < size_t(fcode_details.size()) ? fcode_details[int(r)] : QString();
        QStringList c = rows[r].mid(0, 9);
        while (c.size() < 9)
            c << QString();
        c << e.section(QLatin1Char('\n'), 0, 0) << f.section(QLatin1Char('\n'), 0, 0);
        b += columns(c) + "\r\n";
        b += continuation("E-Code", e);
        b += continuation("F-Code", f);
        b += "\r\n";
    }
    return b;
}
