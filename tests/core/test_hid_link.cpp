// The link, the receive thread and the exchange on the scripted HID fake, and the controller's
// presence as the link meets it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "core/device/command_mailbox.h"
#include "core/device/controller_presence.h"
#include "core/device/reply_dispatcher.h"
#include "core/device/device_exchange.h"
#include "core/link/c_thrrcv.h"
#include "core/link/hid_link.h"
#include "core/link/hid_link_state.h"
#include "core/link/hid_receive_thread.h"
#include "platform/clock.h"
#include "platform/hid_fake.h"
#include "tests/core/link_test_util.h"

namespace dp = device_protocol;
using platform::hid_fake_backend;
using link_test::wait_until;

namespace {

// A clock that stands still, except that it jumps once after a given number of reads, or
// moves on by a fixed step at every read.
class scripted_clock final : public platform::clock {
public:
    uint32_t now_ms() override
    {
        std::lock_guard<std::mutex> l(m_);
        if (countdown_ > 0 && --countdown_ == 0)
            now_ += jump_;
        now_ += step_;
        return now_;
    }
    void sleep_ms(uint32_t ms) override
    {
        std::lock_guard<std::mutex> l(m_);
        now_ += ms;
    }
    void jump_after(int reads, uint32_t ms)
    {
        std::lock_guard<std::mutex> l(m_);
        countdown_ = reads;
        jump_ = ms;
    }
    void step_each_read(uint32_t ms)
    {
        std::lock_guard<std::mutex> l(m_);
        step_ = ms;
    }

private:
    std::mutex m_;
    uint32_t now_ = 5000;
    int countdown_ = 0;
    uint32_t jump_ = 0;
    uint32_t step_ = 0;
};

std::vector<uint8_t> report_of(const device_frame& f, size_t length = 65, uint8_t length_byte = 63)
{
    std::vector<uint8_t> r(length, 0);
    r[1] = length_byte;
    std::memcpy(r.data() + 2, f.data(), std::min<size_t>(63, length - 2));
    return r;
}

device_frame reply_frame(uint8_t type, uint8_t count = 0)
{
    return device_frame::make(type, count);
}

// A parameter reply that names the parameter asked for, as the controller's does.
device_frame parameter_reply(uint16_t number)
{
    device_frame f = device_frame::make(0x23, 6);
    f.set_u16(4, number);
    return f;
}

class HidLinkFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        hid_link_reset_for_tests();
        dev_exchange_reset_for_tests();
        queue_clear();
        platform::hid_install_backend(&fake_);
    }
    void TearDown() override
    {
        thread_.reset();
        hid_link_reset_for_tests();
        platform::hid_install_backend(nullptr);
    }
    void open(hid_fake_backend::interface_spec spec = {})
    {
        path_ = fake_.add(spec);
        error_record e;
        ASSERT_TRUE(hid_open(e));
    }
    void start_receiving()
    {
        thread_ = std::make_unique<hid_receive_thread>();
        thread_->start();
    }
    // Puts a report into the mailbox as the receive thread would.
    void deliver(const std::vector<uint8_t>& r)
    {
        auto& s = hid_state();
        std::lock_guard<std::mutex> l(s.mailbox_lock);
        std::memcpy(s.report.data(), r.data(), std::min(r.size(), s.report.size()));
        s.received_count = uint32_t(r.size());
    }

    hid_fake_backend fake_;
    std::string path_;
    std::unique_ptr<hid_receive_thread> thread_;
};

TEST_F(HidLinkFake, SendWritesOneWholeReportWithTheCounterInFrameByteZero)
{
    open();
    device_frame f = make_status_request();
    f[0] = 0xEE;
    f[62] = 0x5A;
    error_record e;
    ASSERT_TRUE(hid_send_frame(f.data(), 63, e));
    ASSERT_TRUE(hid_send_frame(f.data(), 63, e));
    auto w = fake_.writes();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].size(), 65u);
    EXPECT_EQ(w[0][0], 0);
    EXPECT_EQ(w[0][1], 63);
    EXPECT_EQ(w[0][2], 0);  // counter, not the builder's byte
    EXPECT_EQ(w[1][2], 1);
    EXPECT_EQ(w[0][3], 0xBB);
    EXPECT_EQ(w[0][64], 0x5A);

    uint8_t big[64] = {};
    EXPECT_FALSE(hid_send_frame(big, 64, e));
    EXPECT_EQ(e.code, hid_code_bad_length);
    EXPECT_EQ(fake_.writes().size(), 2u);
}

