// The transfers between the working image and the page: show_program, image_to_settings,
// window_to_image, settings_changed and the scanner question.
#include <QDir>
#include <QWidget>

#include "core/device/device_info.h"
#include "core/files/app_dirs.h"
#include "core/files/file_helpers.h"
#include "core/files/scanner_lists.h"
#include "core/image/core_state.h"
#include "core/image/device_function_record.h"
#include "core/image/function_rows.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "core/text/user_seam.h"
#include "page_common/c_dlg_plotter.h"
#include "page_common/kept_values.h"
#include "page_common/tool_views.h"
#include "procmon/pm_csv.h"
#include "program/c_dlgw_program.h"
#include "program_dialogs/c_dlg_setup_wizard.h"
#include "program_dialogs/program_state.h"
#include "program_dialogs/side_panel.h"
#include "state/shell_state.h"
#include "ui_c_dlgw_program.h"

namespace {

using txt::label;
using txt::plain_label;

// True when the variant's family flag is nonzero. This picks the Basic page, and both transfer
// directions then skip the Premium default settings and the input-function radios.
bool basic_device() { return g_program_variant().family_flag != 0; }
bool from_controller() { return g_program_document().source == source_controller; }

// Writes a header field of the given image by its byte offset. field() below reads one back the
// same way.
void set_field(config_image& img, uint32_t off, int32_t v) { img.header().set_field(off, v); }
int32_t field(const config_image& img, uint32_t off) { return img.header().field(off); }

// Mode +56 through the list index <-> mode code map; a code whose index is not listed or
// does not map back to itself is kept.
void show_mode(QComboBox* cb, int32_t code)
{
    // Turns the stored mode code into a list index. If that index does not convert back to the
    // same code, -1 is passed, so the combo shows no selection and keeps the raw code. For
    // example, a code that maps to index 2 while index 2 maps to another code is kept, not shown.
    const int32_t index = function_type_from_device_type(code);
    const bool round_trip = device_type_from_function_type(index) == code;
    combo_show_kept(cb, round_trip ? index : -1, code);
}

// With a selection, the mode code comes from the index. Without one, the combo's kept code is used
// if it has one, else the stored value. This way an unlisted mode survives a show-and-store round
// trip unchanged.
int32_t mode_of(QComboBox* cb, int32_t stored)
{
    if (cb->currentIndex() >= 0)
        return device_type_from_function_type(cb->currentIndex());
    return combo_has_kept(cb) ? combo_kept_value(cb, stored) : stored;
}

// A combo whose index is the stored value.
void show_index(QComboBox* cb, int32_t v) { combo_show_kept(cb, v, v); }

}  // namespace

// Only an area field of 0 with bit 0 of the scanner attribute clear gives the angle label. Any
// other pair gives the length unit.
QString scanner_unit_text(int32_t area_field, uint32_t attribute)
{
    if (area_field == 0 && !(attribute & 1))
        return QString::fromLatin1("Angle  [\xB0]");
    return label(label_length_unit);
}

// Returns 0 for a negative number, for one with bit 7 set, and for one past the end of the code
// list. For example, 0x85 gives 0 even when the list is long enough. Any other number indexes the
// list directly.
uint32_t scanner_attribute(int scanner)
{
    if (scanner < 0 || (scanner & 0x80) || size_t(scanner) >= g_scanner_lists().codes.size())
        return 0;
    return g_scanner_lists().codes[size_t(scanner)];
}

// With no list selection the attribute is taken from the scanner number kept by show_scanner. So
// an unlisted scanner still decides the unit label and the tab rules.
uint32_t c_dlgw_program::current_scanner_attribute() const
{
    if (ui->cb_GS_Scanner->currentIndex() < 0)
        return scanner_attribute(keptScanner_);
    return scanner_attribute(combo_current_data());
}

// The number is kept before the search, so scanner_of_window and current_scanner_attribute can
// fall back to it when no row matches.
void c_dlgw_program::show_scanner(int32_t scanner)
{
    keptScanner_ = scanner;
    QAbstractItemModel* m = ui->cb_GS_Scanner->model();
    // Rows are matched on the integer shown in column 1 of the combo's model. A missing model
    // checks no rows and ends in the no-selection case below.
    for (int row = 0; m && row < m->rowCount(); ++row)
        if (m->index(row, 1).data(Qt::DisplayRole).toInt() == scanner) {
            ui->cb_GS_Scanner->setCurrentIndex(row);
            return;
        }
    // A scanner the list does not offer: no selection, the number kept.
    ui->cb_GS_Scanner->setCurrentIndex(-1);
}

// The inverse of show_scanner: it returns the selected row's data, or the kept number when nothing
// is selected.
int32_t c_dlgw_program::scanner_of_window() const
{
    return ui->cb_GS_Scanner->currentIndex() >= 0 ? combo_current_data() : keptScanner_;
}

