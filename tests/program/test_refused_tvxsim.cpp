// Commands of the program page that the controller refuses, never gets or answers late,
// against the tvxsim server with its demo program: a refused or lost teach ends there, a
// refused frame of a cluster's three ends its command, a command pressed while another awaits
// its reply goes out after it, a teach stopped or left behind by its dialog takes nothing,
// and the next ordinary cycle changes no function but the ones the controller reports.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <functional>
#include <QTest>
#include <memory>

#include "app/c_frm_main.h"
#include "core/device/command_mailbox.h"
#include "core/device/controller_presence.h"
#include "core/device/device_exchange.h"
#include "core/files/app_dirs.h"
#include "core/image/config_image.h"
#include "core/image/core_state.h"
#include "core/link/hid_link.h"
#include "core/protocol/device_protocol.h"
#include "core/text/error_texts.h"
#include "program/c_dlgw_program.h"
#include "program_dialogs/c_dlg_prgfunction.h"
#include "program_dialogs/program_state.h"
#include "state/link_state.h"
#include "state/shell_state.h"
#include "support/test_support.h"
#include "tests/sim/controller_idle.h"
#include "tests/sim/tvxsim_window.h"
#include "ui_c_dlg_prgfunction.h"
#include "ui_c_dlgw_program.h"
#include "ui_c_frm_main.h"
#include "widgets/c_dlg_message.h"
#include "widgets/testing/scripted_ui.h"
#include "widgets/testing/test_app.h"

namespace dp = device_protocol;

namespace {

constexpr uint8_t scanning = 0x02;  // status data byte 0

// The demo program's object positions (hundredths), as the controller holds them.
struct demo_position {
    uint32_t function;
    int32_t position;
};
const demo_position demo_positions[] = {{0, 4500},  {1, 9000},  {2, 13500}, {3, 18000}, {4, 1000},
                                        {5, 1234},  {6, -1234}, {7, 2000},  {9, 27000}, {12, 30000}};

QString refusal_text(uint8_t code)
{
    error_record e;
    e.set(dp::error_text_type_device, code, err_severity_error, err_arg_once, 0);
    return QString::fromLatin1(error_record_text(e).c_str());
}

class refused_tvxsim : public testing_support::tvxsim_window_test {
protected:
    void SetUp() override
    {
        tvxsim_window_test::SetUp();
        if (HasFatalFailure())
            return;
        init_app_dirs(qEnvironmentVariable("TARVIX_APP_DIR"), QString::fromStdString(tmp_.file("data")));
        ask("profile premium");
        ask("program demo");
        open_window();
        if (HasFatalFailure())
            return;
        hid_settings().reopen_interval_ms = 20;
        f = window_->program_page()->form();
        script_.expect_modal(QStringLiteral("c_dlg_srcauswahl"), [](QWidget*) {
            g_program_document().source = source_controller;
            g_program_document().chosen = 1;
            return int(QDialog::Accepted);
        });
        window_->on_ac_Open_triggered();
        ASSERT_EQ(window_->form()->stackedWidget->currentIndex(), int(c_frm_main::page_program));
        for (const demo_position& d : demo_positions)
            ASSERT_EQ(g_config_image().function(d.function).field(fr::object_pos), d.position) << d.function;
    }
    void TearDown() override
    {
        tvxsim_window_test::TearDown();
        reset_app_dirs_for_tests();
    }
    void reset_pages() override { program_reset_for_tests(); }

    void click(uint32_t function, QPushButton* button)
    {
        f->tbwx_FuncTab->selectRowById(int(function));
        ASSERT_EQ(f->tbwx_FuncTab->currentRowIndex(), int(function));
        button->click();
    }
    // Waits until the controller ran what it was given from `seq` on and is idle again.
    void wait_idle(uint64_t seq)
    {
        ASSERT_TRUE(wait([&] { return testing_support::controller_idle(*sim_, seq); }, 120000)) << "never idle";
    }
    // Every demo function holds its position but those named.
    void expect_positions_but(std::initializer_list<demo_position> changed)
    {
        for (demo_position d : demo_positions) {
            for (const demo_position& c : changed)
                if (c.function == d.function)
                    d.position = c.position;
            EXPECT_EQ(g_config_image().function(d.function).field(fr::object_pos), d.position)
                << "function " << d.function;
        }
    }
    // The command bytes of the mailbox frames the controller received from `seq` on.
    std::vector<int> commands_since(uint64_t seq)
    {
        std::vector<int> out;
        for (const sim::wire_entry& e : sim_->commands_since(seq))
            out.push_back(e.frame(dp::command_offset));
        return out;
    }

