// The error buffer: the texts of an entry's cells, loading against the simulated controller
// (power-on rows, the end of the list, a failing entry, no box storm on a raised bit), Clear,
// and the report file (golden, empty buffer, unwritable folder, read-only report).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

#include "core/device/device_exchange.h"
#include "core/device/reply_dispatcher.h"
#include "core/device/device_info.h"
#include "core/text/error_texts.h"
#include "platform/clock.h"
#include "manual/c_dlgw_manualx.h"
#include "manual/manual_error_buffer.h"
#include "manual/manual_state.h"
#include "tests/core/device_sim_fixture.h"
#include "tests/core/link_test_util.h"
#include "ui_c_dlgw_manualx.h"
#include "widgets/testing/scripted_ui.h"
#include "widgets/testing/test_app.h"

namespace dp = device_protocol;

namespace {

// Stores v little-endian at offset k: 0x12AB34CD becomes CD 34 AB 12.
void put32(error_buffer_entry& e, size_t k, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        e[k + size_t(i)] = uint8_t(v >> (8 * i));
}
// Stores v little-endian at offset k: 0x8105 becomes 05 81.
void put16(error_buffer_entry& e, size_t k, uint16_t v)
{
    e[k] = uint8_t(v);
    e[k + 1] = uint8_t(v >> 8);
}

// Lays out one entry. Offset 0 holds the counter and 4 the low 32 bits of the milliseconds. Offset
// 8 holds the high 32 bits, with bit 31 as the power-on flag. Offsets 12 and 13 hold code and
// source, 14 through 33 hold fixed values, and 34 holds the function. The eight status bytes from
// offset 36 stay zero, which gives "00-00-00-00-00-00-00-00".
error_buffer_entry entry(int32_t counter, uint64_t ms, bool power_on, uint8_t code, uint8_t source, uint16_t function)
{
    error_buffer_entry e{};
    put32(e, 0, uint32_t(counter));
    put32(e, 4, uint32_t(ms));
    put32(e, 8, uint32_t(ms >> 32) | (power_on ? 0x80000000u : 0));
    e[12] = code;
    e[13] = source;
    put32(e, 14, 0x12AB34CDu);
    put32(e, 18, 1234);
    put32(e, 22, uint32_t(-50));
    put32(e, 26, 99999);
    put16(e, 30, 0x8105);
    put16(e, 32, 0xBEEF);
    put16(e, 34, function);
    return e;
}

TEST(error_buffer_texts, time_source_codes_and_rows)
{
    // 90061001 ms is one day (86400000) plus 3661001 ms, which is 1 h 1 min 1 s 1 ms.
    EXPECT_EQ(error_time_text(90061001u, 0), QStringLiteral("(01) 01:01:01.001"));
    EXPECT_EQ(error_time_text(0, 0x80000000u), QStringLiteral("(00) 00:00:00.000"));  // the power-on bit is no time
    // The high word 1 means 2^32 = 4294967296 ms. That is 49 days (4233600000) plus 61367296 ms,
    // which is 17 h 2 min 47 s 296 ms.
    EXPECT_EQ(error_time_text(0, 1), QStringLiteral("(49) 17:02:47.296"));           // 2^32 ms
    EXPECT_EQ(error_scode_text(0x8105), QStringLiteral("10000001-00000101"));
    EXPECT_EQ(error_source_text(9), QStringLiteral("DN Table"));
    // A source with no name is shown as two hex digits with "h".
    EXPECT_EQ(error_source_text(10), QStringLiteral("0Ah"));
    EXPECT_EQ(error_code_text(70), QStringLiteral(" Cable broken or scanner error -> power off"));
    EXPECT_EQ(error_code_text(3), QStringLiteral("Common error"));

    // The fixed fields show as 1234 → "12.34", -50 → "-0.50", 99999 → "999.99" and 0x8105 as two
    // binary bytes. Function 12 shows as "012" and source 5 as "USB". The power-on entry gives a
    // "PowerOn" row followed by a row numbered 3 with "---" in its function column, where the
    // entry holds 0xFFFF.
    const error_buffer_entry e[2] = {entry(7, 1000, false, 26, 5, 12), entry(8, 2000, true, 99, 10, 0xFFFF)};
    const auto rows = error_buffer_rows(e, 2, false);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].cells, (QStringList{"1", "7", "(00) 00:00:01.000", "USB", "012", "12.34", "-0.50", "999.99",
                                          "10000001-00000101", " Scanner error (scanner could not move)", ""}));
    EXPECT_EQ(rows[1].cells, (QStringList{"2", "8", "PowerOn", "", "", "", "", "", "", "", ""}));
    EXPECT_TRUE(rows[1].power_on);
    EXPECT_EQ(rows[2].cells[0], QStringLiteral("3"));
    EXPECT_EQ(rows[2].cells[4], QStringLiteral("---"));
    // The detail is the code as three digits, the 32-bit field at offset 14 and the 16-bit field
    // at offset 32 in hex, then the code text.
    EXPECT_EQ(rows[0].ecode_detail, QStringLiteral("026-12AB34CD-BEEF\n Scanner error (scanner could not move)"));
    EXPECT_EQ(rows[0].fcode_detail, QStringLiteral("00-00-00-00-00-00-00-00"));
    // The advanced view shows the detail and the hex status bytes.
    const auto adv = error_buffer_rows(e, 1, true);
    EXPECT_EQ(adv[0].cells[9], rows[0].ecode_detail);
    EXPECT_EQ(adv[0].cells[10], QStringLiteral("00-00-00-00-00-00-00-00"));
}