TEST_F(HidLinkFake, FrameLongerThanTheDeclaredOutputReportIsRefused)
{
    hid_fake_backend::interface_spec spec;
    spec.output_report_length = 40;
    open(spec);
    error_record e;
    device_frame f = make_status_request();
    EXPECT_FALSE(hid_send_frame(f.data(), 63, e));
    EXPECT_EQ(e.code, hid_code_bad_length);
    EXPECT_TRUE(hid_send_frame(f.data(), 38, e));
    EXPECT_EQ(fake_.writes().at(0).size(), 40u);
}

TEST_F(HidLinkFake, TelegramCounterAdvancesOnlyOnCompletedPendingWrites)
{
    platform::manual_clock clock;
    platform::scoped_clock use(clock);
    open();
    struct row {
        hid_fake_backend::write_mode mode;
        bool ok;
        int32_t code;
        int advance;
    };
    const row rows[] = {
        {hid_fake_backend::write_mode::pending, true, 0, 1},
        {hid_fake_backend::write_mode::immediate, true, 0, 0},
        {hid_fake_backend::write_mode::short_pending, false, hid_code_short_pending_write, 0},
        {hid_fake_backend::write_mode::short_immediate, false, hid_code_bad_length, 0},
        {hid_fake_backend::write_mode::fail, false, 1167, 0},
        {hid_fake_backend::write_mode::stall, false, hid_code_write_timeout, 0},
        {hid_fake_backend::write_mode::pending, true, 0, 1},  // a stalled write does not block the next
    };
    for (const auto& r : rows) {
        fake_.set_write_mode(r.mode, 1167);
        uint8_t before = hid_telegram_counter();
        error_record e;
        EXPECT_EQ(hid_send_frame(make_status_request().data(), 63, e), r.ok) << int(r.mode);
        EXPECT_EQ(e.code, r.code) << int(r.mode);
        EXPECT_EQ(hid_telegram_counter(), uint8_t(before + r.advance)) << int(r.mode);
    }
    fake_.set_write_mode(hid_fake_backend::write_mode::pending);
    uint8_t start = hid_telegram_counter();
    error_record e;
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(hid_send_frame(make_status_request().data(), 63, e));
    EXPECT_EQ(hid_telegram_counter(), start);
}

TEST_F(HidLinkFake, SendWhileDownFailsAtOnceWithCodeTen)
{
    error_record e;
    EXPECT_FALSE(hid_send_frame(make_status_request().data(), 63, e));
    EXPECT_EQ(e.code, hid_code_no_device);
    EXPECT_FALSE(hid_open(e));
    EXPECT_EQ(e.code, hid_code_no_device);
}

TEST_F(HidLinkFake, TakeFrameChecksTheReport)
{
    struct row {
        uint16_t declared;
        size_t received;
        uint8_t length_byte;
        bool ok;
    };
    const row rows[] = {
        {65, 65, 63, true},
        {65, 65, 64, false},  // length byte too large
        {65, 64, 63, false},  // read shorter than the declared report
        {65, 66, 63, false},  // longer
        {40, 40, 63, false},  // the length byte points past the bytes received
        {40, 40, 38, true},
        {65, 65, 0, true},
    };
    for (const auto& r : rows) {
        hid_link_reset_for_tests();
        hid_fake_backend::interface_spec spec;
        spec.input_report_length = r.declared;
        hid_fake_backend f2;
        platform::hid_install_backend(&f2);
        f2.add(spec);
        error_record e;
        ASSERT_TRUE(hid_open(e));
        device_frame frame = make_status_request();
        std::vector<uint8_t> rep(r.received, 0);
        rep[1] = r.length_byte;
        std::memcpy(rep.data() + 2, frame.data(), std::min<size_t>(63, r.received - 2));
        deliver(rep);
        uint8_t out[63];
        uint16_t n = 99;
        EXPECT_EQ(hid_take_frame(out, n, e), r.ok) << r.declared << " " << r.received << " " << int(r.length_byte);
        EXPECT_EQ(e.code, r.ok ? 0 : hid_code_bad_report);
        EXPECT_EQ(n, r.ok ? r.length_byte : 0);
        EXPECT_FALSE(hid_poll(e));  // consumed either way
        hid_link_reset_for_tests();
        platform::hid_install_backend(&fake_);
    }
}

