// The Support entry: access codes, the two levels and what they show, and the customer
// configuration names that prepare a scanner configuration file for the next update.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "app/access_level.h"
#include "app/c_dlg_password.h"
#include "app/c_frm_main.h"
#include "core/device/device_info.h"
#include "core/files/app_dirs.h"
#include "core/files/parameter_files.h"
#include "core/image/core_state.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "manual/c_dlgw_manualx.h"
#include "program/c_dlgw_program.h"
#include "program_dialogs/program_state.h"
#include "state/shell_state.h"
#include "support/test_support.h"
#include "ui_c_dlg_password.h"
#include "ui_c_dlgw_program.h"
#include "ui_c_frm_main.h"
#include "widgets/testing/scripted_ui.h"
#include "widgets/testing/test_app.h"

namespace {

using txt::message;
using txt::label;
// Text n of error type 1 from the text tables, or an empty string when there is none.
QString host(int n) { return QString::fromLatin1(txt_error(1, n).value_or("").c_str()); }

// app_first is listed before ::testing::Test, so it is constructed first; the constructor then
// clears the shared state, points the app directories into the temp dir and builds a main window
// with its link timer stopped.
struct support : ui_testing::app_first, ::testing::Test {
    support()
    {
        shell_reset_for_tests();
        core_reset_for_tests();
        program_reset_for_tests();
        init_app_dirs(QString::fromStdString(tmp.path()), QString::fromStdString(tmp.file("data")));
        window = std::make_unique<c_frm_main>(QStringList{QStringLiteral("TarvixStudio")});
        window->link_timer()->stop();
        // The device information is marked valid with an article and a configuration number; the
        // customer-name test overwrites all three per row.
        device_info_state& d = g_device_info();
        d.valid = true;
        d.cu_article_text = "5206252";  // the WUPT model
        d.configuration_number = 5206000;
    }
    ~support() override
    {
        // The window is destroyed before the shared state is cleared for the next test.
        window.reset();
        shell_reset_for_tests();
        core_reset_for_tests();
        program_reset_for_tests();
    }

    // The password dialog is shown; `entry` typed and Ok pressed, or cancelled when null.
    void type(const char* entry)
    {
        // Expects the password dialog as a modal by its name; the handler checks the field masks
        // its input, then types and presses Ok (Accepted) or presses Cancel (Rejected).
        script.expect_modal(QStringLiteral("c_dlg_password"), [entry](QWidget* d) {
            auto* f = static_cast<c_dlg_password*>(d)->form();
            EXPECT_EQ(f->eb_Password->echoMode(), QLineEdit::Password);
            if (!entry) {
                f->bn_Cancel->click();
                return int(QDialog::Rejected);
            }
            f->eb_Password->setText(QString::fromUtf8(entry));
            f->bn_Ok->click();
            return int(QDialog::Accepted);
        });
    }

    // Clicks "Support" as the menu does: Qt toggles the check mark, then the slot runs.
    void click_support() { window->form()->ac_Support->trigger(); }

