// The status panel of the main window's status bar: built once at start-up, cleared at
// start-up and at each lost link; the decode of each new status reply; and the status road,
// the signals by which the pages and the program page's dialogs hear of the status.
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <cstring>

#include "app/c_frm_main.h"
#include "core/device/command_mailbox.h"
#include "core/device/controller_presence.h"
#include "core/device/device_commands.h"
#include "core/device/device_exchange.h"
#include "core/device/device_info.h"
#include "core/device/reply_dispatcher.h"
#include "core/image/config_image.h"
#include "core/image/core_state.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "core/transfer/config_transfer.h"
#include "manual/c_dlgw_manualx.h"
#include "manual/manual_trace.h"
#include "program/c_dlgw_program.h"
#include "program_dialogs/c_dlg_prgcluster.h"
#include "program_dialogs/c_dlg_prgfunction.h"
#include "state/link_state.h"
#include "state/shell_state.h"
#include "state/status_texts.h"
#include "widgets/c_dlg_message.h"
#include "widgets/c_my_led.h"
#include "widgets/fixed_point.h"
#include "widgets/led_styles.h"
#include "widgets/shared_windows_style.h"

namespace {

namespace dp = device_protocol;

using txt::message;
using txt::label;

const QString style_ok = QStringLiteral("QLabel{background: rgb(150, 255, 150);}");
const QString style_ko = QStringLiteral("QLabel{background: rgb(255,  0, 0);}");
const QString style_warn = QStringLiteral("QLabel{background: rgb(255,  255, 127);}");
const QString style_ko_button = QStringLiteral("QPushButton{background: rgb(255,  0, 0);}");

// Status data byte k is frame byte 4 + k.
uint8_t d8(const device_frame& f, size_t k) { return f[dp::data_offset + k]; }
uint16_t d16(const device_frame& f, size_t k) { return f.u16(dp::data_offset + k); }
int32_t d32(const device_frame& f, size_t k) { return int32_t(f.u32(dp::data_offset + k)); }
const uint8_t* status_data(const device_frame& f) { return f.data() + dp::data_offset; }
bool data_changed(const device_frame& a, const device_frame& b, size_t k, size_t n)
{
    return std::memcmp(a.data() + dp::data_offset + k, b.data() + dp::data_offset + k, n) != 0;
}

constexpr size_t u16_size = 2, i32_size = 4;
// The inputs, outputs, DIP and hex switches.
constexpr size_t io_state_size = dp::status_switches + u16_size - dp::status_inputs;

// The manual page's share of the status comes while manual mode is shown.
bool manual_mode() { return g_shell().window_mode == wm_manual; }

// The colour of a version label: none while unknown, green, yellow for a warning, red for
// an error.
QString compatibility_style(uint32_t w, uint32_t known, uint32_t warn, uint32_t error)
{
    if (!(w & known))
        return QString();
    if (!(w & warn))
        return style_ok;
    return (w & error) ? style_ko : style_warn;
}

QString position_text(int32_t v, bool millimetres)
{
    if (millimetres && v == -1)
        return QStringLiteral("*ND*");
    QString t;
    value_to_text(v, t, 2);
    return t + (millimetres ? QStringLiteral(" mm") : QStringLiteral(" ") + QChar(0x00B0));
}

QLabel* status_label(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setIndent(5);
    l->setToolTip(tip);
    return l;
}

void widen_to_hint(QWidget* w) { w->setMinimumWidth(w->sizeHint().width() + 5); }

}  // namespace

