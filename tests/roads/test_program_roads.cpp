// The program page's roads as a user runs them: Save and Save As to the controller and to a
// file, Open › File, an unplug in the middle of a write, and the page's file roads while the
// controller is away. No status request of the timer may enter a transfer; after the replug
// the road works again. PM Tools: a deleted and an edited tool saved while a reply comes twice
// and the next one is lost.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <array>

#include "core/device/controller_presence.h"
#include "core/image/tool_records.h"
#include "program_dialogs/c_dlg_prgtool.h"
#include "tests/roads/program_road.h"
#include "ui_c_dlg_prgtool.h"
#include "widgets/c_dlg_message.h"

namespace roads {
namespace {

TEST_F(program_road, save_and_save_as_tarvix_write_the_changed_value)
{
    open_from_controller();
    ASSERT_EQ(page(), int(c_frm_main::page_program));
    driver_.clear();

    // Save writes what changed.
    type_negative_teach_limit(QStringLiteral("-1.50"));
    uint64_t seq = sim_->control().log_next_seq();
    driver_.press(ui::title_information(), QMessageBox::Ok);
    page_form()->bn_Save->click();
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Information|" + label(171).toStdString()}));
    EXPECT_EQ(controller_negative_teach_limit(), -150);
    EXPECT_EQ(status_requests_inside(requests(seq)), 0);
    driver_.clear();

    // Save As › Tarvix writes everything.
    type_negative_teach_limit(QStringLiteral("-2.25"));
    const std::vector<wire_request> types = save_as_controller(ui::title_information());
    EXPECT_EQ(driver_.pending(), 0);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Information|" + label(171).toStdString()}));
    EXPECT_EQ(controller_negative_teach_limit(), -225);
    EXPECT_GT(types.size(), 79u);
    EXPECT_EQ(status_requests_inside(types), 0);
    driver_.clear();

    // Written: the page closes without a question, and the controller holds the value.
    close_program_page();
    EXPECT_TRUE(driver_.boxes().empty()) << driver_.summary().toStdString();
    open_from_controller();
    EXPECT_EQ(page_form()->ebx_CS_NegTeachLimit->value(), -225);
}

TEST_F(program_road, save_as_file_then_open_file_brings_the_program_back)
{
    open_from_controller();
    ASSERT_EQ(page(), int(c_frm_main::page_program));
    driver_.clear();
    type_negative_teach_limit(QStringLiteral("-3.00"));
    const QString path = QString::fromStdString(app_.file("roads.cdx"));
    save_as_file(path);
    EXPECT_EQ(driver_.pending(), 0);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Information|File save successfull"}));
    ASSERT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(QFileInfo(path).size(), qint64(image_layout::image_size));
    EXPECT_EQ(g_program_document().source, 2);
    EXPECT_EQ(g_program_document().file_name, path);
    driver_.clear();
    close_program_page();
    EXPECT_TRUE(driver_.boxes().empty()) << driver_.summary().toStdString();

    open_file(path);
    EXPECT_EQ(driver_.pending(), 0);
    EXPECT_TRUE(driver_.boxes().empty()) << driver_.summary().toStdString();
    ASSERT_EQ(page(), int(c_frm_main::page_program));
    EXPECT_EQ(g_program_document().source, 2);
    EXPECT_EQ(g_program_document().file_name, path);
    EXPECT_EQ(page_form()->ebx_CS_NegTeachLimit->value(), -300);
    EXPECT_EQ(g_config_image().header().field(hdr::neg_teach_limit), -300);
}

TEST_F(program_road, an_unplug_in_the_middle_of_save_as_tarvix_ends_in_its_error_box_and_keeps_the_edit)
{
    open_from_controller();
    ASSERT_EQ(page(), int(c_frm_main::page_program));
    driver_.clear();
    type_negative_teach_limit(QStringLiteral("-4.00"));
    // Only the changed settings go out (the rest equal what was read): the first of them.
    ask("fault unplug type=0x03 skip=0");
    save_as_controller(ui::title_error());
    EXPECT_EQ(driver_.pending(), 0);
    const std::vector<seen_dialog> boxes = driver_.boxes();
    ASSERT_EQ(boxes.size(), 1u) << driver_.summary().toStdString();
    EXPECT_EQ(boxes[0].title, ui::title_error());
    std::printf("unplug in Save As: %s\n", boxes[0].text.toStdString().c_str());
    EXPECT_FALSE(g_objects().progress_dialog->isVisible());
    // The page stays with the user's edit.
    EXPECT_EQ(page(), int(c_frm_main::page_program));
    EXPECT_EQ(page_form()->ebx_CS_NegTeachLimit->value(), -400);
    EXPECT_TRUE(wait([] { return !controller_answers(); }, 3000)) << "the link timer never saw the unplug";
    driver_.clear();

    replug();
    const std::vector<wire_request> types = save_as_controller(ui::title_information());
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Information|" + label(171).toStdString()}));
    EXPECT_EQ(controller_negative_teach_limit(), -400);
    EXPECT_EQ(status_requests_inside(types), 0);
}

// Unplugged while the page is up: Save As › File and Open › File work without the controller,
// the file whole; after the replug Open › Tarvix works again.
TEST_F(program_road, an_unplug_while_the_page_is_up_leaves_save_as_file_and_open_file_working)
{
    open_from_controller();
    ASSERT_EQ(page(), int(c_frm_main::page_program));
    driver_.clear();
    type_negative_teach_limit(QStringLiteral("-0.75"));
    ask("unplug");
    ASSERT_TRUE(wait([] { return !controller_answers(); }));
    // Save to the controller that is away: the error of the link, not one of a scanner the
    // controller would not have; the edit kept.
    driver_.press(ui::title_error(), QMessageBox::Ok);
    page_form()->bn_Save->click();
    EXPECT_EQ(driver_.pending(), 0);
    ASSERT_EQ(driver_.boxes().size(), 1u) << driver_.summary().toStdString();
    EXPECT_TRUE(driver_.boxes()[0].text.startsWith(QStringLiteral("USB-Host:"))) << driver_.summary().toStdString();
    EXPECT_EQ(page_form()->ebx_CS_NegTeachLimit->value(), -75);
    driver_.clear();
    const QString path = QString::fromStdString(app_.file("offline.cdx"));
    save_as_file(path);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Information|File save successfull"}));
    ASSERT_EQ(QFileInfo(path).size(), qint64(image_layout::image_size));
    driver_.clear();
    close_program_page();
    EXPECT_TRUE(driver_.boxes().empty()) << driver_.summary().toStdString();

    open_file(path);
    EXPECT_TRUE(driver_.boxes().empty()) << driver_.summary().toStdString();
    ASSERT_EQ(page(), int(c_frm_main::page_program));
    EXPECT_EQ(page_form()->ebx_CS_NegTeachLimit->value(), -75);
    close_program_page();
    driver_.clear();

    replug();
    open_from_controller();
    EXPECT_TRUE(driver_.boxes().empty()) << driver_.summary().toStdString();
    EXPECT_EQ(page(), int(c_frm_main::page_program));
}

// A changed scanner: Save asks whether the scanner is right, writes, and offers the reboot;
// the reset message stays up until the controller answers again after its reset, then goes.
TEST_F(program_road, a_changed_scanner_saved_with_a_reboot_shows_the_reset_message_until_the_controller_is_back)
{
    open_from_controller();
    ASSERT_EQ(page(), int(c_frm_main::page_program));
    driver_.clear();
    QComboBox* scanners = page_form()->cb_GS_Scanner;
    int row = -1;
    for (int i = 0; i < scanners->count() && row < 0; ++i)
        if (scanners->model()->data(scanners->model()->index(i, 1)).toInt() == 1)
            row = i;
    ASSERT_GE(row, 0);
    scanners->setCurrentIndex(row);
    driver_.press(ui::title_warning(), QMessageBox::Yes)
        .press(ui::title_information(), QMessageBox::Ok)
        .press(ui::title_confirm(), QMessageBox::Yes);
    page_form()->bn_Save->click();
    EXPECT_EQ(driver_.pending(), 0) << driver_.summary().toStdString();
    ASSERT_EQ(driver_.boxes().size(), 3u) << driver_.summary().toStdString();
    EXPECT_EQ(driver_.boxes()[2].text, QString::fromLatin1(txt_message(28).c_str()));
    int32_t scanner = -1;
    EXPECT_TRUE(sim_->control().parameter(6, scanner));
    EXPECT_EQ(scanner, 1);

    const QString resetting = QString::fromLatin1(txt_message(29).c_str());
    const auto reset_message_shown = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->text() == resetting)
                return true;
            if (auto* m = qobject_cast<c_dlg_message*>(w); m && m->l_Message()->text() == resetting)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(reset_message_shown());
    ASSERT_TRUE(wait([] { return !controller_answers(); }));
    ASSERT_TRUE(wait([] { return controller_answers() && g_link().device_data_usable; }));
    EXPECT_TRUE(wait([&] { return !reset_message_shown(); }, 3000)) << "the reset message never closed";
}

// The reboot a changed scanner asks for belongs to its write: refused by the controller, or
// met by an unplug, it ends there, and a later save of something else asks about no reboot.
TEST_F(program_road, a_reboot_request_ends_with_its_write_when_the_controller_refuses_it_or_leaves)
{
    open_from_controller();
    ASSERT_EQ(page(), int(c_frm_main::page_program));
    QComboBox* scanners = page_form()->cb_GS_Scanner;
    const int read = scanners->currentIndex();
    int other = -1;
    for (int i = 0; i < scanners->count() && other < 0; ++i)
        if (scanners->model()->data(scanners->model()->index(i, 1)).toInt() == 1)
            other = i;
    ASSERT_GE(other, 0);
    ASSERT_NE(other, read);
    struct row {
        const char* fault;  // what meets the scanner's write
        bool unplugged;
    } rows[] = {{"fault error type=0x03 code=5", false}, {"fault unplug type=0x03", true}};
    int mac = 20;
    for (const row& r : rows) {
        SCOPED_TRACE(r.fault);
        driver_.clear();
        scanners->setCurrentIndex(other);
        ask(r.fault);
        driver_.press(ui::title_warning(), QMessageBox::Yes).press(ui::title_error(), QMessageBox::Ok);
        page_form()->bn_Save->click();
        EXPECT_EQ(driver_.pending(), 0) << driver_.summary().toStdString();
        if (r.unplugged) {
            ASSERT_TRUE(wait([] { return !controller_answers(); })) << "the link timer never saw the unplug";
            replug();
        }
        ask("faults-clear");

        // The scanner as it was read and another setting changed: the save asks nothing more.
        driver_.clear();
        scanners->setCurrentIndex(read);
        page_form()->ebx_GS_MacId->setValue(++mac);
        driver_.press(ui::title_information(), QMessageBox::Ok);
        page_form()->bn_Save->click();
        EXPECT_EQ(driver_.pending(), 0) << driver_.summary().toStdString();
        EXPECT_EQ(box_texts(), (std::vector<std::string>{"Information|" + label(171).toStdString()}));
        EXPECT_EQ(queue_count(), 0);
        int32_t v = 0;
        EXPECT_TRUE(sim_->control().parameter(80, v));
        EXPECT_EQ(v, mac);
    }
}

// A file that is no program: Open › File shows the loader's error and the start page stays.
// The program open keeps its own layout, bytes and changed state whatever controller comes
// back: a process-monitor program opened under a Basic controller closes without a question
// after the controller blinked, and is saved byte for byte.
TEST_F(program_road, a_process_monitor_program_outlives_a_basic_controller_that_comes_back)
{
    // A process-monitor program with functions 0-3 in use, from a controller of its own.
    ask("profile premium-pm");
    ask("program demo");
    open_from_controller();
    ASSERT_EQ(page(), int(c_frm_main::page_program)) << driver_.summary().toStdString();
    // Saved without its tools, whose curves were never exported.
    const QString path = QString::fromStdString(app_.file("monitor.cdx"));
    driver_.press(QStringLiteral("c_dlg_srcauswahl"), QStringLiteral("File"))
        .choose_file(QStringLiteral("fd_Save"), path)
        .press(ui::title_warning(), QMessageBox::Ok)
        .press(ui::title_information(), QMessageBox::Ok);
    page_form()->bn_SaveAs->click();
    ASSERT_EQ(driver_.pending(), 0) << driver_.summary().toStdString();
    // Left out of the file only: the open program keeps them.
    EXPECT_EQ(page_form()->tbvx_PM_Tools->row_ids(), (std::vector<int>{0, 1, 2, 3}));
    close_program_page();
    // A Basic controller in its place, seen by the program.
    ask("profile basic");
    blink();
    driver_.clear();

    open_file(path);
    ASSERT_EQ(page(), int(c_frm_main::page_program)) << driver_.summary().toStdString();
    ASSERT_EQ(page_form()->stw_ToolSettings->currentWidget(), page_form()->stwp_Premium);
    blink();
    EXPECT_EQ(page_form()->stw_ToolSettings->currentWidget(), page_form()->stwp_Premium);
    close_program_page();
    ASSERT_TRUE(driver_.boxes().empty()) << driver_.summary().toStdString();

    // Saved before and after the controller blinked: the same bytes.
    open_file(path);
    ASSERT_EQ(driver_.pending(), 0) << driver_.summary().toStdString();
    const QString before = QString::fromStdString(app_.file("before.cdx"));
    const QString after = QString::fromStdString(app_.file("after.cdx"));
    save_as_file(before);
    ASSERT_EQ(driver_.pending(), 0) << driver_.summary().toStdString();
    blink();
    save_as_file(after);
    ASSERT_EQ(driver_.pending(), 0) << driver_.summary().toStdString();
    const QByteArray saved = file_bytes(before);
    ASSERT_EQ(saved.size(), int(image_layout::image_size));
    EXPECT_TRUE(saved == file_bytes(after)) << "the blink changed the saved program";
    for (uint32_t n = 0; n < 4; ++n)
        EXPECT_NE(function_field(after, n, fr::in_use), 0) << "function " << n;
}

// A Basic program opened under a Premium controller keeps its Basic page after the controller
// blinked, and an edit made there afterwards is saved.
TEST_F(program_road, a_basic_program_outlives_a_premium_controller_that_comes_back)
{
    driver_.press(ui::title_confirm(), QStringLiteral("Basic"));
    click(form()->ac_New);
    ASSERT_EQ(page(), int(c_frm_main::page_program));
    const QString path = QString::fromStdString(app_.file("basic.cdx"));
    save_as_file(path);
    close_program_page();
    driver_.clear();

    open_file(path);
    ASSERT_EQ(page(), int(c_frm_main::page_program));
    ASSERT_EQ(page_form()->stw_ToolSettings->currentWidget(), page_form()->stwp_Basic);
    blink();
    EXPECT_EQ(page_form()->stw_ToolSettings->currentWidget(), page_form()->stwp_Basic);
    page_form()->ebx_TS_ObjectAngle->setText(QStringLiteral("55.55"));
    const QString edited = QString::fromStdString(app_.file("edited.cdx"));
    save_as_file(edited);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Information|File save successfull"}));
    EXPECT_EQ(function_field(edited, 0, fr::object_pos), 5555);
    EXPECT_EQ(page_form()->stw_ToolSettings->currentWidget(), page_form()->stwp_Basic);
}

TEST_F(program_road, open_file_of_a_broken_program_shows_its_error_and_stays_on_the_start_page)
{
    const QString path = QString::fromStdString(app_.file("broken.cdx"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 'x'));
    }
    driver_.press(QStringLiteral("c_dlg_srcauswahl"), QStringLiteral("File"))
        .choose_file(QStringLiteral("fd_Load"), path)
        .press(ui::title_error(), QMessageBox::Ok);
    click(form()->ac_Open);
    EXPECT_EQ(driver_.pending(), 0) << driver_.summary().toStdString();
    ASSERT_EQ(driver_.boxes().size(), 1u) << driver_.summary().toStdString();
    EXPECT_EQ(driver_.boxes()[0].text, QString::fromLatin1(txt_error(1, 22).value_or("").c_str()));
    EXPECT_EQ(page(), int(c_frm_main::page_start));
    EXPECT_EQ(g_shell().window_mode, wm_start);
    EXPECT_TRUE(window_->menuBar()->isVisible());
}