// Fills every widget of the settings tabs from the working image g_config_image(). Basic devices
// skip the Premium defaults and get their page from basic_page_from_image at the end.
// show_settings_and_tabs reaches this after the lists have been refilled.
void c_dlgw_program::image_to_settings()
{
    const program_page_fill fill;
    Ui::c_dlgw_program& f = *ui;
    const config_image& img = g_config_image();
    const bool basic = basic_device();

    f.rbg_GS_ReturnTrvMon->setIndex(field(img, hdr::return_travel_mon));
    f.rbg_GS_RotDir->setIndex(field(img, hdr::rot_dir));
    // Only bit 0 of the stored value picks the button.
    f.rbg_GS_PowerOnMove->setIndex(field(img, hdr::power_on_move) & 1);
    show_scanner(field(img, hdr::scanner));
    f.rbg_GS_Out1->setIndex(field(img, hdr::out1));
    f.rbg_GS_Out2->setIndex(field(img, hdr::out2));
    f.rbg_GS_Out3->setIndex(field(img, hdr::out3));
    f.rbg_GS_Out4->setIndex(field(img, hdr::out4));
    // A negative stored pulse time shows as the first button.
    f.rbg_GS_OutPulseTime->setIndex(qMax(0, field(img, hdr::out_pulse_time)));
    f.rbg_GS_SignalMode->setIndex(field(img, hdr::signal_mode));
    f.ebx_GS_ProfibusAddr->setValue(field(img, hdr::profibus_addr));
    if (!basic) {
        show_index(f.cb_DS_AreaRel, field(img, hdr::def_area_rel) & 1);
        show_mode(f.cb_DS_Mode, field(img, hdr::def_mode));
        show_index(f.cb_DS_BackMode, field(img, hdr::def_back_mode));
        f.ebx_DS_BackAngle->setValue(field(img, hdr::def_back_angle));
        f.ebx_DS_DefaultAngle->setValue(field(img, hdr::def_teach_limit));
        f.ebx_DS_DefaultTolerance->setValue(field(img, hdr::def_tolerance));
        show_index(f.cb_DS_DefaultIntensity, field(img, hdr::def_intensity));
        QComboBox* outs[4] = {f.cb_DS_Out1_Funktion, f.cb_DS_Out2_Funktion, f.cb_DS_Out3_Funktion, f.cb_DS_Out4_Funktion};
        // The four output-function fields lie 4 bytes apart from def_out1_func. For example,
        // output 3 (i = 2) is read at def_out1_func + 8.
        for (int i = 0; i < 4; ++i)
            show_index(outs[i], field(img, hdr::def_out1_func + 4 * uint32_t(i)));
        c_qlineedit_extend* areas[4] = {f.ebx_DS_Area_1a, f.ebx_DS_Area_1b, f.ebx_DS_Area_2a, f.ebx_DS_Area_2b};
        for (int i = 0; i < 4; ++i)
            areas[i]->setValue(field(img, hdr::def_warn_min + 4 * uint32_t(i)));
        // The mode handler runs with the mode just loaded, so the widgets that depend on it match
        // the image.
        on_cb_DS_Mode_currentIndexChanged(f.cb_DS_Mode->currentIndex());
    }
    f.ebx_VertDistance->setValue(field(img, hdr::vert_distance));
    f.ebx_RefAngle90->setValue(field(img, hdr::ref_angle_90));
    f.ebx_RefToolLength->setValue(field(img, hdr::ref_tool_length));

    // The Profibus word holds several fields. Bit 0 is the format and bit 1 enables negative
    // values. Bits 2 and 3 are the value range. Bits 4 to 7 are bank shifting, bits 8 to 11 the
    // protocol and bits 12 to 15 the user data.
    const int32_t pb = field(img, hdr::profibus_options);
    f.rbg_GS_PB_Format->setIndex(pb & 1);
    f.rbg_GS_PB_EnableNegVals->setIndex((pb >> 1) & 1);
    // Bit 3 set shows range button 2, else bit 2 picks button 0 or 1. For example, 0x0C shows 2
    // and 0x04 shows 1. window_to_image writes button 2 as 3 << 2, so it reads back as 2.
    f.rbg_GS_PB_ValRange->setIndex((pb & 8) ? 2 : (pb >> 2) & 1);
    show_index(f.cb_PB_BankShifting, (pb >> 4) & 0xF);
    show_index(f.cb_PB_Protocol, (pb >> 8) & 0xF);
    show_index(f.cb_PB_UserData, (pb >> 12) & 0xF);
    on_cb_PB_Protocol_currentIndexChanged(f.cb_PB_Protocol->currentIndex());

    f.ebx_GS_OutputsTime->setValue(field(img, hdr::outputs_time));
    // The stored row value becomes a radio index through row_to_kind, given the input number.
    // window_to_image reverses this with kind_to_row.
    f.rbg_InFunc1->setIndex(row_to_kind(field(img, hdr::in_func1), 1));
    f.rbg_InFunc3->setIndex(row_to_kind(field(img, hdr::in_func3), 3));
    f.rbg_InFunc13->setIndex(row_to_kind(field(img, hdr::in_func13), 13));

    // The DeviceNet word holds three fields. Bit 0 says a baud rate is set, bits 1 and 2 hold the
    // format and bits 3 to 6 the protocol.
    const int32_t dn = field(img, hdr::devicenet_options);
    f.rbg_GS_DN_Format->setIndex((dn >> 1) & 3);
    f.rbg_GS_DN_Protocol->setIndex((dn >> 3) & 0xF);
    f.ebx_GS_MacId->setValue(field(img, hdr::mac_id));
    // Baud list entry 0 stands for bit 0 clear, and any other entry is the stored rate plus one.
    // For example, bit 0 set with dn_baudrate 2 selects entry 3.
    show_index(f.cb_GS_DN_Baudrate, (dn & 1) ? field(img, hdr::dn_baudrate) + 1 : 0);

    c_qlineedit_extend* dips[4] = {f.ebx_CS_DIP_Tolerance_1, f.ebx_CS_DIP_Tolerance_2, f.ebx_CS_DIP_Tolerance_3,
                                   f.ebx_CS_DIP_Tolerance_4};
    // The four DIP tolerances are 4 bytes apart, starting at dip_tolerance1.
    for (int i = 0; i < 4; ++i)
        dips[i]->setValue(field(img, hdr::dip_tolerance1 + 4 * uint32_t(i)));
    if (device_has_pm()) {
        f.ebx_PM_SamplingTime->setValue(field(img, hdr::pm_sampling_time));
        f.ebx_PM_Averaging->setValue(field(img, hdr::pm_averaging));
        // The recording mode is stored counting from 1 and shown counting from 0. A stored 0 gives
        // index -1, which the combo keeps as an unlisted value.
        show_index(f.cb_PM_RecordingMode, field(img, hdr::pm_recording_mode) - 1);
        f.rbg_PM_BluntDuration->setIndex(field(img, hdr::pm_blunt_duration) & 1);
    }
    f.rbg_CS_RelaySwitch->setIndex(field(img, hdr::relay_switch));
    f.ebx_CS_NegTeachLimit->setValue(field(img, hdr::neg_teach_limit));
    f.rbg_CS_InFuncKey->setIndex(field(img, hdr::in_func_key));
    const int32_t cmd = field(img, hdr::pb_cmd_options);
    // Bit 24 of the command options drives the PCD radio.
    f.rbg_GS_PB_EnablePCD->setIndex((cmd >> 24) & 1);
    // Bits 8 to 11 above 1 show button 1. window_to_image writes that nibble back as 2 for button
    // 1 and as 1 otherwise.
    f.rbg_GS_PB_CmdOptionsBit2->setIndex(((cmd >> 8) & 0xF) > 1 ? 1 : 0);
    // Only the low nibble of the customer configuration is listed.
    show_index(f.cb_FE_CustomerConfig, field(img, hdr::customer_config) & 0xF);

    // The Basic page is filled last, after all header widgets.
    if (basic)
        basic_page_from_image();

    // Labels.
    const int32_t scanner = field(img, hdr::scanner);
    // A positive scanner number takes the combo's current text. A negative one shows "not defined"
    // and 0 shows the auto-detect text.
    if (scanner >= 1)
        f.l_TS_Scanner->setText(f.cb_GS_Scanner->currentText());
    else if (scanner < 0)
        f.l_TS_Scanner->setText(label(label_not_defined));
    else
        f.l_TS_Scanner->setText(g_scanner_lists().auto_detect_text);
    const uint32_t attribute = current_scanner_attribute();
    const int32_t area = field(img, hdr::area_flag);
    // Only an area flag of exactly 1 passes as 1. For example, a flag of 2 with attribute bit 0
    // clear still gives the angle label.
    f.l_ScanUnit->setText(scanner_unit_text(area == 1 ? 1 : 0, attribute));
    // The test scan results are cleared until a new scan reports.
    f.l_ScanObjAngle->setText(QStringLiteral("---"));
    f.l_ScanToolLength->setText(QStringLiteral("---"));

    // The set-up wizards show the set-up of the program now shown.
    for (int mode = 0; mode < 3; ++mode)
        if (c_dlg_setup_wizard* wizard = setup_wizard(mode))
            wizard->init_dialog();
}