// The test application must exist before any widget, and the manual globals are reset around each
// test. Loading's sleep is replaced by a counter, so waits add up in slept instead of passing. The
// simulated controller holds three entries, the second a power-on entry, which gives four table
// rows.
class error_buffer_page : public device_sim_test {
protected:
    void SetUp() override
    {
        ui_testing::test_app();
        device_sim_test::SetUp();
        manual_reset_for_tests();
        g_error_buffer().sleep = [this](int ms) { slept += ms; };
        page_ = std::make_unique<c_dlgw_manualx>();
        f = page_->form();
        ASSERT_TRUE(dir_.isValid());
        world().error_buffer = {entry(1, 90061001, false, 2, 0, 4), entry(2, 5000, true, 70, 5, 0xFFFF),
                                entry(3, 7000, false, 43, 10, 511)};
    }
    void TearDown() override
    {
        page_.reset();
        manual_reset_for_tests();
        device_sim_test::TearDown();
    }
    // Fills the identification that the report header prints. The values are fixed, so the golden
    // file stays stable.
    void device_info()
    {
        device_info_state& D = g_device_info();
        D.valid = true;
        D.cu_article_text = "5206718";
        D.cu_serial_text = "0001234.567";
        D.io_module_text = "TVX-IDENT-0001  ";
        D.logic_major = 2;
        D.logic_minor = 3;
        D.scanner_article_text = "5206720";
        D.scanner_serial_text = "0042001";  // as the controller's identification gives it
        D.io_module_word = 0x10;
        D.firmware = {1, 15, 13, 7, 24, 12, 2025, 0};
        D.loader = {1, 2, 0, 0, 3, 4, 2020, 0};
    }
    // A missing golden file reads as a marker text, so the comparison fails with something
    // readable.
    QByteArray golden(const char* name)
    {
        QFile q(QStringLiteral(TARVIX_MANUAL_TEST_DATA "/") + QLatin1String(name));
        return q.open(QIODevice::ReadOnly) ? q.readAll() : QByteArray("<missing golden>");
    }
    int boxes() const { return int(ui_.boxes.size()); }
    // A file that cannot be opened reads as a marker text, so comparisons fail instead of matching
    // an empty array.
    QByteArray file(const char* name)
    {
        QFile q(dir_.filePath(QLatin1String(name)));
        return q.open(QIODevice::ReadOnly) ? q.readAll() : QByteArray("<missing file>");
    }

    QTemporaryDir dir_;
    std::unique_ptr<c_dlgw_manualx> page_;
    Ui::c_dlgw_manualx* f = nullptr;
    int slept = 0;
};

