// Device actions of the program window: Start and Teach of the selected function, its
// cluster or the Basic page, Stop, parameter read and write, the scanner finder and the
// Teach enabling after a table click. Commands only fill the mailbox; the link timer sends.
#include "core/device/command_mailbox.h"
#include "core/device/device_commands.h"
#include "core/device/device_exchange.h"
#include "core/image/core_state.h"
#include "core/image/device_function_record.h"
#include "core/protocol/device_protocol.h"
#include "core/text/error_texts.h"
#include "core/text/user_seam.h"
#include "page_common/c_dlg_scannerfinder.h"
#include "page_common/kept_values.h"
#include "page_common/manual_commands.h"
#include "program/c_dlgw_program.h"
#include "program_dialogs/program_state.h"
#include "program_dialogs/side_panel.h"
#include "state/link_state.h"
#include "state/shell_state.h"
#include "ui_c_dlgw_program.h"

namespace dp = device_protocol;

namespace {

// Builds one whole frame for function n. The record is converted into the frame's bytes first, and
// the command byte and record pointer are written afterwards, so these two values replace whatever
// the conversion put at those offsets.
device_frame function_frame(uint32_t n, uint8_t command)
{
    device_frame f;
    function_record_to_device_record_cmd(n, command, byte_view(f.data(), dp::frame_size));
    f[dp::command_offset] = command;
    f.set_u16(dp::command_function_offset, dp::command_record_in_frame);
    return f;
}

// Reads function n's flags from the working image, not from the table.
bool is_cluster(uint32_t n) { return (g_config_image().function(n).field(fr::flags) & fr::flag_cluster) != 0; }

}  // namespace

// Writes into function n of the working image from one side panel of the Basic page (index 0
// right, 1 left). The mode comes from cb_TS_Mode, with the record's own mode as the fallback. The
// panel falls back to the record's intensity. Back mode becomes 0. out3 is 5 only when the
// alarm-output group's second button is chosen. next_func and ko_func become -1, and the flags are
// replaced whole.
void c_dlgw_program::basic_side_to_function(uint32_t n, bool left, int32_t flags)
{
    Ui::c_dlgw_program& f = *ui;
    const function_record r = g_config_image().function(n);
    r.set_field(fr::mode, combo_kept_value(f.cb_TS_Mode, r.field(fr::mode)));
    r.set_field(fr::back_mode, 0);
    store_side(side_panels(f)[left ? 1 : 0], r, r.field(fr::intensity));
    r.set_field(fr::out3, f.rbg_TS_AlarmOut->index() == 1 ? 5 : 0);
    r.set_field(fr::next_func, -1);
    r.set_field(fr::ko_func, -1);
    r.set_field(fr::flags, flags);
}

// On a Basic device this always succeeds and uses function 0, or the cluster based at 0 in RL
// mode. Otherwise it uses the selected table row. A false return tells on_bn_Teach_clicked that
// nothing was queued.
bool c_dlgw_program::queue_start(uint8_t command)
{
    config_image& img = g_config_image();
    if (g_program_variant().family_flag) {
        if (ui->chb_TS_RL_Mode->isChecked()) {
            basic_side_to_function(0, false, fr::flag_cluster);
            // Every member starts as a copy of the right side's record 0. The right and left
            // members are then adjusted, so the remaining members keep record 0's settings.
            for (uint32_t n = 1; n < fr::cluster_size; ++n)
                std::copy(img.function(0).data(), img.function(0).data() + image_layout::function_size,
                          img.function(n).data());
            // The right member keeps the copied right-side settings; only its flags mark it as the
            // right member.
            img.function(fr::cluster_right(0)).set_field(fr::flags, fr::flag_cluster | fr::flag_member_right);
            basic_side_to_function(fr::cluster_left(0), true, fr::flag_cluster | fr::flag_member_left);
            device_frame a = function_frame(0, command), b = function_frame(fr::cluster_right(0), command),
                         c = function_frame(fr::cluster_left(0), command);
            for (device_frame* x : {&a, &b, &c})
                (*x)[dp::command_record_flags] |= fr::flag_start_marker;
            queue_set_three(a, b, c);
        } else {
            basic_side_to_function(0, false, 0);
            queue_set_single(function_frame(0, command));
        }
        return true;
    }
    // No selected row: nothing to start.
    const int n = ui->tbwx_FuncTab->currentRowIndex();
    // No valid row means no frame, so the caller starts no teach.
    if (n < 0 || n >= int(image_layout::function_count))
        return false;
    if (!is_cluster(uint32_t(n))) {
        queue_set_single(function_frame(uint32_t(n), command));
        return true;
    }
    const uint32_t u = uint32_t(n);
    // A cluster member for which fr::cluster_end is false is sent alone, like a plain function.
    if (!fr::cluster_end(u)) {
        queue_set_single(function_frame(u, command));
        return true;
    }
    device_frame a = function_frame(u, command), b = function_frame(fr::cluster_right(u), command),
                 c = function_frame(fr::cluster_left(u), command);
    // The ends of the cluster at 0 mark their frames: the controller starts the cluster it keeps there.
    if (fr::cluster_base(u) == 0)
        for (device_frame* x : {&a, &b, &c})
            (*x)[dp::command_record_flags] |= fr::flag_start_marker;
    queue_set_three(a, b, c);
    return true;
}