// The PM Tools tab of a process-monitor controller that holds tools 0, 3 and 7.
class pm_tools_road : public program_road {
protected:
    void before_window() override { ask("profile premium-pm-tools"); }

    // What the controller holds of a tool, read afresh from it: its name, Break Limit, Delay and
    // Alarm, or "absent".
    std::string controller_tool(uint16_t n)
    {
        bool found = false;
        std::array<uint8_t, tool_record_size> record{};
        error_record e;
        EXPECT_TRUE(dev_read_record222(false, n, found, record.data(), e)) << "tool " << n << ": " << e.code;
        if (!found)
            return "absent";
        const field_table& f = tool_record_fields();
        const basic_byte_view<const uint8_t> r(record.data(), record.size());
        std::string out = r.text(*f.find("Name"));
        for (const char* field : {"BreakLimit", "DelayTime", "CounterLimit"})
            out += " " + std::to_string(r.get(*f.find(field)));
        return out;
    }
    // Save; the one box that ends it answered; the boxes seen.
    std::vector<std::string> save()
    {
        driver_.clear();
        driver_.press(QString(), QMessageBox::Ok);
        page_form()->bn_Save->click();
        EXPECT_EQ(driver_.pending(), 0) << driver_.summary().toStdString();
        return box_texts();
    }
};