TEST_F(HidLinkFake, SearchSkipsUnreadableProductsAndRefusedWriteOpens)
{
    hid_fake_backend::interface_spec unreadable, refusing, good;
    unreadable.product_readable = false;
    refusing.refuse_write_open = true;
    fake_.add(unreadable);
    fake_.add(refusing);
    std::string good_path = fake_.add(good);
    error_record e;
    ASSERT_TRUE(hid_open(e));
    EXPECT_EQ(fake_.open_devices(), 2);  // the read and write handle of the third
    EXPECT_TRUE(hid_send_frame(make_status_request().data(), 63, e));
    EXPECT_EQ(fake_.writes().size(), 1u);
}

TEST_F(HidLinkFake, ReceiveThreadReportsReadErrorsOnceAndReadsOn)
{
    open();
    start_receiving();
    fake_.push_read_error(31);
    error_record e;
    ASSERT_TRUE(wait_until([&] { return hid_poll(e); }));
    EXPECT_EQ(e.code, hid_status_read_error);
    EXPECT_EQ(hid_receive_sub_code(), hid_sub_completion_failed);
    EXPECT_EQ(hid_last_system_error(), 31u);
    EXPECT_FALSE(hid_poll(e));

    // The sub-code tells where the read failed.
    const std::pair<platform::hid_io_stage, int32_t> stages[] = {
        {platform::hid_io_stage::wait, hid_sub_wait_failed},
        {platform::hid_io_stage::start, hid_sub_read_not_started},
    };
    for (const auto& st : stages) {
        fake_.push_read_error(1, "fake:0", st.first);
        ASSERT_TRUE(wait_until([&] { return hid_poll(e); }));
        EXPECT_EQ(e.code, hid_status_read_error);
        EXPECT_EQ(hid_receive_sub_code(), st.second);
    }

    // Two reports before the GUI polls: both are taken, in order (none is replaced untaken).
    fake_.push_report(report_of(reply_frame(0x21, 1)));
    fake_.push_report(report_of(reply_frame(0x21, 2)));
    for (uint8_t count : {1, 2}) {
        ASSERT_TRUE(wait_until([&] { return hid_poll(e); }));
        uint8_t out[63];
        uint16_t n;
        ASSERT_TRUE(hid_take_frame(out, n, e));
        EXPECT_EQ(out[3], count);
    }
    EXPECT_FALSE(hid_poll(e));
}

// A read error or an unplug after a report the GUI has not taken yet: the report is handed over
// first, whole, and the error with the next poll; none of the two is lost.
TEST_F(HidLinkFake, AReportReadBeforeAReadErrorOrAnUnplugIsHandedOverFirst)
{
    open();
    start_receiving();
    struct row {
        const char* what;
        std::function<void()> fail;
        uint32_t error;  // the system error the receive thread notes
        int32_t status;
    };
    const row rows[] = {
        {"a read error", [&] { fake_.push_read_error(31, path_); }, 31, hid_status_read_error},
        {"an unplug", [&] { fake_.unplug(path_); }, platform::hid_error_device_not_connected, hid_status_unplugged},
    };
    uint8_t count = 5;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fake_.push_report(report_of(reply_frame(0x21, ++count)), path_);
        ASSERT_TRUE(fake_.wait_reports_handed_on(5000));
        r.fail();
        ASSERT_TRUE(wait_until([&] { return hid_last_system_error() == r.error; }));
        error_record e;
        ASSERT_TRUE(hid_poll(e));
        EXPECT_EQ(e.code, 0);
        uint8_t out[63];
        uint16_t n = 0;
        ASSERT_TRUE(hid_take_frame(out, n, e)) << e.code;
        EXPECT_EQ(out[3], count);
        ASSERT_TRUE(hid_poll(e));
        EXPECT_EQ(e.code, r.status);
        EXPECT_FALSE(hid_poll(e));
    }
}

