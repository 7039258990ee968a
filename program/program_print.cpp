/*
 * Builds the program's printout. current_print_context gathers the date, the time, the device
 * family, the connection text, the version texts and three header fields. print_settings_text
 * turns the program window's and the advanced dialog's widgets into fixed-width text lines.
 * print_function_table_text lays out the function table's cells as one line per row.
 * print_program_texts prints both texts, either on the printer or into two PDF files, the second
 * named by function_table_file_name.
 */
#include "program/program_print.h"

#include <QBuffer>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrinter>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextOption>
#include <QTime>

#include "core/device/device_info.h"
#include "core/files/file_helpers.h"
#include "core/image/core_state.h"
#include "core/image/function_rows.h"
#include "core/text/error_texts.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "core/text/user_seam.h"
#include "page_common/tool_views.h"
#include "program/c_dlgw_program.h"
#include "state/shell_state.h"
#include "ui_c_dlg_advancedoptions.h"
#include "ui_c_dlgw_program.h"
#include "widgets/c_my_rbg.h"
#include "widgets/c_qlineedit_extend.h"

namespace {

using txt::plain_label;

// Columns are padded by characters, not by encoded bytes, so that "°" keeps them aligned.
QString left(const QString& s, int width) { return s.leftJustified(width, QLatin1Char(' ')); }
// Cuts before padding, so the result is always exactly width characters; left and right may be
// longer.
QString cut(const QString& s, int width) { return s.left(width).leftJustified(width, QLatin1Char(' ')); }
QString right(const QString& s, int width) { return s.rightJustified(width, QLatin1Char(' ')); }

// A value in hundredths with two decimals, without a detour through floating point.
QString hundredths(int32_t v)
{
    // The magnitude is taken in 64 bits, so negating the smallest int32 cannot overflow. For
    // example, -1234 gives "-12.34", 5 gives "0.05" and -5 gives "-0.05".
    const int64_t a = v < 0 ? -int64_t(v) : int64_t(v);
    return QStringLiteral("%1%2.%3").arg(v < 0 ? QStringLiteral("-") : QString()).arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
}

// Collects the printout as plain text, one '\n' after each line.
class text_builder {
public:
    void line(const QString& s) { text_ += s + QLatin1Char('\n'); }
    void empty() { text_ += QLatin1Char('\n'); }
    void info(const QString& name, const QString& value)
    {
        // The name is padded to 30 characters and the value starts at column 31. An empty value
        // prints as a row of dashes, as with the version texts of a program not read from the
        // controller.
        line(left(name, 30) + QLatin1Char(' ') + (value.isEmpty() ? QStringLiteral("--------------------") : value));
    }
    void section(const QString& title) { line(title + QLatin1Char(':')); }
    // An item labelled by a label text as it stands, with ":" ("Mode    :").
    void item(const QString& name, const QString& value) { raw_item(name + QLatin1Char(':'), value); }
    // An item labelled by its radio group's title, with the selected button's text.
    void group(const c_my_rbg* g) { raw_item(g->title(), g->checked_text()); }
    // Two spaces, a 28-character name and one space put the value at column 31, the same column as
    // info's values.
    void raw_item(const QString& name, const QString& value)
    {
        line(QStringLiteral("  ") + left(name, 28) + QLatin1Char(' ') + value);
    }
    const QString& text() const { return text_; }

private:
    QString text_;
};

}  // namespace

// Firmware and loader texts are filled only for a program read from the controller; otherwise they
// stay empty.
print_context current_print_context()
{
    print_context c;
    const QDateTime now = QDateTime::currentDateTime();
    c.date = now.date().toString(QStringLiteral("dd.MM.yyyy"));
    c.time = now.time().toString(QStringLiteral("hh:mm:ss"));
    c.basic = g_program_variant().family_flag != 0;
    const program_document& doc = g_program_document();
    const bool controller = doc.source == source_controller;
    c.configuration = QString::fromStdString(connection_title_suffix(controller, doc.file_name.toStdString()));
    if (controller) {
        c.firmware = QString::fromStdString(version_record_text(g_device_info().firmware));
        c.loader = QString::fromStdString(version_record_text(g_device_info().loader));
    }
    const_settings_header h = g_config_image().header();
    c.area_flag = h.field(hdr::area_flag);
    c.neg_teach_limit = h.field(hdr::neg_teach_limit);
    c.pb_cmd_options = h.field(hdr::pb_cmd_options);
    return c;
}