// Fills the Basic page from the first function records. With the cluster flag on record 0, the
// right side comes from record 1, else from record 0. The left side is always read from record 2.
// In the plain case, input functions 1 and 3 are written back into the working image as 1 and 3.
void c_dlgw_program::basic_page_from_image()
{
    Ui::c_dlgw_program& f = *ui;
    config_image& img = g_config_image();
    const const_function_record r0 = img.function(0);
    show_index(f.cb_TS_Mode, r0.field(fr::mode));
    const bool cluster = (r0.field(fr::flags) & fr::flag_cluster) != 0;
    const const_function_record plain = img.function(cluster ? 1 : 0);
    f.chb_TS_RL_Mode->setChecked(cluster);
    f.pn_TS_BASIC_RL->setVisible(cluster);
    if (cluster) {
        // Button 1 stands for both input functions set to 4, which is what basic_page_to_image
        // writes for the selector choice.
        f.rbg_BasicInput->setIndex(field(img, hdr::in_func1) == 4 && field(img, hdr::in_func3) == 4 ? 1 : 0);
        f.rbg_BasicInput->setVisible(true);
    } else {
        set_field(img, hdr::in_func1, 1);
        set_field(img, hdr::in_func3, 3);
        f.rbg_BasicInput->setIndex(0);
        f.rbg_BasicInput->setVisible(false);
    }
    const std::array<side_panel, 2> sides = side_panels(f);
    show_side(sides[0], plain);
    show_side(sides[1], img.function(2));
    // An out3 of 5 on record 0 is the alarm output choice.
    f.rbg_TS_AlarmOut->setIndex(r0.field(fr::out3) == 5 ? 1 : 0);
}

