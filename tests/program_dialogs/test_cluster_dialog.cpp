// The cluster dialog: the base list (with and without process monitoring), the four
// records it writes, Start and Teach frames and codes, the taught angles and its close rule.
#include <QAbstractButton>

#include "core/device/testing/link_seams.h"
#include "core/protocol/device_protocol.h"
#include "dialogs_fixture.h"
#include "program_dialogs/c_dlg_prgcluster.h"
#include "program_dialogs/dialog_support.h"
#include "state/link_state.h"
#include "ui_c_dlg_prgcluster.h"

namespace dp = device_protocol;
using namespace dialogs_testing;

namespace {

// Each test takes the dialog from the fixture and keeps its generated form in u; open() then loads
// the shared cluster edit buffer and initialises the dialog, and every test here follows that
// order.
struct cluster_dialog_test : dialogs_test {
    void SetUp() override
    {
        // The base SetUp runs first, so the shared state the dialog reads exists before
        // cluster_dialog() is asked for it. A null dialog is a fatal failure in SetUp, which keeps
        // the test body from running.
        dialogs_test::SetUp();
        d = cluster_dialog();
        ASSERT_NE(d, nullptr);
        u = d->form();
    }
    // Loads the four buffer records and calls init_dialog. A base below 0 means New RL: all four
    // records are the cleared default built from the header, and index stays -1. A base of 8
    // copies image functions 8, 9, 10 and 11 into records 0 to 3. The result is init_dialog's,
    // which is false when the dialog refuses to open.
    bool open(int base)
    {
        cluster_edit_buffer& b = g_cluster_edit_buffer();
        const function_record_bytes def = function_record_clear(g_config_image().header());
        b.records = {def, def, def, def};
        if (base >= 0)
            for (uint32_t m = 0; m < 4; ++m) {
                const const_function_record r = g_config_image().function(uint32_t(base) + m);
                std::copy(r.data(), r.data() + image_layout::function_size, b.records[m].begin());
            }
        b.index = base;
        return d->init_dialog();
    }
    // The frames of the mailbox in sending order.
    static std::vector<device_frame> queued()
    {
        std::vector<device_frame> out;
        // The walk runs from the highest index down to 0, so the frame at index count-1 comes
        // first in the result.
        for (int i = queue_count() - 1; i >= 0; --i)
            out.push_back(queue_frame(i));
        return out;
    }
    c_dlg_prgcluster* d = nullptr;
    Ui::c_dlg_prgcluster* u = nullptr;
};

TEST_F(cluster_dialog_test, base_list_with_process_monitoring)
{
    g_program_variant().pm_capable = 1;
    // Functions 0-5 in use reach into bases 0 and 4, so the first base offered, and the one
    // proposed, is 8.
    use_range(0, 6);
    ASSERT_TRUE(open(-1));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("New RL Function Settings"));
    EXPECT_EQ(u->cb_TS_ToolNr->itemText(0), QStringLiteral("8"));
    EXPECT_EQ(u->cb_TS_ToolNr->currentText(), QStringLiteral("8"));
    EXPECT_TRUE(u->cb_TS_ToolNr->isEnabled());
    EXPECT_EQ(u->cb_TS_ToolNr->itemText(u->cb_TS_ToolNr->count() - 1), QStringLiteral("504"));

    g_program_variant().variant_bit2 = 1;
    ASSERT_TRUE(open(-1));
    EXPECT_EQ(u->cb_TS_ToolNr->itemText(u->cb_TS_ToolNr->count() - 1), QStringLiteral("56"));

    // Every base taken: New RL says so and opens nothing.
    g_program_variant().variant_bit2 = 0;
    // With functions 0-511 in use no base is left. The warning is scripted before open because
    // init_dialog shows it, and verify_consumed then proves it appeared.
    use_range(0, 512);
    script.expect_box_containing(ui::box_kind::warning, ui::title_warning(), QStringLiteral("RL function"));
    EXPECT_FALSE(open(-1));
    EXPECT_TRUE(script.verify_consumed());
}

