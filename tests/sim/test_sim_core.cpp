// The simulated controller's core: strict checks, the request handlers, faults, the wire
// log and interface texts; and the in-process device behind the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/device/device_exchange.h"
#include "core/link/c_thrrcv.h"
#include "core/link/hid_link.h"
#include "sim/controller.h"
#include "sim/hid_server.h"
#include "sim/inprocess_device.h"
#include "sim/profiles.h"
#include "sim/simulator.h"
#include "support/test_support.h"
#include "tests/core/link_test_util.h"

namespace dp = device_protocol;

namespace {

// Byte 0 is the report ID and must stay 0 (the "report ID" row sets it to 1 to be refused); byte 1
// is the length byte `n`; the frame follows from byte 2. With `length` 64 only 62 frame bytes fit,
// so the short report loses the frame's last byte.
std::vector<uint8_t> report(const device_frame& f, size_t length = 65, uint8_t n = 63)
{
    std::vector<uint8_t> r(length, 0);
    r[1] = n;
    std::memcpy(r.data() + 2, f.data(), std::min<size_t>(63, length - 2));
    return r;
}

// One controller on its own world, fault plan and wire log; `c` is declared after the three it
// binds to, so they are built before it.
struct core_fixture {
    sim::world w;
    sim::fault_plan faults;
    sim::wire_log log;
    sim::controller c{w, faults, log};
    core_fixture(const char* profile = "premium") { sim::load_profile(w, profile); }
    sim::controller_result send(const std::vector<uint8_t>& r) { return c.handle_report(r.data(), r.size(), 65, 65, 0); }
    // The reply frame is read from byte 2 of the chosen outgoing report, past the ID and length
    // bytes.
    device_frame reply(const sim::controller_result& r, size_t i = 0) { return device_frame::from(r.reports.at(i).report.data() + 2); }
};

// Each row gets a fresh fixture, so the wire log and the violation count start empty and one
// refusal shows as exactly one violation.
TEST(SimController, RefusesMalformedReportsAndFrames)
{
    device_frame good = make_status_request();
    device_frame no_start = good;
    no_start[1] = 0;
    device_frame unknown = device_frame::make(0x3F, 0);
    device_frame bad_count = device_frame::make(dp::req_read_parameter, 3);
    std::vector<uint8_t> wrong_id = report(good);
    wrong_id[0] = 1;
    struct row {
        const char* name;
        std::vector<uint8_t> r;
        size_t replies;
        int error;  // device error of the reply, -1 none
    };
    // A report that breaks the HID framing (size, ID or length byte) gets no reply at all; a
    // well-framed report with a bad frame gets an error reply that names the fault.
    const row rows[] = {
        {"good", report(good), 1, -1},
        {"short report", report(good, 64), 0, -1},
        {"report ID", wrong_id, 0, -1},
        {"length byte 64", report(good, 65, 64), 0, -1},
        {"length byte 0", report(good, 65, 0), 0, -1},
        {"no start byte", report(no_start), 1, dp::device_error_start_byte},
        {"unknown type", report(unknown), 1, dp::device_error_frame_type},
        {"data count", report(bad_count), 1, dp::device_error_data_count},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        core_fixture f;
        auto res = f.send(r.r);
        ASSERT_EQ(res.reports.size(), r.replies);
        if (r.error >= 0) {
            device_frame rep = f.reply(res);
            EXPECT_TRUE(rep.is_error());
            // The device error code sits at frame byte 4, the first data byte.
            EXPECT_EQ(rep[4], r.error);
        }
        bool refused = false;
        for (auto& e : f.log.since(0))
            refused |= e.direction == sim::wire_direction::refused;
        // A refusal is logged both when no reply comes and when an error reply comes, never for
        // the good report.
        EXPECT_EQ(refused, r.error >= 0 || r.replies == 0);
        EXPECT_EQ(f.w.violations, refused ? 1u : 0u);
    }
}

TEST(SimController, StatusCommandAndParameters)
{
    core_fixture f;
    // Status data byte i shows at frame byte 4 + i, so byte 49 lands at frame byte 53.
    f.w.status[0] = 0x02;
    f.w.status[49] = 0x77;
    auto res = f.send(report(make_status_request()));
    device_frame rep = f.reply(res);
    EXPECT_EQ(rep.type(), dp::req_status);
    EXPECT_EQ(rep.data_count(), 50);
    EXPECT_EQ(rep[4], 0x02);
    EXPECT_EQ(rep[53], 0x77);
    // Only the first `status_count` data bytes are copied into the reply; byte 49 lies past 40 and
    // reads 0.
    f.w.status_count = 40;
    rep = f.reply(f.send(report(make_status_request())));
    EXPECT_EQ(rep[53], 0);  // bytes past the count stay zero

    device_frame cmd = device_frame::make(dp::req_command, dp::count_command);
    cmd[4] = dp::cmd_teach;
    rep = f.reply(f.send(report(cmd)));
    EXPECT_EQ(rep.type(), dp::req_command);
    ASSERT_EQ(f.w.commands.size(), 1u);
    EXPECT_EQ(f.w.commands[0][4], dp::cmd_teach);

    // A count of 4 carries only a 16-bit value; 0xFFFE is stored as -2, so the short form is
    // sign-extended, and the read reply returns it as 32 bits at byte 6.
    device_frame w2 = device_frame::make(dp::req_write_parameter, 4);
    w2.set_u16(4, 3);
    w2.set_u16(6, 0xFFFE);
    rep = f.reply(f.send(report(w2)));
    EXPECT_EQ(rep.type(), dp::req_write_parameter);
    EXPECT_EQ(f.w.parameters[3], -2);
    rep = f.reply(f.send(report(link_test::read_parameter_request(3))));
    EXPECT_EQ(rep.u16(4), 3);
    EXPECT_EQ(int32_t(rep.u32(6)), -2);
}

TEST(SimController, MailboxCommandsDriveTheStatus)
{
    core_fixture f;
    // With 2 polls each, a teach or stop shows its running state for the polls before its end
    // state.
    f.w.scan_status_polls = 2;
    f.w.stop_status_polls = 2;
    auto command = [&](uint8_t c, uint8_t sub = 0) {
        device_frame cmd = device_frame::make(dp::req_command, dp::count_command);
        cmd[4] = c;
        cmd[5] = sub;
        return f.send(report(cmd));
    };
    // Each call polls once, so every call moves the mailbox's poll counters along.
    auto state = [&] { return f.reply(f.send(report(make_status_request())))[4]; };
    command(dp::cmd_teach);
    EXPECT_EQ(state(), 0x02);  // scanning
    device_frame rep = f.reply(f.send(report(make_status_request())));
    // After the teach, data byte 0 is 0x08 and the teach value sits as a 32-bit word at data
    // offset 34.
    EXPECT_EQ(rep[4], 0x08);   // done: OK, with the teach value
    EXPECT_EQ(int32_t(rep.u32(4 + 34)), f.w.teach_value);

    command(dp::cmd_start);
    EXPECT_EQ(state(), 0x02);
    command(dp::cmd_stop);  // the writer polls until scanning is clear
    EXPECT_EQ(state(), 0x02);
    EXPECT_EQ(state(), 0x00);

    command(dp::cmd_step_plus);
    command(dp::cmd_step_plus);
    command(dp::cmd_step_minus);
    // Two step-plus and one step-minus leave 100 in the word at data offset 30.
    EXPECT_EQ(int32_t(f.reply(f.send(report(make_status_request()))).u32(4 + 30)), 100);

    // Reset with sub-command 3: acknowledged, then the controller restarts.
    auto res = command(dp::cmd_reset, 3);
    // The reset is acknowledged before `unplug` is set, so the client sees the ack and then loses
    // the device for `reboot_ms`.
    EXPECT_EQ(f.reply(res).type(), dp::req_command);
    EXPECT_TRUE(res.unplug);
    EXPECT_EQ(res.replug_ms, f.w.reboot_ms);

    // Factory defaults (sub-command 1): the profile's settings again, then the same restart;
    // the commands received stay on record.
    f.w.parameters[dp::param_cu_article] = 1;
    res = command(dp::cmd_reset, 1);
    EXPECT_TRUE(res.unplug);
    EXPECT_NE(f.w.parameters[dp::param_cu_article], 1);
    ASSERT_FALSE(f.w.commands.empty());
    // The recorded command keeps its sub-command at the byte after the command byte.
    EXPECT_EQ(f.w.commands.back()[dp::command_offset + 1], 1);
}

TEST(SimController, LoaderOnlyAnswersStatusWithTheLoaderWord)
{
    // The loader profile answers status with no data bytes; its word is read from the first data
    // position anyway.
    core_fixture f("loader");
    device_frame rep = f.reply(f.send(report(make_status_request())));
    EXPECT_EQ(rep.data_count(), 0);
    EXPECT_EQ(rep.u32(4), dp::loader_status_word);
    rep = f.reply(f.send(report(link_test::read_parameter_request(28))));
    EXPECT_TRUE(rep.is_error());
    EXPECT_EQ(rep[4], dp::device_error_loader_only);
}

TEST(SimFaults, ParseApplyAndConsume)
{
    sim::fault fl;
    std::string err;
    // Malformed specs are refused: an unknown fault kind, a type that is not a number, an unknown
    // key.
    ASSERT_TRUE(sim::parse_fault("error type=0x23 skip=1 times=2 code=30 ttype=3 arg=9 count=3", fl, err)) << err;
    EXPECT_EQ(fl.kind, sim::fault_kind::error_reply);
    EXPECT_EQ(fl.type, 0x23);
    EXPECT_EQ(fl.skip, 1u);
    EXPECT_FALSE(sim::parse_fault("explode", fl, err));
    EXPECT_FALSE(sim::parse_fault("drop type=x", fl, err));
    EXPECT_FALSE(sim::parse_fault("drop colour=1", fl, err));

    core_fixture f;
    // Counting starts at reads of type 0x23: the status request below is another type and leaves
    // `skip` untouched.
    ASSERT_TRUE(sim::parse_fault("error type=0x23 skip=1 times=2 code=30 arg=9 count=3", fl, err));
    f.faults.arm(fl);
    auto read = report(link_test::read_parameter_request(28));
    EXPECT_FALSE(f.reply(f.send(report(make_status_request()))).is_error());  // another type
    EXPECT_FALSE(f.reply(f.send(read)).is_error());                           // skipped
    // With skip=1 the first read passed; the two that follow (times=2) carry `arg` at byte 6 and
    // `code` at byte 4, and the fault is then spent.
    EXPECT_EQ(f.reply(f.send(read))[6], 9);
    EXPECT_EQ(f.reply(f.send(read))[4], 30);
    EXPECT_FALSE(f.reply(f.send(read)).is_error());  // used up
    EXPECT_EQ(f.faults.armed(), 0u);

    struct row {
        const char* spec;
        size_t reports;
        size_t length;
        uint8_t length_byte;
        bool unplug;
    };
    // Each spec shapes the reply to one status request: none, two copies, a 64-byte report, a
    // length byte of 64, or an unplug with no report.
    const row rows[] = {
        {"drop", 0, 0, 0, false},
        {"duplicate", 2, 65, 63, false},
        {"short-report", 1, 64, 63, false},
        {"bad-length", 1, 65, 64, false},
        {"unplug replug=50", 0, 0, 0, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.spec);
        core_fixture g;
        ASSERT_TRUE(sim::parse_fault(r.spec, fl, err));
        g.faults.arm(fl);
        auto res = g.send(report(make_status_request()));
        ASSERT_EQ(res.reports.size(), r.reports);
        EXPECT_EQ(res.unplug, r.unplug);
        for (auto& o : res.reports) {
            EXPECT_EQ(o.report.size(), r.length);
            EXPECT_EQ(o.report[1], r.length_byte);
        }
    }

    // A late delay holds the reply back until the next request and sends it ahead of that one's.
    core_fixture h;
    // The held reply comes out ahead of the next request's own reply, so a client sees a parameter
    // frame where it waits for status.
    ASSERT_TRUE(sim::parse_fault("delay type=0x23 late=1", fl, err));
    h.faults.arm(fl);
    EXPECT_TRUE(h.send(read).reports.empty());
    auto res = h.send(report(make_status_request()));
    ASSERT_EQ(res.reports.size(), 2u);
    EXPECT_EQ(h.reply(res, 0).kind(), dp::kind_parameter);
    EXPECT_EQ(h.reply(res, 1).kind(), dp::kind_status);
}

TEST(SimWireLog, LinesRoundTrip)
{
    sim::wire_log log;
    uint8_t r[] = {0, 63, 7, 0xBB, 0x21};
    // The entry keeps interface index, raw report and note; `format` and `parse` must round-trip
    // all of them.
    log.add(sim::wire_direction::refused, 3, r, sizeof r, "length byte 64");
    log.add(sim::wire_direction::out, 0, nullptr, 0);
    auto all = log.since(0);
    ASSERT_EQ(all.size(), 2u);
    sim::wire_entry back;
    ASSERT_TRUE(sim::wire_log::parse(sim::wire_log::format(all[0]), back));
    EXPECT_EQ(back.direction, sim::wire_direction::refused);
    EXPECT_EQ(back.interface_index, 3);
    EXPECT_EQ(back.report, std::vector<uint8_t>(r, r + sizeof r));
    EXPECT_EQ(back.note, "length byte 64");
    // `frame(0)` is report byte 2, the first byte after the ID and length bytes.
    EXPECT_EQ(back.frame(0), 7);
    ASSERT_TRUE(sim::wire_log::parse(sim::wire_log::format(all[1]), back));
    EXPECT_TRUE(back.report.empty());
    // `since` takes the entries from a sequence number on; here only the second entry is left.
    EXPECT_EQ(log.since(2).size(), 1u);
}

TEST(SimInterface, TextFormRoundTripsAwkwardProducts)
{
    sim::sim_interface i;
    // The trailing space must survive the text form unchanged.
    i.product = "Tarvix 9 ";
    i.usage_page = 0xFF01;
    i.refuse_write_open = true;
    i.device = false;
    sim::sim_interface back;
    std::string err;
    ASSERT_TRUE(sim::parse_interface(sim::format_interface(i), back, err)) << err;
    EXPECT_EQ(back.product, "Tarvix 9 ");
    EXPECT_EQ(back.usage_page, 0xFF01);
    EXPECT_TRUE(back.refuse_write_open);
    EXPECT_FALSE(back.device);
    // `product_readable` was not set above, yet reads true after the round trip.
    EXPECT_TRUE(back.product_readable);
    // Refused: a cut-short percent escape, a number out of range for its key, an unknown key.
    EXPECT_FALSE(sim::parse_interface("product=bad%2", back, err));
    EXPECT_FALSE(sim::parse_interface("in=70000", back, err));
    EXPECT_FALSE(sim::parse_interface("colour=1", back, err));
}

TEST(SimInprocess, TheLinkTalksToTheControllerInTheTestProcess)
{
    hid_link_reset_for_tests();
    platform::hid_fake_backend fake;
    // The fake backend stands in for the platform's HID layer; `inprocess_device` answers the link
    // through it.
    platform::hid_install_backend(&fake);
    {
        sim::inprocess_device dev(fake);
        error_record e;
        ASSERT_TRUE(hid_open(e));
        c_thrrcv thread;
        thread.start();
        device_frame reply;
        ASSERT_TRUE(dev_transact(link_test::read_parameter_request(28), reply.data(), e)) << e.code;
        EXPECT_EQ(reply.u32(6), 0x20u);
        sim::fault fl;
        std::string err;
        // A fault with no type applies to the next request of any kind; the link reports it as a
        // device error with the controller's code.
        ASSERT_TRUE(sim::parse_fault("error code=7 count=2", fl, err));
        dev.faults().arm(fl);
        EXPECT_FALSE(dev_transact(make_status_request(), reply.data(), e));
        EXPECT_EQ(e.code, 7);
        EXPECT_EQ(e.type, err_type_device);
    }
    hid_link_reset_for_tests();
    platform::hid_install_backend(nullptr);
}

}  // namespace