// Writes the window into the header of dest, and on Basic devices also into its first records.
// Header fields the page has no widget for keep dest's values. settings_changed relies on this
// when it prepares dest from the reference image.
void c_dlgw_program::window_to_image(config_image& dest)
{
    Ui::c_dlgw_program& f = *ui;
    const config_image& ref = g_reference_image();
    const bool basic = basic_device();
    settings_header h = dest.header();

    h.set_field(hdr::return_travel_mon, f.rbg_GS_ReturnTrvMon->index());
    h.set_field(hdr::rot_dir, f.rbg_GS_RotDir->index());
    h.set_field(hdr::power_on_move, f.rbg_GS_PowerOnMove->index());
    // An unlisted scanner number survives through the kept value.
    h.set_field(hdr::scanner, scanner_of_window());
    h.set_field(hdr::out1, f.rbg_GS_Out1->index());
    h.set_field(hdr::out2, f.rbg_GS_Out2->index());
    h.set_field(hdr::out3, f.rbg_GS_Out3->index());
    h.set_field(hdr::out4, f.rbg_GS_Out4->index());
    h.set_field(hdr::out_pulse_time, f.rbg_GS_OutPulseTime->index());
    h.set_field(hdr::signal_mode, f.rbg_GS_SignalMode->index());
    h.set_field(hdr::profibus_addr, f.ebx_GS_ProfibusAddr->value());
    if (!basic) {
        // Each combo falls back to the value already in dest, so an unlisted stored value is
        // written back as it was.
        h.set_field(hdr::def_area_rel, combo_kept_value(f.cb_DS_AreaRel, h.field(hdr::def_area_rel)));
        h.set_field(hdr::def_mode, mode_of(f.cb_DS_Mode, h.field(hdr::def_mode)));
        h.set_field(hdr::def_back_mode, combo_kept_value(f.cb_DS_BackMode, h.field(hdr::def_back_mode)));
        h.set_field(hdr::def_back_angle, f.ebx_DS_BackAngle->value());
        h.set_field(hdr::def_teach_limit, f.ebx_DS_DefaultAngle->value());
        h.set_field(hdr::def_tolerance, f.ebx_DS_DefaultTolerance->value());
        h.set_field(hdr::def_intensity, combo_kept_value(f.cb_DS_DefaultIntensity, h.field(hdr::def_intensity)));
        QComboBox* outs[4] = {f.cb_DS_Out1_Funktion, f.cb_DS_Out2_Funktion, f.cb_DS_Out3_Funktion, f.cb_DS_Out4_Funktion};
        for (uint32_t i = 0; i < 4; ++i)
            h.set_field(hdr::def_out1_func + 4 * i, combo_kept_value(outs[i], h.field(hdr::def_out1_func + 4 * i)));
        c_qlineedit_extend* areas[4] = {f.ebx_DS_Area_1a, f.ebx_DS_Area_1b, f.ebx_DS_Area_2a, f.ebx_DS_Area_2b};
        for (uint32_t i = 0; i < 4; ++i)
            h.set_field(hdr::def_warn_min + 4 * i, areas[i]->value());
    }
    h.set_field(hdr::vert_distance, f.ebx_VertDistance->value());
    h.set_field(hdr::ref_angle_90, f.ebx_RefAngle90->value());
    h.set_field(hdr::ref_tool_length, f.ebx_RefToolLength->value());

    // The Profibus word is built in the layout image_to_settings reads. For example, format 1,
    // negative values off, range 2, bank 3, protocol 1 and user data 0 give 1 | 0x0C | 0x30 |
    // 0x100 = 0x13D.
    int32_t pb = f.rbg_GS_PB_Format->index() & 1;
    pb |= (f.rbg_GS_PB_EnableNegVals->index() & 1) << 1;
    const int range = f.rbg_GS_PB_ValRange->index();
    // Range button 2 is stored as both bits 2 and 3 so that it reads back as 2. Buttons 0 and 1
    // set bit 2 only.
    pb |= (range == 2 ? 3 : range & 3) << 2;
    // Bank shifting, protocol and user data each fall back to their own nibble of the stored word.
    pb |= (combo_kept_value(f.cb_PB_BankShifting, (h.field(hdr::profibus_options) >> 4) & 0xF) & 0xF) << 4;
    pb |= (combo_kept_value(f.cb_PB_Protocol, (h.field(hdr::profibus_options) >> 8) & 0xF) & 0xF) << 8;
    pb |= (combo_kept_value(f.cb_PB_UserData, (h.field(hdr::profibus_options) >> 12) & 0xF) & 0xF) << 12;
    h.set_field(hdr::profibus_options, pb);

    h.set_field(hdr::outputs_time, f.ebx_GS_OutputsTime->value());
    // On Basic devices the input functions are set by basic_page_to_image instead.
    if (!basic) {
        h.set_field(hdr::in_func1, kind_to_row(f.rbg_InFunc1->index(), 1));
        h.set_field(hdr::in_func3, kind_to_row(f.rbg_InFunc3->index(), 3));
        h.set_field(hdr::in_func13, kind_to_row(f.rbg_InFunc13->index(), 13));
    }

    // The protocol is written three times, at bits 3, 7 and 11, and image_to_settings reads only
    // bits 3 to 6. For example, format 1 with protocol 2 gives 0x2 | 0x10 | 0x100 | 0x1000 =
    // 0x1112.
    const int protocol = f.rbg_GS_DN_Protocol->index() & 0xF;
    int32_t dn = (f.rbg_GS_DN_Format->index() & 3) << 1;
    dn |= protocol << 3;
    dn |= protocol << 7;
    dn |= protocol << 11;
    const int baud = f.cb_GS_DN_Baudrate->currentIndex();
    // Bit 0 marks a chosen baud rate, stored one below the list entry. Entry 0 or no selection
    // leaves bit 0 clear and copies the rate from the reference image, so that field never counts
    // as a change.
    if (baud > 0) {
        dn |= 1;
        h.set_field(hdr::dn_baudrate, baud - 1);
    } else {
        h.set_field(hdr::dn_baudrate, ref.header().field(hdr::dn_baudrate));
    }
    h.set_field(hdr::devicenet_options, dn);
    h.set_field(hdr::mac_id, f.ebx_GS_MacId->value());

    c_qlineedit_extend* dips[4] = {f.ebx_CS_DIP_Tolerance_1, f.ebx_CS_DIP_Tolerance_2, f.ebx_CS_DIP_Tolerance_3,
                                   f.ebx_CS_DIP_Tolerance_4};
    for (uint32_t i = 0; i < 4; ++i)
        h.set_field(hdr::dip_tolerance1 + 4 * i, dips[i]->value());
    if (device_has_pm()) {
        h.set_field(hdr::pm_sampling_time, f.ebx_PM_SamplingTime->value());
        h.set_field(hdr::pm_averaging, f.ebx_PM_Averaging->value());
        // With a selection the mode is stored counting from 1. Without one, the kept value plus
        // one is stored, and the fallback of -1 would store 0.
        if (f.cb_PM_RecordingMode->currentIndex() >= 0)
            h.set_field(hdr::pm_recording_mode, f.cb_PM_RecordingMode->currentIndex() + 1);
        else
            h.set_field(hdr::pm_recording_mode, combo_kept_value(f.cb_PM_RecordingMode, -1) + 1);
        h.set_field(hdr::pm_blunt_duration, f.rbg_PM_BluntDuration->index() != 0 ? 1 : 0);
    }
    h.set_field(hdr::relay_switch, f.rbg_CS_RelaySwitch->index());
    h.set_field(hdr::neg_teach_limit, f.ebx_CS_NegTeachLimit->value());
    h.set_field(hdr::in_func_key, f.rbg_CS_InFuncKey->index());
    // Bits 24 to 27 are cleared and only bit 24 is set back for PCD. Bits 8 to 11 are replaced by
    // 2 or 1. For example, 0x0F000F05 with PCD off and button 1 becomes 0x00000205.
    uint32_t cmd = uint32_t(h.field(hdr::pb_cmd_options));
    cmd &= ~0x0F000000u;
    if (f.rbg_GS_PB_EnablePCD->index() == 1)
        cmd |= 0x01000000u;
    cmd = (cmd & ~0xF00u) | (f.rbg_GS_PB_CmdOptionsBit2->index() == 1 ? 0x200u : 0x100u);
    h.set_field(hdr::pb_cmd_options, int32_t(cmd));
    // The list shows bits 0 to 3; the other bits of the stored value stay as they are.
    const int32_t customer = h.field(hdr::customer_config);
    h.set_field(hdr::customer_config,
                (customer & ~0xF) | (combo_kept_value(f.cb_FE_CustomerConfig, customer & 0xF) & 0xF));

    // The Basic page runs after the header, so its input-function values replace the ones written
    // above.
    if (basic)
        basic_page_to_image(dest);
}