// One function in use at any place of a base takes that base off the list: New RL proposes
// the next one, and closing writes there.
TEST_F(cluster_dialog_test, new_rl_passes_over_a_base_with_any_of_its_four_functions_in_use)
{
    g_program_variant().pm_capable = 1;
    // The image is reset on each pass, so exactly one function, at place member of base 0, is in
    // use. Whichever place it holds, 0 leaves the list, and 4 is proposed and written on Close.
    for (uint32_t member = 0; member < 4; ++member) {
        SCOPED_TRACE(testing::Message() << "function " << member << " in use");
        reset_config_image(g_config_image());
        use({member});
        ASSERT_TRUE(open(-1));
        EXPECT_EQ(u->cb_TS_ToolNr->findText(QStringLiteral("0")), -1);
        EXPECT_EQ(u->cb_TS_ToolNr->currentText(), QStringLiteral("4"));
        u->bn_Close->click();
        EXPECT_EQ(g_cluster_edit_buffer().index, 4);
    }
}

// Without process monitoring the cluster lives at 0: the list offers 0 and nothing else
// can be chosen, also when functions 0-3 are in use (the page has asked before).
TEST_F(cluster_dialog_test, base_0_is_forced_without_process_monitoring)
{
    // A real cluster at 0 and four single functions there both give a disabled list fixed at 0,
    // and Close writes index 0.
    for (bool cluster_there : {false, true}) {
        SCOPED_TRACE(cluster_there ? "a cluster at 0" : "single functions at 0-3");
        reset_config_image(g_config_image());
        if (cluster_there)
            use_cluster(0);
        else
            use_range(0, 4);
        ASSERT_TRUE(open(-1));
        EXPECT_EQ(u->cb_TS_ToolNr->currentText(), QStringLiteral("0"));
        EXPECT_FALSE(u->cb_TS_ToolNr->isEnabled());
        u->bn_Close->click();
        EXPECT_EQ(g_cluster_edit_buffer().index, 0);
    }
}

TEST_F(cluster_dialog_test, written_cluster_has_member_flags_and_a_copy_of_the_first)
{
    g_program_variant().pm_capable = 1;
    // Functions 0-11 take bases 0, 4 and 8, so 12 is proposed.
    use_range(0, 12);
    ASSERT_TRUE(open(-1));
    ASSERT_EQ(u->cb_TS_ToolNr->currentText(), QStringLiteral("12"));
    u->eb_TS_ToolName->setText(QStringLiteral("Pair"));
    // The R fields go to member 1 and the L fields, the ones ending in X, to member 2: 1000 lands
    // in record 1, while -2000 and the alarm count 77 land in record 2.
    u->ebx_TS_ObjectAngle->setValue(1000);
    u->ebx_TS_ObjectAngleX->setValue(-2000);
    u->ebx_TS_AlarmCounterX->setValue(77);
    u->bn_Close->click();
    const cluster_edit_buffer& b = g_cluster_edit_buffer();
    ASSERT_EQ(b.index, 12);
    const int32_t flags[4] = {2, 6, 10, 14};
    for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(b.record(m).field(fr::flags), flags[m]) << "member " << m;
        EXPECT_EQ(b.record(m).name(), "Pair");
    }
    EXPECT_EQ(b.record(1).field(fr::object_pos), 1000);
    EXPECT_EQ(b.record(2).field(fr::object_pos), -2000);
    EXPECT_EQ(b.record(2).field(fr::counter_limit), 77);
    // Member 3 must equal member 0 byte for byte apart from its flags. A copy of it therefore gets
    // member 0's flags value 2 before the comparison.
    function_record_bytes m3 = b.records[3];
    function_record(m3.data()).set_field(fr::flags, 2);
    EXPECT_EQ(m3, b.records[0]);
}

