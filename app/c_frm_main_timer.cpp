// The link timer: the connection state machine of the main window. It opens the link and
// runs one link_step() per tick (send, poll, book, lost link), then shows what came: labels,
// LED, the device error box, the status decode and the actions of a link that came or went.
#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstring>

#include "app/c_frm_main.h"
#include "core/device/controller_presence.h"
#include "core/device/device_commands.h"
#include "core/device/device_info.h"
#include "core/device/link_owner.h"
#include "core/device/link_timer.h"
#include "core/files/parameter_files.h"
#include "core/image/core_state.h"
#include "core/link/c_thrrcv.h"
#include "core/link/hid_link.h"
#include "core/text/error_texts.h"
#include "core/text/user_seam.h"
#include "core/transfer/config_transfer.h"
#include "manual/c_dlgw_manualx.h"
#include "page_common/c_dlg_plotter.h"
#include "page_common/c_dlg_srcauswahl.h"
#include "state/link_state.h"
#include "state/shell_state.h"
#include "ui_c_dlg_srcauswahl.h"
#include "ui_c_frm_main.h"
#include "widgets/c_dlg_message.h"

namespace dp = device_protocol;

namespace {

// The link timer's own interval while no controller answers (also before one first has) and
// while one answers.
constexpr int link_interval_down_ms = 800;
constexpr int link_interval_up_ms = 0;
constexpr qint64 led_period_ms = 700;

// Resets the tick guard on every way out of a tick.
struct tick_guard {
    bool& flag;
    explicit tick_guard(bool& f) : flag(f) { flag = true; }
    ~tick_guard() { flag = false; }
};

}  // namespace

bool c_frm_main::factory_defaults_allowed() const
{
    return g_device().revision_word > dp::revision_unreadable;
}

bool c_frm_main::profinet_allowed() const { return g_device_info().profinet_present; }

void c_frm_main::set_link_base_interval(bool answering)
{
    linkInterval_ = answering ? link_interval_up_ms : link_interval_down_ms;
    pace_link_timer(true);
}

// The one place that sets the timer's interval, as the link's owner gives it: the link's own
// again once a tick could run its step, at rest while anyone holds the link (a long operation,
// a transfer's event pass or its box, a block transfer), while a box of a tick is up or while a
// command cannot be written.
void c_frm_main::pace_link_timer(bool stepped)
{
    const int ms = link_pace_interval(linkInterval_, stepped);
    // A running timer starts again with the new interval; a stopped one stays stopped.
    if (linkTimer_->interval() != ms)
        linkTimer_->setInterval(ms);
}

void c_frm_main::on_Timer_timeout()
{
    // A modal box opened by a tick (or any other event pass inside it) runs an event loop in
    // which the timer goes on firing; those ticks would act on a state the outer tick is still
    // changing. Nor does a tick run while a block transfer owns the link. Such fires do
    // nothing, and the timer rests until the outer tick has ended and the link is free.
    if (inTick_ || !link_tick_allowed()) {
        pace_link_timer(false);
        return;
    }
    bool stepped = false;
    {
        tick_guard guard(inTick_);
        ++g_link().ticks;
        stepped = tick();
    }
    pace_link_timer(stepped);
}