TEST_F(error_buffer_page, three_entries_give_four_rows_and_the_golden_report)
{
    // Setting the reload flag stands in for entering the tab. Loading the three entries sleeps 300
    // ms in total, counted rather than waited.
    g_manual_tick().error_buffer_reload = true;  // entering the tab
    page_->error_buffer_cycle(false);
    EXPECT_EQ(g_error_buffer().count, 3);
    EXPECT_EQ(f->tbwx_ErrorBuf->rowCount(), 4);
    EXPECT_EQ(f->tbwx_ErrorBuf->item(1, 2)->text(), QStringLiteral("PowerOn"));
    EXPECT_EQ(slept, 300);
    EXPECT_EQ(boxes(), 0);
    // Column 8 is hidden outside the advanced view.
    EXPECT_TRUE(f->tbwx_ErrorBuf->isColumnHidden(8));
    page_->error_buffer_cycle(false);  // neither raised nor entered: no reload
    EXPECT_EQ(slept, 300);

    // Save, stamped with a fixed date, writes the report byte for byte.
    device_info();
    g_error_buffer().today = [] { return QDate(2026, 12, 10); };
    // The scripted dialogs are answered in order: the optional info text, the save path without an
    // extension (".txt" is added), then the success message.
    ui_testing::scripted_ui script;
    script.expect_text_line(QStringLiteral("line 3 stopped"), QStringLiteral("Optional info text ..."))
        .expect_save_file(dir_.filePath("report"), QStringLiteral("Save error trace to"))
        .expect_information(QStringLiteral("Saving the error buffer file was successfull!"));
    f->bn_Save_ErrBuf->click();
    const QByteArray report = file("report.txt");
    // With TARVIX_WRITE_GOLDEN set, the golden file is rewritten from this run before the
    // comparison, which then passes.
    if (qEnvironmentVariableIsSet("TARVIX_WRITE_GOLDEN")) {
        QFile out(QStringLiteral(TARVIX_MANUAL_TEST_DATA "/error_report.txt"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(report);
    }
    EXPECT_EQ(report, golden("error_report.txt"));

    // The advanced view does not change the report.
    f->chb_AdvancedErrorBuf->setChecked(true);
    EXPECT_FALSE(f->tbwx_ErrorBuf->isColumnHidden(8));
    // Calling error_report directly with the same date in text form must give the saved bytes,
    // with the advanced view on.
    EXPECT_EQ(page_->error_report(QStringLiteral("Thu Dec 10 2026"), QStringLiteral("line 3 stopped")), report);
}

TEST_F(error_buffer_page, save_writes_the_file_an_unwritable_folder_gives_63_and_an_empty_buffer_a_header)
{
    world().error_buffer.clear();
    g_manual_tick().error_buffer_reload = true;
    page_->error_buffer_cycle(false);
    EXPECT_EQ(f->tbwx_ErrorBuf->rowCount(), 0);

    ui_testing::scripted_ui script;
    script.expect_text_line(QString(), QStringLiteral("Optional info text ..."))
        .expect_save_file(dir_.filePath("empty"), QStringLiteral("Save error trace to"))
        .expect_information(QStringLiteral("Saving the error buffer file was successfull!"));
    f->bn_Save_ErrBuf->click();
    QFile q(dir_.filePath("empty.txt"));
    ASSERT_TRUE(q.open(QIODevice::ReadOnly));
    const QByteArray text = q.readAll();
    // An empty buffer still writes the 13-line header, ending with the column heading line.
    EXPECT_TRUE(text.endsWith("F-Code            \r\n")) << text.right(40).constData();
    EXPECT_EQ(text.count("\r\n"), 13);

    // A "folder" that is a plain file: no user, root included, can write below it.
    const QString locked = dir_.filePath("plain");
    QFile plain(locked);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The path goes below a plain file, so the save fails with error 20 and nothing is created.
    script.expect_text_line(QStringLiteral("x"))
        .expect_save_file(locked + "/r.txt")
        .expect_error(QStringLiteral("Host: File Write Access Error! Errorcode: 20\nPlease check windows file permissions!"));
    f->bn_Save_ErrBuf->click();
    EXPECT_FALSE(QFile::exists(locked + "/r.txt"));

    // A read-only report is refused, as Windows refuses it, and stays as it was.
    ASSERT_TRUE(QFile::setPermissions(dir_.filePath("empty.txt"), QFile::ReadOwner | QFile::ReadUser));
    script.expect_text_line(QStringLiteral("x"))
        .expect_save_file(dir_.filePath("empty.txt"))
        .expect_error(QStringLiteral("Host: File Write Access Error! Errorcode: 13\nPlease check windows file permissions!"));
    // The read-only report gives error 13. Its contents stay the same, and the folder listing,
    // hidden files included, shows no stray file left behind.
    f->bn_Save_ErrBuf->click();
    EXPECT_EQ(file("empty.txt"), text);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"empty.txt", "plain"}));
}