void c_frm_main::build_status_panel()
{
    QStatusBar* bar = statusBar();
    if (QStyle* style = shared_windows_style())
        bar->setStyle(style);

    l_STB_Message = status_label(bar, "l_STB_Message", QString(), message(message_device_error_tip));
    l_STB_OK = status_label(bar, "l_STB_OK", QStringLiteral("OK"), QStringLiteral("OK Status"));
    l_STB_KO = status_label(bar, "l_STB_KO", QStringLiteral("KO"), QStringLiteral("KO Status"));
    widen_to_hint(l_STB_KO);
    bn_STB_KO_ResetF = new QPushButton(QStringLiteral("Clear KO"), bar);
    bn_STB_KO_ResetF->setObjectName(QStringLiteral("bn_STB_KO_ResetF"));
    bn_STB_KO_ResetF->setToolTip(QStringLiteral("Clear stored KO state and clear all outputs"));
    l_STB_HomePos = status_label(bar, "l_STB_HomePos", QStringLiteral("HomePos"), QStringLiteral("Home Position Status"));
    l_STB_Scanning = status_label(bar, "l_STB_Scanning", QStringLiteral("Scanning"), QStringLiteral("Scanning Status"));
    l_STB_CurPos = status_label(bar, "l_STB_CurPos", QStringLiteral("-99999.99 mm"), QStringLiteral("Current Position"));
    widen_to_hint(l_STB_CurPos);
    l_STB_MeasPos = status_label(bar, "l_STB_MeasPos", QStringLiteral("-99999.99 mm"), QStringLiteral("Measured Position"));
    l_STB_DevVersion =
        status_label(bar, "l_STB_DevVersion", QStringLiteral("TX"), message(message_fw_not_connected));
    l_STB_HostVersion =
        status_label(bar, "l_STB_HostVersion", QStringLiteral("PC"), message(message_host_not_connected));
    widen_to_hint(l_STB_HostVersion);
    led_STB_Online = new c_my_led(bar);
    led_STB_Online->setObjectName(QStringLiteral("led_STB_Online"));
    led_STB_Online->setFixedSize(17, 17);
    led_STB_Online->setToolTip(QStringLiteral("Tarvix Online Status"));

    bar->addWidget(l_STB_Message, 1);
    const QList<QWidget*> rest{l_STB_OK,      l_STB_KO,         bn_STB_KO_ResetF,  l_STB_HomePos,
                               l_STB_Scanning, l_STB_CurPos,     l_STB_MeasPos,     l_STB_DevVersion,
                               l_STB_HostVersion, led_STB_Online};
    for (QWidget* w : rest)
        bar->addWidget(w);
    bn_STB_KO_ResetF->hide();
    connect(bn_STB_KO_ResetF, &QPushButton::clicked, this, &c_frm_main::on_bn_STB_KO_ResetF_clicked);
}

void c_frm_main::clear_status_panel()
{
    for (QLabel* l : {l_STB_OK, l_STB_KO, l_STB_HomePos, l_STB_Scanning, l_STB_DevVersion, l_STB_HostVersion})
        set_style_sheet(l, QString());
    l_STB_CurPos->setText(QStringLiteral("-99999.99 mm"));
    l_STB_MeasPos->setText(QStringLiteral("-99999.99 mm"));
    l_STB_DevVersion->setToolTip(message(message_fw_not_connected));
    l_STB_HostVersion->setToolTip(message(message_host_not_connected));
    set_led_style(led_STB_Online, led_red);
    g_status().output_state_text = QStringLiteral("--------");
    emit sig_StatusCleared();
    emit sig_OutputTexts(QString(), QString(), QStringLiteral("-----"));
}

void c_frm_main::set_online_led(bool connected)
{
    const link_timer_state& L = g_link();
    int state = led_red;
    if (connected)
        state = !L.blink ? led_gray : controller_in_loader() ? led_red : led_green;
    set_led_style(led_STB_Online, state);
}

void c_frm_main::show_compatibility()
{
    const uint32_t w = g_device().change_flags;
    set_style_sheet(l_STB_DevVersion, compatibility_style(w, compat_fw_known, compat_fw_older, compat_fw_too_old));
    set_style_sheet(l_STB_HostVersion, compatibility_style(w, compat_host_known, compat_host_older, compat_host_too_old));
    l_STB_DevVersion->setToolTip(message(compatibility_text(true)));
    l_STB_HostVersion->setToolTip(message(compatibility_text(false)));
}