    void config_file(const char* name)
    {
        // Files go into the temp dir's tvx_config folder, each 2016 bytes long.
        QDir().mkpath(QString::fromStdString(tmp.file("tvx_config")));
        QFile f(QString::fromStdString(tmp.file("tvx_config/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2016, 'c'));
    }

    // isVisibleTo measures the button against its page, so the result does not depend on whether
    // the page itself is on screen.
    bool diagnostic_shown() { return window->manual_page()->bn_Diagnostic()->isVisibleTo(window->manual_page()); }
    bool custom_tab_shown()
    {
        auto* tabs = window->program_page()->form()->tab_Settings;
        // Shown means the tab is in the settings tab widget at all; indexOf gives -1 once it is
        // removed.
        return tabs->indexOf(window->program_page()->form()->tw_CustomSettings) >= 0;
    }

    testing_support::temp_dir tmp;
    ui_testing::scripted_ui script;
    std::unique_ptr<c_frm_main> window;
};

// Each code is typed and its information box expected; level 1 shows only the Diagnostic button,
// level 2 only the custom tab, and a second click while checked returns to level 0.
TEST_F(support, codes_raise_the_level_and_unchecking_lowers_it_without_asking)
{
    struct row {
        const char* code;
        int level;
        QString box;
    } rows[] = {
        {"qzmorv", 1, label(351)},
        {"tkvra7", 2, label(500)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.code);
        type(r.code);
        script.expect_information(r.box);
        click_support();
        // Both the password dialog and the level's box must have been used by this one click.
        EXPECT_TRUE(script.verify_consumed());
        EXPECT_EQ(g_program_page().access_level, r.level);
        EXPECT_TRUE(window->form()->ac_Support->isChecked());
        EXPECT_EQ(diagnostic_shown(), r.level == 1);
        EXPECT_EQ(custom_tab_shown(), r.level == 2);

        click_support();  // no dialog
        EXPECT_TRUE(script.verify_consumed());
        EXPECT_EQ(g_program_page().access_level, 0);
        EXPECT_FALSE(window->form()->ac_Support->isChecked());
        EXPECT_FALSE(diagnostic_shown());
        EXPECT_FALSE(custom_tab_shown());
    }
}

TEST_F(support, wrong_codes_and_cancel_leave_level_0_unchecked)
{
    struct row {
        const char* entry;  // null: cancel
        bool error;
    } rows[] = {
        {"QZMORV", true}, {"qzmorv ", true}, {"tkvra", true}, {"", true}, {"wupt", true}, {nullptr, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.entry ? r.entry : "cancel");
        type(r.entry);
        // Every row but Cancel expects host error 26 after the dialog.
        if (r.error)
            script.expect_error(host(26));
        click_support();
        EXPECT_TRUE(script.verify_consumed());
        EXPECT_EQ(g_program_page().access_level, 0);
        EXPECT_FALSE(window->form()->ac_Support->isChecked());
    }
}

TEST_F(support, customer_configuration_names)
{
    config_file("5207101_a.bin");
    config_file("5207101_b.bin");  // the greater base name wins
    config_file("5207102_z.bin");  // another configuration's file
    // Each row sets the device information, answers message 89 and names the one box expected
    // after it, then checks whether a configuration is left pending.
    struct row {
        const char* name;
        const char* entry;
        std::string article;
        int configuration;
        bool valid;
        int answer89;
        QString shown;        // the one box that follows, empty: none
        ui::box_kind kind;    // of that box
        bool pending;
    } rows[] = {
        {"prepared", "WUPT", "5206252", 0, true, ui::yes,
         message(87).replace(QStringLiteral("%s"), QStringLiteral("./tvx_Config/5207101_b.bin")), ui::box_kind::question, true},
        {"No to the question", "WUPT", "5206252", 0, true, ui::no, QString(), ui::box_kind::question, false},
        {"Cancel to the question", "WUPT", "5206252", 0, true, ui::cancel, QString(), ui::box_kind::question, false},
        // Nothing of the controller known: it is read now, and without a controller that fails.
        {"device information not valid", "WUPT", "5206252", 0, false, ui::yes,
         QStringLiteral("USB-Host: USB was disconnected!"), ui::box_kind::critical, false},
        {"name of another model", "PRUF_QMX", "5206252", 0, true, ui::yes, host(58), ui::box_kind::critical, false},
        {"model not in the table, configuration from it", "WUPT", "5200001", 5207102, true, ui::yes, message(88),
         ui::box_kind::information, false},
        {"model not in the table", "WUPT", "5200001", 1234567, true, ui::yes, host(60), ui::box_kind::critical, false},
        {"no file", "PRUF_QMX", "5206254", 0, true, ui::yes, host(42), ui::box_kind::critical, false},
    };
    // The "no file" row is last, so removing the 5207102 file inside the loop changes no other
    // row.
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        g_device_info().cu_article_text = r.article;
        // With an article not in the model table the configuration number decides: 5207102, which
        // has a file, gives message 88, while 1234567 gives host error 60.
        g_device_info().configuration_number = r.configuration;
        g_device_info().valid = r.valid;
        // "no file": no file of that configuration is left.
        if (std::string(r.name) == "no file")
            QFile::remove(QString::fromStdString(tmp.file("tvx_config/5207102_z.bin")));
        // Set before the click so that a false afterwards shows the check cleared it.
        g_customer_config().pending = true;  // cleared by every check
        type(r.entry);
        // Message 89 is asked in every row, before any result box.
        script.expect_question(message(89), r.answer89);
        // The No and Cancel rows leave shown empty, so only the question is scripted and nothing
        // stays pending.
        if (!r.shown.isEmpty())
            script.expect_box(r.kind, r.kind == ui::box_kind::critical ? ui::title_error() : ui::title_information(),
                              r.shown, ui::ok);
        click_support();
        EXPECT_TRUE(script.verify_consumed());
        // Only the "prepared" row, answered Yes with a matching model and valid data, leaves a
        // configuration pending.
        EXPECT_EQ(g_customer_config().pending, r.pending);
        if (r.pending) {
            // The b file of configuration 5207101, the greater of its two base names, is the one
            // prepared.
            EXPECT_EQ(g_customer_config().path, QStringLiteral("./tvx_Config/5207101_b.bin"));
            EXPECT_EQ(g_customer_config().name, QStringLiteral("WUPT"));
        }
        // A name never raises the level.
        EXPECT_EQ(g_program_page().access_level, 0);
        // The menu's check mark is cleared again after a name is entered.
        EXPECT_FALSE(window->form()->ac_Support->isChecked());
    }
}

}  // namespace