TEST_F(HidLinkFake, UnplugReportsTenAndReopensAfterTheInterval)
{
    open();
    hid_settings().reopen_interval_ms = 20;
    start_receiving();
    fake_.unplug(path_);
    error_record e;
    ASSERT_TRUE(wait_until([&] { return hid_poll(e); }));
    EXPECT_EQ(e.code, hid_status_unplugged);
    EXPECT_FALSE(hid_link_up());
    fake_.replug(path_);
    ASSERT_TRUE(wait_until([&] { return hid_link_up(); }));
    EXPECT_FALSE(hid_poll(e));
    EXPECT_TRUE(hid_send_frame(make_status_request().data(), 63, e));
}

TEST_F(HidLinkFake, OpenLeavesTheHandlesToARunningReceiveThread)
{
    // The link timer opens the link whenever it is down; while the receive thread runs, a
    // search of its own would replace the handle that thread is reading from. The thread
    // waits a long reopen interval here, so only a search by the open could find the device.
    open();
    start_receiving();
    hid_settings().reopen_interval_ms = 600000;
    fake_.unplug(path_);
    error_record e;
    ASSERT_TRUE(wait_until([&] { return hid_poll(e); }));
    fake_.replug(path_);
    const int looks_before = fake_.looks(path_);
    EXPECT_FALSE(hid_open(e));
    EXPECT_NE(e.code, 0);
    EXPECT_EQ(fake_.looks(path_), looks_before);
    EXPECT_FALSE(hid_link_up());
}

// The application's receive thread can be found among the process's threads by its name, and
// it alone carries it.
TEST_F(HidLinkFake, TheApplicationsReceiveThreadRunsUnderItsName)
{
    open();
    c_thrrcv thread;
    std::promise<void> started;
    QObject::connect(&thread, &QThread::started, [&started] { started.set_value(); });
    thread.start();
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    int named = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        named += name == receive_thread_name;
    }
    EXPECT_EQ(named, 1);
    thread.stop_and_wait();
}

TEST(DeviceExchange, ReplyClassification)
{
    struct row {
        uint8_t reply_type, count, b4, b5, b6;
        int32_t code;
        int16_t type, kind;
        int32_t argument;
    };
    const row rows[] = {
        {0x23, 6, 0, 0, 0, 0, 0, 0, 0},
        {0x63, 2, 0, 0, 0, 0, 0, 0, 0},        // "no data" is no error here
        {0xA3, 2, 5, 3, 9, 5, 3, 1, 0},        // count 2: no argument
        {0xA3, 3, 30, 3, 9, 30, 3, 1, 9},      // count 3: argument byte 6
        {0x82, 0, 17, 2, 200, 7, 1, 0, 0},     // count 0 carries no code: a wrong reply
        {0x8A, 1, 6, 3, 0, 7, 1, 0, 0},        // count 1 carries no text type: a wrong reply
        {0x82, 4, 17, 2, 200, 17, 2, 1, 200},  // count 4: argument byte 6
        {0x8A, 3, 0, 0, 0, 7, 1, 0, 0},        // an error reply with code 0 is a wrong reply
    };
    for (const auto& r : rows) {
        device_frame rep = device_frame::make(r.reply_type, r.count);
        rep[4] = r.b4;
        rep[5] = r.b5;
        rep[6] = r.b6;
        error_record e;
        dev_classify_reply(rep.data(), e);
        SCOPED_TRACE(int(r.reply_type));
        EXPECT_EQ(e.code, r.code);
        if (r.code) {
            EXPECT_EQ(e.type, r.type);
            EXPECT_EQ(e.argument_kind, r.kind);
            EXPECT_EQ(e.argument, r.argument);
            EXPECT_EQ(e.severity, err_severity_error);
        }
    }
}

