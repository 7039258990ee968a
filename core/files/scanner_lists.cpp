/*
 * Keeps one shared scanner list state. read_scanner_list and parse_scanner_list fill its code
 * table from scannerx.lst. rebuild_scanner_lists empties a two-column model (text, id) and refills
 * it from that file or from the controller's scanner sets. Every row passes add_scanner_row, which
 * shows it only when the code stored for its id has the host family's bit, so codes must be in
 * place before the rows that use them. The rebuild also records the entry texts, the auto-detect
 * text and set, and the user sets' names and flags.
 */
#include "core/files/scanner_lists.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QList>
#include <QSortFilterProxyModel>
#include <cstdio>

#include "core/device/device_calls.h"
#include "core/files/app_dirs.h"
#include "core/files/file_helpers.h"
#include "core/files/scanner_sets.h"
#include "core/text/text_tables.h"
#include "core/text/user_seam.h"

scanner_list_state& g_scanner_lists()
{
    static scanner_list_state s;
    return s;
}

namespace {
constexpr uint32_t user_set_code = 0xE0000;  // family bits 17 to 19: the user sets' families
constexpr int user_id_bit = 0x80;

QString scanner_list_path()
{
    return app_file(QStringLiteral("scannerx.lst"));
}

// The list holds 50 short lines; a file is read this far at most.
constexpr qint64 scanner_list_read_limit = qint64(1) << 20;

// One line without its line end (LF or CR LF).
QByteArray strip_line_end(QByteArray line)
{
    // split_lines has already removed the LF. The second chop drops one trailing control byte,
    // such as the CR of a CR LF line.
    if (line.endsWith('\n'))
        line.chop(1);
    if (!line.isEmpty() && static_cast<unsigned char>(line.back()) < ' ')
        line.chop(1);
    return line;
}

bool has_attribute(const QByteArray& line)
{
    // Entry text starts at index 9, after the eight hex digits and one separator. A line shorter
    // than 10 bytes, or whose byte 9 is a blank or '!' (outside 34..126), has no entry.
    if (line.size() < 10)
        return false;
    const unsigned char c = static_cast<unsigned char>(line[9]);
    return c >= 34 && c <= 126;
}

bool read_code(const QByteArray& line, uint32_t& code)
{
    unsigned int v = 0;
    // sscanf relies on the terminating zero that QByteArray keeps. It reads at most eight hex
    // digits and fails when the line does not start with one.
    if (std::sscanf(line.constData(), "%08x", &v) != 1)
        return false;
    code = v;
    return true;
}

QList<QByteArray> split_lines(const QByteArray& text)
{
    // A text that ends in a line end splits into one extra empty piece. Dropping it keeps "a\nb\n"
    // at two lines.
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

void clear_model(QAbstractItemModel* model)
{
    if (!model)
        return;
    // Leaves the model empty with exactly the two columns add_scanner_row writes.
    if (model->rowCount() > 0)
        model->removeRows(0, model->rowCount());
    if (model->columnCount() < 2)
        model->insertColumns(model->columnCount(), 2 - model->columnCount());
    else if (model->columnCount() > 2)
        model->removeColumns(2, model->columnCount() - 2);
}

void set_error(error_record& err, int code)
{
    err.set(err_type_host, code, err_severity_error, err_arg_none, 0);
}

bool rebuild_from_file(QAbstractItemModel* model, error_record& err)
{
    scanner_list_state& s = g_scanner_lists();
    s.user_set_flags = {0, 0};
    s.count = 0;
    QFile f;
    // A missing file is reported to the user and ends the rebuild with `err` untouched. The count
    // and user flags are already cleared by then.
    if (!open_regular_file(f, scanner_list_path())) {
        ui::current().message(ui::box_kind::critical, QStringLiteral("Error"),
                              QStringLiteral("Error: File SCANNER.LST not found!"));
        return false;
    }
    const QList<QByteArray> lines = split_lines(f.read(scanner_list_read_limit));
    for (const QByteArray& raw : lines) {
        const QByteArray line = strip_line_end(raw);
        // A line of 256 bytes or more, or one whose code cannot be read, stops the list with the
        // attributes error. Lines without entry text are only skipped here, whereas
        // parse_scanner_list rejects them.
        if (line.size() >= 256) {
            set_error(err, host_error_scanner_list_attributes);
            break;
        }
        if (!has_attribute(line))
            continue;
        uint32_t code = 0;
        if (!read_code(line, code)) {
            set_error(err, host_error_scanner_list_attributes);
            break;
        }
        // The list keeps 50 scanners; the two entries behind them belong to the user sets.
        if (s.count >= scanner_list_state::max_codes)
            break;
        // The code is stored before the row is added because add_scanner_row filters by codes[id].
        // The row id is the entry's index in the code table.
        s.codes[s.count] = code;
        const QString text = QString::fromLatin1(line.mid(9));
        add_scanner_row(model, text, s.count);
        s.texts.append(text);
        if (s.count == 0)
            s.auto_detect_text = QStringLiteral(".ZP_AutoDetect");
        ++s.count;
    }
    // The two user entries take ids count and count + 1 with the user-set code, so only families
    // with bits 17 to 19 show them. With 50 scanners they sit at indexes 50 and 51, the last two
    // of the table.
    s.codes[s.count] = user_set_code;
    s.codes[s.count + 1] = user_set_code;
    add_scanner_row(model, QStringLiteral("USER_0_NotDef"), s.count);
    add_scanner_row(model, QStringLiteral("USER_1_NotDef"), s.count + 1);
    return s.count >= 5;
}

bool rebuild_from_controller(QAbstractItemModel* model)
{
    scanner_list_state& s = g_scanner_lists();
    int count = 0;
    QString set0_name;
    scanner_record rec;
    s.auto_detect_set = 1;
    for (int set = 0; set < 128; ++set) {
        error_record e;
        bool exists = false;
        bool ok = g_device_calls().wait_idle(e);
        if (ok) {
            g_device_calls().refresh_device_info();
            ok = read_scanner_set(static_cast<uint8_t>(set), 1, rec, exists, e) && exists && !rec.name().isEmpty();
        }
        // A failure at set 0 still counts a placeholder auto-detect row and sets the text
        // "ErrorAutoDetect". A failure at any later set, including a missing set or an empty name,
        // ends the scan.
        if (!ok) {
            if (set != 0)
                break;
            s.auto_detect_text = QStringLiteral("ErrorAutoDetect");
            rec.set_name(QStringLiteral(".ZP_AutoDetect"));
            add_scanner_row(model, rec.name(), count);
            s.texts.append(rec.name());
            ++count;
            continue;
        }
        const QString name = scanner_set_list_name(rec);
        // Reserved sets are skipped without being counted, so they take no P number.
        if (name == QLatin1String("ZP_Reserved"))
            continue;
        QString shown = name;
        // A name that does not start with P or p gets a number from the running count. For
        // example, count 3 and name "AB" give "P003 (AB)".
        if (!name.startsWith(QLatin1Char('P')) && !name.startsWith(QLatin1Char('p')))
            shown = QString::asprintf("P%03d (", count) + name + QLatin1Char(')');
        QString row = shown;
        // Set 0's row reads ".ZP_AutoDetect", and the auto-detect text is its shown name plus "*".
        // A later set with the same name becomes auto_detect_set and replaces the digits of a
        // "P000" text. For example, set 7 turns "P000 (AB)*" into "P007 (AB)*".
        if (set == 0) {
            set0_name = name;
            s.auto_detect_text = shown + QLatin1Char('*');
            row = QStringLiteral(".ZP_AutoDetect");
        } else if (!set0_name.isEmpty() && name == set0_name && s.auto_detect_set == 1) {
            s.auto_detect_set = set;
            if (s.auto_detect_text.startsWith(QLatin1String("P000")))
                s.auto_detect_text.replace(1, 3, QString::asprintf("%03d", set));
        }
        // The code list has no entry for sets counted beyond it: such rows stay hidden.
        if (count < scanner_list_state::max_codes)
            add_scanner_row(model, row, count);
        s.texts.append(row);
        ++count;
    }
    s.count = static_cast<uint16_t>(count);
    // User sets are read only after at least 5 entries. Their set byte is 0x80 | k, and their ids
    // 128 and 129 carry user_id_bit, so they are tested against the user-set code.
    if (count >= 5) {
        for (int k = 0; k < 2; ++k) {
            error_record e;
            bool exists = false;
            bool ok = g_device_calls().wait_idle(e);
            if (ok) {
                g_device_calls().refresh_device_info();
                ok = read_scanner_set(static_cast<uint8_t>(user_id_bit | k), 1, rec, exists, e) && exists &&
                     !rec.name().isEmpty();
            }
            QString row;
            if (ok) {
                row = QStringLiteral("USER_%1_").arg(k) + scanner_set_list_name(rec);
                s.user_set_flags[size_t(k)] = 1;
            } else {
                row = QStringLiteral("USER_%1_NotDef").arg(k);
                s.user_set_flags[size_t(k)] = 0;
            }
            add_scanner_row(model, row, k + 128);
            s.user_set_names[size_t(k)] = row;
        }
    }
    return count >= 5;
}
}  // namespace

void parse_scanner_list(const QByteArray& text, scanner_list_state& s, error_record& err)
{
    // Only the count is reset. Codes beyond the new count keep their old values.
    s.count = 0;
    for (const QByteArray& raw : split_lines(text)) {
        const QByteArray line = strip_line_end(raw);
        // A 51st code ends the parse silently.
        if (line.isEmpty())
            continue;
        if (!has_attribute(line)) {
            set_error(err, host_error_scanner_list_attributes);
            return;
        }
        uint32_t code = 0;
        if (!read_code(line, code)) {
            set_error(err, host_error_scanner_list_format);
            return;
        }
        if (s.count >= scanner_list_state::max_codes)
            return;
        s.codes[s.count++] = code;
    }
}

void read_scanner_list()
{
    // The count is cleared before the open, so a missing file leaves an empty list. Format errors
    // are shown to the user.
    g_scanner_lists().count = 0;
    QFile f;
    if (!open_regular_file(f, scanner_list_path()))
        return;
    error_record err;
    parse_scanner_list(f.read(scanner_list_read_limit), g_scanner_lists(), err);
    if (err.failed())
        g_host_context().show_error(err);
}

bool add_scanner_row(QAbstractItemModel* model, const QString& text, int id)
{
    // The family number n is bits 4 to 7 of the family code and selects bit 15 + n. For example,
    // 0x30 gives n 3 and bit 18 (0x40000), which is inside 0xE0000. Only family numbers 2 to 4
    // show user rows.
    const int n = (g_host_context().family_code() >> 4) & 0x0F;
    const uint32_t family_bit = 1u << (15 + n);
    bool shown;
    // An id with bit 0x80 is a controller user set. Any other id indexes the code table and must
    // lie within its 52 entries.
    if (id & user_id_bit)
        shown = (family_bit & user_set_code) != 0;
    else
        shown = id >= 0 && id < static_cast<int>(g_scanner_lists().codes.size()) &&
                (g_scanner_lists().codes[static_cast<size_t>(id)] & family_bit) != 0;
    if (!shown || !model)
        return false;
    if (model->columnCount() < 2)
        model->insertColumns(model->columnCount(), 2 - model->columnCount());
    // Each row goes to the top, so the model holds rows in reverse order of adding. Column 1 keeps
    // the id.
    if (!model->insertRow(0))
        return false;
    model->setData(model->index(0, 0), text, Qt::EditRole);
    model->setData(model->index(0, 1), id, Qt::EditRole);
    return true;
}

bool rebuild_scanner_lists(QAbstractItemModel* model, QSortFilterProxyModel* proxy, error_record& err)
{
    // Only the code is cleared. The file path may set an error; the controller path never touches
    // `err`.
    err.code = 0;
    clear_model(model);
    g_scanner_lists().texts.clear();
    g_scanner_lists().user_set_names = scanner_list_state{}.user_set_names;
    bool result;
    if (g_host_context().data_source() == source_file)
        result = rebuild_from_file(model, err);
    else
        result = rebuild_from_controller(model);
    // The proxy is connected after the rows are in place, and only when it shows another model.
    if (proxy && model && proxy->sourceModel() != model)
        proxy->setSourceModel(model);
    return result;
}

void reset_scanner_lists_for_tests()
{
    g_scanner_lists() = scanner_list_state{};
}

void probe_scanner_text()
{
    scanner_record rec;
    error_record err;
    // Unlike the controller rebuild, the name is used as read, with blanks kept and no P number.
    if (read_scanner_set_name(0, rec, err))
        g_scanner_lists().auto_detect_text = rec.name() + QLatin1Char('*');
    else
        g_scanner_lists().auto_detect_text = QStringLiteral("ErrorAutoDetect");
}