void c_frm_main::set_ok_ko_colours(const device_frame& f)
{
    const uint8_t state = d8(f, dp::status_state_bits);
    set_style_sheet(l_STB_OK, (state & dp::state_ok) ? style_ok : QString());
    set_style_sheet(l_STB_KO, (state & dp::state_ko) ? style_ko : QString());
    if ((state & dp::state_ko) && !g_status().ko_marked) {
        g_status().ko_marked = true;
        set_style_sheet(bn_STB_KO_ResetF, style_ko_button);
    }
}

void c_frm_main::route_teach(const device_frame& f)
{
    status_state& S = g_status();
    if (!teach_waits())
        return;
    const uint8_t state = d8(f, dp::status_state_bits);
    const bool ok = (state & dp::state_ok) != 0, ko = (state & dp::state_ko) != 0;
    if (!S.teach_command.empty()) {
        // A status asked for before the teach's command was acknowledged still shows an
        // earlier cycle, however late it came: only a status request sent after the
        // acknowledge shows the teach's own cycle.
        if (S.teach_command.fate() != command_fate::acknowledged ||
            reply_last_status_asked() <= S.teach_command.answered_after())
            return;
        if (!ok && !ko) {
            // Its cycle runs; once it ran, a status with neither result says it was stopped.
            if (state & dp::state_scanning)
                S.teach_cycle_seen = true;
            else if (S.teach_cycle_seen)
                end_teach();
            return;
        }
    } else if (!ok && !ko) {
        return;
    }
    const int32_t code = S.teach_code;
    const uint32_t run = S.teach_run;
    end_teach();
    if (!ok)
        return;  // KO without OK: the teach failed
    const int32_t measured = d32(f, dp::status_measured), second = d32(f, dp::status_second_measured),
                  setup_value = d32(f, dp::status_setup_measured);
    const int32_t plain = code & ~teach_no_refresh;
    if (plain >= 0 && plain < teach_function_dialog) {
        const uint32_t n = uint32_t(plain);
        if (n >= image_layout::function_count)
            return;
        config_image& img = g_config_image();
        if (img.function(n).field(fr::flags) & fr::flag_cluster) {
            // The member of the cluster that started the teach decides which of the two
            // values goes to the right and which to the left side.
            const uint32_t right = fr::cluster_right(n), left = fr::cluster_left(n);
            const bool left_first = fr::cluster_member(n) == fr::member_left;
            img.function(right).set_field(fr::object_pos, left_first ? second : measured);
            img.function(left).set_field(fr::object_pos, left_first ? measured : second);
            if (!(code & teach_no_refresh)) {
                emit sig_FunctionTaught(right);
                emit sig_FunctionTaught(left);
            }
        } else {
            img.function(n).set_field(fr::object_pos, measured);
            if (!(code & teach_no_refresh))
                emit sig_FunctionTaught(n);
        }
    } else if (plain < teach_setup) {
        emit sig_FunctionDialogTaught(run, plain - teach_function_dialog, measured);
    } else if (plain > teach_setup && plain <= teach_setup + setup_field_m2) {
        emit sig_SetupTaught(run, plain - teach_setup, setup_value);
    } else if (plain >= teach_cluster && plain < teach_manual) {
        emit sig_ClusterTaught(run, plain - teach_cluster, measured, second);
    } else if (plain == teach_manual) {
        emit sig_ManualTaught(measured);
    }
}

void c_frm_main::show_device_errors(const device_frame& f, bool forced)
{
    const status_state& S = g_status();
    const uint8_t error_byte = d8(f, dp::status_error_byte);
    if (!forced && S.last_valid && !data_changed(f, S.last_reply, dp::status_error_byte, 1) &&
        !data_changed(f, S.last_reply, dp::status_flag_word, u16_size))
        return;
    if (controller_in_loader()) {
        l_STB_Message->setText(status_text(status_text_no_firmware));
        l_STB_Message->setToolTip(status_label_tip({status_text(status_text_no_firmware)}));
        return;
    }
    uint32_t details[2] = {};
    bool details_read = false;
    if (error_byte != 0) {
        error_record e;
        details_read = dev_query_info_19(details, e);
    }
    const QStringList texts =
        device_status_texts(error_byte, details_read, details[0], details[1], d16(f, dp::status_flag_word));
    l_STB_Message->setText(status_label_text(texts));
    l_STB_Message->setToolTip(status_label_tip(texts));
    emit sig_DeviceErrors(error_byte, details[0], details[1]);
}