// Writes the Basic page into the first records of dest. In right/left mode, record 0 becomes a
// cluster head. It is copied byte for byte into records 1 to cluster_size - 1, so each member
// starts with its settings and the cluster flag. Records 1 and 2 then get the right and left sides
// and record 3 the last flag. Otherwise record 0 alone carries the side, and the following records
// are marked unused.
void c_dlgw_program::basic_page_to_image(config_image& dest)
{
    Ui::c_dlgw_program& f = *ui;
    settings_header h = dest.header();
    const function_record r0 = dest.function(0);
    // out3 is 5 for the alarm choice and 0 otherwise. It is set before the copy and again at the
    // end, so record 0 carries it whatever its branch wrote.
    const int32_t out3 = f.rbg_TS_AlarmOut->index() == 1 ? 5 : 0;
    r0.set_field(fr::out3, out3);
    // The mode falls back to the one already in record 0.
    const int32_t mode = combo_kept_value(f.cb_TS_Mode, r0.field(fr::mode));
    const std::array<side_panel, 2> sides = side_panels(f);
    if (f.chb_TS_RL_Mode->isChecked()) {
        r0.set_in_use(true);
        r0.set_field(fr::flags, fr::flag_cluster);
        r0.set_field(fr::mode, mode);
        r0.set_field(fr::back_mode, 0);
        r0.set_field(fr::next_func, -1);
        r0.set_field(fr::ko_func, -1);
        for (uint32_t n = 1; n < fr::cluster_size; ++n)
            std::copy(r0.data(), r0.data() + image_layout::function_size, dest.function(n).data());
        const function_record r1 = dest.function(1), r2 = dest.function(2), r3 = dest.function(3);
        // Each side falls back to its record's own intensity, which came from the copy of record
        // 0.
        store_side(sides[0], r1, r1.field(fr::intensity));
        r1.set_field(fr::flags, r1.field(fr::flags) | fr::flag_member_right);
        store_side(sides[1], r2, r2.field(fr::intensity));
        r2.set_field(fr::flags, r2.field(fr::flags) | fr::flag_member_left);
        r3.set_field(fr::flags, r3.field(fr::flags) | fr::flag_member_last);
        // The selector choice sets both input functions to 4, which basic_page_from_image reads
        // back as button 1.
        const bool selector = f.rbg_BasicInput->index() == 1;
        h.set_field(hdr::in_func1, selector ? 4 : 1);
        h.set_field(hdr::in_func3, selector ? 4 : 3);
    } else {
        r0.set_field(fr::flags, 0);
        r0.set_field(fr::mode, mode);
        r0.set_field(fr::back_mode, 0);
        store_side(sides[0], r0, r0.field(fr::intensity));
        r0.set_field(fr::next_func, -1);
        r0.set_field(fr::ko_func, -1);
        // Only the in-use mark of the other cluster records changes, and their bytes stay.
        for (uint32_t n = 1; n < fr::cluster_size; ++n)
            dest.function(n).set_in_use(false);
        h.set_field(hdr::in_func1, 1);
        h.set_field(hdr::in_func3, 3);
        h.set_field(hdr::in_func_key, 1);
        // The window's input radio is changed here too, although this call transfers to an image.
        f.rbg_BasicInput->setIndex(1);
    }
    r0.set_field(fr::out3, out3);
}