// A memory piece is taken only when it lies wholly inside its area; a lenient controller
// would let a client that runs past the end pass unnoticed.
TEST(SimController, MemoryPiecesStayInsideTheirArea)
{
    struct row {
        const char* name;
        uint8_t area;
        uint32_t offset;
        uint8_t length;
        int error;  // device error, -1 none
    };
    // A piece of at most 49 bytes is taken when offset + length does not exceed the area's size.
    const uint32_t diag = dp::diagnostic_area_size, clone = dp::clone_area_size;
    // The row "offset far past" would wrap a 32-bit offset + length around to 4, so the check must
    // not rest on that sum alone.
    const row rows[] = {
        {"first piece", dp::memory_area_diagnostic, 0, 49, -1},
        {"last piece ends at the end", dp::memory_area_diagnostic, diag - 49, 49, -1},
        {"one byte past the end", dp::memory_area_diagnostic, diag - 48, 49, dp::device_error_memory_offset},
        {"offset at the end", dp::memory_area_clone, clone, 1, dp::device_error_memory_offset},
        {"offset far past", dp::memory_area_clone, 0xFFFFFFF0u, 20, dp::device_error_memory_offset},
        {"clone area's last byte", dp::memory_area_clone, clone - 1, 1, -1},
        {"unknown area", 4, 0, 1, dp::device_error_memory_area},
        {"piece too long", dp::memory_area_clone, 0, 50, dp::device_error_memory_count},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        core_fixture f;
        // Reads and writes go through the same bounds checks; each row tries both against one
        // fixture.
        for (bool write : {false, true}) {
            device_frame q = write ? device_frame::make(dp::req_write_memory, dp::count_block)
                                   : device_frame::make(dp::req_read_memory, dp::count_read_memory);
            q[dp::memory_area_offset] = r.area;
            q.set_u32(dp::memory_address_offset, r.offset);
            q[dp::memory_length_offset] = r.length;
            device_frame rep = f.reply(f.send(report(q)));
            EXPECT_EQ(rep.is_error(), r.error >= 0) << write;
            if (r.error >= 0) {
                EXPECT_EQ(rep[4], r.error) << write;
            }
        }
    }
}