TEST_F(cluster_dialog_test, start_and_teach_frames_and_codes)
{
    g_program_document().source = source_controller;
    g_program_variant().pm_capable = 1;
    g_status().teach_permitted = true;
    struct row {
        int base;
        const char* button;
        size_t frames;
        int32_t code;  // -1: Start, no teach code
        bool marker;
    };
    // The whole cluster sends three frames and a single side sends one. In these rows the marker
    // is set only at base 0.
    const row rows[] = {
        {0, "bn_Start", 3, -1, true}, {8, "bn_Start", 3, -1, false},       {0, "bn_Teach", 3, 0x4000, true},
        {8, "bn_Teach_R", 1, 0x4009, false}, {8, "bn_Teach_L", 1, 0x400A, false}, {8, "bn_Start_L", 1, -1, false},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << c.button << " at " << c.base);
        reset_config_image(g_config_image());
        use_cluster(uint32_t(c.base));
        // The mailbox and the teach code are cleared for each row. The frames counted are then
        // only this click's, and a Start, which sets no code, leaves the -1 the row expects.
        queue_clear();
        g_status().teach_code = -1;
        ASSERT_TRUE(open(c.base));
        u->ebx_TS_ObjectAngle->setValue(1111);
        u->ebx_TS_ObjectAngleX->setValue(2222);
        d->findChild<QAbstractButton*>(QString::fromLatin1(c.button))->click();
        const std::vector<device_frame> frames = queued();
        ASSERT_EQ(frames.size(), c.frames);
        const bool teach = c.code >= 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i][dp::command_offset], teach ? dp::cmd_teach : dp::cmd_start);
            // Byte 24 of every frame has bit 0x10 set exactly when the row expects the marker.
            EXPECT_EQ((frames[i][24] & 0x10) != 0, c.marker);
        }
        // Members go out in the order 0, 1, 2; a side sends its own member.
        const cluster_records sent = d->form_to_cluster();
        // Three frames start at member 0. A single frame starts at member 2 for a button name
        // ending in L and at member 1 otherwise, so bn_Teach_R sends member 1 and bn_Start_L sends
        // member 2.
        const int first_member = frames.size() == 3 ? 0 : (QString::fromLatin1(c.button).endsWith('L') ? 2 : 1);
        for (size_t i = 0; i < frames.size(); ++i) {
            // Each expected frame is built from the record the form would write, gets the marker
            // bit when the row asks for it, and is compared over all frame_size bytes.
            device_frame expected = record_command_frame(const_function_record(sent[size_t(first_member) + i].data()),
                                                         teach ? dp::cmd_teach : dp::cmd_start);
            if (c.marker)
                expected[24] |= 0x10;
            EXPECT_TRUE(std::equal(expected.data(), expected.data() + dp::frame_size, frames[i].data())) << i;
        }
        EXPECT_EQ(g_status().teach_code, c.code);
    }
}

TEST_F(cluster_dialog_test, teach_buttons_follow_base_and_ready_flag_and_taught_values_land_by_side)
{
    g_program_document().source = source_controller;
    g_program_variant().pm_capable = 1;
    use_cluster(8);
    ASSERT_TRUE(open(8));
    EXPECT_FALSE(u->bn_Teach_R->isEnabled());
    g_status().teach_permitted = true;
    d->update_buttons();
    EXPECT_TRUE(u->bn_Teach_R->isEnabled());

    // The status reaches the dialog only while it runs, with a teach of that run and of
    // the cluster it shows.
    uint32_t run = 0;
    // The script plays the dialog's modal run. Inside it the run id is nonzero, and each status
    // change takes effect at once.
    script.expect_modal(QStringLiteral("c_dlg_prgcluster"), [this, &run](QWidget*) {
        run = d->teach_run_id();
        EXPECT_NE(run, 0u);
        g_status().teach_permitted = false;
        d->follow_status();
        EXPECT_FALSE(u->bn_Teach_R->isEnabled());
        // The function number names the member: base + 1 fills only the R field from the first
        // value, and base + 2 fills only the L field. The second value, 99, goes nowhere for a
        // single side.
        d->take_teach_result(run, 8 + 1, 4321, 99);
        EXPECT_EQ(u->ebx_TS_ObjectAngle->value(), 4321);
        EXPECT_EQ(u->ebx_TS_ObjectAngleX->value(), 0);
        d->take_teach_result(run, 8 + 2, 1200, 99);
        EXPECT_EQ(u->ebx_TS_ObjectAngleX->value(), 1200);
        EXPECT_EQ(u->ebx_TS_ObjectAngle->value(), 4321);
        d->take_teach_result(run, 4 + 1, 3333, 0);  // another cluster's
        d->take_teach_result(run + 1, 8 + 1, 3333, 0);  // another run's
        d->take_teach_result(0, 8 + 1, 3333, 0);        // the page's own
        EXPECT_EQ(u->ebx_TS_ObjectAngle->value(), 4321);
        // The base's own number fills both fields: R from the first value and L from the second.
        d->take_teach_result(run, 8, 500, 600);
        return int(QDialog::Accepted);
    });
    u->ebx_TS_ObjectAngle->setValue(0);
    u->ebx_TS_ObjectAngleX->setValue(0);
    d->run();
    // Once run() has returned, a result with the same run id changes nothing, and R stays 500.
    d->take_teach_result(run, 8 + 1, 7777, 0);
    EXPECT_EQ(u->ebx_TS_ObjectAngle->value(), 500);
    EXPECT_EQ(u->ebx_TS_ObjectAngleX->value(), 600);
    EXPECT_TRUE(script.verify_consumed());
}

