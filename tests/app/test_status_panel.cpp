// The status panel's side of a status reply, decoded by hand without a controller: device
// error texts on the message label, positions and units, the teach routing, the KO marking and "Clear KO", the
// output texts.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "app/c_frm_main.h"
#include "core/device/command_mailbox.h"
#include "tests/core/link_test_util.h"
#include "core/device/device_exchange.h"
#include "core/device/device_info.h"
#include "core/device/reply_dispatcher.h"
#include "core/image/config_image.h"
#include "core/image/core_state.h"
#include "core/link/hid_link.h"
#include "core/device/testing/link_seams.h"
#include "manual/c_dlgw_manualx.h"
#include "program/c_dlgw_program.h"
#include "program_dialogs/c_dlg_prgcluster.h"
#include "program_dialogs/c_dlg_prgfunction.h"
#include "program_dialogs/element_buffers.h"
#include "state/link_state.h"
#include "state/shell_state.h"
#include "state/status_texts.h"
#include "ui_c_dlgw_manualx.h"
#include "ui_c_dlg_prgfunction.h"
#include "ui_c_dlgw_program.h"
#include "widgets/testing/scripted_ui.h"
#include "widgets/testing/test_app.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace dp = device_protocol;

namespace {

struct status_panel : ui_testing::app_first, ::testing::Test {
    status_panel()
    {
        shell_reset_for_tests();
        link_reset_for_tests();
        core_reset_for_tests();
        hid_link_reset_for_tests();
        dev_exchange_reset_for_tests();
        queue_clear();
        w = std::make_unique<c_frm_main>(QStringList{QStringLiteral("TarvixStudio")});
        w->link_timer()->stop();
    }
    ~status_panel() override
    {
        w.reset();
        link_reset_for_tests();
        shell_reset_for_tests();
        core_reset_for_tests();
        queue_clear();
    }

    // A status reply with the data bytes given as (offset, value) pairs of 32-bit values.
    static device_frame reply(uint8_t state, std::initializer_list<std::pair<size_t, int32_t>> values = {},
                              uint16_t output_word = 0)
    {
        device_frame f = device_frame::make(0x21, dp::status_data_count);
        f[dp::data_offset] = state;
        for (const auto& v : values)
            f.set_u32(dp::data_offset + v.first, uint32_t(v.second));
        f.set_u16(dp::data_offset + 38, output_word);
        return f;
    }
    // A status reply as the link step takes it: asked now, answered, then decoded.
    void decode(const device_frame& f)
    {
        link_test::expect_request(request_class::link_status, make_status_request());
        reply_dispatch(f, dp::frame_size);
        taken_reply t;
        reply_take_next(request_class::link_status, t);
        w->decode_status(f, false);
    }