void c_dlgw_program::on_bn_Start_clicked() { queue_start(dp::cmd_start); }

void c_dlgw_program::on_bn_Teach_clicked()
{
    if (!queue_start(dp::cmd_teach))
        return;
    // The teach is started only after its frames were queued. On Basic it always names function 0.
    start_teach(g_program_variant().family_flag ? 0 : ui->tbwx_FuncTab->currentRowIndex());
}

// The left side is sent as the left member of the cluster at 0 with the start marker set. The
// right side is sent as a plain function 0 with flags 0.
void c_dlgw_program::queue_start_side(bool left, uint8_t command)
{
    if (left) {
        basic_side_to_function(fr::cluster_left(0), true,
                               fr::flag_cluster | fr::flag_member_left | fr::flag_start_marker);
        queue_set_single(function_frame(fr::cluster_left(0), command));
    } else {
        basic_side_to_function(0, false, 0);
        queue_set_single(function_frame(0, command));
    }
}

void c_dlgw_program::on_bn_Start_R_clicked() { queue_start_side(false, dp::cmd_start); }
void c_dlgw_program::on_bn_Start_L_clicked() { queue_start_side(true, dp::cmd_start); }

void c_dlgw_program::on_bn_Teach_R_clicked()
{
    queue_start_side(false, dp::cmd_teach);
    // The teach target is teach_cluster offset by the member number, not a function index.
    start_teach(teach_cluster + int32_t(fr::member_right));
}

void c_dlgw_program::on_bn_Teach_L_clicked()
{
    queue_start_side(true, dp::cmd_teach);
    start_teach(teach_cluster + int32_t(fr::member_left));
}

void c_dlgw_program::on_bn_Stop_clicked() { queue_stop(); }

namespace {

// Accepts parameter numbers 1 to 255 only. For example, 0 or 300 make Read and Write do nothing.
bool parameter_number(c_qlineedit_extend* field, uint16_t& n)
{
    const int v = field->value();
    if (v < 1 || v > 255)
        return false;
    n = uint16_t(v);
    return true;
}

void show_parameter_error(const error_record& e)
{
    // The parameter-error index is reset before each parameter error is shown.
    g_parameter_error().parameter_error_index = -1;
    show_error_record(e);
}

}  // namespace

void c_dlgw_program::on_bn_Read_clicked()
{
    // Cleared to -1 first, so an invalid number or a failed read leaves -1 in the field.
    ui->ebx_ParValue->setValue(-1);
    uint16_t n = 0;
    if (!parameter_number(ui->ebx_ParNumber, n))
        return;
    error_record e;
    if (!dev_wait_idle_or_error(e)) {
        show_parameter_error(e);
        return;
    }
    int32_t value = 0;
    // Parameters are always read and written as 4 bytes.
    if (dev_read_param(n, 4, &value, e))
        ui->ebx_ParValue->setValue(value);
    else
        show_parameter_error(e);
}

void c_dlgw_program::on_bn_Write_clicked()
{
    uint16_t n = 0;
    if (!parameter_number(ui->ebx_ParNumber, n))
        return;
    const int32_t value = ui->ebx_ParValue->value();
    error_record e;
    if (!dev_wait_idle_or_error(e)) {
        show_parameter_error(e);
        return;
    }
    if (!dev_write_param(n, 4, &value, e))
        show_parameter_error(e);
}

void c_dlgw_program::on_bn_ScannerFinder_clicked()
{
    // The window's current scanner is stored in the header before the finder runs, so the finder
    // searches for that scanner.
    g_config_image().header().set_field(hdr::scanner, scanner_of_window());
    scannerFinder_->findForConfigured();
    ui::current().run_modal(scannerFinder_);
    // The finder's choice is shown with the set-up word it wrote.
    const program_page_fill fill;
    show_scanner(g_config_image().header().field(hdr::scanner));
}

// Enables the Teach buttons after a click, only for a program read from the controller. On Basic,
// function 0 is always judged. A cluster row allows Teach when its base is 0, or when teach is
// permitted and function 0 is an in-use cluster member. A plain row while such a cluster is at 0
// needs the permission, and so does Teach_R on Basic. Otherwise Teach is always enabled.
void c_dlgw_program::on_tbwx_FuncTab_clicked()
{
    Ui::c_dlgw_program& f = *ui;
    if (g_program_document().source != source_controller || f.tbwx_FuncTab->rowCount() == 0)
        return;
    const bool basic = g_program_variant().family_flag != 0;
    const int n = basic ? 0 : f.tbwx_FuncTab->currentRowIndex();
    if (n < 0)
        return;
    const config_image& img = g_config_image();
    const bool ready = g_status().teach_permitted;
    const bool zero_cluster = img.function(0).in_use() && is_cluster(0);
    if (is_cluster(uint32_t(n))) {
        const bool teach = fr::cluster_base(uint32_t(n)) == 0 || (ready && zero_cluster);
        f.bn_Teach->setEnabled(teach);
        if (basic) {
            f.bn_Teach_R->setEnabled(teach);
            f.bn_Teach_L->setEnabled(teach);
        }
    } else if (zero_cluster) {
        f.bn_Teach->setEnabled(ready);
        if (basic)
            f.bn_Teach_R->setEnabled(ready);
    } else {
        f.bn_Teach->setEnabled(true);
    }
}
