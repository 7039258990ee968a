// The main window's link timer against the tvxsim server process: connecting, the command
// queue on the wire, device error replies, lost links and the reconnection, the status
// layout's compatibility, the loader-only controller, a teach, factory defaults and the
// system information. The timer runs by itself; the tests pump the event loop until a
// condition holds, with deadlines far beyond what a loaded machine needs.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/c_dlg_systeminfo.h"
#include "app/c_frm_main.h"
#include "core/device/command_mailbox.h"
#include "core/device/controller_presence.h"
#include "core/device/device_commands.h"
#include "core/device/device_exchange.h"
#include "core/device/device_info.h"
#include "core/device/link_owner.h"
#include "core/image/config_image.h"
#include "core/image/core_state.h"
#include "core/link/c_thrrcv.h"
#include "core/link/hid_link.h"
#include "core/text/error_texts.h"
#include "core/text/text_tables.h"
#include "core/transfer/config_transfer.h"
#include "page_common/manual_commands.h"
#include "platform/hid.h"
#include "state/link_state.h"
#include "state/shell_state.h"
#include "state/status_texts.h"
#include "tests/app/held_open.h"
#include "tests/sim/tvxsim_window.h"
#include "ui_c_dlg_systeminfo.h"
#include "ui_c_frm_main.h"
#include "widgets/c_dlg_message.h"
#include "widgets/c_my_led.h"
#include "widgets/led_styles.h"
#include "widgets/testing/scripted_ui.h"
#include "widgets/testing/test_app.h"

namespace dp = device_protocol;

namespace {

device_frame command(uint8_t cmd, uint8_t marker = 0)
{
    device_frame f = device_frame::make(dp::req_command, dp::count_command);
    f[dp::command_offset] = cmd;
    f[dp::command_offset + 1] = marker;
    return f;
}

// The simulator's interfaces as the environment opens them, with every report write failing
// while `fail` is set (a controller whose output endpoint refuses what is written).
class failing_writes final : public platform::hid_backend {
public:
    failing_writes() : inner_(platform::hid_current_backend()) { platform::hid_install_backend(this); }
    ~failing_writes() override { platform::hid_install_backend(nullptr); }
    void enumerate(const std::function<bool(const platform::hid_interface_info&)>& visit) override
    {
        inner_.enumerate(visit);
    }
    std::unique_ptr<platform::hid_device> open(const std::string& path, platform::hid_access access,
                                               uint32_t& error) override
    {
        std::unique_ptr<platform::hid_device> d = inner_.open(path, access, error);
        if (!d)
            return d;
        return std::make_unique<device>(std::move(d), fail);
    }

    std::shared_ptr<std::atomic<bool>> fail = std::make_shared<std::atomic<bool>>(false);

private:
    class device final : public platform::hid_device {
    public:
        device(std::unique_ptr<platform::hid_device> inner, std::shared_ptr<std::atomic<bool>> fail)
            : inner_(std::move(inner)), fail_(std::move(fail))
        {
        }
        const platform::hid_interface_info& info() const override { return inner_->info(); }
        bool product_string(std::string& out, uint32_t& error) override { return inner_->product_string(out, error); }
        platform::hid_io_result start_write(const uint8_t* report, size_t length) override
        {
            if (fail_->load())
                return {platform::hid_io_state::failed, 0, platform::hid_error_gen_failure};
            return inner_->start_write(report, length);
        }
        platform::hid_io_result poll_write(uint32_t timeout_ms) override { return inner_->poll_write(timeout_ms); }
        void cancel_write() override { inner_->cancel_write(); }
        platform::hid_io_result read(uint8_t* buffer, size_t capacity, int32_t timeout_ms) override
        {
            return inner_->read(buffer, capacity, timeout_ms);
        }
        void interrupt() override { inner_->interrupt(); }

    private:
        std::unique_ptr<platform::hid_device> inner_;
        std::shared_ptr<std::atomic<bool>> fail_;
    };
    platform::hid_backend& inner_;
};

class link_timer : public testing_support::tvxsim_window_test {
protected:
    // The window with its timer running, connected to the simulator.
    void connect_window() { open_window(); }

    std::string ask(const std::string& line)
    {
        std::string result;
        EXPECT_TRUE(sim_->control().command(line, &result)) << line << ": " << result;
        return result;
    }

    // Command frames (type 0x02) of the wire log from `seq` on: "i<cmd>.<marker>" for one
    // received, "o" for an acknowledge sent.
    std::vector<std::string> command_traffic(uint64_t seq)
    {
        std::vector<std::string> out;
        for (const sim::wire_entry& e : sim_->control().wire_log(seq)) {
            if ((e.frame(2) & dp::type_kind_mask) != dp::kind_command)
                continue;
            if (e.direction == sim::wire_direction::in)
                out.push_back("i" + std::to_string(e.frame(4)) + "." + std::to_string(e.frame(5)));
            else if (e.direction == sim::wire_direction::out)
                out.push_back("o");
        }
        return out;
    }

    bool led_is(int style) const { return window_->led_STB_Online->styleSheet() == led_style_sheets()[style]; }
    Ui::c_frm_main* form() const { return window_->form(); }