// Rebuilds the window into the scratch image and compares it with the reference. Both the header
// and the first cluster_size records start from the reference, so untouched fields and records
// match. Only the bytes below header_reserved_offset are compared.
bool c_dlgw_program::settings_changed()
{
    config_image& scratch = g_images().scratch;
    const config_image& ref = g_reference_image();
    std::copy(ref.data(), ref.data() + image_layout::header_reserved_offset, scratch.data());
    // The Basic page writes into the first four records: start them from the reference too.
    std::copy(ref.data() + image_layout::function_offset,
              ref.data() + image_layout::function_offset + fr::cluster_size * image_layout::function_size,
              scratch.data() + image_layout::function_offset);
    window_to_image(scratch);
    // Returns true when any header byte differs, for example a changed output radio.
    return !std::equal(ref.data(), ref.data() + image_layout::header_reserved_offset, scratch.data());
}

// Every "%s" in the question is replaced by the scanner's current text. The yes/no answer of the
// warning box is returned as given.
int c_dlgw_program::ask_scanner_correct()
{
    const QString text =
        label(label_ask_scanner_correct).replace(QLatin1String("%s"), ui->cb_GS_Scanner->currentText());
    return ui::current().message(ui::box_kind::warning, ui::title_warning(), text, ui::yes | ui::no);
}

// Shows the working image on the page. A null main only refreshes the page. It leaves the window
// title, the remembered tab, the clear-counters button and show_settings_and_tabs alone, so
// image_to_settings does not run then.
void c_dlgw_program::show_program(QWidget* main)
{
    Ui::c_dlgw_program& f = *ui;
    program_page_state& P = g_program_page();
    const bool basic = basic_device();
    // The intensity and mode lists are refilled before show_settings_and_tabs, so
    // image_to_settings selects indices in the current lists.
    const program_page_fill fill;
    if (main)
        mainWindow_ = main;
    f.stw_ToolSettings->setCurrentWidget(basic ? f.stwp_Basic : f.stwp_Premium);
    if (main)
        main->setWindowTitle(plain_label(label_tarvix) + QStringLiteral(" / ") + label(label_settings) +
                             QString::fromStdString(connection_title_suffix(
                                 from_controller(), g_program_document().file_name.toStdString())));
    // The program as it is shown now is what a change is found against.
    g_reference_image() = g_config_image();
    show_function_and_tool_tables();
    fill_intensity_and_mode_lists();
    if (main) {
        P.last_tab = f.tab_Settings->current_logical_index();
        f.bn_ClearCounters->setVisible(!basic);
    }
    // The set-up page teaches on a program from the controller and edits any other.
    f.rbg_SetUp->setEnabled(from_controller());
    // A controller program opens on set-up mode 0, and any other program opens on mode 1 with the
    // choice locked.
    f.rbg_SetUp->setIndex(from_controller() ? 0 : 1);
    update_setup_mode();
    if (main)
        show_settings_and_tabs();
    show_variant_widgets();
    show_optional_tabs();
    show_fieldbus_choice();
    // The widgets that follow the fieldbus choice and the Basic page's right/left mode.
    on_rbg_Fieldbus_clicked();
    on_chb_TS_RL_Mode_stateChanged(f.chb_TS_RL_Mode->checkState());
    // The page is marked as shown only after all parts are filled.
    P.shown = true;
}

// The function table views the records in place, from record 0, with the image's record count and
// size. The tool tables are set up only on devices with process monitoring.
void c_dlgw_program::show_function_and_tool_tables()
{
    Ui::c_dlgw_program& f = *ui;
    const config_image& img = g_config_image();
    f.tbwx_FuncTab->setLayoutInfo(img.function(0).data(), image_layout::function_count, image_layout::function_size);
    f.tbwx_FuncTab->refillRows(0);
    if (device_has_pm())
        show_tools();
}

// Basic devices list four named intensities and others list eight steps. With variant bit 2 the
// mode list has three entries instead of seven. combo_refill_keeping refills each combo, which
// image_to_settings then selects from.
void c_dlgw_program::fill_intensity_and_mode_lists()
{
    Ui::c_dlgw_program& f = *ui;
    QStringList intensity;
    if (basic_device())
        intensity << label(label_intensity_ultra_low) << label(label_intensity_low) << label(label_intensity_medium)
                  << label(label_intensity_high);
    else
        intensity << label(label_intensity_min) << "2"
                  << "3"
                  << "4"
                  << "5"
                  << "6"
                  << "7" << label(label_intensity_max);
    combo_refill_keeping(f.cb_DS_DefaultIntensity, intensity);
    QStringList modes;
    if (g_program_variant().variant_bit2)
        modes << label(label_mode_free_space) << label(label_mode_check_object) << label(label_mode_preposition);
    else
        modes << label(label_mode_free_space) << label(label_mode_check_object) << label(label_mode_go_pos)
              << label(label_mode_rereference) << label(label_mode_monitor_object) << label(label_mode_ref_on_tool)
              << label(label_mode_preposition);
    combo_refill_keeping(f.cb_DS_Mode, modes);
}

