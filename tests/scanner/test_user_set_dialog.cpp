// The user scanner set dialog and the main window's Scanner command against tvxsim: the
// choice the dialog records, a *.sp file written into a user set, a set cleared, and nothing
// sent for Cancel, No, the frame, a file of the wrong size or a path that is no file.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/c_frm_main.h"
#include "core/files/app_dirs.h"
#include "core/files/parameter_files.h"
#include "core/files/scanner_lists.h"
#include "core/files/scanner_params.h"
#include "page_common/c_dlg_scannerfinder.h"
#include "program/c_dlgw_program.h"
#include "scanner/c_dlg_scanparausw.h"
#include "state/shell_state.h"
#include "tests/scanner/scanner_sim_fixture.h"
#include "ui_c_dlg_scanparausw.h"
#include "ui_c_frm_main.h"
#include "widgets/testing/scripted_ui.h"

namespace {

// Fills each byte i with i * 7 + 3 cut to a byte, so one size gives the same bytes on every run;
// byte 8, for example, is 59 (0x3B). The first eight bytes are then replaced by the marker.
QByteArray sp_fixture(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(i * 7 + 3);
    // The explicit length of 8 keeps the trailing NUL. Without it the marker would be 7 bytes,
    // replace() would shorten the array by one, and the file would lose its requested size.
    b.replace(0, 8, QByteArray("FIXTURE\0", 8));
    return b;
}

// toHex gives lowercase digits, the form these tests compare against set_bytes(). set_bytes()
// reports a set that was never written as "missing".
std::string hex(const QByteArray& b) { return b.toHex().toStdString(); }

class UserScannerSet : public scanner_sim_test {
protected:
    void SetUp() override
    {
        scanner_sim_test::SetUp();
        // A fatal failure in the base setup ends SetUp here, so no window is built on a failed
        // base fixture.
        if (HasFatalFailure())
            return;
        window = std::make_unique<c_frm_main>(QStringList{QStringLiteral("TarvixStudio")});
        // Stopping the window's link timer keeps anything driven by its timeout from running in
        // the middle of a test's own calls.
        window->link_timer()->stop();
        // The fixture only reads this pointer after the window exists; it never deletes the
        // dialog.
        dialog = g_objects().scanner_selection;
    }
    void TearDown() override
    {
        // The window is destroyed before the base fixture's teardown, while the state it was built
        // on still exists.
        window.reset();
        scanner_sim_test::TearDown();
    }
    QString write_file(const QString& name, const QByteArray& bytes)
    {
        // Files land in cd_data, the folder expect_file requires as the file dialog's start
        // directory. EXPECT_TRUE is used because ASSERT macros cannot return from a function that
        // returns a value.
        const QString path = data_file("cd_data/" + name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Scripts the dialog's run: `act` presses its buttons.
    void expect_dialog(ui_testing::scripted_ui& script, std::function<void(c_dlg_scanparausw*)> act)
    {
        // The callback's return value becomes the modal's result. So the Accepted or Rejected
        // state left by the pressed button is what the main window sees.
        script.expect_modal("c_dlg_scanparausw", [act](QWidget* d) {
            auto* dlg = static_cast<c_dlg_scanparausw*>(d);
            act(dlg);
            return dlg->result();
        });
    }
    // Scripts the file dialog: a path chosen, or cancelled with an empty one.
    static void expect_file(ui_testing::scripted_ui& script, const QString& path)
    {
        // Each run checks the filter, default suffix and start folder before answering. An empty
        // path answers Rejected, as a cancel would.
        script.expect_modal("fd_ScannerParameter", [path](QWidget* d) {
            auto* fd = static_cast<QFileDialog*>(d);
            EXPECT_EQ(fd->nameFilters(), QStringList("TVX Scanner Parameter (*.sp)"));
            EXPECT_EQ(fd->defaultSuffix(), QString("sp"));
            EXPECT_EQ(fd->directory().absolutePath(), QDir(data_file("cd_data")).absolutePath());
            if (path.isEmpty())
                return int(QDialog::Rejected);
            fd->selectFile(path);
            return int(QDialog::Accepted);
        });
    }

    std::unique_ptr<c_frm_main> window;
    c_dlg_scanparausw* dialog = nullptr;
};

TEST_F(UserScannerSet, LoadParameterOneWritesTheFileIntoUserSetOne)
{
    // 224 bytes is accepted, where the 100-byte file in the refusal cases is not.
    const QByteArray bytes = sp_fixture(224);
    const QString path = write_file("fixture.sp", bytes);
    ui_testing::scripted_ui script;
    expect_dialog(script, [](c_dlg_scanparausw* d) {
        // The labels name the user sets as the lists hold them.
        EXPECT_EQ(d->form()->l_User_0->text(), QString("USER_0_NotDef"));
        EXPECT_EQ(d->form()->l_User_1->text(), QString("USER_1_NotDef"));
        d->form()->bn_Scanner1->click();
    });
    expect_file(script, path);
    script.expect_information("Save Data to Tarvix successfull!");
    // trigger() does nothing on a disabled QAction, so the action is enabled first to reach the
    // Scanner command through it.
    window->form()->ac_Scanner->setEnabled(true);
    window->form()->ac_Scanner->trigger();
    // Pressing bn_Scanner1 fills set 0x81 byte for byte and leaves set 0x80 absent. The title
    // comes from the file's base name without its .sp suffix.
    EXPECT_EQ(set_bytes("0x81"), hex(bytes));
    EXPECT_EQ(set_bytes("0x80"), "missing");
    EXPECT_EQ(g_scanner_params().title, QString("fixture"));
    EXPECT_TRUE(script.verify_consumed());
}

TEST_F(UserScannerSet, ClearParameterZeroYesClearsUserSetZero)
{
    // Set 0 is first filled by a direct send from the controller source, under its own script that
    // consumes the success box, so the dialog has a named set to clear.
    g_scanner_params().source = source_controller;
    g_scanner_params().user_set = 0;
    g_scanner_params().user.set_name("OLD SET");
    {
        ui_testing::scripted_ui quiet;
        quiet.expect_information("Save Data to Tarvix successfull!");
        error_record e;
        ASSERT_TRUE(send_scanner_parameters(false, e));
    }
    ui_testing::scripted_ui script;
    expect_dialog(script, [](c_dlg_scanparausw* d) {
        // The space in "OLD SET" appears as an underscore in the label.
        EXPECT_EQ(d->form()->l_User_0->text(), QString("USER_0_OLD_SET"));
        d->form()->bn_ClrScanner0->click();
    });
    script.expect_box(ui::box_kind::question, "Information", "Do you want to clear the scanner parameters?",
                      ui::yes);
    script.expect_information("Save Data to Tarvix successfull!");
    // Calling the slot directly skips the action, so its enabled state does not matter here.
    window->on_ac_Scanner_triggered();
    // Answering Yes sends the clear, after which set 0x80 reads as absent.
    EXPECT_EQ(set_bytes("0x80"), "missing");
    EXPECT_TRUE(script.verify_consumed());
}

TEST_F(UserScannerSet, NothingIsSentWithoutAValidChoice)
{
    const QString wrong_size = write_file("short.sp", sp_fixture(100));
    // A directory named like a parameter file, for the case whose chosen path is no regular file.
    ASSERT_TRUE(QDir(data_file("cd_data")).mkdir("folder.sp"));
    // Each case names itself for SCOPED_TRACE, may script boxes that follow the dialog, and
    // presses a button. A null script means the dialog's answer alone ends the command.
    struct {
        const char* name;
        std::function<void(ui_testing::scripted_ui&)> script;
        std::function<void(c_dlg_scanparausw*)> act;
    } cases[] = {
        {"Cancel", nullptr, [](c_dlg_scanparausw* d) { d->form()->bn_Cancel->click(); }},
        {"frame", nullptr, [](c_dlg_scanparausw* d) { d->close(); }},
        {"Clear answered No",
         [](ui_testing::scripted_ui& s) {
             s.expect_box(ui::box_kind::question, "Information", "Do you want to clear the scanner parameters?",
                          ui::no);
         },
         [](c_dlg_scanparausw* d) { d->form()->bn_ClrScanner1->click(); }},
        {"file dialog cancelled", [](ui_testing::scripted_ui& s) { expect_file(s, QString()); },
         [](c_dlg_scanparausw* d) { d->form()->bn_Scanner1->click(); }},
        {"file of 100 bytes",
         [&](ui_testing::scripted_ui& s) {
             expect_file(s, wrong_size);
             s.expect_box(ui::box_kind::warning, QString(), "Konfig-File has illegal size!");
         },
         [](c_dlg_scanparausw* d) { d->form()->bn_Scanner0->click(); }},
        {"a path that is no file",
         [&](ui_testing::scripted_ui& s) {
             s.expect_box_containing(ui::box_kind::critical, "ERROR", "The filename should have maximum 15");
         },
         [&](c_dlg_scanparausw* d) {
             // The file dialog would not offer a folder; a path that vanished looks the same.
             g_scanner_params().file_name = data_file("cd_data/folder.sp");
             // This case skips the file dialog: it sets the chosen file and the file source itself
             // before accepting.
             g_scanner_params().source = source_file;
             d->accept();
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // forget() restarts the request counts, so each case is judged only on what it sends.
        forget();
        ui_testing::scripted_ui script;
        expect_dialog(script, c.act);
        if (c.script)
            c.script(script);
        window->on_ac_Scanner_triggered();
        // Every case must leave the dialog closed and send no request with either counted code.
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(requests_since_forget(0x09), 0u);
        EXPECT_EQ(requests_since_forget(0x49), 0u);
        EXPECT_TRUE(script.verify_consumed());
    }
    // After all six cases both user sets are still absent, so no case wrote anything.
    EXPECT_EQ(set_bytes("0x80"), "missing");
    EXPECT_EQ(set_bytes("0x81"), "missing");
}

TEST_F(UserScannerSet, FinderMadeAtStartAndItsVersionInTheAboutBox)
{
    c_dlg_scannerfinder* finder = window->program_page()->scanner_finder();
    // The finder exists as soon as the window is built, and it belongs to the program page.
    ASSERT_NE(finder, nullptr);
    EXPECT_EQ(finder->parent(), window->program_page());
    ui_testing::scripted_ui script;
    QString text;
    // The About box is caught as the modal named "Info". Its text is copied out before the box is
    // answered with Ok.
    script.expect_modal(QStringLiteral("Info"), [&](QWidget* d) {
        text = static_cast<QMessageBox*>(d)->text();
        return int(QMessageBox::Ok);
    });
    window->form()->ac_About->trigger();
    EXPECT_TRUE(text.contains(QStringLiteral("Scanner-Finder:  2026.12 TVX-S FINDER 1.00"))) << text.toStdString();
}

}  // namespace