    ui_testing::scripted_ui script_;
};

TEST_F(link_timer, connecting_lights_the_led_green_and_enables_the_device_actions)
{
    connect_window();
    ASSERT_TRUE(wait([&] { return led_is(led_green); }));
    EXPECT_TRUE(g_link().link_open);
    EXPECT_TRUE(g_link().device_data_usable);
    EXPECT_TRUE(window_->receive_thread()->isRunning());
    EXPECT_EQ(window_->link_timer()->interval(), 0);
    EXPECT_TRUE(form()->menu_Tarvix->isEnabled());
    for (QAction* a : {form()->ac_FW_Update, form()->ac_Scanner, form()->ac_FactoryDefaults, form()->ac_SystemInfo,
                       form()->ac_Support, form()->ac_ManualMode})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(form()->ac_ClearNonVolatileMemory->isVisible());
    EXPECT_FALSE(form()->ac_TPS_Update->isEnabled());  // no PROFINET part on this profile
    // The panel shows the controller's compatibility: both sides known and equal.
    EXPECT_EQ(window_->l_STB_DevVersion->toolTip(), QString::fromLatin1(txt_message(15).c_str()));
    EXPECT_EQ(window_->l_STB_HostVersion->toolTip(), QString::fromLatin1(txt_message(19).c_str()));
    EXPECT_FALSE(g_device().status_full_refresh);
}

// The pages' cycles get each status reply inside the link step, before the window decodes it:
// every decode is of the reply the pages were given last, in the same tick.
TEST_F(link_timer, the_pages_get_each_status_reply_before_its_decode)
{
    connect_window();
    ask("live on 20");  // the status changes, so each reply is decoded
    QObject receiver;
    device_frame passed;
    uint64_t passed_in_tick = 0;
    int decodes = 0;
    QObject::connect(window_.get(), &c_frm_main::sig_StatusReply, &receiver, [&](const device_frame& reply) {
        passed = reply;
        passed_in_tick = g_link().ticks;
    });
    QObject::connect(window_.get(), &c_frm_main::sig_StatusDecoded, &receiver, [&] {
        ++decodes;
        EXPECT_EQ(passed_in_tick, g_link().ticks);
        EXPECT_EQ(passed.bytes, g_status().last_reply.bytes);
    });
    ASSERT_TRUE(wait([&] { return decodes >= 5; }));
}

TEST_F(link_timer, queued_commands_leave_oldest_first_each_after_the_previous_acknowledge)
{
    connect_window();
    const uint64_t seq = sim_->control().log_next_seq();
    queue_request(command(dp::cmd_stop, 1));
    queue_request(command(dp::cmd_reset_ko, 2));
    queue_request(command(dp::cmd_stop, 3));
    ASSERT_TRUE(wait([] { return queue_count() == 0 && !queue_on_wire(); }));
    EXPECT_EQ(command_traffic(seq), (std::vector<std::string>{"i7.1", "o", "i6.2", "o", "i7.3", "o"}));
}

TEST_F(link_timer, a_step_command_leaves_the_queue_when_sent_and_its_acknowledge_removes_nothing)
{
    connect_window();
    // The acknowledges come late, so the state between send and acknowledge can be seen.
    ask("fault delay type=0x02 ms=1500 times=2");
    const uint64_t seq = sim_->control().log_next_seq();
    queue_request(command(dp::cmd_step_plus, 1));
    ASSERT_TRUE(wait([] { return queue_on_wire() != nullptr; }));
    EXPECT_EQ(queue_count(), 0);
    EXPECT_EQ((*queue_on_wire())[dp::command_offset], dp::cmd_step_plus);
    // Queued while the step's acknowledge is outstanding: it must survive that acknowledge.
    queue_request(command(dp::cmd_stop, 2));
    ASSERT_TRUE(wait([] { return queue_count() == 0 && queue_on_wire() != nullptr &&
                                 (*queue_on_wire())[dp::command_offset] == dp::cmd_stop; }));
    ASSERT_TRUE(wait([] { return queue_count() == 0 && !queue_on_wire(); }));
    EXPECT_EQ(command_traffic(seq), (std::vector<std::string>{"i3.1", "o", "i7.2", "o"}));
}

// While a long operation, a transfer's event pass or a block transfer owns the link, held as
// long as a box of it stays open, the timer rests: nothing is sent, and the timer does not fire
// back to back; the ticks go on, but none at all while a block transfer runs. Once the link is
// free the status polling runs back to back again. A command that cannot be written rests the
// timer alike: it stays queued and is tried again at rest until it goes out.
TEST_F(link_timer, holders_of_the_link_keep_the_timer_off_the_link_and_at_rest)
{
    failing_writes writes;
    connect_window();
    struct row {
        const char* who;
        link_holder holder;
        bool ticks_run;
    };
    const row rows[] = {
        {"long operation", link_holder::long_operation, true},
        {"event pass", link_holder::transfer, true},
        {"block transfer", link_holder::block_transfer, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.who);
        std::optional<link_hold> hold;
        hold.emplace(r.holder);
        const uint64_t seq = sim_->control().log_next_seq();
        const uint64_t ticks = g_link().ticks;
        const testing_support::held_open held = testing_support::hold_open(window_->link_timer(), 1000);
        EXPECT_TRUE(held.at_rest()) << held.fires << " fires in " << held.ms << " ms";
        if (r.ticks_run)
            ASSERT_TRUE(wait([&] { return g_link().ticks >= ticks + 3; }));
        else
            EXPECT_EQ(g_link().ticks, ticks);
        size_t received = 0;
        for (const sim::wire_entry& e : sim_->control().wire_log(seq))
            received += e.direction == sim::wire_direction::in;
        EXPECT_EQ(received, 0u);
        EXPECT_TRUE(controller_answers());
        hold.reset();
        ASSERT_TRUE(wait([&] { return !sim_->control().wire_log(seq).empty(); }));
        ASSERT_TRUE(wait([&] { return window_->link_timer()->interval() == 0; }));
    }

    SCOPED_TRACE("a command that cannot be written");
    *writes.fail = true;
    const uint64_t seq = sim_->control().log_next_seq();
    const uint64_t ticks = g_link().ticks;
    queue_request(command(dp::cmd_stop, 4));
    const testing_support::held_open held = testing_support::hold_open(window_->link_timer(), 1000);
    EXPECT_TRUE(held.at_rest()) << held.fires << " fires in " << held.ms << " ms";
    ASSERT_TRUE(wait([&] { return g_link().ticks >= ticks + 3; }));
    EXPECT_TRUE(sim_->control().wire_log(seq).empty());
    EXPECT_EQ(queue_count(), 1);
    EXPECT_TRUE(controller_answers());
    *writes.fail = false;
    ASSERT_TRUE(wait([] { return queue_count() == 0 && !queue_on_wire(); }));
    EXPECT_EQ(command_traffic(seq), (std::vector<std::string>{"i7.4", "o"}));
    ASSERT_TRUE(wait([&] { return window_->link_timer()->interval() == 0; }));
}

TEST_F(link_timer, an_error_reply_shows_the_device_error_text)
{
    connect_window();
    error_record expected;
    expected.set(err_type_device, 5, err_severity_error, err_arg_once, 9);
    script_.expect_error(QString::fromLatin1(error_record_text(expected).c_str()));
    ask("fault error type=0x02 code=5 ttype=3 count=3 arg=9");
    queue_request(command(dp::cmd_stop));
    ASSERT_TRUE(wait([&] { return script_.pending() == 0; }));
    EXPECT_EQ(queue_count(), 0);  // the failed command has left the queue
    EXPECT_TRUE(window_->link_timer()->isActive());
    EXPECT_TRUE(controller_answers());
}

// While a box a tick opened is up no other tick runs, nothing goes out, and the timer rests
// instead of firing back to back. Once it closes the polling goes on. Qt fires no timer inside
// its own timeout, but a timer started again in the tick (a tick that changed the link's
// interval before its box, as one that sees the controller again does) fires anew: the tick
// guard alone keeps those fires away.
TEST_F(link_timer, a_box_of_a_tick_keeps_every_other_tick_away_and_the_timer_at_rest)
{
    connect_window();
    error_record expected;
    expected.set(err_type_device, 5, err_severity_error, err_arg_once, 9);
    const QString text = QString::fromLatin1(error_record_text(expected).c_str());
    class box_watch final : public testing_support::holding_ui {
    public:
        std::function<void()> opened, closed;
        int message(ui::box_kind kind, const QString& title, const QString& text, int buttons,
                    int default_button) override
        {
            opened();
            const int answer = holding_ui::message(kind, title, text, buttons, default_button);
            closed();
            return answer;
        }
    };
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "timer started again in the tick" : "timer as it was");
        uint64_t ticks_at_open = 0, ticks_at_close = 0, seq_at_open = 0;
        size_t received_while_open = 0;
        box_watch box;
        box.opened = [&] {
            if (restarted)
                window_->link_timer()->start();
            ticks_at_open = g_link().ticks;
            seq_at_open = sim_->control().log_next_seq();
        };
        box.closed = [&] {
            ticks_at_close = g_link().ticks;
            for (const sim::wire_entry& e : sim_->control().wire_log(seq_at_open))
                received_while_open += e.direction == sim::wire_direction::in;
        };
        box.expect_error(text);
        box.hold(text, window_->link_timer(), 1000);
        ask("fault error type=0x02 code=5 ttype=3 count=3 arg=9");
        queue_request(command(dp::cmd_stop));
        ASSERT_TRUE(wait([&] { return box.pending() == 0; }));
        testing_support::held_open held;
        ASSERT_TRUE(box.held(text, held));
        EXPECT_TRUE(held.at_rest()) << held.fires << " fires in " << held.ms << " ms";
        EXPECT_EQ(ticks_at_close, ticks_at_open);
        EXPECT_EQ(received_while_open, 0u);
        EXPECT_TRUE(window_->link_timer()->isActive());
        const uint64_t ticks = g_link().ticks;
        ASSERT_TRUE(wait([&] { return g_link().ticks >= ticks + 3; }));
        ASSERT_TRUE(wait([&] { return window_->link_timer()->interval() == 0; }));
    }
}