// The free of tool 3 answered twice, the copy coming with the next request, and the first
// reply to tool 7's write lost: the copy must not stand in for it. Save ends in a saved tool 7
// or in its error, and the plain retry saves it whole.
TEST_F(pm_tools_road, a_copy_of_a_frees_reply_never_stands_in_for_the_next_tools_lost_reply)
{
    open_from_controller();
    ASSERT_EQ(page(), int(c_frm_main::page_program)) << driver_.summary().toStdString();
    Ui::c_dlgw_program* f = page_form();
    ASSERT_EQ(f->tbvx_PM_Tools->row_ids(), std::vector<int>({0, 3, 7}));
    ASSERT_EQ(controller_tool(7), "Reamer 8H7 4000 100 5000");
    const std::string edited = "Reamer edited 5500 250 7000";

    f->tbvx_PM_Tools->select_array_index(3);
    f->bn_PM_Tool_Delete->click();
    f->tbvx_PM_Tools->select_array_index(7);
    f->bn_PM_Tool_Edit->click();
    c_dlg_prgtool* d = tool_dialog();
    ASSERT_TRUE(d && d->isVisible());
    d->form()->eb_PM_Tool_Name->setText(QStringLiteral("Reamer edited"));
    d->form()->ebx_PM_Tool_BreakLimit->setText(QStringLiteral("55.00"));
    d->form()->ebx_PM_Tool_Delay->setText(QStringLiteral("250"));
    d->form()->ebx_PM_Tool_StartCounterLimit->setText(QStringLiteral("7000"));
    d->form()->bn_Close->click();
    ASSERT_EQ(f->tbvx_PM_Tools->row_ids(), std::vector<int>({0, 7}));

    ask("fault duplicate late=1 type=0x4C index=3");
    ask("fault drop type=0x0C index=7");
    const std::vector<std::string> boxes = save();
    ask("faults-clear");
    std::printf("Save with the faults: %s\n", driver_.summary().toStdString().c_str());
    ASSERT_FALSE(boxes.empty());
    const std::string saved = "Information|" + label(171).toStdString();
    if (std::find(boxes.begin(), boxes.end(), saved) != boxes.end()) {
        EXPECT_EQ(boxes.size(), 1u) << driver_.summary().toStdString();
        EXPECT_EQ(controller_tool(7), edited) << "\"saved\" while the controller holds the tool in part";
        EXPECT_EQ(controller_tool(3), "absent");
    } else {
        EXPECT_EQ(driver_.boxes().back().title, ui::title_error()) << driver_.summary().toStdString();
    }

    EXPECT_EQ(save(), std::vector<std::string>{saved});
    EXPECT_EQ(controller_tool(7), edited);
    EXPECT_EQ(controller_tool(3), "absent");
}

}  // namespace
}  // namespace roads