// A reply that came in time is taken, not given up, when its deadline passes while it sits unread
// in the mailbox: whoever waits, the pump takes what already came before it looks at deadlines.
TEST_F(HidLinkFake, AReplyInTheMailboxWhenItsDeadlinePassesIsTaken)
{
    scripted_clock clock;
    platform::scoped_clock use(clock);
    open();
    start_receiving();
    auto deliver_now = [&](const device_frame& f) {
        const uint64_t before = hid_reports_received();
        fake_.push_report(report_of(f));
        ASSERT_TRUE(wait_until([&] { return hid_reports_received() > before; }));
    };

    // An exchange: the reply is in the mailbox before the exchange first looks, and the clock
    // passes the deadline at the exchange's next look at it (the first is its deadline's).
    fake_.on_write([&](const std::vector<uint8_t>&) {
        deliver_now(parameter_reply(1));
        clock.jump_after(2, 500);
    });
    device_frame reply;
    error_record e;
    EXPECT_TRUE(dev_send_and_wait(link_test::read_parameter_request(1), reply.data(), 100, e)) << e.code;
    EXPECT_EQ(reply.u16(4), 1);
    fake_.on_write(nullptr);

    // The wait for the idle link: the link timer's status request, its reply in the mailbox and
    // the deadline passed before the wait begins.
    const request_id status = link_test::expect_request(request_class::link_status, make_status_request());
    deliver_now(reply_frame(0x21, 50));
    clock.sleep_ms(request_timeout_ms);
    EXPECT_TRUE(dev_wait_idle_or_error(e)) << e.code;
    EXPECT_FALSE(reply_timed_out(status));
    taken_reply kept;
    ASSERT_TRUE(reply_take_next(request_class::link_status, kept));
    EXPECT_EQ(kept.frame.data_count(), 50);
}

// A time-out of 0 is due at once: with the clock standing still and a controller that never
// answers, the exchange ends unanswered rather than waiting for ever.
TEST_F(HidLinkFake, ATimeOutOfZeroEndsTheExchangeAtOnceUnanswered)
{
    platform::manual_clock clock;
    platform::scoped_clock use(clock);
    open();
    start_receiving();
    device_frame reply;
    error_record e;
    EXPECT_FALSE(dev_send_and_wait(make_status_request(), reply.data(), 0, e));
    EXPECT_EQ(e.type, err_type_usb_host);
    EXPECT_EQ(e.code, hid_code_no_reply);
}

// Reports that come back to back (a reply and its copy, a refusal and the next reply) are all
// handed over, in order: the receive thread keeps the next one until the one before was taken,
// so none is replaced before anyone saw it.
TEST_F(HidLinkFake, ReportsThatComeBackToBackAreAllHandedOverInOrder)
{
    open();
    start_receiving();
    for (uint8_t count : {1, 2, 3})
        fake_.push_report(report_of(reply_frame(0x21, count)));
    ASSERT_TRUE(wait_until([&] { return hid_reports_received() >= 1; }));
    // Time for the receive thread to read the others; with a replacing mailbox they would be
    // there and the first gone.
    fake_.wait_reports_handed_on(200);
    for (uint8_t count : {1, 2, 3}) {
        SCOPED_TRACE(int(count));
        ASSERT_TRUE(hid_wait(5000));
        error_record e;
        ASSERT_TRUE(hid_poll(e));
        device_frame f;
        uint16_t length = 0;
        ASSERT_TRUE(hid_take_frame(f.data(), length, e)) << e.code;
        EXPECT_EQ(f.data_count(), count);
    }
    EXPECT_EQ(hid_reports_received(), 3u);
}