// Loads the settings, then sets tab visibility, the opening tab and the scanner widgets from the
// scanner attribute and area flag. The input tab is hidden on Basic devices, with variant bit 2
// unless the access level is 2, and for a controller whose family code ends in nibble 4. The
// fieldbus tab is hidden on Basic devices, with variant bit 2, and for controller family 0x21.
void c_dlgw_program::show_settings_and_tabs()
{
    Ui::c_dlgw_program& f = *ui;
    const program_page_state& P = g_program_page();
    const config_image& img = g_config_image();
    const program_variant& D = g_program_variant();
    const bool basic = basic_device();
    update_table_buttons();
    image_to_settings();
    const uint32_t attribute = current_scanner_attribute();
    const int32_t area = field(img, hdr::area_flag);
    const bool controller = from_controller();
    const int low_nibble = D.family_code & 0xF;
    f.rbg_TS_AlarmOut->setVisible(basic);
    f.tab_Settings->set_tab_visible(tab_default_settings, !basic);
    f.tab_Settings->set_tab_visible(tab_input_settings, !(basic || (D.variant_bit2 && P.access_level != 2) ||
                                                          (controller && low_nibble == 4)));
    f.tab_Settings->set_tab_visible(tab_fieldbus,
                                    !(basic || D.variant_bit2 || (controller && D.family_code == 0x21)));
    // The set-up tab shows only on non-Basic devices with attribute bit 0 clear and a nonzero area
    // flag.
    f.tab_Settings->set_tab_visible(tab_setup, !basic && !(attribute & 1) && area != 0);
    f.l_IO_Module->setText(QStringLiteral("---------"));
    f.l_ToolAnz->setText(QStringLiteral("---------"));
    f.l_TS_RL_Block->setText(QStringLiteral("--------"));
    // An angular scanner measures lengths through the vertical distance: a program from the
    // controller without one opens on the set-up tab, with the warning.
    if (controller && area != 0 && field(img, hdr::vert_distance) == 0 && !(attribute & 1)) {
        ui::current().message(ui::box_kind::warning, ui::title_warning(), label(label_setup_length_missing));
        f.tab_Settings->set_current_logical(tab_setup);
    } else {
        f.tab_Settings->set_current_logical(tab_tool_settings);
    }
    f.cb_GS_Scanner->setEnabled(true);
    // Attribute bit 0 locks the rotation direction. Area bit 0 then also locks the scanner choice.
    if (attribute & 1) {
        f.rbg_GS_RotDir->setEnabled(false);
        if (area & 1)
            f.cb_GS_Scanner->setEnabled(false);
    } else {
        f.rbg_GS_RotDir->setEnabled(true);
    }
}

// Sets the enabled state, visibility and titles that depend on the device family and variant bits.
void c_dlgw_program::show_variant_widgets()
{
    Ui::c_dlgw_program& f = *ui;
    const config_image& img = g_config_image();
    const program_variant& D = g_program_variant();
    const bool basic = basic_device();
    // A test scan needs the vertical distance and the reference angle.
    f.bn_TestScan->setEnabled(field(img, hdr::vert_distance) != 0 && field(img, hdr::ref_angle_90) != 0);
    f.rbg_GS_Out4->setVisible(!basic && !D.variant_bit2);
    // Basic devices title the three outputs by their OK, KO and counter-limit roles.
    f.rbg_GS_Out1->setTitle(label(basic ? label_ok_polarity : label_out1_polarity));
    f.rbg_GS_Out2->setTitle(label(basic ? label_ko_polarity : label_out2_polarity));
    f.rbg_GS_Out3->setTitle(label(basic ? label_counter_limit_polarity : label_out3_polarity));
    // The reduced Premium variant has no back mode, no areas and no input 1 choice.
    const bool bit2 = D.variant_bit2 != 0;
    for (QWidget* w : {static_cast<QWidget*>(f.l_DS_BackMode), static_cast<QWidget*>(f.cb_DS_BackMode),
                       static_cast<QWidget*>(f.l_DS_BackAngle), static_cast<QWidget*>(f.ebx_DS_BackAngle),
                       static_cast<QWidget*>(f.pn_DS_Area)})
        w->setVisible(!bit2);
    // Output settings are also hidden for a controller of an extended family.
    f.pn_DS_OutputSettings->setVisible(!bit2 && !(from_controller() && device_protocol::is_extended_family(D.family_code)));
    f.rbg_InFunc1->setVisible(!bit2);
    // The scanner finder needs both variant bit 3 and bit 2 clear.
    f.bn_ScannerFinder->setEnabled(!D.variant_bit3 && !D.variant_bit2);
}

// The full-extensions tab is always hidden here, and the three process-monitoring tabs follow
// device_has_pm. The tool tabs are disabled for a new file not yet saved, named "NEWFILE". The
// pm_cache folder under the data directory is emptied only when a data directory is set.
void c_dlgw_program::show_optional_tabs()
{
    Ui::c_dlgw_program& f = *ui;
    const program_document& doc = g_program_document();
    f.tab_Settings->set_tab_visible(tab_full_extensions, false);
    for (int t : {tab_pm_config, tab_pm_tool_types, tab_pm_tools})
        f.tab_Settings->set_tab_visible(t, device_has_pm());
    const bool offline_new = doc.source == source_file && doc.file_name == QLatin1String("NEWFILE");
    for (QWidget* tab : {f.tw_PM_ToolTypes, f.tw_PM_Tools})
        f.tab_Settings->setTabEnabled(f.tab_Settings->indexOf(tab), !offline_new);
    if (!g_app_dirs().data.isEmpty())
        delete_files_in_dir(QDir(g_app_dirs().data).filePath(QStringLiteral("pm_cache")));
    // The plotter starts over in "Auto" with its range inputs off.
    if (c_dlg_plotter* plotter = g_objects().plotter) {
        plotter->reset_plots();
        plotter->select_auto_mode(false);
    }
}

