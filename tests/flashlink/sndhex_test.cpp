// The download sequences against the simulated boot loader in the same process, on a
// transport whose answers take clock time: pieces, control records, ranges, addresses,
// time-outs, keys, single steps, progress, printed text and bad input.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <cstring>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <type_traits>

#include "flashlink/C_COMM.h"
#include "flashlink/C_SdoMast.h"
#include "flashlink/C_SndHex.h"
#include "flashlink/bin_ranges.h"
#include "flashlink/comm_factory.h"
#include "flashlink/fl_console.h"
#include "flashlink/fl_results.h"
#include "platform/hex_record.h"
#include "platform/clock.h"
#include "sim/boot_loader.h"
#include "sim/boot_sdo_server.h"
#include "sim/test_image.h"
#include "tests/support/noise.h"

namespace {

using bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// The boot loader behind a transport whose answers come `delay(request)` clock
// milliseconds after the request, and which repeats its last request when asked.
class timed_comm : public C_COMM {
public:
    // delay may be empty; answers are then due at once.
    timed_comm(boot_sdo_server& server, std::function<uint32_t(const bytes&)> delay)
        : server_(server), delay_(std::move(delay))
    {
    }
    // A request of length resend_last replays the last stored request and counts it in resends. It
    // returns 0 even when nothing has been sent yet. Any other request is stored, answered, and
    // reported as sent in full.
    uint16_t Send(const uint8_t* data, uint16_t length, uint16_t* count, uint32_t) override
    {
        if (length == C_COMM::resend_last) {
            ++resends;
            if (!last_.empty())
                answer(last_);
            return 0;
        }
        last_.assign(data, data + length);
        answer(last_);
        if (count)
            *count = length;
        return 0;
    }
    // Ready only when the earliest queued answer is due. Comparing the signed difference keeps
    // this right when the millisecond counter wraps.
    bool RcvReady(uint16_t* error) override
    {
        *error = 0;
        return !queue_.empty() && int32_t(platform::tick_count_ms() - queue_.front().first) >= 0;
    }
    // Hands over the earliest answer, the one RcvReady just found due.
    void GetFrame(uint8_t* destination, uint16_t* length) override
    {
        *length = uint16_t(queue_.front().second.size());
        std::copy(queue_.front().second.begin(), queue_.front().second.end(), destination);
        queue_.pop_front();
    }
    // Sleeps ms, but no longer than until the front answer is due, and not at all if it is already
    // overdue. For example, with an answer due in 5000 ms, a wait of 20 sleeps 20 and a wait of
    // 20000 sleeps 5000.
    void WaitFrame(uint32_t ms) override
    {
        uint32_t now = platform::tick_count_ms();
        if (!queue_.empty() && int32_t(queue_.front().first - now) < int32_t(ms))
            ms = std::max<int32_t>(int32_t(queue_.front().first - now), 0);
        platform::sleep_ms(ms);
    }
    // Counts the replays asked through resend_last, read by the Ethernet retry test.
    int resends = 0;

private:
    // All replies to one request share the due time now + delay(request). Each is inserted before
    // the first queued answer that is due strictly later, so equal times keep their order. An
    // answer due in 10 ms goes ahead of one queued earlier for 95000 ms.
    void answer(const bytes& request)
    {
        uint32_t due = platform::tick_count_ms() + (delay_ ? delay_(request) : 0);
        // In the order they are due: a late answer does not hold back a later, quicker one.
        for (auto& r : server_.handle(request.data(), request.size())) {
            auto at = std::find_if(queue_.begin(), queue_.end(),
                                   [&](const auto& q) { return int32_t(q.first - due) > 0; });
            queue_.insert(at, {due, r});
        }
    }
    boot_sdo_server& server_;
    std::function<uint32_t(const bytes&)> delay_;
    bytes last_;
    std::deque<std::pair<uint32_t, bytes>> queue_;
};

// A scripted console. pressed() is true exactly once, on look presses_after + 1, and false for
// good after that; with -1 it is never true. read() hands out the typed keys in order, and -1 when
// none are left.
struct keys {
    static int presses_after;  // key_pressed() turns true after this many looks (-1 never)
    static std::deque<int> typed;
    static bool pressed() { return presses_after >= 0 && presses_after-- == 0; }
    static int read()
    {
        if (typed.empty())
            return -1;
        int k = typed.front();
        typed.pop_front();
        return k;
    }
};
int keys::presses_after = -1;
std::deque<int> keys::typed;
// The console the fixture installs for every sequence test.
const fl_console test_keys{&keys::pressed, &keys::read};

// The loader, its server in a USB session, and the delay rule for new transports. It is reached
// from make_comm through g_world, because the factory is a plain function pointer.
struct world {
    boot_loader loader;
    boot_sdo_server server{loader, boot_session::usb()};
    std::function<uint32_t(const bytes&)> delay;
    timed_comm* comm = nullptr;
};
world* g_world = nullptr;

// Every call switches the server's session (Ethernet only for PROT_ETH) and makes a new timed_comm
// with the current delay. w.comm points to the latest one, so resends read in a test belong to the
// last connection made.
C_COMM* make_comm(T_PROTOCOL protocol, uint8_t, std::atomic<uint32_t>*)
{
    g_world->server.set_session(protocol == PROT_ETH ? boot_session::ethernet() : boot_session::usb());
    g_world->comm = new timed_comm(g_world->server, g_world->delay);
    return g_world->comm;
}

struct sndhex_fixture : public ::testing::Test {
    platform::manual_clock clock;
    platform::scoped_clock use_clock{clock};
    world w;
    fs::path dir;