void c_frm_main::show_positions(const device_frame& f, bool forced)
{
    const status_state& S = g_status();
    // Each pair of positions, and the unit bits.
    if (!forced && S.last_valid && !data_changed(f, S.last_reply, dp::status_setup_current, 2 * i32_size) &&
        !data_changed(f, S.last_reply, dp::status_current_position, 2 * i32_size) &&
        !data_changed(f, S.last_reply, dp::status_output_word, 1))
        return;
    const bool mm = (d16(f, dp::status_output_word) & dp::status_unit_mask) != 0;
    const bool setup = S.setup_activation;
    l_STB_CurPos->setText(position_text(d32(f, setup ? dp::status_setup_current : dp::status_current_position), mm));
    l_STB_MeasPos->setText(position_text(d32(f, setup ? dp::status_setup_measured : dp::status_measured), mm));
}

void c_frm_main::show_outputs(const device_frame& f, bool forced)
{
    status_state& S = g_status();
    const uint16_t w = d16(f, dp::status_output_word);
    // The inputs, outputs and switches show on the manual page too.
    if (!forced && S.last_valid && w == S.output_word && !data_changed(f, S.last_reply, dp::status_inputs, io_state_size))
        return;
    S.output_word = w;
    S.output_state_text = (w & dp::status_io_module_active)    ? label(label_active)
                          : (w & dp::status_io_module_plugged) ? label(label_plugged)
                                                               : QStringLiteral("--------");
    // The program page shows the teach-permitted bit as "Set" or "Not Set".
    emit sig_OutputTexts(S.output_state_text, label((w & dp::status_teach_permitted) ? label_set : label_not_set),
                         label((w & dp::status_rl_block_active) ? label_active : label_inactive));
    // Without the I/O module the outputs show active.
    emit sig_IoState(f, (w & dp::status_io_module_plugged) == 0);
}

void c_frm_main::decode_status(const device_frame& f, bool forced)
{
    status_state& S = g_status();
    // State labels, compatibility, the teach-permitted flag and the teach.
    set_ok_ko_colours(f);
    show_compatibility();
    const bool permitted =
        !fw_version_at_least(1, 14, 3) || (d16(f, dp::status_output_word) & dp::status_teach_permitted) != 0;
    if (permitted != S.teach_permitted || !S.last_valid) {
        S.teach_permitted = permitted;
        emit sig_TeachPermittedChanged();
    }
    route_teach(f);
    const uint8_t state = d8(f, dp::status_state_bits);
    set_style_sheet(l_STB_HomePos, (state & dp::state_home) ? style_ok : QString());
    set_style_sheet(l_STB_Scanning, (state & dp::state_scanning) ? style_ok : QString());

    show_device_errors(f, forced);
    show_positions(f, forced);
    show_outputs(f, forced);

    // The function the controller reports, after the trace latch that may write it out.
    trace_latch_status(status_data(f), S.reconnected);
    int16_t fn = int16_t(d16(f, dp::status_selected_function));
    if (fn == -1)
        fn = int16_t(d16(f, dp::status_input_function));
    emit sig_StatusFunction(uint16_t(fn), f);
    if (forced || !S.last_valid || data_changed(f, S.last_reply, dp::status_input_function, u16_size))
        emit sig_InputFunction(int16_t(d16(f, dp::status_input_function)));

    // Kept for the next comparison.
    S.last_reply = f;
    emit sig_StatusDecoded();
    S.last_valid = true;
    S.reconnected = false;
    g_device().status_full_refresh = false;
}