// Value lists as long as the longest curve (7031 sectors of 256 samples) are kept whole.
TEST(SimController, ValueListsHoldTheLongestCurve)
{
    core_fixture f;
    // 7031 × 256 = 1799936 samples; a piece holds `record222_piece / 2` 16-bit samples, 26 by the
    // memory test's 2000 × 26 count.
    const uint32_t longest = 1799936, per = dp::record222_piece / 2;
    auto piece_request = [&](uint8_t type, uint32_t piece) {
        device_frame q = device_frame::make(type, dp::count_block);
        q.set_u16(dp::record_number_offset, 3);
        q.set_u32(dp::record222_piece_offset, piece | dp::value_list_piece_flag);
        for (uint32_t i = 0; i < per; ++i)
            q.set_u16(dp::record222_data_offset + 2 * i, uint16_t(1000 + i));
        return q;
    };
    // The piece holding the final sample: with 26 per piece, (1799936 − 1) / 26 = 69228, which
    // holds samples 1799928 to 1799935, 8 of them.
    const uint32_t last = (longest - 1) / per;
    device_frame rep = f.reply(f.send(report(piece_request(dp::req_write_record222, last))));
    ASSERT_FALSE(rep.is_error());
    // Writing only that piece sizes the list to the curve's length, not to the piece's end; its
    // last sample is 1000 + 7 = 1007.
    ASSERT_EQ(f.w.tool_lists[3].size(), size_t(longest));
    EXPECT_EQ(f.w.tool_lists[3].back(), int16_t(1000 + (longest - 1) % per));

    rep = f.reply(f.send(report(piece_request(dp::req_read_record222, last))));
    ASSERT_FALSE(rep.is_error());
    EXPECT_EQ(rep.u16(dp::record222_data_offset), 1000);
    // Slots of the last piece past the curve's end read back 0.
    EXPECT_EQ(rep.u16(dp::record222_data_offset + 2 * (per - 1)), 0);  // past the curve's end

    // One piece further would start past the longest curve and is refused with a data-count error.
    rep = f.reply(f.send(report(piece_request(dp::req_write_record222, last + 1))));
    ASSERT_TRUE(rep.is_error());
    EXPECT_EQ(rep[4], dp::device_error_data_count);
}

