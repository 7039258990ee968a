/*
 * Edits the user scanner parameter record kept in the global scanner parameter state. fill_form
 * copies record words into the line edits and the option button groups, and read_form copies them
 * back, rebuilding the intensity and speed step tables and the option bit word. The page is
 * refilled on each show that is not spontaneous. Save, Save As and the return check first call
 * read_form, then compare doc.user with doc.device_copy to decide whether to send through
 * send_scanner_parameters. The Clear button only sets clearFlag_ and asks to return;
 * confirm_return reads and resets that flag before asking whether to clear the controller's user
 * set.
 */
#include "scanner/c_dlgw_scannerfull.h"

#include <QFileInfo>
#include <QShowEvent>
#include <cmath>
#include <limits>

#include "core/device/device_calls.h"
#include "core/files/app_dirs.h"
#include "core/files/file_paths.h"
#include "core/files/parameter_files.h"
#include "core/files/scanner_params.h"
#include "core/image/function_rows.h"
#include "core/text/error_texts.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "core/text/user_seam.h"
#include "page_common/c_dlg_srcauswahl.h"
#include "state/shell_state.h"
#include "ui_c_dlgw_scannerfull.h"

namespace {

// Byte offsets of 32-bit words in the record: the intensity table's minimum at 72, its maximum at
// 76 and steps 1 to 6 at 80 to 100, four bytes apart; the speed table uses 132, 136 and 140 to 160
// in the same way.
constexpr int off_intensity_min = 72;
constexpr int off_intensity_max = 76;
constexpr int off_intensity_steps = 80;  // steps 1 to 6
constexpr int off_speed_min = 132;
constexpr int off_speed_max = 136;
constexpr int off_speed_steps = 140;
// Bits 0 to 4 of this word hold the button index of the five groups, in the order fill_form and
// read_form both list them.
constexpr int off_options = 184;

// The fields stored as typed, by the names of their line edits without "ebx_".
const char* const stored_fields[] = {
    "KsFactor",     "KsFactorShift", "KsFactorBack",   "KvFactor",     "KvFactorShift", "PulsePerRound",
    "PulseZeroDif", "PulseMin",      "Pulse4Deg",      "PulseMax",     "PulseSlowDown", "MaxTo",
    "MaxBack",      "Inc",           "IntensityMin",   "V_MaxTo",      "V_MaxBackStart", "V_MaxBackEnd",
    "V_MaxBackInc", "V_Accelerate",  "V_MaxIdle",      "V_MaxPpms",    "V_IntensityMin", "StartTime",
    "StopTime",     "StopIdleTime",  "I_MaxTime",      "I_Max",        "PWM",           "V_Min",
    "V_Max",
};

// Step k of minimum + k x increment in single precision, as the controller expects it; a
// sum outside the 32-bit range is held at its end.
int32_t step_value(int32_t min, int k, int32_t inc)
{
    // With min 100, inc 25 and k 3 the result is 175; large values are rounded to float first.
    // With min 2,000,000,000, inc 100,000,000 and k 7 the sum is 2.7e9, which is held at
    // INT32_MAX.
    const float v = float(min) + float(k) * float(inc);
    if (!(v > float(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    // float(INT32_MAX) rounds up to 2^31, so only a value strictly below it is truncated, which
    // keeps the cast within range.
    if (!(v < float(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    return int32_t(std::trunc(v));
}

// The stored maximum is step 7, that is min + 7 x inc; min 10 and inc 5 give steps 15 to 40 and a
// maximum of 45.
void write_steps(scanner_record& rec, int off_min, int off_max, int off_steps, int32_t min, int32_t inc)
{
    rec.set_word(off_min, min);
    for (int k = 1; k <= 6; ++k)
        rec.set_word(off_steps + 4 * (k - 1), step_value(min, k, inc));
    rec.set_word(off_max, step_value(min, 7, inc));
}

// The record's name as a file name: no path separators or control characters.
QString file_name_of(const QString& name)
{
    // "A/B\C" becomes "A_B_C"; any other character, such as ':', is kept.
    QString out = name;
    for (QChar& c : out)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    return out;
}

}  // namespace

c_dlgw_scannerfull::c_dlgw_scannerfull(QWidget* parent) : QWidget(parent), ui(new Ui::c_dlgw_scannerfull)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("c_dlgw_scannerfull"));
    init_fields();
}

c_dlgw_scannerfull::~c_dlgw_scannerfull() { delete ui; }

void c_dlgw_scannerfull::init_fields()
{
    for (c_qlineedit_extend* e : findChildren<c_qlineedit_extend*>())
        e->setRange(0, 0, 0);
    // Each group gets two buttons, so its index is 0 or 1 and maps onto one option bit; the order
    // of the labels decides which button sets the bit.
    ui->rbg_EncoderCanal->create_buttons(QStringList{QStringLiteral("0"), QStringLiteral("1")}, Qt::Vertical);
    ui->rbg_MotorLaufRichtung->create_buttons(QStringList{QStringLiteral("ZP8"), QStringLiteral("ZP9")}, Qt::Vertical);
    ui->rbg_ScannerType->create_buttons(QStringList{tr("Normal"), tr("Linear")}, Qt::Vertical);
    ui->rbg_FastScanner->create_buttons(QStringList{QStringLiteral("Inaktiv"), QStringLiteral("Aktiv")}, Qt::Vertical);
    ui->rbg_KvMode->create_buttons(QStringList{QStringLiteral("Return Line"), QStringLiteral("Direct Line")},
                                   Qt::Vertical);
}

void c_dlgw_scannerfull::showEvent(QShowEvent* event)
{
    // Only when the page is brought up, not when the window comes back from the task bar
    // with typed values not yet read.
    if (!event->spontaneous())
        fill_form(g_scanner_params().user);
    QWidget::showEvent(event);
}

void c_dlgw_scannerfull::fill_form(const scanner_record& rec)
{
    ui->eb_Name->setText(rec.name());
    const field_table& fields = scanner_record::fields();
    for (const char* name : stored_fields) {
        // Edits are found by object name "ebx_" plus the field name, and the word is read at the
        // field's offset in the record's field table; a name with no matching edit leaves that
        // edit as it was.
        auto* e = findChild<c_qlineedit_extend*>(QStringLiteral("ebx_") + QLatin1String(name));
        if (e)
            e->setValue(rec.word(int(fields.find(name)->offset)));
    }
    // The increment shown is recovered from the table's ends as (max - min) / 7 in 64 bits, so the
    // difference of two extreme words cannot overflow. Min 10 and max 45 give 5; max 46 also gives
    // 5, because the division truncates.
    auto increment = [&](int off_min, int off_max) {
        return int32_t((int64_t(rec.word(off_max)) - rec.word(off_min)) / 7);
    };
    ui->ebx_IntensityMax->setValue(increment(off_intensity_min, off_intensity_max));
    ui->ebx_V_IntensityMax->setValue(increment(off_speed_min, off_speed_max));
    const int32_t options = rec.word(off_options);
    c_my_rbg* groups[] = {ui->rbg_EncoderCanal, ui->rbg_MotorLaufRichtung, ui->rbg_ScannerType, ui->rbg_FastScanner,
                          ui->rbg_KvMode};
    // Bit k of the option word selects button 0 or 1 of groups[k].
    for (int bit = 0; bit < 5; ++bit)
        groups[bit]->setIndex((options >> bit) & 1);
}

void c_dlgw_scannerfull::read_form(scanner_record& rec)
{
    scanner_param_state& doc = g_scanner_params();
    const QString name = ui->eb_Name->text();
    rec.set_name(name);
    // The record takes the name as typed; the document title keeps at most name_size - 1
    // characters of it.
    doc.title = name.left(scanner_record::name_size - 1);
    const QFileInfo file(resolve_path(doc.file_name));
    // The file is renamed only when the current name resolves to an existing file and the title is
    // not empty; the directory and the complete suffix are kept, so "/d/old.x.sp" with title "A/B"
    // becomes "/d/A_B.x.sp".
    if (file.isFile() && !doc.title.isEmpty())
        doc.file_name = file.absolutePath() + QLatin1Char('/') + file_name_of(doc.title) + QLatin1Char('.') +
                        file.completeSuffix();

    const field_table& fields = scanner_record::fields();
    // Uses the same lookup as fill_form; a field with no edit keeps the word already in the
    // record.
    for (const char* n : stored_fields) {
        auto* e = findChild<c_qlineedit_extend*>(QStringLiteral("ebx_") + QLatin1String(n));
        if (e)
            rec.set_word(int(fields.find(n)->offset), e->value());
    }
    // The two "Max" edits hold increments, not maxima; write_steps turns each minimum and
    // increment into the stored table.
    write_steps(rec, off_intensity_min, off_intensity_max, off_intensity_steps, ui->ebx_IntensityMin->value(),
                ui->ebx_IntensityMax->value());
    write_steps(rec, off_speed_min, off_speed_max, off_speed_steps, ui->ebx_V_IntensityMin->value(),
                ui->ebx_V_IntensityMax->value());

    // A group without a checked button counts as its first button.
    const c_my_rbg* groups[] = {ui->rbg_EncoderCanal, ui->rbg_MotorLaufRichtung, ui->rbg_ScannerType,
                                ui->rbg_FastScanner, ui->rbg_KvMode};
    // The bits are packed in the same group order that fill_form uses to unpack them.
    int32_t options = 0;
    for (int bit = 0; bit < 5; ++bit)
        options |= (groups[bit]->index() == 1 ? 1 : 0) << bit;
    rec.set_word(off_options, options);
}

bool c_dlgw_scannerfull::write_record()
{
    error_record err;
    // On failure the title is left unchanged. The first argument is false here and true only on
    // the clearing path in confirm_return.
    if (!send_scanner_parameters(false, err))
        return false;
    const scanner_param_state& doc = g_scanner_params();
    // The title suffix depends on whether the document's source is the controller and on the bare
    // file name, without its directory.
    const std::string suffix =
        connection_title_suffix(doc.source == source_controller, QFileInfo(doc.file_name).fileName().toStdString());
    window()->setWindowTitle(txt::label(label_control_parameter) +
                             QString::fromStdString(suffix));
    return true;
}

void c_dlgw_scannerfull::on_bn_Close_clicked() { emit sig_Return(); }

void c_dlgw_scannerfull::on_bn_ClearScanner_clicked()
{
    // confirm_return reads and resets this flag, so it asks about clearing only after this button.
    clearFlag_ = true;
    emit sig_Return();
}

void c_dlgw_scannerfull::on_bn_Save_clicked()
{
    scanner_param_state& doc = g_scanner_params();
    read_form(doc.user);
    // Unchanged is nothing to do only while the device copy is what the target holds: after
    // a write the controller refused part-way, Save puts the whole record on it.
    if (doc.user == doc.device_copy && doc.device_copy_is_target_state)
        return;
    // The result is ignored, and the page stays open either way.
    write_record();
}

c_dlg_srcauswahl* c_dlgw_scannerfull::source_dialog()
{
    // A shared dialog is preferred. Otherwise the page's own dialog is created once, parented to
    // this widget so Qt deletes it with the page, and then reused.
    if (g_objects().source_dialog)
        return g_objects().source_dialog;
    if (!ownSourceDialog_)
        ownSourceDialog_ = new c_dlg_srcauswahl(this);
    return ownSourceDialog_;
}

void c_dlgw_scannerfull::on_bn_SaveAs_clicked()
{
    scanner_param_state& doc = g_scanner_params();
    read_form(doc.user);
    // The backup is taken after read_form, so Cancel keeps the typed values in doc.user but undoes
    // any change the dialog made to the document.
    const scanner_param_state backup = doc;
    shell_state& shell = g_shell();
    const int32_t mode = shell.window_mode;
    shell.source_save_mode = true;
    shell.window_mode = wm_scanner_files;
    c_dlg_srcauswahl* dialog = source_dialog();
    dialog->prepareFileDialog();
    const bool accepted = ui::current().run_modal(dialog) == QDialog::Accepted;
    // The window mode is put back as soon as the dialog returns, accepted or not.
    shell.window_mode = mode;
    if (!accepted) {
        doc = backup;
        return;
    }
    // A document that was no file gets its file below cd_data, named after the record.
    if (backup.source != source_file) {
        // An empty title cannot name a file: an error is shown, the document is restored from the
        // backup and nothing is sent.
        if (doc.title.isEmpty()) {
            show_error_code(host_error_name_empty, err_severity_error, err_type_host, err_arg_none, 0);
            doc = backup;
            return;
        }
        // A title of "Scan 1" gives data_file("cd_data/") + "Scan 1.sp".
        doc.file_name = data_file(QStringLiteral("cd_data/")) + file_name_of(doc.title) + QStringLiteral(".sp");
    }
    write_record();
}

bool c_dlgw_scannerfull::confirm_return()
{
    scanner_param_state& doc = g_scanner_params();
    // True lets the page be left and false keeps it; for a clear, Cancel stays, No leaves without
    // clearing, and Yes leaves only if the clear succeeded.
    if (clearFlag_) {
        clearFlag_ = false;
        const int answer = ui::current().message(
            ui::box_kind::question, ui::title_confirm(),
            QStringLiteral("Sollen die  User-Scanner-Parameter im TVX wirklich geloescht werden?"),
            ui::yes | ui::no | ui::cancel);
        if (answer == ui::cancel)
            return false;
        if (answer == ui::no)
            return true;
        // Clearing erases the user set in the controller, whatever the document is: a file
        // document must not be overwritten by a clear.
        const data_source_value source = doc.source;
        // The source is switched only for the length of the send and is restored whatever the
        // result.
        doc.source = source_controller;
        error_record err;
        const bool cleared = send_scanner_parameters(true, err);
        doc.source = source;
        return cleared;
    }
    read_form(doc.user);
    // These two bits of the host change flags are cleared before the comparison, whatever its
    // outcome.
    g_host_context().change_flags() &= ~uint32_t{0x0A};
    if (doc.user == doc.device_copy)
        return true;
    const int answer = ui::current().message(ui::box_kind::question, ui::title_confirm(),
                                             txt::label(label_ask_save_changes),
                                             ui::yes | ui::no | ui::cancel);
    if (answer == ui::no)
        return true;
    // Any answer other than Yes or No, such as Cancel, keeps the page open.
    if (answer != ui::yes)
        return false;
    // An empty name is refused before sending, and the page stays open so it can be filled in.
    if (doc.user.name().isEmpty()) {
        ui::current().message(ui::box_kind::warning, ui::title_error(),
                              QStringLiteral("Das Feld \"Name\" muss programmiert werden (max 15 Zeichen)!"));
        return false;
    }
    error_record err;
    if (send_scanner_parameters(false, err))
        return true;
    // When the send fails, the user record falls back to the device copy, which drops the form's
    // changes, and the page stays open.
    doc.user = doc.device_copy;
    return false;
}