QString print_settings_text(const Ui::c_dlgw_program& f, const Ui::c_dlg_advancedoptions& a, const print_context& c)
{
    text_builder t;
    t.line(left(QStringLiteral("Tarvix Configuration"), 55) + QStringLiteral(" Date: ") + c.date + QLatin1Char(' ') + c.time);
    t.info(plain_label(label_configuration), c.configuration);
    t.info(plain_label(label_device_type), plain_label(c.basic ? label_basic : label_premium));
    t.info(plain_label(label_firmware_version), c.firmware);
    t.info(plain_label(label_loader_version), c.loader);
    t.empty();
    // A nonzero area flag prints as length, zero as angle. The same test picks mm or degrees for
    // the tolerance offset below.
    t.info(plain_label(label_scan_unit), plain_label(c.area_flag != 0 ? label_length : label_angle_unit));
    t.empty();

    t.section(QStringLiteral("Global Settings"));
    t.item(plain_label(label_scanner), f.cb_GS_Scanner->currentText());
    t.item(plain_label(label_home_pos_offset), a.ebx_GS_HomePosOffset->text());
    t.item(plain_label(label_collision_free_area), a.ebx_GS_CrashFreeArea->text());
    t.item(plain_label(label_collision_change_time), a.ebx_GS_ToolChangeTime->text());
    t.item(plain_label(label_limit_position), a.ebx_GS_LimitPosition->text());
    t.item(plain_label(label_position1), a.ebx_GS_Position1->text());
    t.item(plain_label(label_position2), a.ebx_GS_Position2->text());
    t.item(plain_label(label_return_travel_monitoring), f.rbg_GS_ReturnTrvMon->checked_text());
    t.item(plain_label(label_rotation_direction), f.rbg_GS_RotDir->checked_text());
    t.item(plain_label(label_counter_clear_by_teach), a.rbg_GS_TeachCntClear->checked_text());
    t.item(plain_label(label_power_on_move), f.rbg_GS_PowerOnMove->checked_text());
    t.item(plain_label(label_scanning_mode), a.rbg_ScanningMode->checked_text());
    t.item(plain_label(label_preposition_speed), a.rbg_PrepositionIntensity->checked_text());
    // The Basic printout leaves out these advanced items and the two fieldbus sections.
    if (!c.basic) {
        t.item(plain_label(label_rereference), a.rbg_GoBackMonitoring->checked_text());
        t.item(plain_label(label_home_pos_characteristic), a.rbg_HomePosVariant->checked_text());
        t.item(plain_label(label_ko_characteristic), a.rbg_KoDetection->checked_text());
        t.item(plain_label(label_ko_rescan), a.rbg_Rescan->checked_text());
        t.item(a.l_MinTeachPos->text(), a.ebx_GS_MinTeachPos->text());
        t.item(a.l_GS_PrepositionOffset->text(), a.ebx_GS_PrepositionOffset->text());
        const QString unit = c.area_flag != 0 ? QStringLiteral("mm") : QStringLiteral("\u00B0");
        t.item(plain_label(label_tolerance_offset), a.ebx_GS_ToleranceOffset->text() + QLatin1Char(' ') + unit);
        t.item(plain_label(label_chip_area), a.ebx_GS_SwarfArea->text());
        // The command option word as stored, then the choice of the PCD command.
        const QString word = QStringLiteral("%1").arg(uint32_t(c.pb_cmd_options), 8, 16, QLatin1Char('0')).toUpper();
        t.item(plain_label(label_pbn_command_options),
               QStringLiteral("0x") + word + QLatin1Char(' ') + f.rbg_GS_PB_EnablePCD->checked_text());
        t.item(plain_label(label_softscan_intensity), a.ebx_GS_SoftscanIntensity->text());

        t.section(plain_label(label_profibus_options));
        t.item(plain_label(label_address), f.ebx_GS_ProfibusAddr->text());
        t.item(plain_label(label_data_format), f.rbg_GS_PB_Format->checked_text());
        t.group(f.rbg_GS_PB_EnableNegVals);
        t.group(f.rbg_GS_PB_ValRange);
        t.section(plain_label(label_devicenet_options));
        t.item(plain_label(label_mac_id), f.ebx_GS_MacId->text());
        t.item(plain_label(label_data_format), f.rbg_GS_DN_Format->checked_text());
        t.group(f.rbg_GS_DN_Protocol);
        t.item(plain_label(label_baudrate), f.cb_GS_DN_Baudrate->currentText());
    }

    t.section(plain_label(label_output_settings));
    for (const c_my_rbg* g : {f.rbg_GS_Out1, f.rbg_GS_Out2, f.rbg_GS_Out3, f.rbg_GS_Out4, f.rbg_GS_SignalMode})
        t.group(g);
    // Only when the pulse-time group's third button is chosen does the line carry the time field
    // in ms.
    if (f.rbg_GS_OutPulseTime->index() == 2)
        t.raw_item(f.rbg_GS_OutPulseTime->title(),
                   f.rbg_GS_OutPulseTime->checked_text() + QLatin1Char(' ') + f.ebx_GS_OutputsTime->text() + QStringLiteral(" ms"));
    else
        t.group(f.rbg_GS_OutPulseTime);
    if (c.basic)
        t.group(f.rbg_TS_AlarmOut);

    t.section(plain_label(label_input_settings));
    for (const c_my_rbg* g : {f.rbg_InFunc1, f.rbg_InFunc3, f.rbg_InFunc13})
        t.group(g);

    if (!c.basic) {
        t.section(QStringLiteral("Default Settings"));
        t.item(plain_label(label_mode), f.cb_DS_Mode->currentText());
        t.item(plain_label(label_back_mode), f.cb_DS_BackMode->currentText());
        t.item(plain_label(label_return_position), f.ebx_DS_BackAngle->text());
        t.item(plain_label(label_teach_limit), f.ebx_DS_DefaultAngle->text());
        t.item(plain_label(label_tolerance), f.ebx_DS_DefaultTolerance->text());
        t.item(plain_label(label_intensity), f.cb_DS_DefaultIntensity->currentText());
        const QComboBox* outs[4] = {f.cb_DS_Out1_Funktion, f.cb_DS_Out2_Funktion, f.cb_DS_Out3_Funktion,
                                    f.cb_DS_Out4_Funktion};
        for (int i = 0; i < 4; ++i)
            t.item(plain_label(label_out1_function + i), outs[i]->currentText());
        t.empty();
        // Each of the four area limits once.
        const QLineEdit* areas[4] = {f.ebx_DS_Area_1a, f.ebx_DS_Area_1b, f.ebx_DS_Area_2a, f.ebx_DS_Area_2b};
        for (int i = 0; i < 4; ++i)
            t.item(plain_label(label_warning_min + i), areas[i]->text());
        t.empty();

        t.section(plain_label(label_setup));
        t.item(plain_label(label_vert_distance), f.ebx_VertDistance->text());
        t.item(plain_label(label_ref_angle_90), f.ebx_RefAngle90->text());
        t.item(plain_label(label_ref_tool_length), f.ebx_RefToolLength->text());
    }

    t.section(QStringLiteral("Custom Settings"));
    const QLineEdit* dips[4] = {f.ebx_CS_DIP_Tolerance_1, f.ebx_CS_DIP_Tolerance_2, f.ebx_CS_DIP_Tolerance_3,
                                f.ebx_CS_DIP_Tolerance_4};
    for (int i = 0; i < 4; ++i)
        t.item(plain_label(label_dip_tolerance_00 + i), dips[i]->text());
    t.item(plain_label(label_relay_switch), f.rbg_CS_RelaySwitch->checked_text());
    // Read from the header as hundredths; for example, 250 prints as "2.50".
    t.item(plain_label(label_negative_teach_limit), hundredths(c.neg_teach_limit));
    return t.text();
}