// The control commands answer a wrong call with their usage, and "help" lists them all.
TEST(SimControl, WrongCallsAnswerWithTheUsageAndHelpListsEveryCommand)
{
    // Nothing is served: the folder is never made.
    sim::event_loop loop;
    // The rows share this simulator, so "param 5 -7" must come before "param 5" reads it back.
    sim::simulator s(loop, "/nonexistent/tvxsim");
    struct row {
        const char* line;
        const char* answer;
    };
    // process-data holds bytes 0..139; 138 with 3 bytes would end past 139 and gets the usage
    // text, 136 with 4 bytes ends on 139.
    const row rows[] = {
        {"status 3 1", "error usage: status <offset 4..62> <byte>..."},
        {"status 4 256", "error bad byte 256"},
        {"param", "error usage: param <n> [<value>]"},
        {"param 4711", "error unknown parameter"},
        {"mailbox 1 2 3", "error usage: mailbox <scan polls> <stop polls> <teach value> <reboot ms>"},
        {"unplug 1 2", "error usage: unplug [<replug after ms>]"},
        {"profile nonesuch", "error unknown profile"},
        {"launch", "error unknown command launch"},
        {"   ", "error empty command"},
        {"param 5 -7", "ok"},
        {"param 5", "ok -7"},
        {"scanner-set 0x80", "ok missing"},
        {"process-data 138 1 2 3", "error usage: process-data <offset 0..139> <byte>..."},
        {"process-data 0 1 x", "error bad byte x"},
        {"process-data 136 1 2 3 4", "ok"},
    };
    for (const row& r : rows) {
        const std::vector<std::string> out = s.control(r.line);
        ASSERT_FALSE(out.empty()) << r.line;
        EXPECT_EQ(out.back(), r.answer) << r.line;
    }
    // Help's last line is "ok" after the command lines; only some of them are checked.
    const std::vector<std::string> help = s.control("help");
    ASSERT_EQ(help.back(), "ok");
    for (const char* line : {"ping", "status <offset 4..62> <byte>...", "info-count <index> <count>", "quit"})
        EXPECT_NE(std::find(help.begin(), help.end(), line), help.end()) << line;
}