enum class change { none, base, l_limit };
enum class press { ok, cancel, close_box };

struct close_case {
    const char* name;
    change what;
    press how;
    int answer;
    int32_t index_after, l_limit_after;
    bool stays_open;
};

// A change of base alone counts as a change. Yes moves the buffer to base 12; Cancel keeps the
// dialog open and the buffer at 8; No keeps the old L counter limit 0.
const close_case close_cases[] = {
    {"close_box_unchanged_asks_nothing", change::none, press::close_box, 0, 8, 0, false},
    {"base_only_counts_as_change_yes_moves", change::base, press::close_box, ui::yes, 12, 0, false},
    {"base_only_cancel_stays_open", change::base, press::close_box, ui::cancel, 8, 0, true},
    {"l_counter_limit_no_keeps_buffer", change::l_limit, press::close_box, ui::no, 8, 0, false},
    {"l_counter_limit_yes_takes_over", change::l_limit, press::close_box, ui::yes, 8, 5, false},
    {"ok_takes_over_without_asking", change::l_limit, press::ok, 0, 8, 5, false},
    {"cancel_discards", change::l_limit, press::cancel, 0, 8, 0, false},
};

struct cluster_close_rule : cluster_dialog_test, ::testing::WithParamInterface<close_case> {};

TEST_P(cluster_close_rule, edits_the_buffer_by_the_close_rule)
{
    const close_case& c = GetParam();
    g_program_variant().pm_capable = 1;
    use_cluster(8);
    // Cases with answer 0 expect no question at all.
    if (c.answer)
        script.expect_question(save_question, c.answer);
    ASSERT_TRUE(open(8));
    d->show();
    if (c.what == change::base)
        u->cb_TS_ToolNr->setCurrentIndex(u->cb_TS_ToolNr->findText(QStringLiteral("12")));
    if (c.what == change::l_limit)
        u->ebx_TS_AlarmCounterX->setValue(5);
    switch (c.how) {
    case press::ok: u->bn_Close->click(); break;
    case press::cancel: u->bn_Cancel->click(); break;
    case press::close_box: d->close(); break;
    }
    const cluster_edit_buffer& b = g_cluster_edit_buffer();
    EXPECT_EQ(d->isVisible(), c.stays_open);
    EXPECT_EQ(b.index, c.index_after);
    // The L alarm counter field writes member 2's counter limit, which is 5 only when the edit was
    // taken over.
    EXPECT_EQ(b.record(2).field(fr::counter_limit), c.l_limit_after);
    // Only Cancel gives close_discard; Ok and the close box both give close_by_window, whatever
    // the answer.
    EXPECT_EQ(d->close_code(), c.how == press::cancel ? close_discard : close_by_window);
    d->hide();
    EXPECT_TRUE(script.verify_consumed());
}

INSTANTIATE_TEST_SUITE_P(table, cluster_close_rule, ::testing::ValuesIn(close_cases),
                         [](const ::testing::TestParamInfo<close_case>& i) { return std::string(i.param.name); });

}  // namespace
