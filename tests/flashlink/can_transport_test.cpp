/*
 * These tests run the CAN driver loader and the C_CAN transport against one test library, which is
 * copied under each driver library's file name into a temporary folder that the platform loader
 * searches. driver_folder points the loader at that folder. switches() and loaded_file() reach the
 * copy that is loaded now through its exported control functions, so a test can set its results
 * and read back what the transport called. family_scope picks the NT or 9x family through an
 * environment variable. CanTransport adds an initialised PEAK driver and a manual clock, so
 * time-outs pass without real waiting.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "flashlink/C_CAN.h"
#include "flashlink/can_driver.h"
#include "flashlink/comm_factory.h"
#include "flashlink/fl_results.h"
#include "flashlink/support/testcan.h"
#include "platform/clock.h"
#include "platform/devices/services.h"
#include "platform/dynlib.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace services = platform::services;

namespace {

// The test library installed under the driver libraries' file names in a folder of its own.
class driver_folder {
public:
    // The constructor makes this folder the library folder at once. A nested driver_folder takes
    // that role over, and its destructor clears it, so the outer folder must call use() again
    // afterwards.
    driver_folder() { use(); }
    void use() { platform::set_library_dir(dir_.path()); }
    ~driver_folder() { platform::set_library_dir(""); }
    void install(const std::string& name, const std::string& variant = "")
    {
        // ASSERT_NE in a void function returns only from install, so a missing variable fails the
        // test and copies nothing.
        const char* built = std::getenv("TARVIX_TESTCAN_DIR");
        ASSERT_NE(built, nullptr);
        // A new file, not the old one rewritten: the loader must not find the earlier library in it.
        fs::remove(dir_.file("lib" + name + ".so"));
        // variant picks a build of the test library: "_noerror" copies libtestcan_noerror.so to
        // libpcanbridge.so.
        fs::copy_file(std::string(built) + "/libtestcan" + variant + ".so", dir_.file("lib" + name + ".so"));
    }
    void install_all()
    {
        // These are the four library names; the first test's rows show which kind and family picks
        // each one.
        for (const char* n : {"isacan", "kerncan", "portcan", "pcanbridge"})
            install(n);
    }

private:
    testing_support::temp_dir dir_;
};

// Looks up testcan_control in the library loaded now and returns null when nothing is loaded or
// the symbol is absent. The switches belong to that loaded copy and last only while it stays
// loaded.
testcan_switches* switches()
{
    auto f = reinterpret_cast<testcan_control_fn>(
        platform::get_proc_address(fl_can::state().library, "testcan_control"));
    return f ? f() : nullptr;
}

// Returns the file name the loaded copy reports, or an empty string when nothing is loaded.
std::string loaded_file()
{
    auto f = reinterpret_cast<testcan_file_fn>(platform::get_proc_address(fl_can::state().library, "testcan_file"));
    return f ? f() : std::string();
}

class family_scope {
public:
    // NT is the absence of the variable and 9x is the value "9x", as the rows of the first test
    // rely on.
    explicit family_scope(bool nt)
    {
        if (nt)
            unsetenv("TARVIX_WINFAMILY");
        else
            setenv("TARVIX_WINFAMILY", "9x", 1);
    }
    // The variable is always removed on exit, so the next scope or test starts as NT.
    ~family_scope() { unsetenv("TARVIX_WINFAMILY"); }
};

}  // namespace

class CanDriverLoader : public ::testing::Test {
protected:
    // The service registry is reset and the kernel service configured before the libraries are
    // installed, so kind 2 on NT finds a service it can start.
    void SetUp() override
    {
        services::reset();
        services::configure(fl_can::kernel_service, {});
        folder.install_all();
    }
    // The driver is closed and unloaded even after a failing test, so no library or running
    // service reaches the next one.
    void TearDown() override
    {
        fl_can::DrvCloseCAN();
        fl_can::unload_can_driver(0);
        services::reset();
    }
    driver_folder folder;
};

TEST_F(CanDriverLoader, KindAndFamilyChooseTheLibrary)
{
    // Kind and family go in; the expected result and file name come out. A null file means nothing
    // may be loaded.
    struct row {
        uint32_t kind;
        bool nt;
        uint16_t result;
        const char* file;
    } rows[] = {
        {1, true, fl_result::can_load, nullptr},          {1, false, 0, "libisacan.so"},
        {2, true, 0, "libkerncan.so"},                    {2, false, 0, "libportcan.so"},
        {6, true, 0, "libpcanbridge.so"},                 {6, false, fl_result::can_needs_nt, nullptr},
        {3, true, fl_result::can_load, nullptr},          {0, false, fl_result::can_load, nullptr},
    };
    // Kind 2 on NT loads libkerncan.so and starts the kernel service, while kind 6 on 9x fails
    // with can_needs_nt. Each row unloads, so the next row starts empty.
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << r.kind << (r.nt ? " NT" : " 9x"));
        family_scope family(r.nt);
        EXPECT_EQ(fl_can::load_can_driver(r.kind), r.result);
        EXPECT_EQ(fl_can::state().library != nullptr, r.file != nullptr);
        if (r.file) {
            EXPECT_EQ(loaded_file(), r.file);
        }
        // The kernel driver runs exactly while kerncan is loaded.
        EXPECT_EQ(services::is_running(fl_can::kernel_service), r.kind == 2 && r.nt);
        fl_can::unload_can_driver(r.kind);
        EXPECT_EQ(fl_can::state().library, nullptr);
        EXPECT_FALSE(services::is_running(fl_can::kernel_service));
    }
}

TEST_F(CanDriverLoader, MissingFilesEntryPointsAndService)
{
    family_scope family(true);
    // No file of that name
    {
        // This folder has nothing installed, so both loads find no file. Its destructor clears the
        // library folder, hence folder.use() afterwards.
        driver_folder empty;
        EXPECT_EQ(fl_can::load_can_driver(6), fl_result::can_load);
        EXPECT_EQ(fl_can::load_can_driver(2), fl_result::can_load);
        EXPECT_FALSE(services::is_running(fl_can::kernel_service));
    }
    folder.use();
    // Without CANError: freed again; without CANSndReady: loads.
    folder.install("pcanbridge", "_noerror");
    // The _noerror build lacks CANError, so the load fails and the library is freed. The
    // _nosndready build lacks CANSndReady yet loads with snd_ready null, which shows that entry is
    // optional.
    EXPECT_EQ(fl_can::load_can_driver(6), fl_result::can_entry_point);
    EXPECT_EQ(fl_can::state().library, nullptr);
    folder.install("pcanbridge", "_nosndready");
    EXPECT_EQ(fl_can::load_can_driver(6), fl_result::ok);
    EXPECT_NE(fl_can::state().api.wr_msg, nullptr);
    EXPECT_EQ(fl_can::state().api.snd_ready, nullptr);
    fl_can::unload_can_driver(6);

    // The kernel driver's service: none configured, or one that will not start.
    services::remove(fl_can::kernel_service);
    // The codes traced here: a removed service gives 3 from start and stop, a start callback
    // returning 31 gives 2 and 4, and an unavailable manager gives 1 from start.
    EXPECT_EQ(fl_can::start_kernel_service(), 3);
    EXPECT_EQ(fl_can::stop_kernel_service(), 3);
    EXPECT_EQ(fl_can::load_can_driver(2), fl_result::can_service);
    EXPECT_EQ(fl_can::state().library, nullptr);
    services::configure(fl_can::kernel_service, {[] { return uint32_t{31}; }, {}});
    EXPECT_EQ(fl_can::start_kernel_service(), 2);
    EXPECT_EQ(fl_can::stop_kernel_service(), 4);
    services::set_manager_available(false);
    EXPECT_EQ(fl_can::start_kernel_service(), 1);
    EXPECT_EQ(fl_can::load_can_driver(2), fl_result::can_service);
    services::set_manager_available(true);
    // Already running counts as started.
    services::configure(fl_can::kernel_service, {});
    // The test starts the service through its own handles, so the loader finds it already running;
    // both handles are closed afterwards.
    services::sc_handle m = services::open_manager();
    services::sc_handle s = services::open_service(m, fl_can::kernel_service);
    ASSERT_TRUE(services::start_service(s));
    EXPECT_EQ(fl_can::start_kernel_service(), 0);
    EXPECT_EQ(fl_can::stop_kernel_service(), 0);
    services::close_service_handle(s);
    services::close_service_handle(m);
}

TEST_F(CanDriverLoader, InitOpensTheDeviceWithTheArgumentsOfItsKind)
{
    // args are the three values the test library recorded at device open. DrvInitCANDon(4, 2)
    // opens with {4, 0, 2}, and only ISA fills the middle value.
    struct row {
        const char* name;
        bool nt;
        std::function<uint16_t()> init;
        uint32_t kind;
        int16_t args[3];
    } rows[] = {
        {"dongle", true, [] { return fl_can::DrvInitCANDon(4, 2); }, 2, {4, 0, 2}},
        {"dongle 9x", false, [] { return fl_can::DrvInitCANDon(6, 1); }, 2, {6, 0, 1}},
        {"PEAK", true, [] { return fl_can::DrvInitCANPeak(5, 1); }, 6, {5, 0, 1}},
        {"ISA", false, [] { return fl_can::DrvInitCAN_ISA(3, 10, 0x300); }, 1, {3, 10, 0x300}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        family_scope family(r.nt);
        ASSERT_EQ(r.init(), fl_result::ok);
        EXPECT_EQ(fl_can::state().initialized, r.kind);
        testcan_switches* s = switches();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->open_args[0], r.args[0]);
        EXPECT_EQ(s->open_args[1], r.args[1]);
        EXPECT_EQ(s->open_args[2], r.args[2]);
        // DrvCloseCAN clears initialized, unloads the library and stops the kernel service, as the
        // next three checks show.
        fl_can::DrvCloseCAN();
        EXPECT_EQ(fl_can::state().initialized, 0u);
        EXPECT_EQ(fl_can::state().library, nullptr);
        EXPECT_FALSE(services::is_running(fl_can::kernel_service));
    }
    // Refused by family: nothing loaded, nothing initialised.
    {
        family_scope family(true);
        // ISA on NT is refused with can_load, matching the kind 1 NT row of the first test.
        EXPECT_EQ(fl_can::DrvInitCAN_ISA(4, 0, 0x300), fl_result::can_load);
        EXPECT_EQ(fl_can::state().initialized, 0u);
    }
}

TEST_F(CanDriverLoader, ADeviceThatDoesNotOpenUnloadsTheLibrary)
{
    family_scope family(true);
    // The library's state lives as long as it is loaded: a handle of our own keeps it across the
    // loader's loads and frees, so the switch set here holds for the open.
    platform::library_handle keep = platform::load_library("pcanbridge.DLL");
    ASSERT_NE(keep, nullptr);
    // An open_device_result of 0 makes the device open fail. The printed error line must match the
    // template exactly in length.
    reinterpret_cast<testcan_control_fn>(platform::get_proc_address(keep, "testcan_control"))()->open_device_result =
        0x00;
    testing::internal::CaptureStdout();
    EXPECT_EQ(fl_can::DrvInitCANPeak(4, 0), fl_result::can_entry_point);
    std::string printed = testing::internal::GetCapturedStdout();
    // An rfind at position 0 tests for a prefix only.
    EXPECT_EQ(printed.rfind("\nWindows Last Error: ", 0), 0u) << printed;
    EXPECT_EQ(printed.size(), std::strlen("\nWindows Last Error: 00000000\n"));
    EXPECT_EQ(fl_can::state().initialized, 0u);
    EXPECT_EQ(fl_can::state().library, nullptr);
    reinterpret_cast<testcan_control_fn>(platform::get_proc_address(keep, "testcan_control"))()->open_device_result =
        1;
    // After a failed open, the loader can initialise a driver again.
    EXPECT_EQ(fl_can::DrvInitCANDon(4, 1), fl_result::ok);
    fl_can::DrvCloseCAN();
    platform::free_library(keep);
}

class CanTransport : public CanDriverLoader {
protected:
    void SetUp() override
    {
        CanDriverLoader::SetUp();
        // No family scope is active, so this is NT. sw points into the loaded pcanbridge copy and
        // stays valid until TearDown closes it.
        ASSERT_EQ(fl_can::DrvInitCANPeak(4, 0), fl_result::ok);
        sw = switches();
        ASSERT_NE(sw, nullptr);
    }
    testcan_switches* sw = nullptr;
    // clock is declared before use_clock, so it exists when scoped_clock installs it for the
    // fixture's lifetime and outlives it on destruction.
    platform::manual_clock clock;
    platform::scoped_clock use_clock{clock};
};

TEST_F(CanTransport, ObjectsOfATransfer)
{
    C_CAN can;
    // The send identifier comes first: 0x603 becomes snd_id and 0x583 becomes rcv_id.
    ASSERT_EQ(can.Open(0x603, 0x583), fl_result::ok);
    EXPECT_EQ(sw->rcv_id, 0x583);
    EXPECT_EQ(sw->snd_id, 0x603);
    EXPECT_EQ(can.Open(0x603, 0x583), fl_result::can_open);  // still open
    can.Close();
    // Close closes object 3 and then object 9, and a second Close closes nothing more.
    EXPECT_EQ(sw->closed_objects, (std::vector<int16_t>{3, 9}));
    can.Close();
    EXPECT_EQ(sw->closed_objects.size(), 2u);

    // A send object that cannot be opened closes the receive object again.
    sw->closed_objects.clear();
    // The receive object is opened first. When the send open fails, object 3 is closed again. When
    // the receive open fails, no send open is tried, so snd_opens stays at 2.
    sw->open_snd_result = 0;
    EXPECT_EQ(can.Open(0x12F, 0x32A), fl_result::can_open);
    EXPECT_EQ(sw->closed_objects, (std::vector<int16_t>{3}));
    sw->open_snd_result = 1;
    sw->open_rcv_result = 0;
    EXPECT_EQ(can.Open(0x12F, 0x32A), fl_result::can_open);
    EXPECT_EQ(sw->snd_opens, 2);
    sw->open_rcv_result = 1;
    ASSERT_EQ(can.Open(0x12F, 0x32A), fl_result::ok);
    EXPECT_EQ(can.request_id(), 0x12F);
    EXPECT_EQ(can.response_id(), 0x32A);

    // The factory makes this transport for both CAN protocols.
    for (T_PROTOCOL p : {PROT_CAN, PROT_QUELCAN}) {
        // The caller owns what fl_make_comm returns and deletes it.
        C_COMM* c = fl_make_comm(p, 0, nullptr);
        EXPECT_NE(dynamic_cast<C_CAN*>(c), nullptr);
        delete c;
    }
}

TEST_F(CanTransport, SendInPiecesWithRetry)
{
    C_CAN can;
    ASSERT_EQ(can.Open(0x605, 0x585), fl_result::ok);
    uint8_t frame[20];
    for (int i = 0; i < 20; ++i)
        frame[i] = static_cast<uint8_t>(i);
    uint16_t sent = 0;
    // The first three write attempts are refused, and each one is followed by a single error
    // query. The 20 bytes still go out as 8, 8 and 4, the last byte holding 19.
    sw->refuse_writes = 3;
    ASSERT_EQ(can.Send(frame, 20, &sent, 0), fl_result::ok);
    EXPECT_EQ(sent, 20);
    ASSERT_EQ(sw->written.size(), 3u);
    EXPECT_EQ(sw->written[0].length, 8);
    EXPECT_EQ(sw->written[2].length, 4);
    EXPECT_EQ(sw->written[2].data[3], 19);
    for (const testcan_message& m : sw->written)
        EXPECT_EQ(m.id, 0x605);
    EXPECT_EQ(sw->error_calls, 3);  // asked after each refused write only

    struct row {
        const char* name;
        int refuse;
        uint32_t error;
        uint16_t result;
        uint32_t least_ms;
    } rows[] = {
        {"refused with a driver error", 1, 0x0100 | 0x10, fl_result::can_driver, 0},
        {"an error word without its low byte is no error", 2, 0x0100, fl_result::ok, 0},
        {"refused for 100 ms", -1, 0, fl_result::can_send_timeout, 100},
    };
    // With 0x0110 the refusal is a driver error at once. 0x0100 has a zero low byte, so the retry
    // succeeds. Refusing with no error ends in can_send_timeout after 100 ms.
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        sw->refuse_writes = r.refuse;
        sw->error_value = r.error;
        uint32_t start = clock.now_ms();
        EXPECT_EQ(can.Send(frame, 8, &sent, 0), r.result);
        // Only the transport's own sleeps move the manual clock, so the elapsed time measures its
        // waiting, within 2 ms.
        EXPECT_GE(clock.now_ms() - start, r.least_ms);
        EXPECT_LE(clock.now_ms() - start, r.least_ms + 2);
        sw->refuse_writes = 0;
        sw->error_value = 0;
    }
}

TEST_F(CanTransport, ReceiveOneMessageAtATime)
{
    C_CAN can;
    ASSERT_EQ(can.Open(0x605, 0x585), fl_result::ok);
    // The error is preset to 0xEEEE, so the zero check proves that an empty poll writes it.
    uint16_t error = 0xEEEE;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(can.RcvReady(&error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(sw->error_calls, 0);  // an empty poll is no reason to ask for errors

    sw->incoming.push_back({0x585, 3, {0x60, 1, 2, 0, 0, 0, 0, 0}});
    uint32_t start = clock.now_ms();
    // A pending message ends the wait before 50 ms.
    can.WaitFrame(50);
    EXPECT_LT(clock.now_ms() - start, 50u);
    // The driver reported it once, to the wait: the transport still knows.
    ASSERT_TRUE(can.RcvReady(&error));
    uint8_t buf[16];
    std::memset(buf, 0xAA, sizeof buf);
    uint16_t len = 0xABCD;
    // GetFrame copies the three data bytes and sets len. With nothing left pending, WaitFrame(20)
    // then waits the full 20 ms.
    can.GetFrame(buf, &len);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(buf[0], 0x60);
    EXPECT_FALSE(can.RcvReady(&error));
    start = clock.now_ms();
    can.WaitFrame(20);
    EXPECT_GE(clock.now_ms() - start, 20u);
}

TEST_F(CanTransport, BlockReceive)
{
    C_CAN can;
    ASSERT_EQ(can.Open(0x605, 0x585), fl_result::ok);
    // A 20-byte block takes 8, 8 and 4 bytes: block[8] comes from message 1 and block[19] from
    // message 2.
    for (uint8_t k = 0; k < 3; ++k)
        sw->incoming.push_back({0x585, 8, {k, k, k, k, k, k, k, k}});
    uint8_t block[20] = {};
    uint16_t count = 0;
    ASSERT_EQ(can.Receive(block, 20, &count, 0, 1, 100), fl_result::ok);
    EXPECT_EQ(count, 20);
    EXPECT_EQ(block[8], 1);
    EXPECT_EQ(block[19], 2);

    EXPECT_EQ(can.Receive(block, 20, &count, 0, 1, 100), fl_result::receive_timeout);
    // With nothing arriving, an error value of 0x40 turns the time-out into can_driver.
    sw->error_value = 0x40;
    EXPECT_EQ(can.Receive(block, 20, &count, 0, 1, 100), fl_result::can_driver);
    sw->error_value = 0;

    // This call returns at once and leaves the block to PollReceive. That call stays true while
    // the block is incomplete, with count at 0 and then 8. It turns false at 12 with result 0, the
    // second message supplying 4 bytes.
    ASSERT_EQ(can.Receive(block, 12, &count, 0, 0, 0), fl_result::ok);
    uint16_t result = 0xEEEE;
    EXPECT_TRUE(can.PollReceive(&result, &count));
    EXPECT_EQ(count, 0);
    sw->incoming.push_back({0x585, 8, {9, 9, 9, 9, 9, 9, 9, 9}});
    sw->incoming.push_back({0x585, 8, {7, 7, 7, 7, 7, 7, 7, 7}});
    EXPECT_TRUE(can.PollReceive(&result, &count));
    EXPECT_EQ(count, 8);
    EXPECT_FALSE(can.PollReceive(&result, &count));
    EXPECT_EQ(count, 12);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(block[11], 7);
}

// A bus on the test clock: message k (eight bytes of k) arrives gaps[k] ms after the one before,
// as the receiver's pauses move the clock on.
class paced_bus : public platform::clock {
public:
    paced_bus(testcan_switches* sw, std::vector<uint32_t> gaps) : sw_(sw), gaps_(std::move(gaps))
    {
        // The first message is due gaps[0] ms after the start.
        due_ = gaps_.empty() ? 0 : gaps_[0];
    }
    uint32_t now_ms() override { return now_; }
    // Each sleep delivers every message already due, several at once if needed. Due times add up:
    // gaps {60, 60, 150} give 60, 120 and 270. last_ is the time of the delivering sleep, not the
    // due time.
    void sleep_ms(uint32_t ms) override
    {
        now_ += ms;
        while (next_ < gaps_.size() && now_ >= due_) {
            uint8_t k = static_cast<uint8_t>(next_);
            sw_->incoming.push_back({0x585, 8, {k, k, k, k, k, k, k, k}});
            last_ = now_;
            if (++next_ < gaps_.size())
                due_ += gaps_[next_];
        }
    }
    uint32_t last_arrival() const { return last_; }

private:
    testcan_switches* sw_;
    std::vector<uint32_t> gaps_;
    size_t next_ = 0;
    uint32_t due_ = 0;
    uint32_t now_ = 0;
    uint32_t last_ = 0;
};

// A block whose messages keep coming takes as long as they need; the time-out runs from the
// latest message.
TEST_F(CanTransport, BlockReceiveRestartsItsTimeoutAtEachMessage)
{
    struct row {
        const char* name;
        std::vector<uint32_t> gaps;
        uint16_t result;
        uint16_t count;
    } rows[] = {
        {"five messages 60 ms apart, 300 ms in all", {60, 60, 60, 60, 60}, fl_result::ok, 40},
        {"messages 99 ms apart", {99, 99, 99, 99, 99}, fl_result::ok, 40},
        {"a pause of 150 ms after the second message", {60, 60, 150, 60, 60}, fl_result::receive_timeout, 16},
    };
    constexpr uint32_t timeout_ms = 100;
    // In the third row, messages arrive at 60 and 120 ms, and the next is due at 270. The 100 ms
    // time-out from 120 runs out first, leaving 16 bytes. Gaps of 99 ms stay inside each time-out,
    // and all five messages fill 40 bytes.
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        C_CAN can;
        ASSERT_EQ(can.Open(0x605, 0x585), fl_result::ok);
        paced_bus bus(sw, r.gaps);
        // For this row the bus replaces the fixture's manual clock.
        platform::scoped_clock use(bus);
        uint8_t block[40] = {};
        uint16_t count = 0;
        EXPECT_EQ(can.Receive(block, 40, &count, 0, 1, timeout_ms), r.result);
        EXPECT_EQ(count, r.count);
        for (uint16_t i = 0; i < count; ++i)
            ASSERT_EQ(block[i], i / 8) << "byte " << i;
        if (r.result == fl_result::ok) {
            EXPECT_GT(bus.now_ms(), timeout_ms);  // the block took longer than one time-out
        } else {
            // Given up one time-out after the last message, not earlier, not later.
            EXPECT_GE(bus.now_ms() - bus.last_arrival(), timeout_ms);
            EXPECT_LE(bus.now_ms() - bus.last_arrival(), timeout_ms + 2);
        }
        // Undelivered messages are cleared so they do not reach the next row.
        sw->incoming.clear();
    }
}