// Every reply given twice, each copy coming after the next entry's request went out: each
// entry is read once, from its own reply, and the table is the one a clean read gives.
TEST_F(error_buffer_page, replies_given_twice_list_each_entry_once)
{
    // Reloads and collects every cell text row by row, using "-" for a cell with no item, so two
    // reads can be compared as a whole.
    const auto read_table = [this] {
        g_manual_tick().error_buffer_reload = true;
        page_->error_buffer_cycle(false);
        QStringList cells;
        for (int row = 0; row < f->tbwx_ErrorBuf->rowCount(); ++row)
            for (int column = 0; column < f->tbwx_ErrorBuf->columnCount(); ++column)
                cells << (f->tbwx_ErrorBuf->item(row, column) ? f->tbwx_ErrorBuf->item(row, column)->text() : "-");
        return cells;
    };
    const QStringList clean = read_table();
    arm("duplicate type=0x2A index=0x18 times=100 late=1");
    EXPECT_EQ(read_table(), clean);
    EXPECT_EQ(g_error_buffer().count, 3);
    EXPECT_EQ(boxes(), 0);
}

TEST_F(error_buffer_page, a_failing_entry_keeps_those_before_and_shows_one_box_while_the_bit_stays_up)
{
    // Requests for the third entry fail, so the first two are kept: two entries plus one power-on
    // row. The argument of error_buffer_cycle is the raised bit. While it stays up, no further box
    // appears, and only a fall followed by a new rise retries and shows a second box.
    arm("error type=0x2A index=0x18 skip=2 times=100 code=6");
    page_->error_buffer_cycle(true);
    EXPECT_EQ(g_error_buffer().count, 2);
    EXPECT_EQ(f->tbwx_ErrorBuf->rowCount(), 3);  // one power-on row
    EXPECT_EQ(boxes(), 1);
    page_->error_buffer_cycle(true);
    page_->error_buffer_cycle(true);
    EXPECT_EQ(boxes(), 1);
    // A new rise tries again.
    page_->error_buffer_cycle(false);
    page_->error_buffer_cycle(true);
    EXPECT_EQ(boxes(), 2);
}

TEST_F(error_buffer_page, clear_empties_the_controller_and_the_table)
{
    g_manual_tick().error_buffer_reload = true;
    page_->error_buffer_cycle(false);
    ASSERT_EQ(f->tbwx_ErrorBuf->rowCount(), 4);
    // Clear must empty the controller's list as well as the table and the count, with no message
    // box.
    f->bn_Clear_ErrBuf->click();
    EXPECT_TRUE(world().error_buffer.empty());
    EXPECT_EQ(f->tbwx_ErrorBuf->rowCount(), 0);
    EXPECT_EQ(g_error_buffer().count, 0);
    EXPECT_EQ(boxes(), 0);
}

TEST_F(error_buffer_page, clear_after_a_wait_that_runs_out_shows_host_error_4_and_clears_nothing)
{
    g_manual_tick().error_buffer_reload = true;
    page_->error_buffer_cycle(false);
    ASSERT_EQ(f->tbwx_ErrorBuf->rowCount(), 4);
    forget();
    {
        // The link timer's status request is never answered.
        link_test::leaping_clock clock;
        // The clock is swapped only inside this block, so the wait for the unanswered status
        // request runs out there.
        platform::scoped_clock use(clock);
        link_test::expect_request(request_class::link_status, make_status_request());
        f->bn_Clear_ErrBuf->click();
    }
    error_record timeout;
    timeout.set(err_type_host, 4, err_severity_error, err_arg_none, 0);
    ASSERT_EQ(boxes(), 1);
    EXPECT_TRUE(ui_.boxes[0].endsWith(QString::fromLatin1(error_record_text(timeout).c_str()))) << ui_.boxes[0].toStdString();
    // Nothing was sent, so the controller keeps its three entries and the table its four rows.
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(world().error_buffer.size(), 3u);
    EXPECT_EQ(f->tbwx_ErrorBuf->rowCount(), 4);
    EXPECT_EQ(g_error_buffer().count, 3);
}

