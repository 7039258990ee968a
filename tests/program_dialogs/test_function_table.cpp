// The function table's buttons on the program window: New, New RL, Change and its double
// click, Delete and Clear Counters, with the dialogs scripted.
#include <QAbstractButton>

#include "dialogs_fixture.h"
#include "program_dialogs/c_dlg_prgcluster.h"
#include "program_dialogs/c_dlg_prgfunction.h"
#include "ui_c_dlg_prgcluster.h"
#include "ui_c_dlg_prgfunction.h"

using namespace dialogs_testing;

namespace {

struct function_table_test : dialogs_test {
    // The function dialog's run: `fill` edits the form, then the button named is pressed.
    void function_run(std::function<void(Ui::c_dlg_prgfunction&)> fill, const char* button = "bn_Close")
    {
        // Queue the answer before the click that opens the dialog: when a modal of this class
        // appears, the lambda fills its form and presses the named button inside the modal loop.
        // The button's own handler therefore decides what is stored, and Accepted is only the
        // value handed back as the dialog's result.
        script.expect_modal(QStringLiteral("c_dlg_prgfunction"), [fill, button](QWidget* w) {
            // The cast relies on the scripted class name matching the dialog that is actually
            // opened.
            auto* d = static_cast<c_dlg_prgfunction*>(w);
            fill(*d->form());
            d->findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
            return int(QDialog::Accepted);
        });
    }
    // This is the same scripted run for the cluster dialog that New RL, and Change on a cluster
    // member, open.
    void cluster_run(std::function<void(Ui::c_dlg_prgcluster&)> fill, const char* button = "bn_Close")
    {
        script.expect_modal(QStringLiteral("c_dlg_prgcluster"), [fill, button](QWidget* w) {
            auto* d = static_cast<c_dlg_prgcluster*>(w);
            fill(*d->form());
            d->findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
            return int(QDialog::Accepted);
        });
    }
    // findText returns -1 for a number that is not in the list, and setCurrentIndex(-1) then
    // clears the choice rather than keeping the old one.
    static void choose(QComboBox* list, int number) { list->setCurrentIndex(list->findText(QString::number(number))); }
    // Counts table rows, one for each function shown, so a cluster's members and free numbers make
    // no difference to the expected counts only as the tests set them up.
    int rows() const { return f->tbwx_FuncTab->rowCount(); }
};

TEST_F(function_table_test, new_takes_the_chosen_number_and_a_cancelled_new_changes_nothing)
{
    // Functions 0 and 5 are in use, which gives the two rows checked below.
    use({0, 5});
    const config_image before = g_config_image();
    function_run([](Ui::c_dlg_prgfunction& u) { u.eb_TS_ToolName->setText(QStringLiteral("Lost")); }, "bn_Cancel");
    f->bn_New->click();
    EXPECT_TRUE(g_config_image() == before);
    // There are still two rows, for functions 0 and 5: Cancel threw the typed name "Lost" away.
    EXPECT_EQ(rows(), 2);

    function_run([](Ui::c_dlg_prgfunction& u) {
        choose(u.cb_TS_ToolNr, 7);
        u.eb_TS_ToolName->setText(QStringLiteral("Seven"));
    });
    f->bn_New->click();
    EXPECT_EQ(g_config_image().function(7).name(), "Seven");
    EXPECT_TRUE(g_config_image().function(7).in_use());
    EXPECT_EQ(rows(), 3);
    // currentRowIndex is compared with the function number 7, not a row position, since the table
    // holds only three rows.
    EXPECT_EQ(f->tbwx_FuncTab->currentRowIndex(), 7);
    // Checks that both scripted function dialogs were actually opened.
    EXPECT_TRUE(script.verify_consumed());
}

// Every number in use: New and New RL say so and change nothing.
TEST_F(function_table_test, no_free_number_is_told_and_changes_nothing)
{
    struct row {
        bool short_list;
        uint32_t used;
    };
    // Both list sizes are run: 512 numbers all in use, and 64 when variant_bit2 selects the short
    // list.
    for (const row& c : {row{false, 512}, row{true, 64}}) {
        SCOPED_TRACE(c.short_list ? "64 functions" : "512 functions");
        reset_config_image(g_config_image());
        g_program_variant().variant_bit2 = c.short_list ? 1 : 0;
        g_program_variant().pm_capable = 1;
        // Uses every number from 0 up to the list's size, so New finds no free slot.
        use_range(0, c.used);
        const config_image before = g_config_image();
        // New warns once, with text containing "in use".
        script.expect_box_containing(ui::box_kind::warning, ui::title_warning(), QStringLiteral("in use"));
        page->on_bn_New_clicked();
        // New RL first asks about overwriting and is answered Yes, then warns about the RL
        // function; both boxes are queued in the order they appear.
        script.expect_box_containing(ui::box_kind::warning, ui::title_warning(), QStringLiteral("overwrite"), ui::yes)
            .expect_box_containing(ui::box_kind::warning, ui::title_warning(), QStringLiteral("RL function"));
        page->on_bn_New_RL_clicked();
        // Neither the warnings nor the Yes changed the image.
        EXPECT_TRUE(g_config_image() == before);
        EXPECT_TRUE(script.verify_consumed());
    }
}

TEST_F(function_table_test, change_of_a_cluster_member_edits_the_cluster_from_its_base)
{
    use({0});
    // Function 0 is single, and the cluster is based at 8, so selecting 9 picks a member rather
    // than the base.
    use_cluster(8);
    f->tbwx_FuncTab->selectRowById(9);
    cluster_run([](Ui::c_dlg_prgcluster& u) {
        // The dialog opened for member 9 shows the base number 8.
        EXPECT_EQ(u.cb_TS_ToolNr->currentText(), QStringLiteral("8"));
        u.ebx_TS_ObjectAngle->setValue(4242);
    });
    f->bn_Change->click();
    // The angle typed in the base's dialog is read back from member 9's record.
    EXPECT_EQ(g_config_image().function(9).field(fr::object_pos), 4242);
    EXPECT_EQ(g_config_image().function(9).field(fr::flags), fr::flag_cluster | 4);

    // The double click is Change.
    f->tbwx_FuncTab->selectRowById(0);
    function_run([](Ui::c_dlg_prgfunction& u) { u.eb_TS_ToolName->setText(QStringLiteral("Zero")); });
    // Row 0 is function 0, the lowest number in use, so this double click opens function 0's
    // dialog.
    emit f->tbwx_FuncTab->doubleClicked(f->tbwx_FuncTab->model()->index(0, 0));
    EXPECT_EQ(g_config_image().function(0).name(), "Zero");
    EXPECT_TRUE(script.verify_consumed());
}

TEST_F(function_table_test, delete_of_any_member_removes_the_whole_cluster)
{
    // Each of the cluster's four members, 4 to 7, is deleted in its own fresh image; every time
    // the whole cluster goes.
    for (uint32_t member = 0; member < 4; ++member) {
        SCOPED_TRACE(testing::Message() << "member " << member);
        reset_config_image(g_config_image());
        use({0, 20});
        use_cluster(4);
        f->tbwx_FuncTab->selectRowById(int(4 + member));
        f->bn_Delete->click();
        for (uint32_t n = 4; n < 8; ++n)
            EXPECT_FALSE(g_config_image().function(n).in_use()) << n;
        // The two rows left are functions 0 and 20.
        EXPECT_EQ(rows(), 2);
    }
    // This runs on the state left by the last loop pass: only 0 and 20 are in use.
    f->tbwx_FuncTab->selectRowById(20);
    f->bn_Delete->click();
    EXPECT_FALSE(g_config_image().function(20).in_use());
    EXPECT_TRUE(g_config_image().function(0).in_use());
    EXPECT_EQ(rows(), 1);
}

TEST_F(function_table_test, clear_counters_zeroes_free_records_too)
{
    use({3});
    g_config_image().function(3).set_field(fr::counter, 17);
    // Function 300 is not in use, yet its counter must be cleared as well.
    g_config_image().function(300).set_field(fr::counter, 99);
    f->bn_ClearCounters->click();
    // ASSERT stops at the first record that was not cleared instead of reporting all of them.
    for (uint32_t n = 0; n < image_layout::function_count; ++n)
        ASSERT_EQ(g_config_image().function(n).field(fr::counter), 0) << n;
}

TEST_F(function_table_test, new_rl_asks_before_overwriting_single_functions_at_0)
{
    // Any one of the cluster's four numbers in use is asked about.
    for (uint32_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(testing::Message() << "function " << n);
        reset_config_image(g_config_image());
        // A single function at n, inside 0 to 3, overlaps the slots a cluster at 0 would take.
        use({n});
        const config_image alone = g_config_image();
        // Answering No to the overwrite question leaves the image as it was.
        script.expect_box_containing(ui::box_kind::warning, ui::title_warning(), QStringLiteral("overwrite"), ui::no);
        f->bn_New_RL->click();
        EXPECT_TRUE(g_config_image() == alone);
        EXPECT_TRUE(script.verify_consumed());
    }

    reset_config_image(g_config_image());
    // Two singles inside the cluster's range still raise only one question.
    use({0, 2});
    const config_image before = g_config_image();
    script.expect_box_containing(ui::box_kind::warning, ui::title_warning(), QStringLiteral("overwrite"), ui::no);
    f->bn_New_RL->click();
    EXPECT_TRUE(g_config_image() == before);

    // Yes, followed by a closed cluster dialog, turns all four functions 0 to 3 into cluster
    // members.
    script.expect_box_containing(ui::box_kind::warning, ui::title_warning(), QStringLiteral("overwrite"), ui::yes);
    cluster_run([](Ui::c_dlg_prgcluster&) {});
    f->bn_New_RL->click();
    for (uint32_t n = 0; n < 4; ++n)
        EXPECT_EQ(g_config_image().function(n).field(fr::flags) & fr::flag_cluster, fr::flag_cluster) << n;
    // The new cluster's base, 0, becomes the current row.
    EXPECT_EQ(f->tbwx_FuncTab->currentRowIndex(), 0);

    // Over a cluster at 0 nothing is asked.
    cluster_run([](Ui::c_dlg_prgcluster&) {}, "bn_Cancel");
    f->bn_New_RL->click();
    EXPECT_TRUE(script.verify_consumed());
}

// Teach and Start act on the connected controller: after New RL they follow where the program
// came from, whatever the cluster's place (a program made with New or loaded from a file would
// otherwise teach the controller and write the taught angle into the unsaved file).
TEST_F(function_table_test, new_rl_enables_teach_only_for_a_program_from_the_controller)
{
    struct row {
        const char* what;
        int source;
        bool teach;
    };
    // The source values 1, 2 and 0 are the program's origin; Teach and Start are expected enabled
    // only for 1.
    for (const row& c : {row{"from the controller", 1, true}, row{"from a file or made with New", 2, false}, row{"none", 0, false}}) {
        SCOPED_TRACE(c.what);
        reset_config_image(g_config_image());
        g_program_document().source = data_source_value(c.source);
        // Function 5 leaves 0 to 3 free, so New RL asks no question and places the cluster at 0.
        use({5});
        cluster_run([](Ui::c_dlg_prgcluster&) {});
        f->bn_New_RL->click();
        ASSERT_TRUE(g_config_image().function(0).in_use());
        EXPECT_EQ(f->bn_Teach->isEnabled(), c.teach);
        EXPECT_EQ(f->bn_Start->isEnabled(), c.teach);
        EXPECT_TRUE(script.verify_consumed());
    }
}

// The next function is found by its number: functions added since do not shift it.
TEST_F(function_table_test, next_function_survives_inserted_rows)
{
    use({0, 5, 9});
    // Function 0 points to 9 as its next function and to 5 as its KO function.
    g_config_image().function(0).set_field(fr::next_func, 9);
    g_config_image().function(0).set_field(fr::ko_func, 5);
    // Adding function 3 inserts a row before both 5 and 9, which would shift any reference held by
    // row position.
    function_run([](Ui::c_dlg_prgfunction& u) { choose(u.cb_TS_ToolNr, 3); });
    f->bn_New->click();
    ASSERT_TRUE(g_config_image().function(3).in_use());

    f->tbwx_FuncTab->selectRowById(0);
    function_run([](Ui::c_dlg_prgfunction& u) {
        EXPECT_EQ(u.cb_TS_NextFunction->currentText(), QStringLiteral("9"));
        EXPECT_EQ(u.cb_TS_NextFunctionKO->currentText(), QStringLiteral("5"));
    });
    // Close stores the combo boxes back, so the numbers 9 and 5 must survive the round trip.
    f->bn_Change->click();
    EXPECT_EQ(g_config_image().function(0).field(fr::next_func), 9);
    EXPECT_EQ(g_config_image().function(0).field(fr::ko_func), 5);
    EXPECT_TRUE(script.verify_consumed());
}

}  // namespace
