/*
 * Turns the fields of one function record into the display texts of a table row, and supplies
 * small formatting helpers for versions, output states, bit strings and hundredths.
 * format_manual_row reads each field through the record view and passes it through the local text
 * helpers (mode, back mode, intensity) or through output_function_text and area_limit_text. The
 * Basic variant flag blanks columns, and the cluster end member shows dashes. The short overload
 * takes the scanning mode from the working image's header and the program variant, so that global
 * state has to be loaded before it is called.
 */
#include "core/image/function_rows.h"

#include "core/image/device_function_record.h"
#include "core/text/safe_format.h"
#include "core/text/text_tables.h"

namespace {

// Every cell is built as bytes in a std::string and converted byte for byte as Latin-1, so no
// UTF-8 decoding applies.
QString latin1(const std::string& s) { return QString::fromLatin1(s.data(), int(s.size())); }

std::string mode_text(int32_t mode)
{
    struct entry {
        int32_t mode;
        int label;
    };
    // Maps mode codes to text label ids by a linear search over thirteen entries; a code not
    // listed, such as 8, gives the not-defined label.
    static const entry k_modes[] = {
        {0, 122}, {1, 120}, {2, 243}, {3, 174}, {4, 228}, {5, 230}, {6, 260},
        {7, 276}, {128, 292}, {129, 291}, {130, 175}, {131, 176}, {132, 511},
    };
    for (const entry& e : k_modes)
        if (e.mode == mode)
            return txt_label(e.label);
    return txt_label(label_not_defined);
}

std::string back_mode_text(const_function_record rec)
{
    const int32_t mode = rec.field(fr::mode);
    // Modes 2, 3, 5 and 6 leave the back-mode cell empty before any other field is read.
    if (mode == 2 || mode == 3 || mode == 5 || mode == 6)
        return {};
    const int32_t back_mode = rec.field(fr::back_mode);
    const int32_t angle = rec.field(fr::back_angle);
    std::string s;
    // Back mode 4 shows the angle itself in hundredths, so 1250 gives "12.50"; 0, 1 and 3 give
    // labels, and 2 or any other code gives the not-defined label.
    switch (back_mode) {
    case 4: s = safe_format("%3.2f", {centi_to_double(angle)}); break;
    case 0: s = txt_label(label_back_home_pos); break;
    case 1: s = txt_label(label_back_no_return); break;
    case 3: s = txt_label(label_back_start_pos); break;
    default: s = txt_label(label_not_defined); break;
    }
    // A star marks a record whose KO back mode is 1.
    if (rec.field(fr::ko_back_mode) == 1)
        s += "*";
    // Some modes append the back angle again as a second value: a plain integer for 128 and 132,
    // tenths of a second for 7 (25 gives "/  2.5 s"), and hundredths of a second for 129.
    if (mode == 128 || mode == 132)
        s += safe_format("/%5d ", {angle});
    else if (mode == 7)
        s += safe_format("/%5.1f s", {double(angle) / 10.0});
    else if (mode == 129)
        s += safe_format("/%3.2f s ", {centi_to_double(angle)});
    return s;
}

std::string intensity_text(int32_t intensity, bool basic)
{
    // The Basic controller has four levels with consecutive labels starting at ultra low; any
    // other value gives the literal "SW-Error".
    if (basic) {
        if (intensity >= 0 && intensity <= 3)
            return txt_label(label_intensity_ultra_low + intensity);
        return "SW-Error";
    }
    // Otherwise 0 and 7 are named, and the levels between are shown one-based, so 3 shows " 4".
    if (intensity == 0)
        return txt_label(label_intensity_min);
    if (intensity == 7)
        return txt_label(label_intensity_max);
    return safe_format("%2d", {int64_t(intensity) + 1});
}

}  // namespace

std::string function_mode_text(int32_t mode) { return mode_text(mode); }

const char* const function_row_titles[function_row_columns] = {
    "FuncNo",        "Name",          "Mode",          "BackMode",      "NextFunc",    "KOFunc",      "ObjectPos",
    "TeachLimit",    "Tolerance",     "Intensity",     "Counter",       "Counter Limit", "Out1 Function",
    "Out2 Function", "Out3 Function", "Out4 Function", "Warning Min",   "Warning Max", "Error Min",   "Error Max",
};