TEST_F(error_buffer_page, a_failure_while_the_bit_stays_up_is_read_again_at_the_next_reply_and_said_once)
{
    // times=1 fails only the first request for the third entry. The next cycle with the bit still
    // up reads it again, this time successfully, without a second box.
    arm("error type=0x2A index=0x18 skip=2 times=1 code=6");
    page_->error_buffer_cycle(true);
    ASSERT_EQ(g_error_buffer().count, 2);
    ASSERT_EQ(boxes(), 1);
    page_->error_buffer_cycle(true);  // the controller answers now; its bit has not fallen yet
    EXPECT_EQ(g_error_buffer().count, 3);
    EXPECT_EQ(f->tbwx_ErrorBuf->rowCount(), 4);
    EXPECT_EQ(boxes(), 1);

    // A new visit loads again.
    world().error_buffer.push_back(entry(4, 9000, false, 2, 0, 7));
    // Switching to another tab and back counts as a new visit and reloads, which picks up the
    // fourth entry: count 4 and five rows.
    f->tab_ManualX->set_current_logical(c_dlgw_manualx::tab_manual);
    f->tab_ManualX->set_current_logical(c_dlgw_manualx::tab_error_buffer);
    page_->error_buffer_cycle(false);
    EXPECT_EQ(g_error_buffer().count, 4);
    EXPECT_EQ(f->tbwx_ErrorBuf->rowCount(), 5);
    EXPECT_EQ(boxes(), 1);
}

TEST_F(error_buffer_page, status_bytes_give_the_f_code_texts_its_tooltip_and_report_line)
{
    error_buffer_entry e = entry(4, 1000, false, 26, 5, 12);
    // Status bytes start at offset 36, so e[37] and e[40] appear as the second and fifth hex
    // pairs: "00-02-00-00-01-00-00-00".
    e[37] = 2;  // group 1, detail 2
    e[40] = 1;  // group 4, detail 1
    world().error_buffer = {e};
    g_manual_tick().error_buffer_reload = true;
    page_->error_buffer_cycle(false);
    ASSERT_EQ(f->tbwx_ErrorBuf->rowCount(), 1);
    const QString texts = QStringLiteral(" ERROR! Scanner error (scanner could not move) [2]\n"
                                         " ERROR! Teach without a tool/object [1]");
    EXPECT_EQ(f->tbwx_ErrorBuf->item(0, 10)->text(), texts);
    EXPECT_EQ(f->tbwx_ErrorBuf->item(0, 10)->toolTip(), texts);
    f->chb_AdvancedErrorBuf->setChecked(true);
    // The advanced view puts the hex line in front of the texts, while the tooltip keeps only the
    // texts.
    EXPECT_EQ(f->tbwx_ErrorBuf->item(0, 10)->text(), "00-02-00-00-01-00-00-00\n" + texts);
    EXPECT_EQ(f->tbwx_ErrorBuf->item(0, 10)->toolTip(), texts);

    const QByteArray report = page_->error_report(QStringLiteral("Thu Dec 10 2026"), QString());
    EXPECT_TRUE(report.contains("00-02-00-00-01-00-00-00\r\n")) << report.constData();
    // In the report, the hex line ends its own line. The F-Code texts follow on one indented line,
    // each ended by "; ", and then a blank line.
    EXPECT_TRUE(report.contains("\r\n             F-Code: ERROR! Scanner error (scanner could not move) [2]; "
                                " ERROR! Teach without a tool/object [1]; \r\n\r\n"))
        << report.constData();
}

}  // namespace