bool c_frm_main::tick()
{
    link_timer_state& L = g_link();

    // The actions that follow the link and the last load, on every tick.
    if (c_dlg_srcauswahl* src = g_objects().source_dialog) {
        src->form()->bn_Tarvix->setEnabled(L.device_data_usable && !L.load_incompatible);
        src->form()->bn_File->setEnabled(!L.load_failed);
    }
    ui->ac_Support->setEnabled(L.device_data_usable);
    ui->ac_SystemInfo->setEnabled(L.device_data_usable);
    manualPage_->enable_error_buffer_controls();

    waiting_mode_step(false);

    // A long operation (an update, a clone, a scanner write) owns the link meanwhile.
    if (link_held_by(link_holder::long_operation))
        return false;

    if (!L.link_open && !open_link())
        return true;

    // Send, poll, book; each status reply goes to the pages' cycles (sig_StatusReply) inside
    // the step, before the decode below.
    const link_step_result r = link_step(L, [this](const device_frame& reply) { emit sig_StatusReply(reply); });
    settle_watched_commands();
    if (r.commands_dropped) {
        // A start, teach, stop or step asked for while the link is down: say why nothing
        // happens, the controller gone or silent.
        error_record e;
        e.set(err_type_usb_host, controller_gone() ? hid_code_no_device : hid_code_no_reply);
        show_error_between_ticks(e);
    }
    switch (r.event) {
    case link_event::busy:
        // A transfer's event pass or its box owns the link.
        return false;
    case link_event::send_failed:
        // The command stays queued: a write that keeps failing is tried again at rest, as the
        // step returned at once without waiting on the link.
        return false;
    case link_event::command_sent:
        return true;
    case link_event::unplugged:
        L.program_from_device = false;
        break;
    case link_event::receive_error:
        l_STB_Message->setText(QStringLiteral("RcvError %1. GetLastErrorCode: %2H")
                                   .arg(hid_receive_sub_code())
                                   .arg(QString::number(hid_last_system_error(), 16).rightJustified(8, QLatin1Char('0')).toUpper()));
        break;
    case link_event::driver_error:
        l_STB_Message->setText(QStringLiteral("General USB driver error. Code: %1H")
                                   .arg(QString::number(uint32_t(r.error.code), 16).rightJustified(8, QLatin1Char('0')).toUpper()));
        break;
    default:
        break;
    }
    if (r.went_down)
        lost_link_step();
    // A controller that restarted and answers again: down and up in one tick.
    if (r.answered_since)
        reconnect_step();
    if (!r.frame_taken() && !controller_answers())
        return true;

    // The controller answered, or the link is up: waiting mode, a reconnection, the LED,
    // then what came.
    if (g_shell().waiting_state == waiting_box_shown)
        waiting_mode_step(L.device_answered);
    if (!r.was_connected && r.frame_taken())
        reconnect_step();
    if (!ledTimer_.isValid() || ledTimer_.elapsed() >= led_period_ms) {
        // The LED shows the link as it was when the tick began; a controller that answers
        // again turns it on with the next period.
        set_online_led(r.was_connected);
        L.blink = !L.blink;
        ledTimer_.restart();
    }
    if (r.event == link_event::device_error) {
        show_error_between_ticks(r.error);
        return true;
    }
    if (r.event == link_event::status_frame) {
        device_frame frame = r.frame;
        if (preprocess_status(frame))
            decode_status(frame, g_device().status_full_refresh || g_status().reconnected);
    }
    return true;
}

// A box shown by a tick: while it is up the tick guard keeps every other tick away and the
// timer rests (on_Timer_timeout).
void c_frm_main::show_error_between_ticks(const error_record& e) { show_error_record(e); }

void c_frm_main::warn_between_ticks(const QString& text)
{
    ::ui::current().message(::ui::box_kind::warning, ::ui::title_warning(), text, ::ui::ok);
}

bool c_frm_main::open_link()
{
    link_timer_state& L = g_link();
    qDebug("1: InitCommunication");
    error_record e;
    if (!hid_open(e))
        return false;
    L.link_open = true;
    ui->ac_FW_Update->setEnabled(true);
    ui->ac_Scanner->setEnabled(true);
    set_link_base_interval(true);
    ledTimer_.start();
    L.blink = true;
    presence_set_answers(true);
    if (!receiveThread_->isRunning())
        receiveThread_->start();
    refresh_device_info(true);
    ui->ac_TPS_Update->setEnabled(profinet_allowed());
    L.device_data_usable = true;
    ui->menu_Tarvix->setEnabled(true);
    ui->ac_FactoryDefaults->setEnabled(factory_defaults_allowed());
    ui->ac_ClearNonVolatileMemory->setEnabled(false);
    ui->ac_ClearNonVolatileMemory->setVisible(false);
    g_status().reconnected = true;
    return true;
}

void c_frm_main::reconnect_step()
{
    link_timer_state& L = g_link();
    if (L.reboot_state == reboot_waiting) {
        if (c_dlg_message* m = g_objects().message_dialog)
            m->close();
        L.reboot_state = reboot_none;
    }
    // A controller that answers again is taken to run its firmware (the link forgot the loader
    // state when it left): its actions come back through the one way out of the loader state,
    // Manual Mode among them, and a status that says it runs only its loader enters it again.
    leave_loader_state();
    set_link_base_interval(true);
    g_status().reconnected = true;
}

