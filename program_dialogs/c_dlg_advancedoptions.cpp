/*
 * Moves twenty global settings between the working configuration header and the advanced options
 * form. advanced_from_header turns header words into a record of button indexes and field values.
 * load shows that record and keeps it, along with the texts the fields displayed. closeEvent reads
 * the form back through read_form. advanced_to_header then writes only the entries that differ
 * from the loaded record, and only after Ok or a yes to the save question.
 */
#include "program_dialogs/c_dlg_advancedoptions.h"

#include <QCloseEvent>
#include <QRadioButton>

#include "core/image/core_state.h"
#include "core/text/error_texts.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "core/text/user_seam.h"
#include "ui_c_dlg_advancedoptions.h"
#include "widgets/c_my_rbg.h"
#include "widgets/c_qlineedit_extend.h"
#include "widgets/fit_texts.h"

namespace {

// Record positions.
enum : int {
    // The enumerators index advanced_settings_record and, in the same order, header_offsets. So
    // rereference reads hdr::go_back_monitoring and preposition_speed reads
    // hdr::preposition_intensity.
    crash_free_area,
    tool_change_time,
    position1,
    position2,
    teach_cnt_clear,
    scanning_mode,
    preposition_speed,
    rereference,
    home_pos_variant,
    ko_detection,
    crash_free_relative,
    limit_position,
    home_pos_offset,
    rescan,
    min_teach_pos,
    preposition_offset,
    tolerance_offset,
    add_teach_cycles,
    swarf_area,
    softscan_intensity,
};

// Header word of each record value.
constexpr uint32_t header_offsets[20] = {
    hdr::crash_free_area, hdr::tool_change_time, hdr::position1,          hdr::position2,
    hdr::teach_cnt_clear, hdr::scanning_mode,    hdr::preposition_intensity, hdr::go_back_monitoring,
    hdr::home_pos_variant, hdr::ko_detection,    hdr::crash_free_relative, hdr::limit_position,
    hdr::home_pos_offset, hdr::rescan,           hdr::min_teach_pos,       hdr::preposition_offset,
    hdr::tolerance_offset, hdr::add_teach_cycles, hdr::swarf_area,         hdr::softscan_intensity,
};

// Preposition speed: header codes of buttons 0 to 3.
constexpr int32_t preposition_codes[4] = {1, 2, 0, 9};

// Maps a stored code to its button by searching preposition_codes: code 0 gives button 2 and code
// 9 gives button 3. A code not in the table comes back unchanged and is used as a button index as
// it stands.
int32_t preposition_button(int32_t code)
{
    for (int i = 0; i < 4; ++i)
        if (preposition_codes[i] == code)
            return i;
    return code;
}

// Reverse of preposition_button: buttons 0 to 3 give codes 1, 2, 0 and 9, and any other index,
// including -1, passes through unchanged.
int32_t preposition_code(int32_t button) { return button >= 0 && button < 4 ? preposition_codes[button] : button; }

// Keeps only the low half and sign-extends its bit 15: 0x0001FFFE gives -2, and 0x00007FFF gives
// 32767.
int32_t signed_low16(int32_t word) { return int16_t(uint16_t(uint32_t(word) & 0xFFFFu)); }

// Checks button `index`, or none when the group has no such button (a stored code without
// a button must not leave the previous one checked).
void show_index(c_my_rbg* group, int index)
{
    // An index without a button unchecks every button first. An auto-exclusive radio button
    // refuses setChecked(false) while it is the checked one, so exclusivity is switched off around
    // each uncheck.
    if (!group->button(index))
        for (int i = 0; i < group->button_count(); ++i) {
            QRadioButton* b = group->button(i);
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
    group->setIndex(index);
}

using txt::plain_label;

}  // namespace

// Each entry starts as the raw header word at its offset, and then four entries are narrowed to
// the form's terms. Preposition speed becomes a button index, crash_free_relative keeps only bit
// 0, and the two 16-bit entries become signed, so a word 0xFFFE shows as -2.
advanced_settings_record advanced_from_header(const_settings_header h)
{
    advanced_settings_record r{};
    for (int i = 0; i < 20; ++i)
        r[size_t(i)] = h.field(header_offsets[i]);
    r[preposition_speed] = preposition_button(r[preposition_speed]);
    r[crash_free_relative] &= 1;
    r[tolerance_offset] = signed_low16(r[tolerance_offset]);
    r[swarf_area] = signed_low16(r[swarf_area]);
    return r;
}

// Entries that are equal in both records are skipped, so their header words stay as they are.
// crash_free_relative changes only bit 0 of the current word: word 6 with edited value 1 becomes
// 7. The two 16-bit entries are written as their low halves, so -2 becomes 0x0000FFFE.
void advanced_to_header(const advanced_settings_record& loaded, const advanced_settings_record& edited,
                        settings_header h)
{
    for (int i = 0; i < 20; ++i) {
        if (edited[size_t(i)] == loaded[size_t(i)])
            continue;
        const uint32_t off = header_offsets[i];
        int32_t v = edited[size_t(i)];
        switch (i) {
        case preposition_speed: v = preposition_code(v); break;
        case crash_free_relative: v = v != 0 ? (h.field(off) | 1) : (h.field(off) & ~1); break;
        case tolerance_offset:
        case swarf_area: v &= 0xFFFF; break;
        default: break;
        }
        h.set_field(off, v);
    }
}

// Bit 0x10 wins over the low bits: 0x13 gives 2, 0x01 gives 1 and 0x05 gives -1.
int rereference_button(int32_t word)
{
    if (word & 0x10)
        return 2;
    const int low = word & 0x0F;
    return low <= 1 ? low : -1;
}

c_dlg_advancedoptions::c_dlg_advancedoptions(QWidget* parent) : QDialog(parent), ui(new Ui::c_dlg_advancedoptions)
{
    ui->setupUi(this);
    // The labels before the fields keep their texts whole in a smaller font where needed.
    fit_hand_placed_texts(this, fit_mode::shrink);
    // The other eight groups get one button per text, so their indexes follow each text list's
    // order.
    Ui::c_dlg_advancedoptions& f = *ui;
    f.rbg_GS_CrashFreeArea->set_buttons({f.rb_CollFrArea_0, f.rb_CollFrArea_1});
    const struct {
        c_my_rbg* group;
        QStringList texts;
    } groups[] = {
        {f.rbg_PrepositionIntensity, {"Very Slow", "Slow", "Standard", "Long Wand"}},
        {f.rbg_ScanningMode, {"Normal", "Vibration Tolerant", "Fast"}},
        {f.rbg_HomePosVariant, {"Normal", "Push"}},
        {f.rbg_KoDetection, {"Return Immmediately", "Return At Object"}},
        {f.rbg_GS_TeachCntClear, {"Inactive", "Active"}},
        {f.rbg_GoBackMonitoring, {"Normal", "Precise", "Customized"}},
        {f.rbg_Rescan, {"Inactive", "1 Retry", "2 Retries", "3 Retries"}},
        {f.rbg_AddTeachCycles, {"None", "1 Cycle", "2 Cycles", "3 Cycles"}},
    };
    for (const auto& g : groups)
        g.group->create_buttons(g.texts, Qt::Vertical);
    // "Customized" stays disabled from here on, so it can be shown for a loaded word but never
    // picked.
    f.rbg_GoBackMonitoring->set_button_enabled(2, false);

    for (c_qlineedit_extend* e : {f.ebx_GS_CrashFreeArea, f.ebx_GS_Position1, f.ebx_GS_Position2,
                                  f.ebx_GS_LimitPosition, f.ebx_GS_HomePosOffset, f.ebx_GS_PrepositionOffset})
        e->setRange(-10000, 10000, 2);
    f.ebx_GS_ToolChangeTime->setRange(0, 1000, 0);
    f.ebx_GS_MinTeachPos->setRange(0, 10000, 2);
    f.ebx_GS_SoftscanIntensity->setRange(0, 10000, 2);
    // The ±327.67 limits equal 32767 hundredths, the signed 16-bit range that advanced_from_header
    // gives these two entries. value() counts hundredths, as the softscan check compares 10000
    // with 100.00.
    f.ebx_GS_SwarfArea->setRange(-327.67, 327.67, 2);
    f.ebx_GS_ToleranceOffset->setRange(-327.67, 327.67, 2);

    // Choosing Fast warns at once, before the dialog closes.
    connect(f.rbg_ScanningMode, &c_my_rbg::sig_rb_clicked, this, &c_dlg_advancedoptions::on_rbg_ScanningMode_clicked);
}

c_dlg_advancedoptions::~c_dlg_advancedoptions() { delete ui; }

// A nonzero family flag and a set variant bit 2 each switch off their rows of widgets, and the
// last row is always enabled. No widget appears in two rows, so the row order does not matter.
// Widgets in no row keep their state.
void c_dlg_advancedoptions::enable_by_variant()
{
    Ui::c_dlg_advancedoptions& f = *ui;
    const program_variant& d = g_program_variant();
    const bool basic = d.family_flag != 0;
    const bool bit2 = d.variant_bit2 != 0;
    const struct {
        bool on;
        std::initializer_list<QWidget*> widgets;
    } rows[] = {
        {!basic && !bit2,
         {f.rbg_GS_CrashFreeArea, f.ebx_GS_ToolChangeTime, f.l_GS_ToolChangeTime, f.l_SoftscanIntensity,
          f.ebx_GS_SoftscanIntensity, f.rbg_GoBackMonitoring}},
        {!bit2,
         {f.ebx_GS_Position1, f.ebx_GS_Position2, f.l_Position1, f.l_Position2, f.l_GS_ToleranceOffset,
          f.ebx_GS_ToleranceOffset}},
        {!basic,
         {f.l_LimitPosition, f.ebx_GS_LimitPosition, f.l_GS_PrepositionOffset, f.ebx_GS_PrepositionOffset,
          f.l_SwarfArea, f.ebx_GS_SwarfArea, f.rbg_PrepositionIntensity, f.rbg_HomePosVariant, f.rbg_KoDetection}},
        {true, {f.rbg_Rescan, f.rbg_AddTeachCycles}},
    };
    for (const auto& row : rows)
        for (QWidget* w : row.widgets)
            w->setEnabled(row.on);
}

// The variant sets what is enabled before show_record changes rereference buttons 0 and 1. ok_ is
// cleared so that an Ok from an earlier run does not carry over.
void c_dlg_advancedoptions::load()
{
    enable_by_variant();
    loaded_ = advanced_from_header(g_config_image().header());
    show_record(loaded_);
    ok_ = false;
}

// Each field's text is saved straight after setValue, so shownTexts_ holds exactly what the field
// showed at loading.
void c_dlg_advancedoptions::show_record(const advanced_settings_record& r)
{
    Ui::c_dlg_advancedoptions& f = *ui;
    const std::pair<int, c_qlineedit_extend*> fields[] = {
        {crash_free_area, f.ebx_GS_CrashFreeArea},     {tool_change_time, f.ebx_GS_ToolChangeTime},
        {position1, f.ebx_GS_Position1},               {position2, f.ebx_GS_Position2},
        {limit_position, f.ebx_GS_LimitPosition},      {home_pos_offset, f.ebx_GS_HomePosOffset},
        {min_teach_pos, f.ebx_GS_MinTeachPos},         {preposition_offset, f.ebx_GS_PrepositionOffset},
        {tolerance_offset, f.ebx_GS_ToleranceOffset},  {swarf_area, f.ebx_GS_SwarfArea},
        {softscan_intensity, f.ebx_GS_SoftscanIntensity},
    };
    for (const auto& [i, e] : fields) {
        e->setValue(r[size_t(i)]);
        shownTexts_[size_t(i)] = e->text();
    }
    show_index(f.rbg_GS_TeachCntClear, r[teach_cnt_clear]);
    show_index(f.rbg_ScanningMode, r[scanning_mode]);
    show_index(f.rbg_PrepositionIntensity, r[preposition_speed]);
    show_index(f.rbg_HomePosVariant, r[home_pos_variant]);
    show_index(f.rbg_KoDetection, r[ko_detection]);
    show_index(f.rbg_GS_CrashFreeArea, r[crash_free_relative]);
    show_index(f.rbg_Rescan, r[rescan]);
    show_index(f.rbg_AddTeachCycles, r[add_teach_cycles]);

    // Rereference: "Customized" can only be shown, not chosen.
    rereferenceLoaded_ = r[rereference];
    rereferenceShown_ = rereference_button(rereferenceLoaded_);
    f.rbg_GoBackMonitoring->set_button_enabled(0, rereferenceShown_ != 2);
    f.rbg_GoBackMonitoring->set_button_enabled(1, rereferenceShown_ != 2);
    show_index(f.rbg_GoBackMonitoring, rereferenceShown_);
}

// Compares by text, not by value. While the text is still what show_record left, the loaded entry
// is returned unchanged. Any edit returns field->value().
int32_t c_dlg_advancedoptions::field_value(int index, c_qlineedit_extend* field)
{
    if (field->text() == shownTexts_[size_t(index)])
        return loaded_[size_t(index)];
    return field->value();
}

advanced_settings_record c_dlg_advancedoptions::read_form()
{
    Ui::c_dlg_advancedoptions& f = *ui;
    advanced_settings_record r{};
    r[crash_free_area] = field_value(crash_free_area, f.ebx_GS_CrashFreeArea);
    r[tool_change_time] = field_value(tool_change_time, f.ebx_GS_ToolChangeTime);
    r[position1] = field_value(position1, f.ebx_GS_Position1);
    r[position2] = field_value(position2, f.ebx_GS_Position2);
    r[limit_position] = field_value(limit_position, f.ebx_GS_LimitPosition);
    r[home_pos_offset] = field_value(home_pos_offset, f.ebx_GS_HomePosOffset);
    r[min_teach_pos] = field_value(min_teach_pos, f.ebx_GS_MinTeachPos);
    r[preposition_offset] = field_value(preposition_offset, f.ebx_GS_PrepositionOffset);
    r[tolerance_offset] = field_value(tolerance_offset, f.ebx_GS_ToleranceOffset);
    r[swarf_area] = field_value(swarf_area, f.ebx_GS_SwarfArea);
    r[softscan_intensity] = field_value(softscan_intensity, f.ebx_GS_SoftscanIntensity);
    r[teach_cnt_clear] = f.rbg_GS_TeachCntClear->index();
    r[scanning_mode] = f.rbg_ScanningMode->index();
    r[preposition_speed] = f.rbg_PrepositionIntensity->index();
    r[home_pos_variant] = f.rbg_HomePosVariant->index();
    r[ko_detection] = f.rbg_KoDetection->index();
    r[crash_free_relative] = f.rbg_GS_CrashFreeArea->index();
    r[rescan] = f.rbg_Rescan->index();
    r[add_teach_cycles] = f.rbg_AddTeachCycles->index();
    // The button as shown keeps the word as loaded (also its other bits); a new choice gives
    // its code; no button keeps the loaded word.
    const int b = f.rbg_GoBackMonitoring->index();
    // For example, a loaded word 0x21 shows button 1. Keeping button 1 returns 0x21, while picking
    // button 0 returns 0 and so drops bit 0x20.
    if (b == rereferenceShown_ || b < 0 || b > 2)
        r[rereference] = rereferenceLoaded_;
    else
        r[rereference] = b == 2 ? 16 : b;
    return r;
}

// With ok_ set, closeEvent writes the changes without asking.
void c_dlg_advancedoptions::on_bn_Close_clicked()
{
    ok_ = true;
    close();
}

void c_dlg_advancedoptions::on_bn_Cancel_clicked() { reject(); }

void c_dlg_advancedoptions::on_rbg_ScanningMode_clicked()
{
    if (ui->rbg_ScanningMode->index() == 2)
        show_error_code(host_error_fast_tolerance, err_severity_warning, err_type_host, err_arg_none, 0);
}

// value() counts hundredths, so 10000 is the 100.00 of the message.
void c_dlg_advancedoptions::on_ebx_GS_SoftscanIntensity_editingFinished()
{
    if (ui->ebx_GS_SoftscanIntensity->value() > 10000)
        ui::warning(QStringLiteral("Greater intensity values than 100.00 could damage the tool!!"));
}

// With ok_ set the form is written without a question. Otherwise a question appears only when the
// form differs from loaded_. Cancel ignores the event and keeps the dialog open, Yes writes and No
// drops the edits.
void c_dlg_advancedoptions::closeEvent(QCloseEvent* event)
{
    edited_ = read_form();
    const bool changed = edited_ != loaded_;
    bool write = ok_;
    if (!ok_ && changed) {
        const int answer = ui::question(plain_label(label_ask_save_changes), ui::yes | ui::no | ui::cancel);
        if (answer == ui::cancel) {
            event->ignore();
            return;
        }
        write = answer == ui::yes;
    }
    // Changes are measured against loaded_ from load(). An entry the user left alone is not
    // written, even if its header word changed in the meantime.
    if (write)
        advanced_to_header(loaded_, edited_, g_config_image().header());
    ok_ = false;
    QDialog::closeEvent(event);
}