// Each call starts from button 0 with both buttons enabled. A file program keeps that free choice.
void c_dlgw_program::show_fieldbus_choice()
{
    Ui::c_dlgw_program& f = *ui;
    const program_variant& D = g_program_variant();
    f.rbg_Fieldbus->setIndex(0);
    f.rbg_Fieldbus->set_button_enabled(0, true);
    f.rbg_Fieldbus->set_button_enabled(1, true);
    if (!from_controller())
        return;
    // A controller offers its own fieldbus only; a PROFINET one has no output settings.
    const int chosen = D.family_code == 0x23 ? 1 : 0;
    f.rbg_Fieldbus->setIndex(chosen);
    f.rbg_Fieldbus->set_button_enabled(1 - chosen, false);
    if (device_protocol::is_extended_family(D.family_code))
        for (QWidget* w : {f.rbg_GS_Out1, f.rbg_GS_Out2, f.rbg_GS_Out3, f.rbg_GS_Out4, f.rbg_TS_AlarmOut})
            w->setVisible(false);
}

// Points the tool tables at the image. The vendor types use slots 1 to 127 and the custom types
// slots 128 to 255, while the picker sees all 256 from slot 0. The custom view shows the single
// copied record in current_tool.
void c_dlgw_program::show_tools()
{
    Ui::c_dlgw_program& f = *ui;
    program_page_state& P = g_program_page();
    config_image& img = g_config_image();
    f.tbvx_PM_ToolTypes_Vendor->set_array_geometry(img.tool_type(1).data(), 127, image_layout::tool_type_slot_size);
    f.tbvx_PM_ToolTypes_Custom->set_array_geometry(img.tool_type(128).data(), 128, image_layout::tool_type_slot_size);
    f.tbvx_PM_Tools_TT->set_array_geometry(img.tool_type(0).data(), 256, image_layout::tool_type_slot_size);
    f.tbvx_PM_Tools_TT_Custom->set_array_geometry(P.current_tool.data(), 1, tool_record_size);
    f.tbvx_PM_Tools->set_array_geometry(img.tool(0).data(), image_layout::tool_count, image_layout::tool_slot_size);
    for (c_qtableview_functab* v : {f.tbvx_PM_ToolTypes_Vendor, f.tbvx_PM_ToolTypes_Custom, f.tbvx_PM_Tools_TT,
                                     f.tbvx_PM_Tools_TT_Custom, f.tbvx_PM_Tools})
        v->refill_rows(0);
    // Curve presence is cleared first, so a controller program or a new file shows no curves.
    P.curve_present.fill(0);
    const program_document& doc = g_program_document();
    if (doc.source == source_file && doc.file_name != QLatin1String("NEWFILE")) {
        bool folder = false;
        bool present[image_layout::tool_count] = {};
        // pm_csv_file_name marks which tools have curves, for a saved file only.
        pm_csv_file_name(doc.file_name, img, folder, present);
        for (uint32_t n = 0; n < image_layout::tool_count; ++n) {
            P.curve_present[n] = present[n];
            // A tool in use without a curve has columns 0 to 14 of its row disabled.
            if (img.tool(n).in_use() && !present[n])
                for (int c = 0; c < 15; ++c)
                    f.tbvx_PM_Tools->set_row_enabled(int(n), c, false);
        }
    }
    P.tool_checked.fill(0);
    show_tool_counts();
    f.bn_ExportAllTools->setEnabled(from_controller());
    f.bn_ExportSelectedTools->setEnabled(from_controller());
    // The last export path is cleared on each show.
    g_program_document().last_export_path.clear();
    const int current = f.tbvx_PM_Tools->current_array_index();
    if (current >= 0)
        show_current_tool(current);
}

// Copies the tool's record into current_tool, the buffer the custom type view was pointed at in
// show_tools. The type is a little-endian 16-bit value inside that record. A nonzero type selects
// that slot in the type table. Type 0 refills the custom view from the copy and shows the custom
// page.
void c_dlgw_program::show_current_tool(int tool)
{
    Ui::c_dlgw_program& f = *ui;
    program_page_state& P = g_program_page();
    const const_byte_view rec = g_config_image().tool(uint32_t(tool)).record();
    std::copy(rec.data(), rec.data() + tool_record_size, P.current_tool.begin());
    const int type = le::i16(P.current_tool.data() + tr::tool_type);
    if (type != 0) {
        f.tbvx_PM_Tools_TT->select_array_index(type);
        f.stw_PM_Tool_TT->setCurrentWidget(f.stwp_PM_Tool_TT_Normal);
    } else {
        f.tbvx_PM_Tools_TT_Custom->refill_rows(0);
        f.stw_PM_Tool_TT->setCurrentWidget(f.stwp_PM_Tool_TT_Custom);
    }
}

// Counts the tools of the working image into the two state labels through the shared helper.
void c_dlgw_program::show_tool_counts()
{
    ::show_tool_counts(tool_source_image, ui->tbvx_PM_Tools, ui->l_AllToolsState, ui->l_SelectedToolsState);
}