void c_frm_main::on_bn_STB_KO_ResetF_clicked()
{
    // The mark stays until the controller took the command: refused or lost, its KO stands.
    device_frame f = device_frame::make(dp::req_command, dp::count_command);
    f[dp::command_offset] = dp::cmd_reset_ko;
    f.set_u16(dp::command_function_offset, dp::command_no_function);
    queue_set_single(f);
    g_status().ko_clear_command = queue_watch_newest();
}

void c_frm_main::settle_watched_commands()
{
    status_state& S = g_status();
    // A teach refused, lost or taken over ends now, not at the next status.
    teach_waits();
    if (!S.ko_clear_command.empty()) {
        const command_fate fate = S.ko_clear_command.fate();
        if (fate == command_fate::acknowledged) {
            S.ko_marked = false;
            set_style_sheet(bn_STB_KO_ResetF, QString());
        }
        if (fate != command_fate::pending)
            S.ko_clear_command.reset();
    }
    settle_reset();
}

void c_frm_main::connect_status_road()
{
    // The program page, and the function and cluster dialogs it makes once with itself and
    // shows again and again: a dialog takes a teach value only of the run that shows, the page
    // only of its own (run 0). A dialog made later would be connected where it is made.
    c_dlgw_program* program = programPage_;
    connect(this, &c_frm_main::sig_TeachPermittedChanged, program, &c_dlgw_program::follow_teach_permission);
    connect(this, &c_frm_main::sig_OutputTexts, program, &c_dlgw_program::show_output_texts);
    connect(this, &c_frm_main::sig_FunctionTaught, program, &c_dlgw_program::show_taught_function);
    connect(this, &c_frm_main::sig_SetupTaught, program, &c_dlgw_program::take_setup_teach);
    connect(this, &c_frm_main::sig_ClusterTaught, program, &c_dlgw_program::take_cluster_teach);
    if (c_dlg_prgfunction* d = function_dialog()) {
        connect(this, &c_frm_main::sig_TeachPermittedChanged, d, &c_dlg_prgfunction::follow_teach_permission);
        connect(this, &c_frm_main::sig_FunctionDialogTaught, d, &c_dlg_prgfunction::take_teach_result);
    }
    if (c_dlg_prgcluster* d = cluster_dialog()) {
        connect(this, &c_frm_main::sig_StatusDecoded, d, &c_dlg_prgcluster::follow_status);
        connect(this, &c_frm_main::sig_ClusterTaught, d, &c_dlg_prgcluster::take_teach_result);
    }

    // The manual page: its cycles, and what it shows of the decode while manual mode is
    // shown; its outputs, its labels and its teach at any time.
    c_dlgw_manualx* manual = manualPage_;
    connect(this, &c_frm_main::sig_StatusReply, manual, [manual](const device_frame& reply) {
        // Device reads for a page nobody sees would only take link time.
        if (manual_mode())
            manual->on_status_reply(reply);
    });
    connect(this, &c_frm_main::sig_TeachPermittedChanged, manual, [manual] {
        if (manual_mode())
            manual->on_tbwx_FuncTab_itemSelectionChanged();
    });
    connect(this, &c_frm_main::sig_DeviceErrors, manual, [manual](uint8_t error_byte, uint32_t d1, uint32_t d2) {
        if (manual_mode())
            manual->show_error_leds(error_byte, d1, d2);
    });
    connect(this, &c_frm_main::sig_IoState, manual, [manual](const device_frame& reply, bool outputs_active) {
        manual->show_output_leds(outputs_active);
        manual->show_io_state(status_data(reply));
    });
    connect(this, &c_frm_main::sig_StatusFunction, manual, [manual](uint16_t function, const device_frame& reply) {
        if (manual_mode())
            manual->follow_status_function(function, status_data(reply));
    });
    connect(this, &c_frm_main::sig_InputFunction, manual, [manual](int16_t function) {
        if (manual_mode())
            manual->show_selected_input_function(function);
    });
    connect(this, &c_frm_main::sig_ManualTaught, manual, &c_dlgw_manualx::take_manual_teach);
    connect(this, &c_frm_main::sig_StatusCleared, manual, &c_dlgw_manualx::reset_status_labels);
}