    ui_testing::scripted_ui script;
    std::unique_ptr<c_frm_main> w;
};

TEST_F(status_panel, positions_in_degrees_and_millimetres)
{
    decode(reply(0, {{30, 12345}, {34, -1}}, 0));
    EXPECT_EQ(w->l_STB_CurPos->text(), QStringLiteral("123.45 ") + QChar(0x00B0));
    EXPECT_EQ(w->l_STB_MeasPos->text(), QStringLiteral("-0.01 ") + QChar(0x00B0));
    decode(reply(0, {{30, 5}, {34, -1}}, 0x0001));
    EXPECT_EQ(w->l_STB_CurPos->text(), QStringLiteral("0.05 mm"));
    EXPECT_EQ(w->l_STB_MeasPos->text(), QStringLiteral("*ND*"));
    // During the set-up activation the labels show data 2-9.
    g_status().setup_activation = true;
    decode(reply(0, {{2, 100}, {6, 200}, {30, 5}, {34, -1}}, 0x0001));
    EXPECT_EQ(w->l_STB_CurPos->text(), QStringLiteral("1.00 mm"));
    EXPECT_EQ(w->l_STB_MeasPos->text(), QStringLiteral("2.00 mm"));
}

TEST_F(status_panel, a_teach_waits_for_ok_and_ko_without_ok_cancels_it)
{
    config_image& img = g_config_image();
    g_status().teach_code = 5;
    decode(reply(0x02, {{34, 777}}));  // scanning: neither OK nor KO
    EXPECT_EQ(g_status().teach_code, 5);
    decode(reply(0x08, {{34, 777}}));
    EXPECT_EQ(g_status().teach_code, teach_none);
    EXPECT_EQ(img.function(5).field(fr::object_pos), 777);

    g_status().teach_code = 6;
    decode(reply(0x10, {{34, 888}}));
    EXPECT_EQ(g_status().teach_code, teach_none);
    EXPECT_EQ(img.function(6).field(fr::object_pos), 0);

    // A cluster member: the member that started the teach (left, base + 2) gets the first
    // value and its partner the second; no refresh with the flag.
    QObject receiver;
    int refreshed = 0;
    QObject::connect(w.get(), &c_frm_main::sig_FunctionTaught, &receiver, [&](uint32_t) { ++refreshed; });
    img.function(10).set_field(fr::flags, fr::flag_cluster);
    g_status().teach_code = 10 | teach_no_refresh;
    decode(reply(0x08, {{34, 1111}, {42, 2222}}));
    EXPECT_EQ(img.function(9).field(fr::object_pos), 2222);
    EXPECT_EQ(img.function(10).field(fr::object_pos), 1111);
    EXPECT_EQ(refreshed, 0);
    img.function(9).set_field(fr::flags, fr::flag_cluster);
    g_status().teach_code = 9;
    decode(reply(0x08, {{34, 3333}, {42, 4444}}));
    EXPECT_EQ(img.function(9).field(fr::object_pos), 3333);
    EXPECT_EQ(img.function(10).field(fr::object_pos), 4444);
    EXPECT_EQ(refreshed, 2);

    // The dialogs get theirs through the window's signals.
    int32_t dialog = 0, wizard_field = 0, wizard = 0;
    QObject::connect(w.get(), &c_frm_main::sig_FunctionDialogTaught, &receiver,
                     [&](uint32_t, int32_t, int32_t v) { dialog = v; });
    QObject::connect(w.get(), &c_frm_main::sig_SetupTaught, &receiver, [&](uint32_t, int f, int32_t v) {
        wizard_field = f, wizard = v;
    });
    g_status().teach_code = teach_function_dialog + 3;
    decode(reply(0x08, {{34, 50}}));
    g_status().teach_code = teach_manual;
    decode(reply(0x08, {{34, 60}}));
    g_status().teach_code = teach_setup + 5;
    decode(reply(0x08, {{6, 70}, {34, 61}}));
    EXPECT_EQ(dialog, 50);
    EXPECT_EQ(w->manual_page()->form()->ebx_TS_ObjectAngle->value(), 60);  // the manual page's field
    EXPECT_EQ(wizard_field, 5);
    EXPECT_EQ(wizard, 70);
}

// A teach takes its value only from a status taken after its own command was acknowledged,
// of the cycle that command started; its refusal or loss, a stop or another cycle the
// controller took, or its cycle ending without a result ends it without a value.
TEST_F(status_panel, a_teach_takes_only_its_own_cycles_result)
{
    static const device_frame ack = device_frame::make(dp::req_command, 0);
    static const device_frame refusal = device_frame::make(uint8_t(dp::req_command | dp::type_error), 2);
    static const auto command = [](uint8_t c) {
        device_frame f = device_frame::make(dp::req_command, dp::count_command);
        f[dp::command_offset] = c;
        return f;
    };
    // The link's part: the oldest frame goes out, and a reply comes for the frame on the wire.
    static const auto mark_sent = [] {
        queue_mark_sent();
    };
    static const auto settle = [](const device_frame& reply) {
        reply_dispatch(reply, dp::frame_size);
        taken_reply t;
        reply_take_next(request_class::queued_command, t);
    };
    static const auto answer = [](const device_frame& reply) {
        mark_sent();
        settle(reply);
    };
    static const auto teach = [] {
        queue_set_single(command(dp::cmd_teach));
        start_teach(5);
    };
    constexpr uint8_t scanning = 0x02, ok = 0x08;
    struct row {
        const char* name;
        void (*events)(status_panel&);
        int32_t taught;  // function 5's object angle afterwards
    };
    const row rows[] = {
        {"a result before its acknowledge is an earlier cycle's",
         [](status_panel& t) {
             teach();
             t.decode(reply(ok, {{34, 111}}));
             mark_sent();
             t.decode(reply(ok, {{34, 222}}));
             settle(ack);
             t.decode(reply(scanning));
             t.decode(reply(ok, {{34, 333}}));
         },
         333},
        {"a status asked before the acknowledge, taken after it",
         [](status_panel& t) {
             teach();
             // The link timer's status request was out when the teach was queued; an exchange
             // that waited for the idle link took its reply and kept it for the timer.
             link_test::expect_request(request_class::link_status, make_status_request());
             reply_dispatch(reply(ok, {{34, 101}}), dp::frame_size);
             answer(ack);
             taken_reply kept;
             ASSERT_TRUE(reply_take_next(request_class::link_status, kept));
             t.w->decode_status(kept.frame, false);
             t.decode(reply(scanning));
             t.decode(reply(ok, {{34, 111}}));
         },
         111},
        {"taught while another command awaited its reply",
         [](status_panel& t) {
             queue_set_single(command(dp::cmd_start));
             mark_sent();
             teach();
             settle(ack);  // the start's
             t.decode(reply(ok, {{34, 111}}));
             answer(ack);
             t.decode(reply(ok, {{34, 444}}));
         },
         444},
        {"stopped, then another cycle",
         [](status_panel& t) {
             teach();
             answer(ack);
             t.decode(reply(scanning));
             t.decode(reply(0));
             t.decode(reply(ok, {{34, 555}}));
         },
         0},
        {"a stop the controller took",
         [](status_panel& t) {
             teach();
             answer(ack);
             t.decode(reply(scanning));
             queue_set_single(command(dp::cmd_stop));
             answer(ack);
             t.decode(reply(ok, {{34, 666}}));
         },
         0},
        {"a stop the controller refused",
         [](status_panel& t) {
             teach();
             answer(ack);
             t.decode(reply(scanning));
             queue_set_single(command(dp::cmd_stop));
             answer(refusal);
             t.decode(reply(ok, {{34, 777}}));
         },
         777},
        {"another function started",
         [](status_panel& t) {
             teach();
             answer(ack);
             queue_set_single(command(dp::cmd_start));
             answer(ack);
             t.decode(reply(ok, {{34, 888}}));
         },
         0},
        {"Clear KO pressed four times during the cycle",
         [](status_panel& t) {
             teach();
             answer(ack);
             t.decode(reply(scanning));
             for (int i = 0; i < 4; ++i) {
                 t.w->bn_STB_KO_ResetF->click();
                 answer(ack);
             }
             t.decode(reply(ok, {{34, 999}}));
         },
         999},
        {"refused", [](status_panel& t) { teach(); answer(refusal); t.decode(reply(ok, {{34, 123}})); }, 0},
        {"replaced before it went out",
         [](status_panel& t) {
             teach();
             queue_set_single(command(dp::cmd_reset_ko));
             answer(ack);
             t.decode(reply(ok, {{34, 124}}));
         },
         0},
        {"given up unanswered",
         [](status_panel& t) {
             teach();
             mark_sent();
             reply_give_up_class(request_class::queued_command);
             t.decode(reply(ok, {{34, 125}}));
         },
         0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        queue_clear();
        reply_give_up_all();
        end_teach();
        g_config_image().function(5).set_field(fr::object_pos, 0);
        g_status().last_valid = false;
        r.events(*this);
        EXPECT_EQ(g_config_image().function(5).field(fr::object_pos), r.taught);
        EXPECT_EQ(g_status().teach_code, teach_none);
    }
}

TEST_F(status_panel, the_first_ko_marks_clear_ko_and_pressing_it_queues_the_reset_alone)
{
    decode(reply(0x10 | 0x01));
    EXPECT_EQ(w->l_STB_KO->styleSheet(), QStringLiteral("QLabel{background: rgb(255,  0, 0);}"));
    EXPECT_EQ(w->l_STB_HomePos->styleSheet(), QStringLiteral("QLabel{background: rgb(150, 255, 150);}"));
    EXPECT_EQ(w->bn_STB_KO_ResetF->styleSheet(), QStringLiteral("QPushButton{background: rgb(255,  0, 0);}"));
    decode(reply(0x08));
    EXPECT_EQ(w->l_STB_KO->styleSheet(), QString());
    EXPECT_EQ(w->l_STB_OK->styleSheet(), QStringLiteral("QLabel{background: rgb(150, 255, 150);}"));
    EXPECT_FALSE(w->bn_STB_KO_ResetF->styleSheet().isEmpty());  // stays red until pressed

    device_frame queued = device_frame::make(dp::req_command, dp::count_command);
    queued[dp::command_offset] = dp::cmd_start;
    queue_request(queued);
    queue_request(queued);
    w->bn_STB_KO_ResetF->click();
    // Red until the controller took the command (the link timer's test shows that part).
    EXPECT_FALSE(w->bn_STB_KO_ResetF->styleSheet().isEmpty());
    ASSERT_EQ(queue_count(), 1);
    EXPECT_EQ(queue_frame(0)[dp::command_offset], dp::cmd_reset_ko);
}

TEST_F(status_panel, error_byte_and_output_word_reach_the_labels)
{
    // The program page's three output labels: module state, "Set", the right/left block.
    const auto output_labels = [this] {
        Ui::c_dlgw_program* p = w->program_page()->form();
        return QStringList{p->l_IO_Module->text(), p->l_ToolAnz->text(), p->l_TS_RL_Block->text()};
    };
    EXPECT_EQ(output_labels(), (QStringList{QString(), QString(), QStringLiteral("-----")}));
    device_frame f = reply(0, {}, 0x0010 | 0x0004);
    f[dp::data_offset + 1] = 0x05;  // groups 0 and 2; no controller, so no details
    decode(f);
    EXPECT_EQ(w->l_STB_Message->text(), QStringLiteral("2* ") + status_text(1));
    EXPECT_EQ(output_labels(),
              (QStringList{QStringLiteral("Plugged"), QStringLiteral("Set"), QStringLiteral("Inactive")}));
    EXPECT_EQ(g_status().output_state_text, QStringLiteral("Plugged"));
    decode(reply(0, {}, 0x0020 | 0x0008));
    EXPECT_EQ(w->l_STB_Message->text(), QString());
    EXPECT_EQ(output_labels(),
              (QStringList{QStringLiteral("Active"), QStringLiteral("Not Set"), QStringLiteral("Active")}));
    // A lost link clears them again.
    w->clear_status_panel();
    EXPECT_EQ(output_labels(), (QStringList{QString(), QString(), QStringLiteral("-----")}));
}

// The manual page's I/O view is redrawn for a status whose only news is one of the switches:
// the DIP switch byte, or either byte of the three hex switches.
TEST_F(status_panel, a_change_of_the_switches_alone_redraws_the_io_view)
{
    g_device_info().io_module_word = 0x10;  // the switches show with the I/O module
    Ui::c_dlgw_manualx* page = w->manual_page()->form();
    const auto view = [page] {
        return QStringList{page->l_DIPSw->text(), page->l_HexSw1->text(), page->l_HexSw2->text(),
                           page->l_HexSw3->text()};
    };
    struct row {
        const char* name;
        uint8_t dip;
        uint16_t switches;
        QStringList shown;
    };
    const row rows[] = {
        {"as first seen", 0x01, 0x0321, {"10000000", "1", "2", "3"}},
        {"hex switch 1", 0x01, 0x0322, {"10000000", "2", "2", "3"}},
        {"hex switch 3", 0x01, 0x0522, {"10000000", "2", "2", "5"}},
        {"the DIP switch", 0x81, 0x0522, {"10000001", "2", "2", "5"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        device_frame f = reply(0, {}, 0x0010);
        f[dp::data_offset + dp::status_dip] = r.dip;
        f.set_u16(dp::data_offset + dp::status_switches, r.switches);
        decode(f);
        EXPECT_EQ(view(), r.shown);
    }
}

}  // namespace

TEST_F(status_panel, in_manual_mode_the_teach_permission_and_the_functions_reach_the_page)
{
    g_device_info().valid = true;
    g_device_info().firmware.major = 1;
    g_device_info().firmware.minor = 14;
    g_device_info().firmware.patch = 3;
    g_program_variant().pm_capable = 1;
    g_program_document().source = source_controller;
    for (uint32_t n : {7u, 9u})
        g_config_image().function(n).set_in_use(true);
    g_shell().window_mode = wm_manual;
    c_dlgw_manualx* page = w->manual_page();
    page->init_from_device(w.get());
    Ui::c_dlgw_manualx* f = page->form();
    f->tbwx_FuncTab->selectRowById(9);
    page->on_tbwx_FuncTab_itemSelectionChanged();

    // Data 38 bit 2 (bit 18 of the word at 36) permits the teach; each change runs the rule.
    decode(reply(0, {{10, 7 | (0xFFFF << 16)}}, 0x0004));
    EXPECT_TRUE(f->bn_Teach->isEnabled());
    decode(reply(0, {{10, 7 | (0xFFFF << 16)}}, 0));
    EXPECT_FALSE(f->bn_Teach->isEnabled());
    // Data 10-11 shows as the input-selected function; with none selected (12-13 = -1) the
    // panels follow it.
    EXPECT_EQ(f->l_InpSlctFunc->text(), QStringLiteral("7"));
    EXPECT_EQ(f->l_ToolNr->text(), QStringLiteral("7"));
}

// The pages and the program page's dialogs hear the status through the window's signals: a
// dialog that shows takes the teach value of its own run, and a dialog or page that went
// away is called by no later status, whatever that status brings.
TEST_F(status_panel, a_dialog_or_page_that_went_away_hears_no_later_status)
{
    c_dlg_prgfunction* d = function_dialog();
    ASSERT_NE(d, nullptr);
    g_cluster_edit_buffer().records[0] = function_record_clear(g_config_image().header());
    g_cluster_edit_buffer().index = -1;
    ASSERT_TRUE(d->showFunction());
    uint32_t run = 0;
    script.expect_modal(QStringLiteral("c_dlg_prgfunction"), [&](QWidget*) {
        run = d->teach_run_id();
        g_status().teach_code = teach_function_dialog + d->chosen_number();
        g_status().teach_run = run;
        decode(reply(dp::state_ok, {{dp::status_measured, 4321}}));
        EXPECT_EQ(d->form()->ebx_TS_ObjectAngle->value(), 4321);
        return int(QDialog::Rejected);
    });
    d->run();
    ASSERT_TRUE(script.verify_consumed());

    // The element dialogs and the manual page go away; the status goes on, in manual mode.
    delete d;
    delete cluster_dialog();
    delete w->manual_page();
    ASSERT_EQ(function_dialog(), nullptr);
    g_shell().window_mode = wm_manual;
    struct row {
        const char* name;
        int32_t code;
    };
    const row rows[] = {
        {"a function dialog's teach", teach_function_dialog},
        {"a cluster dialog's teach", teach_cluster + 8 + 1},
        {"the manual page's teach", teach_manual},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        g_status().teach_code = r.code;
        g_status().teach_run = run;
        // Everything is drawn anew: the teach-permitted flag, the errors, the outputs, the
        // function numbers.
        g_status().last_valid = false;
        device_frame f = reply(dp::state_ok, {{dp::status_measured, 1234}}, dp::status_io_module_plugged);
        f[dp::data_offset + dp::status_error_byte] = 0x01;
        decode(f);
        EXPECT_EQ(g_status().teach_code, teach_none);
    }
    emit w->sig_StatusReply(reply(0));  // the link step's page cycles
    w->clear_status_panel();            // a lost link
    // The window and the page that stayed still hear it.
    decode(reply(dp::state_ok, {}, dp::status_io_module_active));
    EXPECT_EQ(w->l_STB_OK->styleSheet(), QStringLiteral("QLabel{background: rgb(150, 255, 150);}"));
    EXPECT_EQ(w->program_page()->form()->l_IO_Module->text(), QStringLiteral("Active"));
}
