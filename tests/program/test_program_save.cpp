// Saving and leaving a program kept in a file: Save with and without changes, Save of a new
// program, the close questions with each answer, a failed write that keeps the edits, and
// Save As of a process-monitor program, whose file leaves out the tools without curves beside it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <algorithm>
#include <memory>

#include "core/files/app_dirs.h"
#include "core/files/program_file.h"
#include "core/image/config_image.h"
#include "core/image/core_state.h"
#include "core/image/tool_records.h"
#include "core/image/working_image.h"
#include "core/transfer/config_transfer.h"
#include "page_common/c_dlg_srcauswahl.h"
#include "procmon/pm_csv.h"
#include "program/c_dlgw_program.h"
#include "program_dialogs/program_state.h"
#include "state/link_state.h"
#include "state/shell_state.h"
#include "support/test_support.h"
#include "ui_c_dlgw_program.h"
#include "widgets/testing/scripted_ui.h"
#include "widgets/testing/test_app.h"

namespace {

const QString save_changes = QStringLiteral("Save changed data set?");
const QString saved = QStringLiteral("File save successfull");

struct save_test : ui_testing::app_first, ::testing::Test {
    void SetUp() override
    {
        core_reset_for_tests();
        link_reset_for_tests();
        shell_reset_for_tests();
        program_reset_for_tests();
        init_app_dirs(QString::fromStdString(tmp.path()), QString::fromStdString(tmp.file("data")));
        chooser = std::make_unique<c_dlg_srcauswahl>();
        g_objects().source_dialog = chooser.get();
        page = std::make_unique<c_dlgw_program>();
        f = page->form();
        reset_config_image(g_config_image());
        file = QString::fromStdString(tmp.file("p.cdx"));
        g_program_document().source = source_file;
        g_program_document().file_name = file;
        page->show_program(&main);
    }
    void TearDown() override
    {
        page.reset();
        g_objects().source_dialog = nullptr;
        chooser.reset();
        core_reset_for_tests();
        link_reset_for_tests();
        shell_reset_for_tests();
        reset_app_dirs_for_tests();
    }
    testing_support::temp_dir tmp;
    ui_testing::scripted_ui script;
    QWidget main;
    std::unique_ptr<c_dlg_srcauswahl> chooser;
    std::unique_ptr<c_dlgw_program> page;
    Ui::c_dlgw_program* f = nullptr;
    QString file;
};

// Save As > File of a process-monitor program, from the controller and from a file: each file
// holds only the tools whose curve lies beside it, so that a save of the file to the controller
// finds every curve it sends; the warning names the others, and the open program keeps them
// all, each with its own in-use flag.
TEST_F(save_test, save_as_to_a_file_leaves_out_the_tools_whose_curves_are_not_beside_it)
{
    const std::vector<uint32_t> tools{2, 5, 9};
    const QString beside = QString::fromStdString(tmp.file("q.cdx"));
    const QString bare = QString::fromStdString(tmp.file("r.cdx"));
    const auto choose_file = [this](const QString& name) {
        script.expect_modal(QStringLiteral("c_dlg_srcauswahl"), [name](QWidget*) {
            g_program_document().source = source_file;
            g_program_document().file_name = name;
            g_program_document().chosen = 1;
            return int(QDialog::Accepted);
        });
    };
    const auto warned = [this](const char* numbers, int answer) {
        script.expect_box_containing(ui::box_kind::warning, ui::title_warning(),
                                     QStringLiteral("tools: %1\n").arg(QLatin1String(numbers)), answer);
    };
    const auto tools_in_file = [](const QString& name) {
        std::vector<uint32_t> out;
        QFile in(name);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << name.toStdString();
        config_image image;
        uint32_t flags = 0;
        EXPECT_FALSE(decode_program_file(in.readAll(), image, flags).failed());
        for (uint32_t n = 0; n < image_layout::tool_count; ++n)
            if (image.tool(n).in_use())
                out.push_back(n);
        return out;
    };
    const auto program_keeps_its_tools = [&tools] {
        for (uint32_t n = 0; n < image_layout::tool_count; ++n) {
            const bool used = std::find(tools.begin(), tools.end(), n) != tools.end();
            EXPECT_EQ(g_config_image().tool(n).in_use_flag(), used ? int32_t(n + 1) : 0) << "tool " << n;
        }
        EXPECT_TRUE(g_reference_image() == g_config_image());
    };

    for (const data_source_value came_from : {source_controller, source_file}) {
        SCOPED_TRACE(int(came_from));
        QFile::remove(beside);
        QFile::remove(bare);
        reset_config_image(g_config_image());
        g_config_image().header().set_field(hdr::variant_bits, 2);  // process monitoring
        variant_from_image();
        for (uint32_t n : tools) {
            g_config_image().tool(n).set_in_use(int32_t(n + 1));
            g_config_image().tool(n).record().set_u16(tr::pn, n);  // a curve file name of its own
        }
        g_reference_image() = g_config_image();
        g_program_document().source = came_from;
        g_program_document().file_name = came_from == source_file ? file : QString();
        page->show_program(&main);
        // Only tool 2's curve lies beside q.cdx.
        const QString folder = curve_folder_for(beside);
        ASSERT_TRUE(QDir().mkpath(folder));
        const uint8_t* record = g_config_image().tool(2).record().data();
        ASSERT_TRUE(write_curve_csv({1, 2, 3}, record, folder + QLatin1Char('/') + pm_record_file_name(false, record)));

        // Cancelled at the warning, nothing is written and nothing changes: a program read
        // from the controller stays the controller's own.
        g_transfer().reference_is_device_state = true;
        choose_file(beside);
        warned("5,9", ui::cancel);
        page->on_bn_SaveAs_clicked();
        ASSERT_TRUE(script.verify_consumed());
        EXPECT_FALSE(QFile::exists(beside));
        EXPECT_EQ(g_program_document().source, came_from);
        EXPECT_TRUE(g_transfer().reference_is_device_state);

        choose_file(beside);
        warned("5,9", ui::ok);
        script.expect_information(saved);
        page->on_bn_SaveAs_clicked();
        ASSERT_TRUE(script.verify_consumed());
        EXPECT_EQ(tools_in_file(beside), std::vector<uint32_t>{2});
        program_keeps_its_tools();

        // Again from the file just written: no curve lies beside r.cdx. Cancel writes nothing.
        choose_file(bare);
        warned("2,5,9", ui::cancel);
        page->on_bn_SaveAs_clicked();
        ASSERT_TRUE(script.verify_consumed());
        EXPECT_FALSE(QFile::exists(bare));
        EXPECT_EQ(g_program_document().file_name, beside);
        program_keeps_its_tools();

        choose_file(bare);
        warned("2,5,9", ui::ok);
        script.expect_information(saved);
        page->on_bn_SaveAs_clicked();
        ASSERT_TRUE(script.verify_consumed());
        EXPECT_EQ(tools_in_file(bare), std::vector<uint32_t>{});
        EXPECT_EQ(g_program_document().file_name, bare);
        program_keeps_its_tools();

        // Save of that file after a change, and the close question's save, leave them out too.
        g_reference_image().header().set_field(hdr::vert_distance, 77);
        warned("2,5,9", ui::ok);
        script.expect_information(saved);
        page->on_bn_Save_clicked();
        ASSERT_TRUE(script.verify_consumed());
        EXPECT_EQ(tools_in_file(bare), std::vector<uint32_t>{});
        program_keeps_its_tools();
        g_reference_image().header().set_field(hdr::vert_distance, 78);
        script.expect_question(save_changes, ui::yes);
        warned("2,5,9", ui::cancel);
        EXPECT_FALSE(page->close_check());
        ASSERT_TRUE(script.verify_consumed());
        EXPECT_EQ(tools_in_file(bare), std::vector<uint32_t>{});
        g_reference_image() = g_config_image();
    }
}

TEST_F(save_test, save_writes_only_a_changed_program)
{
    page->on_bn_Save_clicked();
    EXPECT_FALSE(QFile::exists(file));
    f->ebx_GS_ProfibusAddr->setValue(99);
    script.expect_information(saved);
    page->on_bn_Save_clicked();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(QFile(file).size(), qint64(image_layout::image_size));
    EXPECT_EQ(g_reference_image().header().field(hdr::profibus_addr), 99);
    EXPECT_TRUE(g_reference_image() == g_config_image());
    EXPECT_TRUE(page->close_request());  // nothing left to ask about
    EXPECT_TRUE(script.verify_consumed());
}

TEST_F(save_test, a_failed_save_keeps_the_edits_and_the_reference)
{
    g_program_document().file_name = QString::fromStdString(tmp.file("missing/dir/p.cdx"));
    f->ebx_GS_ProfibusAddr->setValue(99);
    g_config_image().function(9).set_in_use(true);
    script.expect_box_containing(ui::box_kind::critical, QString(), QStringLiteral("writ"));
    page->on_bn_Save_clicked();
    EXPECT_EQ(g_reference_image().header().field(hdr::profibus_addr), 50);
    EXPECT_EQ(g_config_image().header().field(hdr::profibus_addr), 99);
    EXPECT_TRUE(g_config_image().function(9).in_use());
    // Leaving asks again; a failing write in the close check keeps everything too.
    script.expect_question(save_changes, ui::yes);
    script.expect_box_containing(ui::box_kind::critical, QString(), QStringLiteral("writ"));
    EXPECT_FALSE(page->close_request());
    EXPECT_EQ(g_config_image().header().field(hdr::profibus_addr), 99);
    EXPECT_EQ(f->ebx_GS_ProfibusAddr->value(), 99);
    EXPECT_TRUE(script.verify_consumed());
}

TEST_F(save_test, close_answers_cancel_stays_no_discards_yes_writes)
{
    struct row {
        int answer;
        bool leaves, written, edit_kept;
    };
    for (const row& r : {row{ui::cancel, false, false, true}, row{ui::no, true, false, false},
                         row{ui::yes, true, true, true}}) {
        SCOPED_TRACE(r.answer);
        QFile::remove(file);
        reset_config_image(g_config_image());
        page->show_program(&main);
        f->ebx_GS_MacId->setValue(12);
        script.expect_question(save_changes, r.answer);
        if (r.written)
            script.expect_information(saved);
        EXPECT_EQ(page->close_request(), r.leaves);
        EXPECT_EQ(QFile::exists(file), r.written);
        EXPECT_EQ(g_config_image().header().field(hdr::mac_id) == 12, r.edit_kept);
        ASSERT_TRUE(script.verify_consumed());
    }
}

TEST_F(save_test, a_new_program_asks_even_unchanged_and_goes_through_save_as)
{
    g_program_document().file_name = QStringLiteral("NEWFILE");
    script.expect_question(save_changes, ui::cancel);
    EXPECT_FALSE(page->close_request());
    script.expect_question(save_changes, ui::no);
    EXPECT_TRUE(page->close_request());
    // Yes without a chosen file stays, with the edits.
    f->ebx_GS_MacId->setValue(12);
    // The file dialog offers program files and gives a name typed without one their suffix.
    QString suffix, filter;
    script.expect_question(save_changes, ui::yes).expect_modal(QStringLiteral("fd_Save"), [&](QWidget* d) {
        if (const auto* fd = qobject_cast<QFileDialog*>(d)) {
            suffix = fd->defaultSuffix();
            filter = fd->selectedNameFilter();
        }
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(page->close_request());
    EXPECT_EQ(suffix, QStringLiteral("cdx"));
    EXPECT_EQ(filter, QStringLiteral("TVX Files (*.cdx)"));
    EXPECT_EQ(g_config_image().header().field(hdr::mac_id), 12);
    EXPECT_EQ(g_program_document().file_name, QStringLiteral("NEWFILE"));
    // Save of a new program runs the data source dialog (Save As); refused, nothing changes.
    script.expect_modal(QDialog::Rejected);
    page->on_bn_Save_clicked();
    EXPECT_EQ(g_program_document().file_name, QStringLiteral("NEWFILE"));
    EXPECT_EQ(g_program_document().source, 2);
    EXPECT_TRUE(script.verify_consumed());
}

TEST_F(save_test, save_as_to_another_file_writes_it_and_shows_it)
{
    const QString other = QString::fromStdString(tmp.file("q.cdx"));
    f->ebx_GS_MacId->setValue(21);
    script.expect_modal(QStringLiteral("c_dlg_srcauswahl"), [&](QWidget*) {
        g_program_document().source = source_file;
        g_program_document().file_name = other;
        g_program_document().chosen = 1;
        return int(QDialog::Accepted);
    });
    script.expect_information(saved);
    page->on_bn_SaveAs_clicked();
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(g_reference_image().header().field(hdr::mac_id), 21);
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Tarvix-Config / Settings / ") + other);
    EXPECT_TRUE(script.verify_consumed());
}

}  // namespace