// A memory area saved whole and replaced from a file: one controller's clone data can be
// compared with another's or given to it. A shorter file replaces the start only.
TEST(SimControl, MemoryAreasSaveAndLoadAsFiles)
{
    sim::event_loop loop;
    sim::simulator s(loop, "/nonexistent/tvxsim");
    testing_support::temp_dir dir;
    const std::string in = dir.file("in.bin"), out = dir.file("out.bin");
    {
        std::ofstream f(in, std::ios::binary);
        // 300 bytes of `i * 13` cut to 8 bits, so byte 299 holds `uint8_t(299 * 13)`.
        for (int i = 0; i < 300; ++i)
            f.put(char(i * 13));
    }
    // Area 3 is the clone area; the reply gives the byte count taken, and bytes from 300 on keep
    // their earlier zeros.
    EXPECT_EQ(s.control("area-load 3 " + in).back(), "ok 300");
    const std::vector<uint8_t>& area = s.state().clone_area;
    EXPECT_EQ(area[299], uint8_t(299 * 13));
    EXPECT_EQ(area[300], 0);
    EXPECT_EQ(s.control("area-save 3 " + out).back(), "ok");
    std::ifstream f(out, std::ios::binary);
    const std::vector<uint8_t> saved((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The save writes the whole area, `clone_area_size` bytes, not just the 300 loaded.
    EXPECT_EQ(saved, area);
    EXPECT_EQ(saved.size(), size_t(dp::clone_area_size));
    // Only areas 2 and 3 are accepted; any other number gets the usage text.
    EXPECT_EQ(s.control("area-load 4 " + in).back(), "error usage: area-load <2|3> <file>");
    EXPECT_EQ(s.control("area-load 3 " + dir.file("missing")).back(), "error cannot read " + dir.file("missing"));
}