// A request type that no rule knows is refused before it goes out: nothing could tell its reply
// from another's.
TEST_F(HidLinkFake, ARequestTypeWithoutARuleIsNeverSent)
{
    open();
    start_receiving();
    for (uint8_t type : {uint8_t(0x0B), uint8_t(0x2E), uint8_t(dp::req_read_record222 | dp::type_second)}) {
        SCOPED_TRACE(int(type));
        device_frame reply;
        error_record e;
        EXPECT_FALSE(dev_send_and_wait(device_frame::make(type, 2), reply.data(), 100, e));
        EXPECT_EQ(e.type, err_type_host);
        EXPECT_EQ(e.code, host_error_wrong_reply);
        // Nor by the one call every sender goes through, the link step's and the queue's too.
        request_spec spec;
        spec.cls = request_class::queued_command;
        spec.frame = device_frame::make(type, 2);
        error_record direct;
        EXPECT_EQ(reply_send(spec, direct), 0u);
        EXPECT_EQ(direct.code, host_error_wrong_reply);
        EXPECT_FALSE(reply_waiting(request_class::queued_command));
    }
    EXPECT_TRUE(fake_.writes().empty());
}

TEST_F(HidLinkFake, StaleReportIsDroppedBeforeTheRequestIsSent)
{
    open();
    start_receiving();
    fake_.push_report(report_of(reply_frame(0x23, 6)));
    ASSERT_TRUE(wait_until([&] { return hid_reports_received() == 1; }));
    fake_.on_write([&](const std::vector<uint8_t>&) { fake_.push_report(report_of(reply_frame(0x21, 50))); });
    device_frame reply;
    error_record e;
    EXPECT_TRUE(dev_send_and_wait(make_status_request(), reply.data(), 5000, e)) << e.code;
    EXPECT_EQ(reply.kind(), dp::kind_status);
}

TEST_F(HidLinkFake, WaitIdleSettlesWhatTheLinkTimerHasInFlight)
{
    scripted_clock clock;
    platform::scoped_clock use(clock);
    open();
    start_receiving();
    EXPECT_TRUE(dev_wait_idle());

    // A status reply after another report: the other is dropped, the status kept.
    link_test::expect_request(request_class::link_status, make_status_request());
    fake_.push_report(report_of(reply_frame(0x23, 6)));
    ASSERT_TRUE(wait_until([&] { return hid_reports_received() == 1; }));
    fake_.push_report(report_of(reply_frame(0x21, 50)));
    EXPECT_TRUE(dev_wait_idle());
    EXPECT_FALSE(reply_waiting(request_class::link_status));
    taken_reply kept;
    ASSERT_TRUE(reply_take_next(request_class::link_status, kept));
    EXPECT_EQ(kept.frame.data_count(), 50);

    // A command acknowledge settles the command on the wire.
    device_frame start = device_frame::make(dp::req_command, dp::count_command);
    start[4] = dp::cmd_start;
    queue_set_single(start);
    const command_watch sent = queue_watch_newest();
    queue_mark_sent();
    fake_.push_report(report_of(reply_frame(0x02, 0)));
    EXPECT_TRUE(dev_wait_idle());
    EXPECT_EQ(queue_on_wire(), nullptr);
    EXPECT_EQ(sent.fate(), command_fate::acknowledged);

    // Nothing comes: false after the deadline, and the flag is cleared.
    link_test::expect_request(request_class::link_status, make_status_request());
    clock.step_each_read(700);
    EXPECT_FALSE(dev_wait_idle());
    EXPECT_FALSE(reply_waiting(request_class::link_status));
}