// The cells follow function_row_titles. A cluster record's number gets the suffix of its member
// position, so member 2 turns n 12 into "012 L". Only a flagged cluster record whose number
// cluster_end reports hides its numeric cells behind dashes.
QStringList format_manual_row(int n, const_function_record rec, int32_t scanning_mode, const program_variant& d)
{
    // A non-zero family flag means the Basic controller: its name, back mode, next function,
    // object position, out4 and area-limit cells are blank.
    const bool basic = d.family_flag != 0;
    const int32_t flags = rec.field(fr::flags);
    const bool cluster = (flags & fr::flag_cluster) != 0;
    const uint32_t member = fr::cluster_member(uint32_t(n));
    const bool hidden = cluster && fr::cluster_end(uint32_t(n));
    const int32_t mode = rec.field(fr::mode);

    QStringList row;
    static const char* const k_suffix[fr::cluster_size] = {"RL", "R", "L", "LR"};
    row << latin1(cluster ? safe_format("%03d %s", {n, k_suffix[member]}) : safe_format("%03d", {n}));
    row << (basic ? QString() : latin1(rec.name()));
    row << latin1(mode_text(mode));
    row << (basic ? QString() : latin1(back_mode_text(rec)));

    const int32_t next = rec.field(fr::next_func);
    // -1 means no next or KO function and becomes four spaces, the width of "%4d"; the next
    // function is also blank for Basic.
    row << latin1(next == -1 || basic ? std::string("    ") : safe_format("%4d", {next}));
    const int32_t ko = rec.field(fr::ko_func);
    row << latin1(ko == -1 ? std::string("    ") : safe_format("%4d", {ko}));

    // Modes 128 and 132 hold the object position as a plain count; every other mode holds it in
    // hundredths.
    const int32_t object = rec.field(fr::object_pos);
    if (hidden)
        row << QStringLiteral("-----");
    else if (basic)
        row << QStringLiteral("     ");
    else if (mode == 128 || mode == 132)
        row << latin1(safe_format("%5d", {object}));
    else
        row << latin1(safe_format("%3.2f", {centi_to_double(object)}));

    row << (hidden ? QStringLiteral("-----") : latin1(safe_format("%3.2f", {centi_to_double(rec.field(fr::teach_limit))})));

    const int32_t tolerance = rec.field(fr::tolerance);
    if (hidden) {
        row << QStringLiteral("----");
    } else {
        std::string t = safe_format("%2.2f", {centi_to_double(tolerance)});
        // In scanning mode 2, a tolerance above 50 hundredths is flagged, so 60 shows "0.60 !!".
        if (scanning_mode == 2 && tolerance > 50)
            t += " !!";
        row << latin1(t);
    }

    row << (hidden ? QStringLiteral("---") : latin1(intensity_text(rec.field(fr::intensity), basic)));
    row << (hidden ? QStringLiteral("-----") : latin1(safe_format("%5d", {rec.field(fr::counter)})));
    row << (hidden ? QStringLiteral("-----") : latin1(safe_format("%5d", {rec.field(fr::counter_limit)})));

    // The output-function cells are filled even for a hidden cluster member.
    row << latin1(output_function_text(rec.field(fr::out1)));
    row << latin1(output_function_text(rec.field(fr::out2)));
    row << latin1(output_function_text(rec.field(fr::out3)));
    row << (basic ? QString() : latin1(output_function_text(rec.field(fr::out4))));

    // The four area limits are blank for every cluster record, not only the hidden one, and empty
    // for Basic; otherwise each goes through area_limit_text with the record's flags.
    for (uint32_t off : {fr::warn_min, fr::warn_max, fr::err_min, fr::err_max}) {
        if (cluster)
            row << QStringLiteral("   ");
        else if (basic)
            row << QString();
        else
            row << latin1(area_limit_text(flags, rec.field(off)));
    }
    return row;
}