QString print_function_table_text(const QTableWidget& table)
{
    QString head = plain_label(label_func_no_column) + QStringLiteral("  ");
    for (int n : {51, 52, 53})
        head += plain_label(n) + QLatin1Char(' ');
    head += QString(10, QLatin1Char(' '));
    // Each pair is a label number and the width its text is cut to; width 0 keeps the whole label.
    const std::pair<int, int> columns[] = {{156, 4}, {172, 4}, {157, 7}, {158, 7}, {159, 3}, {216, 3},
                                           {60, 0},  {436, 0}, {161, 4}, {162, 4}, {163, 4}, {164, 4},
                                           {217, 0}, {218, 0}, {219, 0}, {220, 0}};
    for (const auto& [n, width] : columns)
        head += (width ? plain_label(n).left(width) : plain_label(n)) + QLatin1Char(' ');
    text_builder t;
    t.line(head);

    const int rows = table.rowCount();
    QString cells[20];
    for (int row = 0; row < rows; ++row) {
        // Twenty columns are read per row, and a missing item prints as empty text.
        for (int col = 0; col < 20; ++col) {
            const QTableWidgetItem* item = table.item(row, col);
            cells[col] = item ? item->text() : QString();
        }
        const QChar sp(QLatin1Char(' '));
        QString s;
        s.reserve(180);
        // Columns 4 and 5 are not padded, so only the padded columns keep a fixed width.
        s += left(cells[0], 8) + sp + left(cells[1], 12) + sp + left(cells[2], 8) + sp + left(cells[3], 17) + sp;
        s += cells[4] + sp + cells[5] + sp + right(cells[6], 7) + sp + right(cells[7], 7) + sp;
        // Column 8 keeps its first five characters, right-aligned in five places.
        s += cells[8].left(5).rightJustified(5, sp) + sp + cut(cells[9], 3) + sp + right(cells[10], 7) + sp +
             right(cells[11], 7) + QStringLiteral("  ");
        for (int col = 12; col < 16; ++col)
            s += cut(cells[col], 6) + sp;
        // The last column gets no trailing space.
        for (int col = 16; col < 20; ++col)
            s += cut(cells[col], 8) + (col < 19 ? QString(sp) : QString());
        t.line(s);
    }
    return t.text();
}

