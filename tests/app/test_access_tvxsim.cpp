// A customer configuration name entered at "Support" prepares the newest matching file, and
// the next FW Update sends it to the controller as its 36 configuration records; never the
// file of a controller that was there before.
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include "app/c_dlg_password.h"
#include "core/files/parameter_files.h"
#include "core/text/text_strings.h"
#include "tests/app/update_fixture.h"
#include "ui_c_dlg_password.h"

namespace {

using namespace update_testing;

using txt::message;
using txt::label;

// Installed files the controller already runs: FW Update only sends the configuration.
update_images::installed_set files_it_runs()
{
    update_images::installed_set files;
    files.firmware = {1, 16, 2, 0};
    files.loader = {1, 5, 0, 0};
    for (uint16_t i = 0; i < 7; ++i)
        files.logic.push_back({3, 20, uint16_t(48 + 16 * i)});
    return files;
}

TEST_F(update_world, a_customer_name_prepares_the_file_that_the_next_fw_update_sends)
{
    const update_images::installed_set files = files_it_runs();
    QDir().mkpath(QString::fromStdString(path("tvx_config")));
    for (const char* name : {"5207101_a.bin", "5207101_b.bin"}) {
        QByteArray records(2016, char(name[8]));
        const uint32_t number = 5207101;
        for (int i = 0; i < 4; ++i)
            records[i] = char((number >> (8 * i)) & 0xFF);
        QFile f(QString::fromStdString(path(std::string("tvx_config/") + name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(records);
    }
    start(files);

    script.expect_modal(QStringLiteral("c_dlg_password"), [](QWidget* d) {
        static_cast<c_dlg_password*>(d)->form()->eb_Password->setText(QStringLiteral("WUPT"));
        return int(QDialog::Accepted);
    });
    script.expect_question(message(89), ui::yes)
        .expect_box(ui::box_kind::question, ui::title_information(),
                    message(87).replace(QStringLiteral("%s"), QStringLiteral("./tvx_Config/5207101_b.bin")), ui::ok);
    window->on_ac_Support_triggered();
    ASSERT_TRUE(script.verify_consumed());
    ASSERT_TRUE(g_customer_config().pending);
    EXPECT_EQ(ask("records36").rfind("complete=0", 0), 0u);

    script.expect_warning(message(67), ui::ok)
        .expect_question(QStringLiteral("The current FW version of the control unit is 1.16.02.045.\nDo you want to "
                                        "program another FW?"),
                         ui::no)
        .expect_information(label(452));
    window->on_ac_FW_Update_triggered();
    EXPECT_TRUE(script.verify_consumed());
    EXPECT_EQ(ask("records36"), "complete=1 received=0xfffffffff config=5207101");
    EXPECT_FALSE(g_customer_config().pending);
}

TEST_F(update_world, a_controller_in_the_place_of_another_gets_nothing_prepared_for_the_first)
{
    // Controller A, whose article asks for "WUPT", is read; B comes in its place and its revision
    // word's reply is lost at the connect: nothing of A is known as B's, so "WUPT" is judged by
    // B's own model, prepares nothing, and the next FW Update sends no configuration.
    const update_images::installed_set files = files_it_runs();
    QDir().mkpath(QString::fromStdString(path("tvx_config")));
    {
        QFile f(QString::fromStdString(path("tvx_config/5207101_a.bin")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2016, 'a'));
    }
    start(files);
    ASSERT_EQ(g_device_info().cu_article_text, "5206252");

    ask("unplug");
    ASSERT_TRUE(QTest::qWaitFor([] { return !g_link().device_data_usable; }, 30000));
    ask("param 75 5206254");
    ask("fault drop type=0x23 index=66");
    ask("replug");
    // The connect's revision word read gave up: the compatibility is unknown and nothing is valid.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return hid_link_up() && g_link().device_data_usable && g_device().revision_word == 0; }, 60000));
    EXPECT_FALSE(g_device_info().valid);
    EXPECT_EQ(g_device_info().cu_article_text, "-----");

    script.expect_modal(QStringLiteral("c_dlg_password"), [](QWidget* d) {
        static_cast<c_dlg_password*>(d)->form()->eb_Password->setText(QStringLiteral("WUPT"));
        return int(QDialog::Accepted);
    });
    // The model is read now: B's own, whose configuration "WUPT" is not.
    script.expect_question(message(89), ui::yes)
        .expect_error(QString::fromLatin1(txt_error(err_type_host, host_error_password_article).value_or("").c_str()));
    window->on_ac_Support_triggered();
    ASSERT_TRUE(script.verify_consumed());
    EXPECT_FALSE(g_customer_config().pending);
    EXPECT_EQ(g_device_info().cu_article_text, "5206254");

    script.expect_warning(message(67), ui::ok)
        .expect_question(QStringLiteral("The current FW version of the control unit is 1.16.02.045.\nDo you want to "
                                        "program another FW?"),
                         ui::no);
    window->on_ac_FW_Update_triggered();
    EXPECT_TRUE(script.verify_consumed());
    EXPECT_EQ(ask("records36").rfind("complete=0", 0), 0u);
}

}  // namespace