QStringList format_manual_row(int n, const_function_record rec)
{
    return format_manual_row(n, rec, g_config_image().header().field(hdr::scanning_mode), g_program_variant());
}

std::string output_function_text(int32_t code)
{
    // Codes outside 0 to 14 never reach the label table.
    if (code < 0 || code >= output_function_count)
        return txt_label(label_not_defined);
    return output_function_label(int(code));
}

std::string area_limit_text(int32_t flags, int32_t value)
{
    std::string s;
    // When bits 14 and 15 are both set, the low four bits choose a label, so 0xC003 gives the
    // scan-limit label. Any other value is hundredths, so 1500 with flags bit 0 clear gives "15.00
    // abs".
    if ((uint32_t(value) & 0xC000u) == 0xC000u) {
        switch (value & 0xF) {
        case 1: s = txt_label(label_area_ko_function); break;
        case 2: s = txt_label(label_area_reserved); break;
        case 3: s = txt_label(label_area_scan_limit); break;
        default: s = txt_label(label_not_defined); break;
        }
    } else {
        s = safe_format("%3.2f", {centi_to_double(value)});
    }
    s += (flags & 1) ? " rel" : " abs";
    return s;
}

// Major and minor sit in the top two bytes of w2, with the year in its low half. Patch and build
// are in w3, and day and month are in bytes 1 and 2 of w1. A w2 of 0x02010000 gives major 1 and
// minor 2.
std::string format_version_text(uint32_t w1, uint32_t w2, uint32_t w3)
{
    const unsigned major = (w2 >> 16) & 0xFF;
    const unsigned minor = (w2 >> 24) & 0xFF;
    const unsigned patch = w3 & 0xFF;
    const unsigned build = (w3 >> 16) & 0xFFFF;
    const unsigned day = (w1 >> 8) & 0xFF;
    const unsigned month = (w1 >> 16) & 0xFF;
    const unsigned year = w2 & 0xFFFF;
    // A zero patch drops both the patch and the build, even when the build is non-zero.
    if (patch != 0)
        return safe_format("V%02d.%02d.%02d.%03d %02d.%02d.%4d", {major, minor, patch, build, day, month, year});
    return safe_format("V%02d.%02d %02d.%02d.%4d", {major, minor, day, month, year});
}

std::string format_output_state_text(uint32_t flags)
{
    // 0x20 is tested first, so a value with both bits shows the active label.
    if (flags & 0x20)
        return txt_label(label_active);
    if (flags & 0x10)
        return txt_label(label_plugged);
    return "--------";
}

std::string connection_title_suffix(bool from_controller, const std::string& file_name)
{
    return from_controller ? std::string(" / Controller") : " / " + file_name;
}

int compare_version_triples(const uint8_t a[3], const uint8_t b[3])
{
    // The first differing byte decides, giving major, then minor, then patch order, so {1,9,0}
    // compares below {2,0,0}.
    for (int i = 0; i < 3; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

double centi_to_double(int32_t value) { return double(value) / 100.0; }

// With swap set the two bytes are exchanged, so 0x1234 becomes 0x3412.
uint16_t swap16_if(uint16_t value, bool swap) { return swap ? uint16_t((value >> 8) | (value << 8)) : value; }

std::string format_bit_string(uint32_t value, int n, bool high_first, int group, char separator)
{
    // n is clamped to 0..32, so no shift goes past bit 31.
    if (n < 0)
        n = 0;
    if (n > 32)
        n = 32;
    std::string s;
    if (!high_first) {
        // Low-first ignores group, so 0b110 with n 3 gives "011".
        for (int b = 0; b < n; ++b)
            s += ((value >> b) & 1) ? '1' : '0';
        return s;
    }
    // A separator follows every group-th character unless bit 0 was just written, so none trails:
    // 0xA5 with n 8 and group 4 gives "1010 0101".
    for (int b = n - 1, count = 0; b >= 0; --b) {
        s += ((value >> b) & 1) ? '1' : '0';
        ++count;
        if (group > 0 && count % group == 0 && b > 0)
            s += separator;
    }
    return s;
}