// The link tells an unplug to its first poller only. When an exchange took it, a later wait
// for the link timer's request still out finds the link down and ends at once with the
// controller gone, rather than waiting out its 10 s for host error 4.
TEST_F(HidLinkFake, WaitIdleAfterAnExchangeMetTheUnplugEndsAtOnceWithTheLinkDown)
{
    scripted_clock clock;
    platform::scoped_clock use(clock);
    open();
    hid_settings().reopen_interval_ms = 600000;
    start_receiving();
    fake_.on_write([&](const std::vector<uint8_t>&) { fake_.unplug(path_); });
    device_frame reply;
    error_record e;
    EXPECT_FALSE(dev_send_and_wait(make_status_request(), reply.data(), 5000, e));
    ASSERT_EQ(e.code, hid_status_unplugged);
    ASSERT_TRUE(controller_unplug_unseen());

    link_test::expect_request(request_class::link_status, make_status_request());
    clock.step_each_read(500);  // every look at the clock passes half a second
    const uint32_t before = clock.now_ms();
    EXPECT_FALSE(dev_wait_idle_or_error(e));
    EXPECT_EQ(e.type, err_type_usb_host);
    EXPECT_EQ(e.code, hid_code_no_device);
    EXPECT_LT(clock.now_ms() - before, 10000u);
    EXPECT_FALSE(reply_waiting(request_class::link_status));
}

// A pump that meets the unplug itself, with a single command on the wire and another queued
// behind it: both go with the controller that left, at once rather than at the command's
// deadline (the clock stands still), and the controller is gone, its unplug left to the link
// step.
TEST_F(HidLinkFake, APumpThatMeetsTheUnplugDropsTheSingleCommandOnTheWire)
{
    platform::manual_clock clock;
    platform::scoped_clock use(clock);
    open();
    hid_settings().reopen_interval_ms = 600000;
    start_receiving();
    device_frame reset = device_frame::make(dp::req_command, dp::count_command);
    reset[dp::command_offset] = dp::cmd_reset;
    device_frame step = device_frame::make(dp::req_command, dp::count_command);
    step[dp::command_offset] = dp::cmd_step_plus;
    queue_request(reset);
    const command_watch on_wire = queue_watch_newest();
    queue_request(step);
    const command_watch queued = queue_watch_newest();
    error_record e;
    ASSERT_NE(queue_send_oldest(5000, e), 0u) << e.code;
    ASSERT_NE(queue_on_wire(), nullptr);

    fake_.unplug(path_);
    pump_result r;
    ASSERT_TRUE(wait_until([&] {
        r = reply_pump(0);
        return r.event != pump_event::nothing;
    }));
    EXPECT_EQ(r.event, pump_event::unplugged);
    EXPECT_EQ(r.error.code, hid_status_unplugged);
    EXPECT_EQ(on_wire.fate(), command_fate::dropped);
    EXPECT_EQ(queued.fate(), command_fate::dropped);
    EXPECT_EQ(queue_on_wire(), nullptr);
    EXPECT_EQ(queue_count(), 0);
    EXPECT_TRUE(controller_gone());
    EXPECT_TRUE(controller_unplug_unseen());
}

// The loader state, which the window's status decode sets at each status reply, says that it
// changed once per change, never for the same state again.
TEST(ControllerPresence, ALoaderChangeIsReportedOnce)
{
    presence_reset_for_tests();
    const struct {
        bool in_loader, changed;
    } steps[] = {{false, false}, {true, true}, {true, false}, {false, true}, {false, false}, {true, true}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(presence_set_loader(steps[i].in_loader), steps[i].changed);
        EXPECT_EQ(controller_in_loader(), steps[i].in_loader);
    }
    presence_reset_for_tests();
}

TEST(DeviceTimers, ARequestIsGivenUpAfterItsDeadlineAlsoAcrossTheWrap)
{
    platform::manual_clock clock(0xFFFFFF00u);
    platform::scoped_clock use(clock);
    reply_dispatcher_reset_for_tests();
    request_spec spec;
    spec.cls = request_class::exchange_read;
    spec.frame = link_test::read_parameter_request(5);
    spec.timeout_ms = 1000;
    const request_id id = reply_expect(spec);
    reply_pump(0);
    EXPECT_TRUE(reply_waiting_for(id));
    clock.advance(999);
    reply_pump(0);
    EXPECT_TRUE(reply_waiting_for(id));
    clock.advance(1);
    reply_pump(0);
    EXPECT_FALSE(reply_waiting_for(id));
    EXPECT_FALSE(reply_in_step());
    reply_dispatcher_reset_for_tests();
}

}  // namespace