QString function_table_file_name(const QString& name)
{
    // For example, "prog.pdf" gives "prog-functions.pdf" and "prog" gives "prog-functions". The
    // test ignores case, and the original extension's case is kept: "A.PDF" gives
    // "A-functions.PDF".
    if (name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        return name.left(name.size() - 4) + QStringLiteral("-functions") + name.right(4);
    return name + QStringLiteral("-functions");
}

namespace {

// One document as a PDF file in memory, on the printer's page set-up.
QByteArray pdf_of(const QTextDocument& doc, const QPrinter& printer)
{
    // The writer lives in an inner scope, so it is finished and destroyed before the bytes are
    // returned.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPdfVersion(printer.pdfVersion());
        writer.setResolution(printer.resolution());
        writer.setPageLayout(printer.pageLayout());
        writer.setTitle(printer.docName());
        writer.setCreator(printer.creator());
        doc.print(&writer);
    }
    return bytes;
}

}  // namespace

bool print_program_texts(QPrinter& printer, const QString& settings, const QString& table)
{
    // To PDF files the two documents are made in memory and written under temporary names
    // beside the files they replace; both take their places only when both were written, so
    // a refused or failed print leaves the old files as they were. A name that is not a
    // regular file that may be written (a FIFO, a folder, a read-only file) is refused
    // before anything is printed.
    const bool pdf = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
    const QString first = printer.outputFileName();
    const QString second = pdf ? function_table_file_name(first) : QString();
    replacement_file first_file, second_file;
    // Both replacement files are opened before anything is rendered. If either fails, one error is
    // shown and false is returned.
    if (pdf && (!first_file.open(first) || !second_file.open(second))) {
        show_error_code(host_error_file_write, err_severity_error, err_type_host, err_arg_none, 0);
        return false;
    }

    // A fixed-pitch font keeps the character-padded columns aligned.
    QFont font(QStringLiteral("Courier"), 9, QFont::Normal, false);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setPlainText(settings);
    QByteArray first_pdf, second_pdf;
    if (pdf)
        first_pdf = pdf_of(doc, printer);
    else
        doc.print(&printer);

    // One table row is one printed line: the text document's own 2 cm frame margin is the
    // only margin, so that a row of 7-point characters fits across a landscape page.
    font.setPointSize(7);
    doc.setDefaultFont(font);
    QTextOption no_wrap = doc.defaultTextOption();
    no_wrap.setWrapMode(QTextOption::NoWrap);
    doc.setDefaultTextOption(no_wrap);
    doc.setPlainText(table);
    // Landscape and zero margins are set after the settings document is rendered, so only the
    // table gets them.
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    ui::services& u = ui::current();
    u.progress_begin(plain_label(label_printing));
    progress_label(plain_label(label_status_busy), true);
    bool written = true;
    if (pdf) {
        second_pdf = pdf_of(doc, printer);
        // Each step runs only if the one before it succeeded. The commit comes last, so a failed
        // write or finish leaves both old files.
        written = first_file.write(first_pdf.constData(), size_t(first_pdf.size())) &&
                  second_file.write(second_pdf.constData(), size_t(second_pdf.size())) && first_file.finish() &&
                  second_file.finish() && commit_together(first_file, second_file);
    } else {
        doc.print(&printer);
    }
    progress_label(plain_label(label_status_busy), false);
    u.progress_end();
    // A failed PDF write shows the same error as a failed open and returns false.
    if (!written) {
        show_error_code(host_error_file_write, err_severity_error, err_type_host, err_arg_none, 0);
        return false;
    }
    return true;
}