    // The measured value of the last status reply (a teach's value when it ended with OK).
    static int32_t last_measured()
    {
        return int32_t(g_status().last_reply.u32(dp::data_offset + dp::status_measured));
    }
    // Waits until the controller runs a cycle and the window has seen it.
    void wait_scanning()
    {
        ASSERT_TRUE(wait([] {
            return queue_count() == 0 && !queue_on_wire() && g_status().last_valid &&
                   (g_status().last_reply[dp::data_offset] & scanning);
        }));
    }

    testing_support::temp_dir tmp_;
    ui_testing::scripted_ui script_;
    Ui::c_dlgw_program* f = nullptr;
};

// While function 9 runs, the controller refuses the teach of 12 ("the last process is not
// finished"). The OK that ends 9's cycle is 9's: 12 keeps its position.
TEST_F(refused_tvxsim, a_teach_refused_while_a_cycle_runs_ends_there)
{
    ask("cycle polls=50");  // long enough for the Teach to meet it
    uint64_t seq = sim_->control().log_next_seq();
    click(9, f->bn_Start);
    ASSERT_TRUE(wait([] {
        return queue_count() == 0 && !queue_on_wire() && g_status().last_valid &&
               (g_status().last_reply[dp::data_offset] & scanning);
    }));
    script_.expect_error(refusal_text(dp::device_error_busy));
    click(12, f->bn_Teach);
    ASSERT_TRUE(wait([&] { return script_.pending() == 0; })) << "the refusal was never shown";
    ASSERT_NO_FATAL_FAILURE(wait_idle(seq));
    EXPECT_EQ(g_status().teach_code, teach_none);
    expect_positions_but({});
    EXPECT_EQ(commands_since(seq), (std::vector<int>{dp::cmd_start, dp::cmd_teach}));

    // The next ordinary steps: a Start of 12 changes nothing either.
    ask("cycle polls=3");
    seq = sim_->control().log_next_seq();
    click(12, f->bn_Start);
    ASSERT_NO_FATAL_FAILURE(wait_idle(seq));
    expect_positions_but({});
    EXPECT_TRUE(script_.verify_consumed());
}

// The controller leaves as the teach of 5 reaches it (it took the command; its acknowledge
// never came). After the replug no status tells whose cycle it reports: function 1's cycle
// is 1's own, and 5 and its partner keep their positions.
TEST_F(refused_tvxsim, a_teach_that_meets_an_unplug_ends_there)
{
    ask("fault unplug type=0x02 index=2 times=1");
    uint64_t seq = sim_->control().log_next_seq();
    click(5, f->bn_Teach);
    ASSERT_TRUE(wait([] { return !controller_answers(); }));
    EXPECT_TRUE(sim_->control().replug());
    ASSERT_TRUE(wait([] { return controller_answers() && g_link().device_data_usable; }));
    EXPECT_EQ(g_status().teach_code, teach_none);
    ASSERT_NO_FATAL_FAILURE(wait_idle(seq));
    expect_positions_but({});

    seq = sim_->control().log_next_seq();
    click(1, f->bn_Start);
    ASSERT_NO_FATAL_FAILURE(wait_idle(seq));
    EXPECT_EQ(g_status().teach_code, teach_none);
    expect_positions_but({});
    EXPECT_TRUE(script_.verify_consumed());
}

// A cluster's teach or start is three frames; the controller refuses the first: nothing more
// of it goes out, and no member is taught.
TEST_F(refused_tvxsim, a_refused_first_frame_of_a_cluster_command_drops_the_other_two)
{
    for (QPushButton* button : {f->bn_Teach, f->bn_Start}) {
        SCOPED_TRACE(button->objectName().toStdString());
        const uint8_t command = button == f->bn_Teach ? dp::cmd_teach : dp::cmd_start;
        ask("fault error type=0x02 code=" + std::to_string(dp::device_error_busy) +
            " count=2 times=1 index=" + std::to_string(command));
        script_.expect_error(refusal_text(dp::device_error_busy));
        const uint64_t seq = sim_->control().log_next_seq();
        click(4, button);
        ASSERT_TRUE(wait([&] { return script_.pending() == 0; })) << "the refusal was never shown";
        ASSERT_NO_FATAL_FAILURE(wait_idle(seq));
        // Request in, error reply out, and nothing more of the command.
        std::vector<int> sent;
        for (const sim::wire_entry& e : sim_->control().wire_log(seq))
            if ((e.frame(dp::type_offset) & dp::type_kind_mask) == dp::kind_command)
                sent.push_back(e.direction == sim::wire_direction::in ? e.frame(dp::command_offset)
                                                                      : -e.frame(dp::type_offset));
        EXPECT_EQ(sent, (std::vector<int>{command, -0x82}));
        EXPECT_EQ(g_status().teach_code, teach_none);
        expect_positions_but({});
    }
    EXPECT_TRUE(script_.verify_consumed());
}

// A command pressed while the one before it awaits a late reply (1.5 s): both reach the
// controller, once each and in order, and each window learns how its own command ended.
TEST_F(refused_tvxsim, a_command_pressed_while_another_awaits_its_reply_goes_out_after_it)
{
    ask("cycle polls=5");
    struct row {
        const char* name;
        std::string fault;             // makes the first command's reply late
        std::function<void()> first;   // the first command, and the second pressed behind it
        std::function<void()> second;
        std::vector<int> received;     // the command bytes the controller got
        std::function<void()> check;   // once the controller is idle again
    };
    const std::string late_stop = "fault delay type=0x02 index=7 ms=1500 times=1";
    const row rows[] = {
        {"start, then stop", "fault delay type=0x02 index=1 ms=1500 times=1", [&] { click(9, f->bn_Start); },
         [&] { f->bn_Stop->click(); }, {dp::cmd_start, dp::cmd_stop},
         [] { EXPECT_FALSE(g_status().last_reply[dp::data_offset] & 0x08) << "the cycle ran on to its end"; }},
        {"start refused late, then stop",
         "fault error type=0x02 index=1 code=" + std::to_string(dp::device_error_busy) + " count=2 ms=1500 times=1",
         [&] {
             script_.expect_error(refusal_text(dp::device_error_busy));
             click(9, f->bn_Start);
         },
         [&] { f->bn_Stop->click(); }, {dp::cmd_start, dp::cmd_stop},
         [&] { EXPECT_EQ(script_.pending(), 0u) << "the refusal was never shown"; }},
        {"stop, then a teach of 12", late_stop, [&] { f->bn_Stop->click(); }, [&] { click(12, f->bn_Teach); },
         {dp::cmd_stop, dp::cmd_teach},
         [&] {
             ASSERT_TRUE(wait([] { return g_status().teach_code == teach_none; }));
             expect_positions_but({{12, last_measured()}});
         }},
        {"stop, then Clear KO", late_stop,
         [&] {
             ask("status 4 16");  // the controller reports KO
             ASSERT_TRUE(wait([] { return g_status().ko_marked; }));
             f->bn_Stop->click();
         },
         [&] { window_->bn_STB_KO_ResetF->click(); }, {dp::cmd_stop, dp::cmd_reset_ko},
         [&] {
             ASSERT_TRUE(wait([] { return !g_status().ko_marked; }));
             EXPECT_TRUE(window_->bn_STB_KO_ResetF->styleSheet().isEmpty());
         }},
        {"stop, then a cluster's start", late_stop, [&] { f->bn_Stop->click(); }, [&] { click(4, f->bn_Start); },
         {dp::cmd_stop, dp::cmd_start, dp::cmd_start, dp::cmd_start}, [] {}},
        {"stop, then a reset", late_stop, [&] { f->bn_Stop->click(); }, [&] { c_frm_main::send_reset(3); },
         {dp::cmd_stop, dp::cmd_reset},
         [&] {
             ASSERT_TRUE(wait([] {
                 return g_link().reboot_state == reboot_none && controller_answers() && g_link().device_data_usable;
             }));
             EXPECT_FALSE(g_objects().message_dialog && g_objects().message_dialog->isVisible());
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ask(r.fault);
        const uint64_t seq = sim_->control().log_next_seq();
        r.first();
        ASSERT_TRUE(wait([&] { return queue_on_wire() && (*queue_on_wire())[dp::command_offset] == r.received[0]; }));
        r.second();
        ASSERT_NO_FATAL_FAILURE(wait_idle(seq));
        EXPECT_EQ(commands_since(seq), r.received);
        r.check();
        if (HasFatalFailure())
            return;
    }
    EXPECT_TRUE(script_.verify_consumed());
}

// A teach the user stops takes nothing: the next cycle, of another function, is that
// function's own.
TEST_F(refused_tvxsim, a_stopped_teach_takes_nothing_from_the_next_cycle)
{
    ask("cycle polls=50");
    uint64_t seq = sim_->control().log_next_seq();
    click(12, f->bn_Teach);
    ASSERT_NO_FATAL_FAILURE(wait_scanning());
    f->bn_Stop->click();
    ASSERT_NO_FATAL_FAILURE(wait_idle(seq));
    EXPECT_EQ(g_status().teach_code, teach_none);
    ask("cycle polls=3 offset=9777");
    seq = sim_->control().log_next_seq();
    click(1, f->bn_Start);
    ASSERT_NO_FATAL_FAILURE(wait_idle(seq));
    expect_positions_but({});
    EXPECT_TRUE(script_.verify_consumed());
}

// A teach acknowledged before the controller left ends with the link: after the replug its
// cycle's end is no value for the function taught.
TEST_F(refused_tvxsim, a_teach_acknowledged_before_an_unplug_takes_nothing_after_the_replug)
{
    ask("cycle polls=50");
    const uint64_t seq = sim_->control().log_next_seq();
    click(12, f->bn_Teach);
    ASSERT_NO_FATAL_FAILURE(wait_scanning());
    ask("unplug");
    ASSERT_TRUE(wait([] { return !controller_answers(); }));
    EXPECT_EQ(g_status().teach_code, teach_none);
    EXPECT_TRUE(sim_->control().replug());
    ASSERT_TRUE(wait([] { return controller_answers() && g_link().device_data_usable; }));
    ASSERT_NO_FATAL_FAILURE(wait_idle(seq));
    // The controller reports a result (its own inputs started a cycle, say): not the teach's.
    ask("status 4 8");
    ask("status 38 57 48 0 0");  // measured 123.45
    ASSERT_TRUE(wait([] { return last_measured() == 12345; }));
    expect_positions_but({});
    EXPECT_TRUE(script_.verify_consumed());
}

// A teach started in the function dialog ends with that dialog: cancelled, its value reaches
// neither the next function's dialog nor the program.
TEST_F(refused_tvxsim, a_teach_of_a_cancelled_function_dialog_reaches_no_later_dialog)
{
    ask("cycle polls=30 offset=2777");
    const uint64_t seq = sim_->control().log_next_seq();
    script_.expect_modal(QStringLiteral("c_dlg_prgfunction"), [&](QWidget* d) {
        d->findChild<QPushButton*>(QStringLiteral("bn_Teach"))->click();
        EXPECT_NE(g_status().teach_code, teach_none);
        EXPECT_TRUE(wait([] { return g_status().teach_command.fate() == command_fate::acknowledged; }));
        return int(QDialog::Rejected);
    });
    click(1, f->bn_Change);
    EXPECT_EQ(g_status().teach_code, teach_none);
    // The controller ends the teach's cycle while function 12's dialog is open, and OK there
    // stores the dialog as shown.
    script_.expect_modal(QStringLiteral("c_dlg_prgfunction"), [&](QWidget* d) {
        EXPECT_TRUE(wait([&] { return testing_support::controller_idle(*sim_, seq); }, 120000));
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("ebx_TS_ObjectAngle"))->text(), QStringLiteral("300.00"));
        d->findChild<QPushButton*>(QStringLiteral("bn_Close"))->click();
        return int(QDialog::Accepted);
    });
    click(12, f->bn_Change);
    expect_positions_but({});
    EXPECT_TRUE(script_.verify_consumed());
}

}  // namespace