// The window's part of a link that link_step() marked down: panel, actions, slow ticks.
void c_frm_main::lost_link_step()
{
    link_timer_state& L = g_link();
    clear_status_panel();
    if (g_transfer().factory_reset_count > 0)
        --g_transfer().factory_reset_count;
    // A teach whose cycle the controller ran (or not) while it went away: no status of its
    // own comes any more.
    end_teach();
    refresh_device_info(false);
    // A customer configuration prepared for this controller must not reach another one.
    g_customer_config().pending = false;
    // Nor is the reference image known to be the state of the controller that comes back,
    // and no reboot is asked of it for a write it never saw.
    g_transfer().reference_is_device_state = false;
    g_transfer().reboot_asked = false;
    L.device_data_usable = false;
    ui->menu_Tarvix->setEnabled(false);
    ui->ac_FW_Update->setEnabled(false);
    ui->ac_TPS_Update->setEnabled(false);
    ui->ac_FactoryDefaults->setEnabled(false);
    ui->ac_Scanner->setEnabled(false);
    set_link_base_interval(false);
}

// The actions follow a change of the loader state that a status reply shows. A link that went
// down forgot the loader state; the actions come back with the reconnection.
void c_frm_main::follow_loader_state(bool loader)
{
    if (!presence_set_loader(loader))
        return;
    if (loader)
        enter_loader_state();
    else
        leave_loader_state();
}

void c_frm_main::enter_loader_state()
{
    g_link().device_data_usable = false;
    ui->menu_Tarvix->setEnabled(false);
    refresh_device_info(false);
    ui->ac_FactoryDefaults->setEnabled(false);
    ui->ac_FW_Update->setEnabled(true);
    ui->ac_ManualMode->setEnabled(false);
    // A loader answers none of the requests behind these either.
    ui->ac_Scanner->setEnabled(false);
    ui->ac_TPS_Update->setEnabled(false);
    ui->ac_Support->setEnabled(false);
    ui->ac_SystemInfo->setEnabled(false);
}

// Everything the loader state turned off comes back: also what a lost link turned off, as a
// controller that answers again leaves through here.
void c_frm_main::leave_loader_state()
{
    g_link().device_data_usable = true;
    ui->menu_Tarvix->setEnabled(true);
    refresh_device_info(true);
    ui->ac_FactoryDefaults->setEnabled(factory_defaults_allowed());
    ui->ac_FW_Update->setEnabled(true);
    ui->ac_TPS_Update->setEnabled(profinet_allowed());
    ui->ac_ManualMode->setEnabled(true);
    ui->ac_Scanner->setEnabled(true);
    ui->ac_Support->setEnabled(true);
    ui->ac_SystemInfo->setEnabled(true);
}

bool c_frm_main::preprocess_status(device_frame& f)
{
    status_state& S = g_status();
    device_state& D = g_device();
    // Byte 3 too: the same data with another data count is news for the compatibility.
    if (S.last_raw_valid && !D.status_full_refresh && !S.reconnected &&
        std::memcmp(S.last_raw.data() + dp::count_offset, f.data() + dp::count_offset,
                    dp::data_offset + dp::status_data_count - dp::count_offset) == 0)
        return false;
    S.last_raw = f;
    S.last_raw_valid = true;
    g_link().device_answered = true;

    const uint8_t count = f.data_count();
    if (count == 0) {
        const uint32_t word = f.u32(dp::data_offset);
        const bool loader = dp::is_loader_status_word(word);
        // The loader's word is its hardware kind: what the update takes while only the loader runs.
        if (loader)
            take_loader_hardware_kind(word);
        follow_loader_state(loader);
        std::memset(f.data() + dp::data_offset, 0, 10);
        return true;
    }
    follow_loader_state(false);
    uint32_t bit = 0;
    if (count < dp::status_data_count) {
        bit = compat_fw_older;
        std::memset(f.data() + dp::data_offset + count, 0, dp::status_data_count - count);
    } else if (count > dp::status_data_count) {
        bit = compat_host_older;
    }
    if (bit) {
        const uint32_t before = D.change_flags;
        D.change_flags |= bit;
        if (D.change_flags != before) {
            refresh_device_info(true);
            // The refresh judges by the revision word alone; the layout keeps its verdict.
            D.change_flags |= bit;
            D.status_full_refresh = true;
        }
    }
    return true;
}