TEST_F(link_timer, silence_loses_the_link_and_the_next_answer_brings_it_back)
{
    connect_window();
    g_link_settings().reply_timeout_ms = 1500;  // 1.5 s of silence loses the link
    g_transfer().reference_is_device_state = true;
    ask("fault drop type=0x02 times=1");   // the acknowledge never comes
    queue_request(command(dp::cmd_stop));  // and the command goes with the link
    ASSERT_TRUE(wait([] { return !controller_answers(); }));
    // Whatever answers next, its settings are not known to equal the reference.
    EXPECT_FALSE(g_transfer().reference_is_device_state);
    EXPECT_FALSE(form()->menu_Tarvix->isEnabled());
    EXPECT_FALSE(form()->ac_FW_Update->isEnabled());
    EXPECT_FALSE(form()->ac_FactoryDefaults->isEnabled());
    EXPECT_EQ(window_->link_timer()->interval(), 800);
    EXPECT_EQ(queue_count(), 0);
    EXPECT_TRUE(led_is(led_red));
    ASSERT_TRUE(wait([] { return controller_answers(); }));
    EXPECT_TRUE(form()->menu_Tarvix->isEnabled());
    EXPECT_EQ(window_->link_timer()->interval(), 0);
}

// A command given while the link is down is dropped, and the box says why: a controller still
// plugged in that does not answer, or one that left. The command does not go out when the
// controller answers again.
TEST_F(link_timer, a_command_given_with_the_link_down_says_whether_the_controller_is_silent_or_gone)
{
    connect_window();
    g_link_settings().reply_timeout_ms = 1500;  // 1.5 s of silence loses the link
    const struct {
        const char* name;
        const char* leave;
        const char* back;
        QString shown;
    } rows[] = {
        {"silent", "fault drop times=1000000", "faults-clear",
         QStringLiteral("USB-Host: Timeout receiving USB-Message from Tarvix!")},
        {"unplugged", "unplug", "replug", QStringLiteral("USB-Host: USB was disconnected!")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ask(r.leave);
        ASSERT_TRUE(wait([] { return !controller_answers(); }));
        script_.expect_error(r.shown);
        queue_request(command(dp::cmd_stop, 7));
        EXPECT_TRUE(wait([&] { return script_.pending() == 0; }));
        EXPECT_TRUE(script_.verify_consumed());
        EXPECT_EQ(queue_count(), 0);
        const uint64_t seq = sim_->control().log_next_seq();
        ask(r.back);
        ASSERT_TRUE(wait([] { return controller_answers() && g_link().device_data_usable; }));
        const uint64_t ticks = g_link().ticks;
        ASSERT_TRUE(wait([&] { return g_link().ticks >= ticks + 3; }));
        const std::vector<std::string> traffic = command_traffic(seq);
        EXPECT_EQ(std::count(traffic.begin(), traffic.end(), "i" + std::to_string(dp::cmd_stop) + ".7"), 0)
            << "the command given while the link was down went out after it";
    }
}

TEST_F(link_timer, an_unplug_loses_the_link_at_once_and_a_replug_reconnects_by_itself)
{
    connect_window();
    g_link().program_from_device = true;
    g_transfer().reference_is_device_state = true;
    ask("unplug");
    ASSERT_TRUE(wait([] { return !controller_answers(); }));
    EXPECT_FALSE(g_link().program_from_device);
    EXPECT_FALSE(g_transfer().reference_is_device_state);
    EXPECT_FALSE(form()->menu_Tarvix->isEnabled());
    EXPECT_FALSE(form()->ac_Scanner->isEnabled());
    EXPECT_EQ(window_->l_STB_DevVersion->toolTip(), QString::fromLatin1(txt_message(58).c_str()));
    ask("replug");
    ASSERT_TRUE(wait([] { return controller_answers() && g_link().device_data_usable; }));
    EXPECT_TRUE(form()->menu_Tarvix->isEnabled());
    EXPECT_TRUE(form()->ac_Scanner->isEnabled());
}

TEST_F(link_timer, data_counts_40_and_52_set_the_compatibility_flags)
{
    connect_window();
    // Bytes past the count must read as zero.
    ask("status 44 1 2 3 4 5 6 7 8 9 10");
    ASSERT_TRUE(wait([] { return g_status().last_reply[44] == 1; }));
    ask("status-count 40");
    ASSERT_TRUE(wait([] { return (g_device().change_flags & compat_fw_older) != 0; }));
    ASSERT_TRUE(wait([] { return g_status().last_reply.data_count() == 40; }));
    for (size_t k = 40; k < 50; ++k)
        EXPECT_EQ(g_status().last_reply[dp::data_offset + k], 0) << k;
    EXPECT_EQ(window_->l_STB_DevVersion->toolTip(), QString::fromLatin1(txt_message(16).c_str()));
    EXPECT_EQ(window_->l_STB_DevVersion->styleSheet(), QStringLiteral("QLabel{background: rgb(255,  255, 127);}"));

    ask("status-count 52");
    ASSERT_TRUE(wait([] { return (g_device().change_flags & compat_host_older) != 0; }));
    ASSERT_TRUE(wait([&] {
        return window_->l_STB_HostVersion->toolTip() == QString::fromLatin1(txt_message(20).c_str());
    }));
}

TEST_F(link_timer, a_loader_only_controller_leaves_only_the_firmware_update)
{
    connect_window();
    ask("profile loader");
    ASSERT_TRUE(wait([] { return controller_in_loader(); }));
    ASSERT_TRUE(wait([&] { return !form()->ac_SystemInfo->isEnabled(); }));
    EXPECT_TRUE(form()->ac_FW_Update->isEnabled());
    EXPECT_FALSE(form()->menu_Tarvix->isEnabled());
    for (QAction* a : {form()->ac_FactoryDefaults, form()->ac_ManualMode, form()->ac_Scanner, form()->ac_Support,
                       form()->ac_TPS_Update})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_EQ(window_->l_STB_Message->text(), status_text(10));
    // The LED blinks red and grey, never green.
    ASSERT_TRUE(wait([&] { return led_is(led_red); }));
    ASSERT_TRUE(wait([&] { return led_is(led_gray); }));
    ASSERT_TRUE(wait([&] { return led_is(led_red); }));

    ask("profile premium");
    ASSERT_TRUE(wait([] { return !controller_in_loader() && g_link().device_data_usable; }));
    ASSERT_TRUE(wait([&] { return form()->ac_SystemInfo->isEnabled(); }));
    EXPECT_TRUE(form()->menu_Tarvix->isEnabled());
    EXPECT_TRUE(form()->ac_ManualMode->isEnabled());
    EXPECT_TRUE(form()->ac_FactoryDefaults->isEnabled());
}

// A controller that ran only its boot loader and comes back running its firmware gets every
// action back, Manual Mode among them, whichever way it came back: the link dropping (switched
// off and on, or silent through a restart) or not. One that comes back still in its loader
// keeps them off.
TEST_F(link_timer, a_controller_back_from_its_boot_loader_gets_manual_mode_back_whichever_way_it_came)
{
    connect_window();
    struct row {
        const char* name;
        std::function<void()> back;  // from the loader to what the controller runs next
        bool firmware;               // it runs its firmware again
    };
    const row rows[] = {
        {"leaves its loader while it answers on", [this] { ask("profile premium"); }, true},
        {"switched off and on",
         [this] {
             ask("unplug");
             ASSERT_TRUE(wait([] { return !controller_answers(); }));
             ask("profile premium");
             ask("replug");
         },
         true},
        {"silent through a restart, without an unplug",
         [this] {
             g_link_settings().reply_timeout_ms = 1000;
             ask("fault drop times=1000000");
             ASSERT_TRUE(wait([] { return !controller_answers(); }));
             ask("profile premium");  // answers again, the fault gone with the profile
         },
         true},
        {"switched off and on, back in its loader",
         [this] {
             ask("unplug");
             ASSERT_TRUE(wait([] { return !controller_answers(); }));
             ask("replug");
         },
         false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ask("profile loader");
        ASSERT_TRUE(wait([&] { return controller_in_loader() && !form()->ac_ManualMode->isEnabled(); }));
        r.back();
        ASSERT_TRUE(wait([&] {
            return controller_answers() && controller_in_loader() != r.firmware &&
                   form()->ac_SystemInfo->isEnabled() == r.firmware;
        }));
        for (QAction* a : {form()->ac_ManualMode, form()->ac_FactoryDefaults, form()->ac_Scanner, form()->ac_Support,
                           form()->ac_SystemInfo})
            EXPECT_EQ(a->isEnabled(), r.firmware) << a->objectName().toStdString();
        EXPECT_EQ(form()->menu_Tarvix->isEnabled(), r.firmware);
        EXPECT_EQ(g_link().device_data_usable, r.firmware);
        EXPECT_TRUE(form()->ac_FW_Update->isEnabled());
        g_link_settings().reply_timeout_ms = link_timer_settings{}.reply_timeout_ms;
        ask("profile premium");
        ASSERT_TRUE(wait([&] { return controller_answers() && !controller_in_loader() && g_link().device_data_usable; }));
    }
}

TEST_F(link_timer, a_teach_of_function_5_writes_the_measured_value_into_its_object_angle)
{
    ask("mailbox 3 1 12345 500");
    connect_window();
    g_config_image().function(5).set_in_use(true);
    g_config_image().function(5).set_field(fr::object_pos, 100);
    g_status().teach_code = 5;
    queue_request(command(dp::cmd_teach, 5));
    ASSERT_TRUE(wait([] { return g_status().teach_code == teach_none; }));
    EXPECT_EQ(g_config_image().function(5).field(fr::object_pos), 12345);
    EXPECT_EQ(g_config_image().function(4).field(fr::object_pos), 0);
}

TEST_F(link_timer, factory_defaults_message_closes_only_after_the_controller_rebooted_and_answered)
{
    connect_window();
    ask("mailbox 3 1 4500 1500");
    script_.expect_warning(QString::fromLatin1(txt_message(12).c_str()), ui::yes);
    queue_request(command(dp::cmd_stop, 7));  // dropped by the reset
    window_->on_ac_FactoryDefaults_triggered();
    c_dlg_message* box = g_objects().message_dialog;
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->l_Message()->text(), QString::fromLatin1(txt_message(29).c_str()));
    EXPECT_EQ(queue_count(), 1);
    EXPECT_EQ(g_link().reboot_state, int16_t(reboot_waiting));
    EXPECT_EQ(g_transfer().factory_reset_count, 2);

    const uint64_t seq = sim_->control().log_next_seq();
    bool lost = false;
    ASSERT_TRUE(wait([&] {
        if (!controller_answers())
            lost = true;
        EXPECT_TRUE(box->isVisible() || lost) << "closed before the controller went away";
        return !box->isVisible();
    }));
    EXPECT_TRUE(lost);
    EXPECT_TRUE(controller_answers());
    EXPECT_EQ(g_link().reboot_state, int16_t(reboot_none));
    EXPECT_EQ(g_transfer().factory_reset_count, 1);
    EXPECT_EQ(command_traffic(seq).at(0), "i9.1");
    // After the restart the controller answered a status request again.
    bool answered = false;
    for (const sim::wire_entry& e : sim_->control().wire_log(seq))
        if (e.direction == sim::wire_direction::out && (e.frame(2) & dp::type_kind_mask) == dp::kind_status)
            answered = true;
    EXPECT_TRUE(answered);
}

TEST_F(link_timer, reset_asks_first_and_its_message_waits_for_the_restarted_controller)
{
    connect_window();
    script_.expect_question(QString::fromLatin1(txt_message(74).c_str()), ui::no);
    window_->on_ac_Reset_triggered();
    EXPECT_EQ(queue_count(), 0);
    EXPECT_FALSE(g_objects().message_dialog->isVisible());

    script_.expect_question(QString::fromLatin1(txt_message(74).c_str()), ui::yes);
    const uint64_t seq = sim_->control().log_next_seq();
    window_->on_ac_Reset_triggered();
    EXPECT_TRUE(g_objects().message_dialog->isVisible());
    EXPECT_EQ(g_transfer().factory_reset_count, 0);
    bool lost = false;
    ASSERT_TRUE(wait([&] {
        lost = lost || !controller_answers();
        return !g_objects().message_dialog->isVisible();
    }));
    EXPECT_TRUE(lost);
    EXPECT_EQ(command_traffic(seq).at(0), "i9.3");
}

// Factory Defaults and Reset set the reset state and show their message before the command
// goes out; a controller that refuses the command answers on as before, so nothing of that
// may stay: the message closes, the reset state and the count are undone.
TEST_F(link_timer, a_refused_reset_undoes_its_state_and_closes_its_message)
{
    connect_window();
    error_record refusal;
    refusal.set(dp::error_text_type_device, dp::device_error_busy, err_severity_error, err_arg_once, 0);
    for (const bool factory : {true, false}) {
        SCOPED_TRACE(factory ? "factory defaults" : "reset");
        ask("fault error type=0x02 index=9 count=2 times=1 code=" + std::to_string(dp::device_error_busy));
        if (factory)
            script_.expect_warning(QString::fromLatin1(txt_message(12).c_str()), ui::yes);
        else
            script_.expect_question(QString::fromLatin1(txt_message(74).c_str()), ui::yes);
        script_.expect_error(QString::fromLatin1(error_record_text(refusal).c_str()));
        if (factory)
            window_->on_ac_FactoryDefaults_triggered();
        else
            window_->on_ac_Reset_triggered();
        ASSERT_TRUE(wait([&] { return script_.pending() == 0; })) << "the refusal was never shown";
        ASSERT_TRUE(wait([] { return !g_objects().message_dialog->isVisible(); })) << "the reset message stays up";
        EXPECT_EQ(g_link().reboot_state, int16_t(reboot_none));
        EXPECT_EQ(g_transfer().factory_reset_count, 0);
        EXPECT_TRUE(controller_answers());
    }
}

// A reset the controller never got (replaced by a Stop, or gone with the link while a late
// command held the wire) or refused leaves it as it was: the message closes and the reboot
// state and the factory-defaults count are those before the first ask, however many asks
// came before one ended. One that never went out says so; a refusal has shown its error.
TEST_F(link_timer, a_reset_the_controller_never_took_leaves_the_state_before_the_first_ask)
{
    connect_window();
    const std::string late_stop = "fault delay type=0x02 index=7 ms=1500 times=1";
    const auto factory_defaults = [this] {
        script_.expect_warning(QString::fromLatin1(txt_message(12).c_str()), ui::yes);
        window_->on_ac_FactoryDefaults_triggered();
    };
    const auto reset = [this] {
        script_.expect_question(QString::fromLatin1(txt_message(74).c_str()), ui::yes);
        window_->on_ac_Reset_triggered();
    };
    error_record refusal;
    refusal.set(dp::error_text_type_device, dp::device_error_busy, err_severity_error, err_arg_once, 0);
    struct row {
        const char* name;
        std::string first_stop_fault;  // how the Stop that holds the wire ends
        uint32_t reply_timeout_ms;     // silence before the link counts as lost
        int32_t count_before;
        std::function<void()> asks;    // while that Stop awaits its reply
        std::function<void()> then;    // while the reset message shows
        std::vector<int> received;     // the command bytes the controller got
        bool told = true;              // the warning that the reset never went out
    };
    const row rows[] = {
        {"factory defaults, then Stop", late_stop, 10000, 0, factory_defaults, [] { queue_stop(); },
         {dp::cmd_stop, dp::cmd_stop}},
        {"reset, then Stop", late_stop, 10000, 1, reset, [] { queue_stop(); }, {dp::cmd_stop, dp::cmd_stop}},
        {"factory defaults twice, the second refused", late_stop, 10000, 1,
         [&] {
             factory_defaults();
             factory_defaults();
         },
         [&] {
             ask("fault error type=0x02 index=9 count=2 times=1 code=" + std::to_string(dp::device_error_busy));
             script_.expect_error(QString::fromLatin1(error_record_text(refusal).c_str()));
         },
         {dp::cmd_stop, dp::cmd_reset}, false},
        {"factory defaults, the link lost before it went out", "fault drop type=0x02 index=7 times=1", 1000, 0,
         factory_defaults, [] {}, {dp::cmd_stop}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        g_transfer().factory_reset_count = r.count_before;
        g_link_settings().reply_timeout_ms = r.reply_timeout_ms;
        ask(r.first_stop_fault);
        const uint64_t seq = sim_->control().log_next_seq();
        queue_stop();
        ASSERT_TRUE(wait([] { return queue_on_wire() != nullptr; }));
        r.asks();
        if (r.told)
            script_.expect_box_containing(ui::box_kind::warning, ui::title_warning(),
                                          QStringLiteral("the reset was not done"));
        ASSERT_TRUE(g_objects().message_dialog->isVisible());
        EXPECT_EQ(g_link().reboot_state, int16_t(reboot_waiting));
        r.then();
        ASSERT_TRUE(wait([&] {
            return !g_objects().message_dialog->isVisible() && queue_count() == 0 && !queue_on_wire() &&
                   controller_answers() && script_.pending() == 0;
        })) << "the reset message stays up";
        EXPECT_EQ(g_link().reboot_state, int16_t(reboot_none));
        EXPECT_EQ(g_transfer().factory_reset_count, r.count_before);
        std::vector<int> received;
        for (const sim::wire_entry& e : sim_->commands_since(seq))
            received.push_back(e.frame(dp::command_offset));
        EXPECT_EQ(received, r.received);
    }
}

// A reset sent whose reply never came: the controller may be restarting. Back within the
// wait, the message closes as after a reset it took; away longer, the message closes, the
// state before the ask comes back and the user is told that the reset may not have been done.
TEST_F(link_timer, a_reset_whose_reply_never_came_waits_a_while_for_the_controller)
{
    connect_window();
    struct row {
        const char* name;
        int reboot_ms;            // how long the controller stays away after the reset
        uint32_t wait_ms;         // how long the program waits for it
        bool told;                // the box that the reset may not have been done
        int32_t count_after;      // a restart seen counts as a lost link
    };
    const row rows[] = {
        {"back within the wait", 500, 30000, false, 1},
        {"away longer than the wait", 600000, 1000, true, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(wait([] { return controller_answers() && g_link().device_data_usable; }));
        ask("mailbox 3 1 4500 " + std::to_string(r.reboot_ms));
        ask("fault drop type=0x02 index=9 times=1");  // the controller restarts without an acknowledge
        g_link().reset_return_ms = r.wait_ms;
        script_.expect_warning(QString::fromLatin1(txt_message(12).c_str()), ui::yes);
        if (r.told)
            script_.expect_box_containing(ui::box_kind::warning, ui::title_warning(),
                                          QStringLiteral("did not confirm the reset"));
        const uint64_t seq = sim_->control().log_next_seq();
        window_->on_ac_FactoryDefaults_triggered();
        ASSERT_TRUE(wait([] { return !controller_answers(); })) << "the controller never went away";
        ASSERT_TRUE(wait([] { return !g_objects().message_dialog->isVisible(); })) << "the reset message stays up";
        EXPECT_EQ(script_.pending(), 0u);
        EXPECT_EQ(controller_answers(), !r.told);
        EXPECT_EQ(g_link().reboot_state, int16_t(reboot_none));
        EXPECT_EQ(g_transfer().factory_reset_count, r.count_after);
        EXPECT_EQ(command_traffic(seq), std::vector<std::string>{"i9.1"});
    }
}

// While the controller is being reset to factory defaults, a controller with more settings
// than this program knows is a warning, not an error: the count the command sets is the one
// the read of the configuration looks at.
TEST_F(link_timer, during_factory_defaults_more_settings_than_the_host_knows_is_a_warning)
{
    connect_window();
    script_.expect_warning(QString::fromLatin1(txt_message(12).c_str()), ui::yes);
    window_->on_ac_FactoryDefaults_triggered();
    bool lost = false;
    ASSERT_TRUE(wait([&] {
        lost = lost || !controller_answers();
        return lost && controller_answers() && !g_objects().message_dialog->isVisible();
    }));
    EXPECT_EQ(g_transfer().factory_reset_count, 1);
    int32_t revision = 0;
    ASSERT_TRUE(sim_->control().parameter(66, revision));
    ask("param 66 " + std::to_string((uint32_t(revision) & ~0xFFu) | uint32_t(host_settings_fields + 1)));
    error_record e;
    ASSERT_TRUE(read_configuration_from_device(e)) << error_record_text(e);
    EXPECT_NE(g_device().change_flags & compat_host_older, 0u);
    EXPECT_EQ(g_device().change_flags & compat_host_too_old, 0u);
}

// "Clear KO" loses its red only when the controller took the command.
TEST_F(link_timer, clear_ko_stays_red_when_the_controller_refuses_it)
{
    connect_window();
    ask("status 4 0x10");
    ASSERT_TRUE(wait([&] { return !window_->bn_STB_KO_ResetF->styleSheet().isEmpty(); }));
    error_record refusal;
    refusal.set(dp::error_text_type_device, dp::device_error_busy, err_severity_error, err_arg_once, 0);
    ask("fault error type=0x02 index=6 count=2 times=1 code=" + std::to_string(dp::device_error_busy));
    script_.expect_error(QString::fromLatin1(error_record_text(refusal).c_str()));
    window_->bn_STB_KO_ResetF->click();
    ASSERT_TRUE(wait([&] { return script_.pending() == 0; })) << "the refusal was never shown";
    ASSERT_TRUE(wait([] { return queue_count() == 0 && !queue_on_wire(); }));
    EXPECT_FALSE(window_->bn_STB_KO_ResetF->styleSheet().isEmpty());
    EXPECT_TRUE(g_status().ko_marked);

    window_->bn_STB_KO_ResetF->click();
    ASSERT_TRUE(wait([&] { return window_->bn_STB_KO_ResetF->styleSheet().isEmpty(); }));
    EXPECT_FALSE(g_status().ko_marked);
    ASSERT_TRUE(wait([] { return (g_status().last_reply[dp::data_offset] & 0x10) == 0; }));
    EXPECT_TRUE(window_->bn_STB_KO_ResetF->styleSheet().isEmpty());
}

TEST_F(link_timer, system_info_shows_what_the_controller_reports)
{
    ask("profile premium-pm-x");
    connect_window();
    ASSERT_TRUE(g_device_info().profinet_present);
    QString firmware, family, tps, io;
    script_.expect_modal(QStringLiteral("Info"), [&](QWidget* d) {
        auto* f = static_cast<c_dlg_systeminfo*>(d)->form();
        firmware = f->L_FirmSoftwareVersion->text();
        family = f->L_TVX_Family->text();
        tps = f->L_TPS1_Version->text();
        io = f->L_IO_Module->text();
        return 0;
    });
    window_->on_ac_SystemInfo_triggered();
    EXPECT_TRUE(script_.verify_consumed());
    const device_info_state& d = g_device_info();
    EXPECT_EQ(firmware, QString::asprintf("%d.%02d.%02d.%03d", d.firmware.major, d.firmware.minor, d.firmware.patch,
                                          d.firmware.build));
    EXPECT_FALSE(family.isEmpty());
    EXPECT_NE(family, QStringLiteral("----------"));
    EXPECT_EQ(tps, QStringLiteral("%1%2.%3.%4.%5")
                       .arg(QChar::fromLatin1(d.profinet_letter))
                       .arg(d.profinet_version[0])
                       .arg(d.profinet_version[1])
                       .arg(d.profinet_version[2])
                       .arg(d.profinet_version[3]));
    EXPECT_EQ(io, g_status().output_state_text);
}

// A System Info whose read fails, at its start or half-way, shows the read's error before its
// dialog, and none of an earlier read's values in it; the next one that reads shows them
// again, with no error box.
TEST_F(link_timer, system_info_after_a_failed_read_shows_nothing_of_an_earlier_one)
{
    ask("profile premium-pm-x");
    connect_window();
    ASSERT_TRUE(g_device_info().profinet_present);
    struct shown_texts {
        QString firmware, article, tps;
    };
    auto show = [&] {
        shown_texts t;
        script_.expect_modal(QStringLiteral("Info"), [&](QWidget* d) {
            auto* f = static_cast<c_dlg_systeminfo*>(d)->form();
            t = {f->L_FirmSoftwareVersion->text(), f->L_TVX_ArticleNr->text(), f->L_TPS1_Version->text()};
            return 0;
        });
        window_->on_ac_SystemInfo_triggered();
        EXPECT_TRUE(script_.verify_consumed());
        return t;
    };
    // A read that succeeds shows the dialog alone: a box the script does not expect fails the test.
    const shown_texts whole = show();
    ASSERT_FALSE(whole.firmware.isEmpty());
    ASSERT_NE(whole.tps, QStringLiteral("----------"));
    error_record refused;
    refused.set(err_type_device, 5, err_severity_error, err_arg_once, 0);
    const struct {
        const char* name;
        const char* fault;
        QString error;  // a piece of the error box's text
    } rows[] = {
        {"the first block refused", "fault error type=0x2A index=0x02 code=5",
         QString::fromLatin1(error_record_text(refused).c_str())},
        {"the info word's reply lost half-way", "fault drop type=0x2A index=0x0F",
         QStringLiteral("Timeout receiving USB-Message")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ask(r.fault);
        script_.expect_box_containing(ui::box_kind::critical, ui::title_error(), r.error, ui::ok);
        const shown_texts failed = show();
        EXPECT_TRUE(failed.firmware.isEmpty());
        EXPECT_TRUE(failed.article.isEmpty());
        EXPECT_EQ(failed.tps, QStringLiteral("----------"));
        ask("faults-clear");
        ASSERT_TRUE(wait([] { return controller_answers(); }));
        const shown_texts again = show();
        EXPECT_EQ(again.firmware, whole.firmware);
        EXPECT_EQ(again.tps, whole.tps);
    }
}

}  // namespace