    // Installs the factory and the console, marks a USB driver as initialised so sequences run
    // without hardware, and makes a directory named by process id and test name for this test's
    // files.
    void SetUp() override
    {
        g_world = &w;
        fl_set_comm_factory(&make_comm);
        fl_set_console(&test_keys);
        keys::presses_after = -1;
        keys::typed.clear();
        C_SdoMast::ResetGlobals();
        C_SndHex::DrvInitializedF = DRV_USB;
        w.loader.set_firmware_present(false);
        dir = fs::temp_directory_path() / ("sndhex-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    // Undoes every global that SetUp set, so tests outside the fixture see no factory, no console
    // and no driver.
    void TearDown() override
    {
        fl_set_comm_factory(nullptr);
        fl_set_console(nullptr);
        C_SndHex::DrvInitializedF = DRV_NONE;
        fs::remove_all(dir);
        g_world = nullptr;
    }
    std::string file(const std::string& name, const std::string& content)
    {
        std::ofstream(dir / name, std::ios::binary) << content;
        return (dir / name).string();
    }
    std::string file(const std::string& name, const bytes& content)
    {
        return file(name, std::string(content.begin(), content.end()));
    }
    // The requests the client sent, by object index (0 for segments).
    std::vector<bytes> requests(uint16_t index) const
    {
        // Keeps client frames whose top three command bits are not all zero and whose bytes 1 and
        // 2, low byte first, equal index. For example, 0x40 0xF0 0x30 matches 0x30F0.
        std::vector<bytes> out;
        for (const auto& e : w.server.wire_log())
            if (e.from_client && e.bytes.size() >= 4 && (e.bytes[0] >> 5) != 0 && (e.bytes[1] | e.bytes[2] << 8) == index)
                out.push_back(e.bytes);
        return out;
    }
    // Searches the log from its end. With no client frame it returns a reference to an empty
    // static vector, so the reference stays valid.
    const bytes& last_request() const
    {
        for (auto it = w.server.wire_log().rbegin(); it != w.server.wire_log().rend(); ++it)
            if (it->from_client)
                return it->bytes;
        static bytes none;
        return none;
    }
    // A HEX download into RAM (type 0 records at segment 0xC000), run to the end.
    uint16_t hex_ram(C_SndHex& s, const std::string& path, uint32_t connect = 0, int stay = 1)
    {
        // The last argument 1 runs the whole sequence in one call; the single-step tests pass 0 to
        // get one step per call.
        return s.HexDownload(nullptr, nullptr, 1, path.c_str(), 0, 0, 0, 0, 0, 1, stay, 0, connect, -1, 0, 0, 1);
    }
};

// A type 2 record for segment 0xC000, then bytes 1 to 4 at offset 0x10, which lands at 0xC0010.
// Extra lines follow, each ending in a newline; there is no end record unless one is passed in.
std::string ram_hex(std::initializer_list<std::string> extra = {})
{
    std::string t = test_image::hex_line(2, 0, {0xC0, 0x00}) + "\n" + test_image::hex_line(0, 0x10, {1, 2, 3, 4}) + "\n";
    for (const auto& l : extra)
        t += l + "\n";
    return t;
}

// The exported slots: CallBack 0, StatusBusy 1; a virtual destructor would come between.
static_assert(!std::has_virtual_destructor_v<C_RQ_Xld> && !std::has_virtual_destructor_v<C_SndHex>);

// --- pure pieces ------------------------------------------------------------------------

TEST(sndhex_names, extension_is_added_when_the_last_component_has_none)
{
    struct row {
        const char* name;
        const char* ext;
        const char* expect;
    };
    const row rows[] = {
        {"image", ".HEX", "image.HEX"},
        {"image", ".BIN", "image.BIN"},
        {"image.hx", ".HEX", "image.hx"},
        {"./tvx_firmload/IntHook", ".HEX", "./tvx_firmload/IntHook.HEX"},
        {"dir.d/image", ".BIN", "dir.d/image.BIN"},
        {".\\tvx_firmload\\PrgFld", ".HEX", ".\\tvx_firmload\\PrgFld.HEX"},
        {"dir/.hidden", ".BIN", "dir/.hidden.BIN"},
    };
    // The extension is added only when the part after the last slash or backslash has no dot. Dots
    // in directory names do not count, and neither does a leading dot as in .hidden.
    for (const auto& r : rows)
        EXPECT_EQ(C_SndHex::FileNameFor(r.name, r.ext), r.expect) << r.name;
}

TEST(sndhex_hex_lines, lines_become_pieces_or_are_refused)
{
    struct row {
        const char* line;
        bytes piece;  // empty: refused
    };
    // A piece is the mark 0x3A, the count, the address low byte first, the type, then the data
    // without the checksum. Values in records of types 2 to 5 come low byte first: 0x0800 gives 00
    // 08, and 0x08004000 gives 00 40 00 08. For the first line the checksum is 0x100 −
    // (04+00+10+00+01+02+03+04 = 0x1E) = 0xE2.
    const row rows[] = {
        {":0400100001020304E2", {0x3A, 0x04, 0x10, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04}},
        {":020000040800F2", {0x3A, 0x02, 0x00, 0x00, 0x04, 0x00, 0x08}},
        {":00000001FF", {0x3A, 0x00, 0x00, 0x00, 0x01}},
        {":0400100001020304e2", {0x3A, 0x04, 0x10, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04}},
        {":04001000aabbcc00bb", {0x3A, 0x04, 0x10, 0x00, 0x00, 0xAA, 0xBB, 0xCC, 0x00}},
        {":0400000312340010A3", {0x3A, 0x04, 0x00, 0x00, 0x03, 0x34, 0x12, 0x10, 0x00}},
        {":0400000508004000AF", {0x3A, 0x04, 0x00, 0x00, 0x05, 0x00, 0x40, 0x00, 0x08}},
        {":020000021000EC", {0x3A, 0x02, 0x00, 0x00, 0x02, 0x00, 0x10}},
        {":0100000601F8", {0x3A, 0x01, 0x00, 0x00, 0x06, 0x00}},
        {":0400100001020304E3", {}},      // checksum
        {":04001000010203G4E2", {}},      // not a hex digit
        {":0500100001020304E1", {}},      // count beyond the digits
        {":0400100001020304E200", {}},    // more than the checksum ends
        {"0400100001020304E2", {}},       // no mark
        {":0300000408000EF", {}},         // odd digit count
        {":03000004080000F1", {}},        // type 4 with 3 bytes
        {":", {}},
    };
    for (const auto& r : rows) {
        uint8_t piece[hex_record::max_piece];
        // to_piece returns 0 for a refused line, which the rows write as an empty piece.
        size_t n = hex_record::to_piece(r.line, std::strlen(r.line), piece, sizeof piece);
        EXPECT_EQ(bytes(piece, piece + n), r.piece) << r.line;
    }
}

TEST(sndhex_ranges, blocks_split_at_runs_over_255_and_lose_trailing_ff)
{
    struct row {
        const char* name;
        std::vector<std::pair<size_t, size_t>> ff;  // 0xFF runs in a 2000-byte block
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
    };
    // A run of 0xFF splits a block only from 256 bytes up, and leading and trailing 0xFF runs of
    // any length are dropped. Ends are exclusive: 256 bytes at 100 give [0,100) and [356,2000),
    // and a block that is all 0xFF gives no range.
    const row rows[] = {
        {"no 0xFF", {}, {{0, 2000}}},
        {"255 inside", {{100, 255}}, {{0, 2000}}},
        {"256 inside", {{100, 256}}, {{0, 100}, {356, 2000}}},
        {"leading and trailing", {{0, 10}, {1990, 10}}, {{10, 1990}}},
        {"900 inside, 1 trailing", {{100, 900}, {1999, 1}}, {{0, 100}, {1000, 1999}}},
        {"all", {{0, 2000}}, {}},
    };
    for (const auto& r : rows) {
        bytes block = test_image::make_binary(1, 2000, r.ff);
        std::vector<std::pair<uint32_t, uint32_t>> got;
        // Each scan resumes at next_scan, and at_block_end must hold exactly when the scan has
        // reached the block's 2000 bytes.
        for (bin_range b = find_bin_range(block.data(), 2000, 0); b.found;
             b = find_bin_range(block.data(), 2000, b.next_scan)) {
            got.push_back({b.start, b.end});
            EXPECT_EQ(b.at_block_end, b.next_scan == 2000) << r.name;
        }
        EXPECT_EQ(got, r.ranges) << r.name;
    }
}

// --- sequences ----------------------------------------------------------------------------

TEST_F(sndhex_fixture, without_its_driver_the_object_has_no_client_and_says_so)
{
    // With no driver the constructor makes no client. Every sequence then returns
    // driver_not_initialised rather than file_open for the file "x", which does not exist.
    C_SndHex::DrvInitializedF = DRV_NONE;
    C_SndHex s(PROT_USB, 0, 1);
    EXPECT_EQ(s.Sdo(), nullptr);
    EXPECT_EQ(hex_ram(s, "x"), fl_result::driver_not_initialised);
    EXPECT_EQ(s.BinUpload(nullptr, nullptr, 1, "x", 0, 0, 0, 1, 0, 0, 0, 0, 0, 1), fl_result::driver_not_initialised);
    struct row {
        const char* name;
        std::function<uint16_t()> init;
        uint16_t result;
    };
    // Without hardware (on NT): no kernel driver service, a PEAK library without its adapter,
    // no ISA board on this family.
    const row rows[] = {
        {"CAN dongle", [] { return C_SndHex::DrvInitCANDon(4, 1); }, fl_result::can_service},
        {"PEAK", [] { return C_SndHex::DrvInitCANPeak(4, 0); }, fl_result::can_entry_point},
        {"ISA", [] { return C_SndHex::DrvInitCAN_ISA(4, 5, 0x300); }, fl_result::can_load},
    };
    ::testing::internal::CaptureStdout();  // the PEAK row reports the system's last error
    // A failed driver start must leave DrvInitializedF at DRV_NONE.
    for (const auto& r : rows) {
        EXPECT_EQ(r.init(), r.result) << r.name;
        EXPECT_EQ(C_SndHex::DrvInitializedF, DRV_NONE) << r.name;
    }
    ::testing::internal::GetCapturedStdout();
}

TEST_F(sndhex_fixture, control_records_per_sequence)
{
    struct row {
        const char* name;
        std::function<uint16_t(C_SndHex&, const std::string& hex, const std::string& bin)> run;
        uint16_t index;
        uint8_t sub;
        bytes value;
        uint16_t result;
    };
    // Each row runs one sequence and checks its single request to the control object: the subindex
    // in byte 3 and the four value bytes from byte 4.
    const row rows[] = {
        {"HEX into flash, stay", [](C_SndHex& s, auto& h, auto&) {
             std::string flash = h + ".flash";
             return s.HexDownload(nullptr, nullptr, 1, flash.c_str(), 0x100, 1, 1, 7, 0x80, 0, 1, 0, 0, -1, 0, 0, 1); },
         0x30F0, 0, {0x41, 0x02, 1, 7}, 0},
        {"HEX into RAM, start", [](C_SndHex& s, auto& h, auto&) {
             return s.HexDownload(nullptr, nullptr, 1, h.c_str(), 0x100, 1, 1, 7, 0, 1, 0, 0, 0, -1, 0, 0, 1); },
         0x30F0, 1, {0x01, 0, 0, 0}, 0},
        {"HEX option", [](C_SndHex& s, auto& h, auto&) {
             return s.HexDownload(nullptr, nullptr, 1, h.c_str(), 0, 0, 0, 0, 0, 1, 1, 1, 0, -1, 0, 0, 1); },
         0x30F0, 1, {0x49, 0, 0, 0}, 0},
        {"HEX area 5", [](C_SndHex& s, auto& h, auto&) {
             return s.HexDownload(nullptr, nullptr, 1, h.c_str(), 0, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0, 5, 1); },
         0x30F0, 1, {0x69, 0, 0, 0}, 0},
        {"binary type 1 into RAM", [](C_SndHex& s, auto&, auto& b) {
             return s.BinDownload(nullptr, nullptr, 1, b.c_str(), 0, 0, 0, 0, 0, 0xC000, 0, 1, 1, 1, 0, 0, -1, 0, 0, 1); },
         0x30F4, 1, {0x50, 0, 0, 0}, 0},
        {"binary type 2 and option", [](C_SndHex& s, auto&, auto& b) {
             return s.BinDownload(nullptr, nullptr, 1, b.c_str(), 0, 0, 0, 0, 0, 0xC000, 0, 1, 2, 0, 1, 0, -1, 0, 0, 1); },
         0x30F4, 1, {0x28, 0, 0, 0}, 0},
        {"upload real memory", [](C_SndHex& s, auto&, auto& b) {
             return s.BinUpload(nullptr, nullptr, 1, (b + ".up").c_str(), 0, 0xC000, 0, 4, 1, 1, 0, 0, 0, 1); },
         0x30F8, 0, {0x49, 0, 0, 0}, 0},
        {"upload option", [](C_SndHex& s, auto&, auto& b) {
             return s.BinUpload(nullptr, nullptr, 1, (b + ".up").c_str(), 0, 0xC000, 0, 4, 0, 0, 1, 0, 0, 1); },
         0x30F8, 0, {0x11, 0, 0, 0}, 0},
        {"upload area 2", [](C_SndHex& s, auto&, auto& b) {
             return s.BinUpload(nullptr, nullptr, 1, (b + ".up").c_str(), 0, 0xC000, 0, 4, 0, 1, 0, 0, 2, 1); },
         0x30F8, 0, {0x51, 0, 0, 0}, 0},
    };
    // a.hex ends in an end record. a.hex.flash holds one data record at 0x4010 for the flash row,
    // and the flash start is set to 0x100 before every row.
    std::string hex = file("a.hex", ram_hex({":00000001FF"}));
    file("a.hex.flash", test_image::hex_line(0, 0x4010, {1, 2}) + "\n");
    std::string bin = file("b.bin", bytes{1, 2, 3, 4});
    for (const auto& r : rows) {
        w.server.clear_log();
        w.loader.set_flash_start(0x100);
        C_SndHex s(PROT_USB, 0, 1);
        EXPECT_EQ(r.run(s, hex, bin), r.result) << r.name;
        auto sent = requests(r.index);
        // Exactly one request to the row's control object per sequence.
        ASSERT_EQ(sent.size(), 1u) << r.name;
        EXPECT_EQ(sent[0][3], r.sub) << r.name;
        EXPECT_EQ(bytes(sent[0].begin() + 4, sent[0].end()), r.value) << r.name;
    }
}

// Every row gives area 7 with an option, a type or real memory. The binary download refuses before
// sending anything. The HEX download and the upload first send their connect value 9, then refuse.
TEST_F(sndhex_fixture, contradictory_parameters_are_found_before_the_control_record)
{
    struct row {
        const char* name;
        std::function<uint16_t(C_SndHex&, const std::string& hex, const std::string& bin)> run;
        size_t requests;  // what went out before the refusal
    };
    const row rows[] = {
        {"binary: area with option, before anything", [](C_SndHex& s, auto&, auto& b) {
             return s.BinDownload(nullptr, nullptr, 1, b.c_str(), 0, 0, 0, 0, 0, 0xC000, 0, 1, 0, 0, 1, 9, -1, 0, 7, 1); },
         0},
        {"binary: area with type", [](C_SndHex& s, auto&, auto& b) {
             return s.BinDownload(nullptr, nullptr, 1, b.c_str(), 0, 0, 0, 0, 0, 0xC000, 0, 1, 1, 0, 0, 9, -1, 0, 7, 1); },
         0},
        {"HEX: after the connect value", [](C_SndHex& s, auto& h, auto&) {
             return s.HexDownload(nullptr, nullptr, 1, h.c_str(), 0, 0, 0, 0, 0, 1, 1, 1, 9, -1, 0, 7, 1); },
         1},
        {"upload: real memory with area, after the connect value", [](C_SndHex& s, auto&, auto& b) {
             return s.BinUpload(nullptr, nullptr, 1, (b + ".up").c_str(), 0, 0xC000, 0, 4, 1, 1, 0, 9, 7, 1); },
         1},
    };
    std::string hex = file("a.hex", ram_hex());
    std::string bin = file("b.bin", bytes{1, 2, 3, 4});
    for (const auto& r : rows) {
        w.server.clear_log();
        C_SndHex s(PROT_USB, 0, 1);
        EXPECT_EQ(r.run(s, hex, bin), fl_result::bad_parameters) << r.name;
        // Each request is logged with its one reply, so half the log size is the number of
        // requests.
        EXPECT_EQ(w.server.wire_log().size() / 2, r.requests) << r.name;
        EXPECT_EQ(s.Mode(), 0) << r.name;
        EXPECT_EQ(s.SequenceStep(), 0) << r.name;
    }
}

TEST_F(sndhex_fixture, binary_ranges_addresses_and_control_records)
{
    struct row {
        const char* name;
        size_t size;
        std::vector<std::pair<size_t, size_t>> ff;
        uint16_t segment, slot;
        uint8_t type;
        std::vector<std::string> log;  // the loader's log lines, erase and start left out
    };
    // Log lines read "range <address in hex> <length>", and the data goes in blocks of 32768. With
    // 40000 bytes at 0x10000, block 0 loses bytes 100 to 999, giving 0x10000 with 100 bytes and
    // 0x103E8 with 31768; block 1 gives 0x18000 with 7232. A fully erased middle block is skipped,
    // but an erased last block still sends 1 byte. Slot 0x80 with segment 0x0400 gives (0x80 <<
    // 20) + 0x4000 = 0x8004000.
    const row rows[] = {
        {"40000 bytes, 100-999 erased", 40000, {{100, 900}}, 0x1000, 0, 0,
         {"control 30F4 0 40 00 01 02", "range 10000 100", "control 30F4 0 40 00 03 02", "range 103E8 31768",
          "control 30F4 0 00 00 03 02", "range 18000 7232"}},
        {"255 kept, 256 split", 1000, {{100, 255}, {455, 256}}, 0x1000, 0, 0,
         {"control 30F4 0 40 00 01 02", "range 10000 455", "control 30F4 0 00 00 03 02", "range 102C7 289"}},
        {"last block erased: 1 byte", 65536, {{32768, 32768}}, 0x1000, 0, 0,
         {"control 30F4 0 40 00 01 02", "range 10000 32768", "control 30F4 0 00 00 03 02", "range 18000 1"}},
        {"middle block erased: skipped", 98304, {{32768, 32768}}, 0x1000, 0, 0,
         {"control 30F4 0 40 00 01 02", "range 10000 32768", "control 30F4 0 00 00 03 02", "range 20000 32768"}},
        {"block 1 from offset 0x10: 0x18010", 32768 + 0x20, {{32768, 0x10}}, 0x1000, 0, 0,
         {"control 30F4 0 40 00 01 02", "range 10000 32768", "control 30F4 0 00 00 03 02", "range 18010 16"}},
        {"above a megabyte: high part", 100, {}, 0x0400, 0x80, 1,
         {"control 30F4 0 00 01 01 02", "range 8004000 100"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        w.server.clear_log();
        w.loader.clear_log();
        w.loader.restarted();
        w.loader.memory().clear();
        bytes image = test_image::make_binary(9, r.size, r.ff);
        std::string path = file("image.bin", image);
        C_SndHex s(PROT_USB, 0, 1);
        ASSERT_EQ(s.BinDownload(nullptr, nullptr, 1, path.c_str(), 0, r.type, 1, 2, r.slot, r.segment, 0, 0, 0, 0, 0, 0,
                                -1, 0, 0, 1),
                  0);
        std::vector<std::string> log;
        // Leaves out the erase and start lines, which the rows do not list.
        for (const auto& l : w.loader.log())
            if (l.rfind("erase", 0) != 0 && l.rfind("start", 0) != 0)
                log.push_back(l);
        EXPECT_EQ(log, r.log);
        // Object 0x30FB is written only when the slot is not 0, and then with the slot as its
        // first byte.
        auto high = requests(0x30FB);
        if (r.slot) {
            ASSERT_EQ(high.size(), 1u);
            EXPECT_EQ(bytes(high[0].begin() + 4, high[0].end()), (bytes{0x80, 0, 0, 0}));
        } else {
            EXPECT_TRUE(high.empty()) << "never written with slot 0 below a megabyte";
        }
        if (std::string(r.name).find("0x18010") != std::string::npos) {
            auto address = requests(0x30F6);
            ASSERT_EQ(address.size(), 2u);
            EXPECT_EQ(bytes(address[1].begin() + 4, address[1].end()), (bytes{0x00, 0x00, 0x01, 0x18}))
                << "offset 0, segment 0x1801";
        }
        // What the loader holds is the image, 0xFF where it was not sent.
        uint32_t base = (r.slot << 20) + r.segment * 16u;
        // Memory was cleared beforehand, so the 0xFF runs that were not sent still read as 0xFF
        // and the whole image compares equal.
        EXPECT_EQ(w.loader.memory().read(base, uint32_t(r.size)), image);
    }
}

TEST_F(sndhex_fixture, send_all_modes_send_whole_blocks)
{
    // 40000 bytes with two 0xFF runs, which the rows below send anyway.
    bytes image = test_image::make_binary(3, 40000, {{100, 900}, {39000, 1000}});
    std::string path = file("all.bin", image);
    struct row {
        const char* name;
        int ram;
        short type;
        int offset;
        uint32_t count;
        std::vector<std::string> ranges;
    };
    // RAM or a binary type sends whole 32768-byte blocks regardless of the 0xFF runs, and RAM at
    // segment 0xC000 starts at 0xC0000. With an offset, count bytes are sent from it: offset 1000
    // plus 5000 bytes fits in the file, while offset 39000 plus 5000 is cut at the end of the
    // file, leaving 1000.
    const row rows[] = {
        {"RAM", 1, 0, -1, 0, {"range C0000 32768", "range C8000 7232"}},
        {"binary type", 0, 1, -1, 0, {"range 10000 32768", "range 18000 7232"}},
        {"file offset", 1, 0, 1000, 5000, {"range C0000 5000"}},
        {"offset, count past the end", 1, 0, 39000, 5000, {"range C0000 1000"}},
    };
    for (const auto& r : rows) {
        w.loader.clear_log();
        w.loader.restarted();
        w.loader.memory().clear();
        C_SndHex s(PROT_USB, 0, 1);
        ASSERT_EQ(s.BinDownload(nullptr, nullptr, 1, path.c_str(), 0, 0, 1, 2, 0, r.ram ? 0xC000 : 0x1000, 0, r.ram,
                                r.type, 0, 0, 0, r.offset, r.count, 0, 1),
                  0)
            << r.name;
        std::vector<std::string> ranges;
        for (const auto& l : w.loader.log())
            if (l.rfind("range", 0) == 0)
                ranges.push_back(l);
        EXPECT_EQ(ranges, r.ranges) << r.name;
    }
}

TEST_F(sndhex_fixture, damaged_or_empty_files_are_refused_before_the_first_request)
{
    const std::string good = test_image::hex_line(0, 0x20, {5, 6, 7});
    const std::string end = ":00000001FF";
    struct row {
        const char* name;
        std::string text;
        unsigned long line;  // 0: the file is good
    };
    const row rows[] = {
        {"bad checksum", ram_hex({":0400100001020304E3"}), 3},
        {"not a hex digit", ram_hex({":04001000010203X4E2"}), 3},
        {"no record mark", ram_hex({"0400100001020304E2"}), 3},
        {"count beyond the digits", ram_hex({":0800100001020304E2"}), 3},
        {"10000 characters", ram_hex({":" + std::string(9999, '0')}), 3},
        {"type 02 with 4 bytes", ram_hex({test_image::hex_line(2, 0, {0xC0, 0, 0, 0})}), 3},
        {"type 04 with 1 byte", ram_hex({test_image::hex_line(4, 0, {0})}), 3},
        {"type 03 with 2 bytes", ram_hex({test_image::hex_line(3, 0, {0, 0})}), 3},
        {"type 05 with 5 bytes", ram_hex({test_image::hex_line(5, 0, {0, 0, 0, 0, 0})}), 3},
        {"a bad line after blank lines", "\n  \n\r\n" + ram_hex({"", "x"}), 7},
        {"a bad line in a file of CR line ends", test_image::hex_line(2, 0, {0xC0, 0}) + "\r" + good + "\r\r" + good +
                                                     "\r:0400\r" + end + "\r",
         5},
        {"empty", "", 1},
        {"blank lines only", "\n \r\n\t\n\r", 5},
        {"the end record alone", end + "\n", 1},
        {"the end record before the data", test_image::hex_line(2, 0, {0xC0, 0}) + "\n" + end + "\n" + good + "\n", 2},
        {"data records without bytes", test_image::hex_line(0, 0x10, {}) + "\n" + end + "\n", 2},
        {"address records only", test_image::hex_line(2, 0, {0xC0, 0}) + "\n", 2},
        {"no end record", ram_hex(), 0},
        {"a damaged line after the end record is never read", ram_hex({end, good.substr(0, 9), "\x1a"}), 0},
        {"upper and lower case", ram_hex({test_image::hex_line(0, 0x30, {0xAB}, true), end}), 0},
    };
    // Pre-filled with 0x5A, so that a refused file is shown to have written nothing.
    w.loader.memory().write(0xC0000, bytes(64, 0x5A).data(), 64);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        w.server.clear_log();
        std::string path = file("bad.hex", r.text);
        C_SndHex s(PROT_USB, 0, 1);
        ::testing::internal::CaptureStdout();
        uint16_t result = hex_ram(s, path);
        std::string said = ::testing::internal::GetCapturedStdout();
        // The connect prompt is printed even for a refused file, yet the wire log stays empty, so
        // the file is checked after the prompt and before any request.
        EXPECT_EQ(said.rfind("\r\nConnectRequest ....", 0), 0u) << said;
        if (r.line) {
            EXPECT_EQ(result, fl_result::hex_line_invalid);
            EXPECT_EQ(s.HexErrorLine(), r.line);
            EXPECT_TRUE(w.server.wire_log().empty()) << "nothing on the wire";
            EXPECT_EQ(w.loader.memory().read(0xC0000, 64), bytes(64, 0x5A));
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(s.HexErrorLine(), 0u);
            EXPECT_EQ(w.loader.memory().read(0xC0010, 4), (bytes{1, 2, 3, 4}));
        }
    }
}

// A file damaged while it is sent (after its check): the damaged line never goes, and the
// download ends with that line's error instead of a success. The file is larger than the
// stream's buffer, so the damage is read from the disk; the progress of the first piece makes it.
namespace changed_while_sent {
std::string path;
long damaged_offset = 0;
bool damaged = false;
// Passed as the progress function. Its first call overwrites one byte of the file; every later
// call does nothing.
short damage(uint8_t*, uint16_t*, int*, uint32_t)
{
    if (!damaged) {
        damaged = true;
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        if (f) {
            std::fseek(f, damaged_offset, SEEK_SET);
            std::fputc('G', f);  // no hex digit
            std::fclose(f);
        }
    }
    return 0;
}
}  // namespace changed_while_sent

TEST_F(sndhex_fixture, a_file_damaged_while_it_is_sent_ends_with_the_damaged_lines_error)
{
    // Line n (n ≥ 2) carries n low byte, n high byte, 0xA5, 0x5A at offset 4n. The damage offset
    // is the line's start + 9: the mark, 2 count digits, 4 address digits and 2 type digits come
    // first.
    constexpr int lines = 1200, damaged_line = 1100;  // line 1 sets the segment
    std::string text = test_image::hex_line(2, 0, {0xC0, 0}) + "\n";
    for (int n = 2; n <= lines; ++n) {
        if (n == damaged_line)
            changed_while_sent::damaged_offset = long(text.size()) + 9;  // the first data digit
        text += test_image::hex_line(0, uint16_t(4 * n), {uint8_t(n), uint8_t(n >> 8), 0xA5, 0x5A}) + "\n";
    }
    text += test_image::hex_line(1, 0, {}) + "\n";
    // The damage lies more than 16384 bytes into the file, so the stream has to read it from disk
    // after the progress call has changed it.
    ASSERT_GT(changed_while_sent::damaged_offset, 16384) << "past the stream's buffer";
    changed_while_sent::path = file("changing.hex", text);
    changed_while_sent::damaged = false;
    w.loader.memory().clear();
    C_SndHex s(PROT_USB, 0, 1);
    ::testing::internal::CaptureStdout();
    const uint16_t result = s.HexDownload(nullptr, &changed_while_sent::damage, 1, changed_while_sent::path.c_str(),
                                          0, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0, 0, 1);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(changed_while_sent::damaged);
    EXPECT_EQ(result, fl_result::hex_line_invalid);
    EXPECT_EQ(s.HexErrorLine(), unsigned(damaged_line));
    EXPECT_EQ(w.loader.memory().read(0xC0000 + 4 * (damaged_line - 1), 2),
              (bytes{uint8_t(damaged_line - 1), uint8_t((damaged_line - 1) >> 8)}));
    EXPECT_NE(w.loader.memory().read(0xC0000 + 4 * damaged_line, 2),
              (bytes{uint8_t(damaged_line), uint8_t(damaged_line >> 8)}));
}

TEST_F(sndhex_fixture, fifty_megabytes_of_noise_fail_at_their_first_line)
{
    std::string noise = testing_support::noise_bytes(50u << 20, 0x9E3779B97F4A7C15u);
    noise[0] = 'x';
    std::string path = file("noise.hex", noise);
    C_SndHex s(PROT_USB, 0, 1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(hex_ram(s, path), fl_result::hex_line_invalid);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.HexErrorLine(), 1u);
    EXPECT_TRUE(w.server.wire_log().empty());
}

// A window (file offset and byte count) is checked alone, and a line at fault inside it is
// named by its number in the file. The window holds lines 30 to 45 of 50; line 30 sets the
// segment of the RAM, line n (data records) carries the byte n at 0x10 * n.
TEST_F(sndhex_fixture, a_window_names_a_bad_line_by_its_number_in_the_file)
{
    struct row {
        const char* name;
        int damaged;       // the damaged line
        const char* eol;   // the line end of every line
        int start_shift;   // bytes the window starts after line 30's start (negative: before)
        int end_shift;     // bytes the window ends after line 45's end
        unsigned long line;  // the line reported; 0: a clean download
    };
    const row rows[] = {
        {"damaged line after the window", 47, "\n", 0, 0, 0},
        {"damaged line before the window", 12, "\n", 0, 0, 0},
        {"damaged line inside the window", 41, "\n", 0, 0, 41},
        {"inside, CR LF line ends, the window starting at line 29's LF", 41, "\r\n", -1, 0, 41},
        {"inside, CR line ends", 41, "\r", 0, 0, 41},
        {"the window's start cuts line 30", 0, "\n", 3, 0, 30},
        {"a line that starts inside the window is read whole", 46, "\n", 0, 1, 46},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string text;
        long begin = 0, end = 0;
        for (int n = 1; n <= 50; ++n) {
            if (n == 30)
                begin = long(text.size());
            std::string line = n == 30 ? test_image::hex_line(2, 0, {0xC0, 0})
                                       : test_image::hex_line(0, uint16_t(0x10 * n), {uint8_t(n)});
            // Flipping the low bit of the last checksum character leaves a wrong checksum or a
            // character that is not a hex digit; either one spoils the line.
            if (n == r.damaged)
                line.back() ^= 1;  // the checksum's last digit
            text += line + r.eol;
            if (n == 45)
                end = long(text.size());
        }
        // begin and end are byte offsets in the file; the window length passed is their
        // difference.
        begin += r.start_shift;
        end += r.end_shift;
        std::string path = file("w.hex", text);
        w.loader.memory().clear();
        w.server.clear_log();
        C_SndHex s(PROT_USB, 0, 1);
        ::testing::internal::CaptureStdout();
        uint16_t result = s.HexDownload(nullptr, nullptr, 1, path.c_str(), 0, 0, 0, 0, 0, 1, 1, 0, 0, int(begin),
                                        uint32_t(end - begin), 0, 1);
        ::testing::internal::GetCapturedStdout();
        if (r.line) {
            EXPECT_EQ(result, fl_result::hex_line_invalid);
            EXPECT_EQ(s.HexErrorLine(), r.line);
            EXPECT_TRUE(w.server.wire_log().empty()) << "nothing on the wire";
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(w.loader.memory().read(0xC0000 + 0x10 * 31, 1), bytes{31});
            EXPECT_EQ(w.loader.memory().read(0xC0000 + 0x10 * 45, 1), bytes{45});
            EXPECT_EQ(w.loader.memory().read(0xC0000 + 0x10 * 46, 1), bytes{0xFF}) << "nothing past the window";
        }
    }
}

TEST_F(sndhex_fixture, line_ends_in_cr_alone_send_what_cr_lf_sends)
{
    test_image::hex_options o;
    o.seed = 77;
    o.data_bytes = 4000;
    o.base = 0xC0000;
    o.crlf = true;
    // A generated image of 4000 data bytes at 0xC0000 with CR LF line ends; removing every LF
    // leaves lines ended by a CR alone.
    auto img = test_image::make_hex(o);
    std::string cr = img.text;
    cr.erase(std::remove(cr.begin(), cr.end(), '\n'), cr.end());
    ASSERT_EQ(cr.find('\n'), std::string::npos);
    std::vector<std::vector<bytes>> sent;
    for (const std::string& text : {img.text, cr}) {
        w.loader.memory().clear();
        w.server.clear_log();
        std::string path = file("twin.hex", text);
        C_SndHex s(PROT_USB, 0, 1);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(hex_ram(s, path), 0);
        ::testing::internal::GetCapturedStdout();
        for (const auto& run : img.runs)
            EXPECT_EQ(w.loader.memory().read(run.address, uint32_t(run.bytes.size())), run.bytes);
        sent.emplace_back();
        for (const auto& e : w.server.wire_log())
            if (e.from_client)
                sent.back().push_back(e.bytes);
    }
    // Both files must give the same client requests, byte for byte and in the same order.
    EXPECT_EQ(sent[0], sent[1]);
}

TEST_F(sndhex_fixture, a_segment_record_wraps_within_its_segment)
{
    // Segment 0xC000, offset 0xFFF8, 16 bytes: eight at 0xCFFF8, eight at the segment's start.
    bytes data(16);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(0xA0 + i);
    std::string path = file("wrap.hex", test_image::hex_line(2, 0, {0xC0, 0x00}) + "\n" +
                                            test_image::hex_line(0, 0xFFF8, data) + "\n:00000001FF\n");
    C_SndHex s(PROT_USB, 0, 1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(hex_ram(s, path), 0);
    ::testing::internal::GetCapturedStdout();
    // Offset 0xFFF8 plus 16 bytes runs past 0xFFFF, so the last eight bytes land at offset 0 of
    // the same segment.
    EXPECT_EQ(w.loader.memory().read(0xCFFF8, 8), bytes(data.begin(), data.begin() + 8));
    EXPECT_EQ(w.loader.memory().read(0xC0000, 8), bytes(data.begin() + 8, data.end()));
    // 0xD0000 is the first address past segment 0xC000's 64 KiB.
    EXPECT_EQ(w.loader.memory().read(0xD0000, 8), bytes(8, 0xFF)) << "nothing past the segment";

    // srec_cat (srecord) reads the same image into the same 128 KiB around the segment.
    if (std::system("command -v srec_cat >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "srec_cat is not installed (Debian package srecord)";
    std::string out = (dir / "wrap.bin").string();
    // Cuts 0xC0000 to 0xE0000 from the image, moves it to address 0, and fills the gaps with 0xFF,
    // giving the same 128 KiB window the loader memory is read at.
    std::string cmd = "srec_cat '" + path + "' -intel -crop 0xC0000 0xE0000 -offset -0xC0000 -fill 0xFF 0 0x20000 -o '" +
                      out + "' -binary 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(out, std::ios::binary);
    bytes reference((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(reference.size(), 0x20000u);
    EXPECT_TRUE(w.loader.memory().read(0xC0000, 0x20000) == reference);
}

TEST_F(sndhex_fixture, missing_and_empty_files_and_an_unwritable_upload)
{
    C_SndHex s(PROT_USB, 0, 1);
    std::string empty = file("empty.bin", "");
    std::string small = file("small.bin", bytes{1, 2, 3});
    ::testing::internal::CaptureStdout();
    // A missing file prints the system's error number in the message, and a FIFO with no writer
    // prints another.
    EXPECT_EQ(hex_ram(s, (dir / "missing").string()), fl_result::file_open);
    std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("\nFile Access Error: Errocode: 2\n"), std::string::npos) << said;
    // A FIFO without a writer is refused at once (the open itself would wait for a writer).
    std::string fifo = (dir / "pipe.hex").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(hex_ram(s, fifo), fl_result::file_open);
    said = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("\nFile Access Error: Errocode: 22\n"), std::string::npos) << said;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(s.BinDownload(nullptr, nullptr, 1, empty.c_str(), 0, 0, 0, 0, 0, 0xC000, 0, 1, 0, 0, 0, 0, -1, 0, 0, 1),
              fl_result::file_open);
    EXPECT_EQ(s.BinDownload(nullptr, nullptr, 1, (dir / "missing").c_str(), 0, 0, 0, 0, 0, 0xC000, 0, 1, 0, 0, 0, 0,
                            -1, 0, 0, 1),
              fl_result::file_open);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\r\nConnectRequest ....\r\nConnectRequest ....")
        << "an empty or missing file fails without a message of its own";
    // Offset 3 in a 3-byte file leaves nothing to send, which is refused as file_open.
    EXPECT_EQ(s.BinDownload(nullptr, nullptr, 1, small.c_str(), 0, 0, 0, 0, 0, 0xC000, 0, 1, 0, 0, 0, 0, 3, 10, 0, 1),
              fl_result::file_open)
        << "offset at the end";
    EXPECT_EQ(s.BinDownload(nullptr, nullptr, 1, dir.c_str(), 0, 0, 0, 0, 0, 0xC000, 0, 1, 0, 0, 0, 0, -1, 0, 0, 1),
              fl_result::file_open)
        << "a directory";
    // None of the refused downloads put anything on the wire.
    EXPECT_EQ(w.server.wire_log().size(), 0u);
    std::string nowhere = (dir / "no" / "such" / "up.bin").string();
    EXPECT_EQ(s.BinUpload(nullptr, nullptr, 1, nowhere.c_str(), 0, 0xC000, 0, 4, 0, 1, 0, 0, 0, 1), fl_result::file_create);
    fs::create_directory(dir / "folder.bin");
    EXPECT_EQ(s.BinUpload(nullptr, nullptr, 1, (dir / "folder.bin").c_str(), 0, 0xC000, 0, 4, 0, 1, 0, 0, 0, 1),
              fl_result::file_create);
    // A file nobody may write is left as it is, whoever runs the upload (root included).
    std::string locked = file("locked.bin", "old");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(s.BinUpload(nullptr, nullptr, 1, locked.c_str(), 0, 0xC000, 0, 4, 0, 1, 0, 0, 0, 1),
              fl_result::file_create);
    std::ifstream in(locked, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

TEST_F(sndhex_fixture, an_upload_replaces_its_file_only_when_it_succeeds)
{
    w.loader.memory().write(0xC0000, bytes{9, 8, 7, 6}.data(), 4);
    std::string path = file("up.bin", "old");
    C_SndHex s(PROT_USB, 0, 1);
    // Control record, length, address, then the upload's initiate.
    w.server.inject({boot_fault::aborted, w.server.requests() + 4, 16});
    // The fault aborts the fourth request from now with reason 16, so the upload returns 0x2020 +
    // 16 = 0x2030 and the old file stays.
    EXPECT_EQ(s.BinUpload(nullptr, nullptr, 1, path.c_str(), 0, 0xC000, 0, 4, 0, 1, 0, 0, 0, 1), 0x2030);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    // Only up.bin is left in the directory, so the temporary file was removed after the failure.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary left";
    w.server.clear_faults();
    // A disk that takes only part of it.
    {
        // SIGXFSZ is ignored, so writing past the 2-byte size limit fails the write instead of
        // ending the process. The limit and the signal are restored before any check.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{}, small{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        small = old;
        small.rlim_cur = 2;
        ::setrlimit(RLIMIT_FSIZE, &small);
        uint16_t r = s.BinUpload(nullptr, nullptr, 1, path.c_str(), 0, 0xC000, 0, 4, 0, 1, 0, 0, 0, 1);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, SIG_DFL);
        EXPECT_EQ(r, fl_result::file_create);
        std::ifstream in2(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in2), {}), "old");
    }
    // With the faults cleared and the limit restored, the upload succeeds and replaces "old" with
    // the four bytes read from 0xC0000.
    EXPECT_EQ(s.BinUpload(nullptr, nullptr, 1, path.c_str(), 0, 0xC000, 0, 4, 0, 1, 0, 0, 0, 1), 0);
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "\x09\x08\x07\x06");
    // The temporary name is short whatever the target's: the longest names a folder takes.
    for (size_t length : {249u, 255u}) {
        SCOPED_TRACE(length);
        // Names of 249 and 255 characters in total; the upload must succeed even at 255, so its
        // temporary name cannot be this name with more appended.
        fs::path longest = dir / (std::string(length - 4, 'u') + ".bin");
        EXPECT_EQ(s.BinUpload(nullptr, nullptr, 1, longest.c_str(), 0, 0xC000, 0, 4, 0, 1, 0, 0, 0, 1), 0);
        std::ifstream up(longest, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(up), {}), "\x09\x08\x07\x06");
    }
    // up.bin and the two long files remain, and nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3) << "no temporary left";
}

// An upload named by a link writes the link's final target, as every save does: the link
// stays, also when it dangles (the target is made) or leads through another link.
TEST_F(sndhex_fixture, an_upload_through_a_link_writes_its_target)
{
    w.loader.memory().write(0xC0000, bytes{9, 8, 7, 6}.data(), 4);
    fs::create_directory(dir / "real");
    struct row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link below dir, what it names
        std::string old_target;  // the target's text before, empty: no target
    };
    const row rows[] = {
        {"a link to a file", {{"a.bin", "real/a.bin"}}, "old"},
        {"a dangling link", {{"b.bin", "real/b.bin"}}, ""},
        {"a dangling link through a link, absolute", {{"c.bin", "c2.bin"}, {"c2.bin", (dir / "real/c.bin").string()}},
         ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        for (const auto& l : r.links)
            fs::create_symlink(l.second, dir / l.first);
        // A relative link target is resolved against dir; only the last link's target is the file
        // finally written.
        const fs::path target = fs::path(r.links.back().second).is_absolute() ? fs::path(r.links.back().second)
                                                                               : dir / r.links.back().second;
        if (!r.old_target.empty())
            file("real/" + target.filename().string(), r.old_target);
        C_SndHex s(PROT_USB, 0, 1);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(s.BinUpload(nullptr, nullptr, 1, (dir / r.links.front().first).c_str(), 0, 0xC000, 0, 4, 0, 1, 0, 0,
                              0, 1),
                  0);
        ::testing::internal::GetCapturedStdout();
        for (const auto& l : r.links)
            EXPECT_TRUE(fs::is_symlink(dir / l.first)) << l.first << " stays a link";
        std::ifstream in(target, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\x09\x08\x07\x06");
    }
    // No name starting with .tvx may remain in either directory.
    for (const fs::path& d : {dir, dir / "real"})
        for (const auto& e : fs::directory_iterator(d))
            EXPECT_NE(e.path().filename().string().rfind(".tvx", 0), 0u) << e.path() << ": a temporary left";
}

// A new upload file is made as every new file of the program is, 0666 less the umask; a
// file it replaces keeps its own bits whatever the umask.
TEST_F(sndhex_fixture, a_new_upload_file_follows_the_umask)
{
    w.loader.memory().write(0xC0000, bytes{9, 8, 7, 6}.data(), 4);
    const std::string kept = file("kept.bin", "old");
    fs::permissions(kept, fs::perms(0604));
    struct row {
        mode_t umask;
        mode_t made;  // the new file's bits
    } rows[] = {{077, 0600}, {002, 0664}};
    // A new file gets 0666 less the umask: 077 gives 0600 and 002 gives 0664. The kept file's 0604
    // must survive both. Each row's umask is in force only for its two uploads.
    const mode_t before = ::umask(022);
    for (const row& r : rows) {
        SCOPED_TRACE(r.umask);
        ::umask(r.umask);
        C_SndHex s(PROT_USB, 0, 1);
        const std::string made = (dir / ("new" + std::to_string(r.umask) + ".bin")).string();
        const uint16_t to_new = s.BinUpload(nullptr, nullptr, 1, made.c_str(), 0, 0xC000, 0, 4, 0, 1, 0, 0, 0, 1);
        const uint16_t to_kept = s.BinUpload(nullptr, nullptr, 1, kept.c_str(), 0, 0xC000, 0, 4, 0, 1, 0, 0, 0, 1);
        ::umask(022);
        ASSERT_EQ(to_new, 0);
        ASSERT_EQ(to_kept, 0);
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, r.made) << std::oct << (st.st_mode & 07777);
        ASSERT_EQ(::stat(kept.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0604u) << std::oct << (st.st_mode & 07777);
    }
    ::umask(before);
}

TEST_F(sndhex_fixture, time_outs_on_the_clock)
{
    std::string hex = file("t.hex", ram_hex({":00000001FF"}));
    struct row {
        const char* name;
        std::function<uint32_t(const bytes&)> delay;
        uint16_t result;
    };
    // Matches a request with command byte 0x20 to index 0x30F1.
    auto is_domain_open = [](const bytes& r) { return r[0] == 0x20 && r[1] == 0xF1 && r[2] == 0x30; };
    // The rows put the usual wait at 12 s: an 11000 ms answer passes and 13000 ms on index 0x30F0
    // fails. The 0x30F1 request passes at 80000 ms but fails at 95000. Segment requests (command
    // bits 0) delayed 5000 ms each still pass.
    const row rows[] = {
        {"answers in time", [](const bytes&) { return 11000u; }, 0},
        {"a silent device", [](const bytes&) { return 1000000u; }, fl_result::step_timeout},
        {"slow but steady: progress restarts the timer",
         [](const bytes& r) { return (r[0] >> 5) == 0 ? 5000u : 0u; }, 0},
        {"the erase within 90 s", [=](const bytes& r) { return is_domain_open(r) ? 80000u : 0u; }, 0},
        {"the erase longer", [=](const bytes& r) { return is_domain_open(r) ? 95000u : 0u; }, fl_result::step_timeout},
        {"a value beyond 12 s", [](const bytes& r) { return r[1] == 0xF0 ? 13000u : 0u; }, fl_result::step_timeout},
    };
    for (const auto& r : rows) {
        w.delay = r.delay;
        C_SndHex s(PROT_USB, 0, 1);
        uint32_t start = platform::tick_count_ms();
        EXPECT_EQ(hex_ram(s, hex), r.result) << r.name;
        if (r.result) {
            // A failed run must end within 100 s of clock time, long before the 1000000 ms answer
            // would come.
            EXPECT_LT(platform::tick_count_ms() - start, 100000u) << r.name;
        }
    }
}

TEST_F(sndhex_fixture, without_time_out_a_key_ends_the_step)
{
    std::string hex = file("k.hex", ram_hex({":00000001FF"}));
    w.delay = [](const bytes&) { return 1000000u; };
    C_SndHex s(PROT_USB, 1, 1);
    // The key counts as pressed on the 1001st look, about 20 s of clock time at 20 ms a look,
    // which is past 12000 + 1000.
    keys::presses_after = 1000;  // 20 ms a look
    keys::typed = {'x'};
    EXPECT_EQ(hex_ram(s, hex), fl_result::step_timeout);
    EXPECT_GT(platform::tick_count_ms(), 12000u + 1000u) << "waited past the usual time-out";
    EXPECT_TRUE(keys::typed.empty()) << "the key was read";
}

TEST_F(sndhex_fixture, on_ethernet_a_time_out_asks_whether_to_retry)
{
    std::string hex = file("e.hex", ram_hex({":00000001FF"}));
    // With the Ethernet driver marked, a time-out asks on the console whether to retry.
    C_SndHex::DrvInitializedF = DRV_ETH;
    struct row {
        const char* name;
        std::deque<int> typed;
        uint16_t result;
        int resends;
    };
    const row rows[] = {
        {"j resends", {'j'}, 0, 1},
        {"J resends", {'J'}, 0, 1},
        {"n ends", {'n'}, fl_result::step_timeout, 0},
        {"no console ends", {}, fl_result::step_timeout, 0},
    };
    for (const auto& r : rows) {
        // The first answer to the control record is lost; the repeat is answered.
        int seen = 0;
        // seen is captured by reference and reset each row, so only the first 0x30F0 request of
        // each row is held back; its replay is answered at once.
        w.delay = [&](const bytes& q) { return q[1] == 0xF0 && seen++ == 0 ? 1000000u : 0u; };
        keys::typed = r.typed;
        C_SndHex s(PROT_ETH, 0, 1);
        ::testing::internal::CaptureStdout();
        uint16_t result = hex_ram(s, hex);
        std::string said = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, r.result) << r.name;
        EXPECT_NE(said.find("\r\nTimeout!!! Retry(j/n)?"), std::string::npos) << r.name;
        if (!r.typed.empty()) {
            EXPECT_NE(said.find(std::string("?") + char(r.typed.front())), std::string::npos) << "echoed";
        }
        // 'j' or 'J' sends one replay; 'n' or an empty console sends none and ends the download
        // with step_timeout.
        EXPECT_EQ(w.comm->resends, r.resends) << r.name;
    }
}

TEST_F(sndhex_fixture, single_steps_complete_a_hex_download)
{
    test_image::hex_options o;
    o.data_bytes = 3000;
    o.base = 0xC0000;
    o.linear_records = false;
    auto img = test_image::make_hex(o);
    std::string path = file("s.hex", img.text);
    // Every step through the sequence, or its data domain through StatusBusy.
    for (bool status_busy : {false, true}) {
        SCOPED_TRACE(status_busy ? "data domain through StatusBusy" : "steps only");
        w.loader.memory().clear();
        C_SndHex s(PROT_USB, 0, 1);
        auto step = [&] { return s.HexDownload(nullptr, nullptr, 1, path.c_str(), 0, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0, 0, 0); };
        int calls = 0;
        uint16_t r = step();
        // After the first call the file is open and the step is 3.
        EXPECT_EQ(s.SequenceStep(), 3) << "one step per call: the file opened, no connect value";
        while (r == 0 && s.SequenceStep() != 0 && calls++ < 100000) {
            // At step 8 the data domain is driven through StatusBusy until it stops returning 1,
            // with result 0 on every call; Mode is then 0 and stepping goes on.
            if (status_busy && s.SequenceStep() == 8) {
                short result = 0;
                uint32_t count = 0;
                while (s.StatusBusy(&result, &count) == 1)
                    ASSERT_EQ(result, 0);
                EXPECT_EQ(s.Mode(), 0);
            }
            r = step();
        }
        EXPECT_EQ(r, 0);
        EXPECT_EQ(s.SequenceStep(), 0);
        if (!status_busy) {
            // Stepping alone takes more calls than the file has records.
            EXPECT_GT(calls, int(img.records));
        }
        for (const auto& run : img.runs)
            EXPECT_EQ(w.loader.memory().read(run.address, uint32_t(run.bytes.size())), run.bytes);
        short result = 1;
        uint32_t count = 1;
        // StatusBusy returns 0 when no transfer is running.
        EXPECT_EQ(s.StatusBusy(&result, &count), 0) << "idle";
    }
}

TEST_F(sndhex_fixture, a_stepped_sequence_left_for_another_is_aborted)
{
    std::string hex = file("left.hex", ram_hex({":00000001FF"}));
    w.loader.memory().write(0xC0000, bytes{5, 6}.data(), 2);
    // The HEX download is stepped to 4, then the upload runs on the same object without finishing
    // it.
    C_SndHex s(PROT_USB, 0, 1);
    // Into the control record's wait, then another sequence.
    while (s.SequenceStep() != 4)
        ASSERT_EQ(s.HexDownload(nullptr, nullptr, 1, hex.c_str(), 0, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0, 0, 0), 0);
    std::string up = (dir / "after.bin").string();
    EXPECT_EQ(s.BinUpload(nullptr, nullptr, 1, up.c_str(), 0, 0xC000, 0, 2, 0, 1, 0, 0, 0, 1), 0);
    bool aborted = false;
    // A client frame with command byte 0x80 and index low byte 0xF0 is the abort of the control
    // record's transfer.
    for (const auto& e : w.server.wire_log())
        aborted = aborted || (e.from_client && e.bytes[0] == 0x80 && e.bytes[1] == 0xF0);
    EXPECT_TRUE(aborted) << "the control record's transfer was aborted on the wire";
    std::ifstream in(up, std::ios::binary);
    // The upload still succeeds and writes the two bytes 5 and 6 from 0xC0000.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\x05\x06");
}

struct recorder : C_RQ_Xld {
    static std::vector<std::string> calls;
    short CallBack(uint8_t*, uint16_t* length, int* last, uint32_t) override
    {
        calls.push_back("requester " + std::to_string(*length) + (*last ? " last" : ""));
        // Returns 7, yet the function is still called after it and the download still returns 0.
        return 7;
    }
};
std::vector<std::string> recorder::calls;
short progress_function(uint8_t*, uint16_t* length, int* last, uint32_t)
{
    recorder::calls.push_back("function " + std::to_string(*length) + (*last ? " last" : ""));
    return 0;
}

TEST_F(sndhex_fixture, progress_goes_to_the_requester_then_the_function)
{
    recorder rq;
    recorder::calls.clear();
    std::string hex = file("p.hex", ram_hex({":00000001FF"}));
    C_SndHex s(PROT_USB, 0, 1);
    ASSERT_EQ(s.HexDownload(&rq, &progress_function, 1, hex.c_str(), 0, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0, 0, 1), 0);
    // Each piece has 5 header bytes, then its data: the segment record with 2 data bytes gives 7,
    // the data record with 4 gives 9, and the end record gives 5, flagged last.
    EXPECT_EQ(recorder::calls, (std::vector<std::string>{"requester 7", "function 7", "requester 9", "function 9",
                                                         "requester 5 last", "function 5 last"}));
    // A binary download counts the file position in 256-byte units.
    recorder::calls.clear();
    std::string bin = file("p.bin", test_image::make_binary(2, 700));
    ASSERT_EQ(s.BinDownload(nullptr, &progress_function, 1, bin.c_str(), 0, 0, 0, 0, 0, 0xC000, 0, 1, 0, 1, 0, 0, -1, 0, 0, 1),
              0);
    ASSERT_FALSE(recorder::calls.empty());
    EXPECT_EQ(recorder::calls.front(), "function 0");
    // Progress is the file position in 256-byte units: 0 at the first call, and 700 >> 8 = 2 at
    // the last.
    EXPECT_EQ(recorder::calls.back(), "function 2 last") << "700 >> 8";
}

TEST_F(sndhex_fixture, golden_output_of_a_hex_run_and_an_upload)
{
    std::string hex = file("g.hex", ram_hex({":00000001FF"}));
    std::string up = (dir / "g.up").string();
    C_SndHex s(PROT_USB, 0, 1);
    ::testing::internal::CaptureStdout();
    // The printed text of all three sequences is checked as one string, so any change in wording,
    // line ends or order fails it.
    ASSERT_EQ(s.HexDownload(nullptr, nullptr, 1, hex.c_str(), 0, 0, 0, 0, 0, 1, 1, 0, 0x55, -1, 0, 0, 1), 0);
    ASSERT_EQ(s.BinUpload(nullptr, nullptr, 1, up.c_str(), 0, 0xC000, 0x10, 4, 0, 1, 0, 0x55, 0, 1), 0);
    ASSERT_EQ(s.BinUpload(nullptr, nullptr, 1, up.c_str(), 0, 0xC000, 0x10, 4, 0, 1, 0, 0, 0, 1), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\r\nConnectRequest ....\r\nDevice connected ...."
              "\r\nConnectRequest ...... Device Connected\r\n"
              "\r\nConnectRequest ....\r\nDevice connected ....");
    std::ifstream in(up, std::ios::binary);
    // Both uploads read 4 bytes at segment 0xC000 offset 0x10, that is 0xC0010, where the HEX run
    // put 1 to 4; the second upload replaces the first one's file.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\x01\x02\x03\x04");
}

}  // namespace
