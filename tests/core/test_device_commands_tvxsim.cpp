// The command set against the tvxsim server process: a profile chosen through the control
// socket, the system information read through the HID sockets, and the long writes checked
// in the server's own state.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>
#include <utility>

#include "core/device/command_mailbox.h"
#include "core/device/controller_presence.h"
#include "core/device/device_commands.h"
#include "core/device/device_exchange.h"
#include "core/device/device_info.h"
#include "core/device/link_timer.h"
#include "core/device/reply_dispatcher.h"
#include "core/device/reply_proof.h"
#include "core/image/core_state.h"
#include "core/link/hid_link.h"
#include "core/link/hid_receive_thread.h"
#include "platform/clock.h"
#include "tests/core/core_fixture.h"
#include "tests/core/link_test_util.h"
#include "tests/sim/tvxsim_process.h"

namespace {

namespace dp = device_protocol;

class CommandsServer : public core_test {
protected:
    void SetUp() override
    {
        core_test::SetUp();
        sim_ = std::make_unique<testing_support::tvxsim_process>();
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        error_record e;
        ASSERT_TRUE(hid_open(e)) << e.code;
        thread_.start();
    }
    void TearDown() override
    {
        thread_.stop_and_wait();
        core_test::TearDown();
        sim_.reset();
    }
    std::string ask(const std::string& line)
    {
        std::string result;
        EXPECT_TRUE(sim_->control().command(line, &result)) << line << ": " << result;
        return result;
    }

    std::unique_ptr<testing_support::tvxsim_process> sim_;
    hid_receive_thread thread_;
};

TEST_F(CommandsServer, ProfilesRecordsAndStreamThroughTheServer)
{
    ask("profile premium-pm-x");
    error_record e;
    ASSERT_TRUE(dev_read_system_info(e)) << e.type << "/" << e.code;
    EXPECT_EQ(g_device_info().family_code, 0x34);
    EXPECT_TRUE(g_device_info().extended_valid);
    EXPECT_TRUE(g_device_info().profinet_present);

    // A block changed through the control socket shows in the next read.
    ask("info-count 2 17");
    ASSERT_TRUE(dev_read_system_info(e));
    EXPECT_EQ(g_device_info().article_number, 5206718u);

    std::vector<uint8_t> config(2016, 0x5A);
    config[0] = 9;
    config[1] = config[2] = config[3] = 0;
    ASSERT_TRUE(dev_write_records36(config.data(), "K9", e)) << e.code;
    EXPECT_EQ(ask("records36"), "complete=1 received=0xfffffffff config=9");

    std::vector<uint8_t> stream(55, 0x11);
    ASSERT_TRUE(dev_write_stream(stream.data(), uint32_t(stream.size()), e));
    EXPECT_EQ(ask("stream"), "bytes=108 complete=1");

    std::vector<uint8_t> block(56, 0x42);
    block[0] = 'U';
    block[1] = 0;
    ASSERT_TRUE(dev_write_scanner_block(0x80, 0, block.data(), e));
    EXPECT_EQ(ask("scanner-set 0x80"), "U");
    EXPECT_EQ(ask("scanner-set 0x81"), "missing");
    EXPECT_EQ(ask("scanner-set 0"), "P003 S20 long");

    ask("profile loader");
    EXPECT_FALSE(dev_read_system_info(e));
    EXPECT_EQ(e.code, 10);
}

TEST_F(CommandsServer, ProcessDataSetThroughTheServerArrivesInItsThreePieces)
{
    // A controller without a fieldbus image: the block starts all zero.
    ask("profile premium-21");
    // Bytes across both piece borders and the block's last byte.
    error_record e;
    ask("process-data 0 0x01 0x00 0x00 0x00");
    ask("process-data 56 0xA1 0xA2 0xA3 0xA4");
    ask("process-data 114 0xB1 0xB2 0xB3 0xB4");
    ask("process-data 139 0xEE");
    for (int type = 0; type < 3; ++type)
        ASSERT_TRUE(dev_query_info_typed(type, e)) << type << ": " << e.code;
    const auto& b = g_dev_commands().process_data;
    const std::pair<size_t, uint8_t> expected[] = {{0, 0x01}, {56, 0xA1}, {57, 0xA2}, {58, 0xA3}, {59, 0xA4},
                                                   {114, 0xB1}, {115, 0xB2}, {116, 0xB3}, {117, 0xB4},
                                                   {139, 0xEE}, {138, 0x00}};
    for (const auto& [at, value] : expected)
        EXPECT_EQ(b[at], value) << at;

    // Out of the block, or not a byte: refused, the block unchanged.
    std::string r;
    for (const char* line : {"process-data 139 1 2", "process-data -1 1", "process-data 140 1", "process-data 5",
                             "process-data 0 9 256"})
        EXPECT_FALSE(sim_->control().command(line, &r)) << line;
    ASSERT_TRUE(dev_query_info_typed(0, e));
    EXPECT_EQ(b[0], 0x01);
}

// A page's request sent while the link timer's Start or Teach still waits for its acknowledge
// waits for that acknowledge first: the controller answers in order, and the acknowledge taken
// as the request's reply would fail it (host error 7).
TEST_F(CommandsServer, ARequestWaitsForTheAcknowledgeOfACommandStillInFlight)
{
    ask("pace on");  // replies leave in order, one per USB frame
    link_session session;
    for (uint8_t command : {dp::cmd_start, dp::cmd_teach}) {
        SCOPED_TRACE(int(command));
        ask("fault delay type=0x02 ms=300");
        device_frame f = device_frame::make(dp::req_command, dp::count_command);
        f[dp::command_offset] = command;
        queue_set_single(f);
        // The teach goes once a status round trip followed the start's acknowledge.
        link_event sent = link_event::nothing;
        for (int i = 0; i < 10000 && sent != link_event::command_sent; ++i)
            sent = link_step(session).event;
        ASSERT_EQ(sent, link_event::command_sent);
        ASSERT_TRUE(queue_on_wire() != nullptr);
        uint8_t block[59];
        error_record e;
        EXPECT_TRUE(dev_query_info(0, block, e)) << e.type << "/" << e.code;
        EXPECT_FALSE(queue_on_wire() != nullptr);
        EXPECT_EQ(queue_count(), 0);  // the acknowledge was booked
        // and the link step takes it as its own before it sends anything else.
        EXPECT_EQ(link_step(session).event, link_event::command_frame);
    }
}

// A record read given up while its reply is late: the next read, of another record, takes
// its own record and not the late one. The controller holds the reply back until the next
// request comes, so it arrives after the give-up however slowly the test runs.
TEST_F(CommandsServer, ALateRecordReplyIsNotTakenByTheNextRead)
{
    ask("profile premium-pm-tools");
    ask("pace on");
    std::vector<uint8_t> tool0(dp::record222_size), again(dp::record222_size), tool3(dp::record222_size);
    bool found = false;
    error_record e;
    ASSERT_TRUE(dev_read_record222(false, 0, found, tool0.data(), e)) << e.code;
    ASSERT_TRUE(found);
    ASSERT_TRUE(dev_read_record222(false, 3, found, tool3.data(), e)) << e.code;
    ASSERT_NE(tool0, tool3);
    ask("fault delay type=0x2C index=3 late=1 times=1");
    const uint64_t from = sim_->control().log_next_seq();
    {
        link_test::leaping_clock clock;
        platform::scoped_clock use(clock);
        EXPECT_FALSE(dev_read_record222(false, 3, found, again.data(), e));
        EXPECT_EQ(e.code, hid_code_no_reply);
    }
    std::fill(again.begin(), again.end(), 0);
    ASSERT_TRUE(dev_read_record222(false, 0, found, again.data(), e)) << e.type << "/" << e.code;
    EXPECT_TRUE(found);
    EXPECT_EQ(again, tool0);
    // The late reply did come: after the given-up request, once the next read's first one went in.
    const std::vector<sim::wire_entry> wire = sim_->control().wire_log(from);
    const auto late = std::find_if(wire.begin(), wire.end(), [](const sim::wire_entry& w) {
        return w.direction == sim::wire_direction::out && !w.note.empty();
    });
    ASSERT_NE(late, wire.end());
    EXPECT_EQ(std::count_if(wire.begin(), late,
                            [](const sim::wire_entry& w) { return w.direction == sim::wire_direction::in; }),
              2);
}

// A command given up while its acknowledge is late (the idle wait of a page ran out): the
// next command goes out only after a status request was answered, so the late acknowledge
// settles the command it belongs to and each command learns its own end.
TEST_F(CommandsServer, AfterAGiveUpNoCommandReplyIsTakenAsTheNextCommands)
{
    ask("pace on");
    const auto command = [](uint8_t c, uint8_t function) {
        device_frame f = device_frame::make(dp::req_command, dp::count_command);
        f[dp::command_offset] = c;
        f[dp::command_offset + 1] = function;
        return f;
    };
    struct row {
        const char* what;
        const char* second_fault;  // for the next command's frames ("" none)
        uint8_t next;              // the next command
        bool cluster;              // queued as a cluster's three frames
        command_fate fate;
    };
    const row rows[] = {
        {"a teach refused", "fault error type=0x02 index=2 code=12 ms=300", dp::cmd_teach, false,
         command_fate::refused},
        {"a stop taken", "", dp::cmd_stop, false, command_fate::acknowledged},
        {"a stop refused", "fault error type=0x02 index=7 code=12", dp::cmd_stop, false, command_fate::refused},
        {"a cluster's start", "", dp::cmd_start, true, command_fate::acknowledged},
    };
    link_session session;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Settle the link: the controller answers, nothing is out, nothing is known.
        while (!controller_answers() || queue_on_wire() || queue_count() > 0 || !reply_command_may_go())
            link_step(session);
        const uint64_t from = sim_->control().log_next_seq();
        ask("fault delay type=0x02 index=1 ms=1500 times=1");
        // The start's reply comes long after its deadline.
        g_link_settings().reply_timeout_ms = 300;
        queue_set_single(command(dp::cmd_start, 9));
        const command_watch start = queue_watch_newest();
        ASSERT_EQ(link_step(session).event, link_event::command_sent);
        // A page's exchange waits for the idle link until the start is given up at its deadline.
        EXPECT_FALSE(dev_wait_idle());
        g_link_settings().reply_timeout_ms = link_timer_settings{}.reply_timeout_ms;
        EXPECT_EQ(start.fate(), command_fate::dropped);
        // The link counts as lost until the controller answers again, the start's late reply
        // sent by then.
        const auto start_answered = [&] {
            for (const sim::wire_entry& e : sim_->control().wire_log(from))
                if (e.direction == sim::wire_direction::out && (e.frame(dp::type_offset) & dp::type_kind_mask) == dp::kind_command)
                    return true;
            return false;
        };
        const auto back_by = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((!controller_answers() || !start_answered() || !reply_command_may_go()) &&
               std::chrono::steady_clock::now() < back_by)
            link_step(session);
        ASSERT_TRUE(controller_answers());
        if (*r.second_fault)
            ask(r.second_fault);
        if (r.cluster)
            queue_set_three(command(r.next, 4), command(r.next, 5), command(r.next, 6));
        else
            queue_set_single(command(r.next, 12));
        const command_watch next = queue_watch_newest();
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (next.fate() == command_fate::pending && std::chrono::steady_clock::now() < give_up)
            link_step(session);
        EXPECT_EQ(next.fate(), r.fate);
        EXPECT_EQ(start.fate(), command_fate::dropped);
        // On the wire: the start, its late acknowledge, then every frame of the next command.
        std::vector<std::string> wire;
        for (const sim::wire_entry& e : sim_->control().wire_log(from))
            if ((e.frame(dp::type_offset) & dp::type_kind_mask) == dp::kind_command)
                wire.push_back(std::string(e.direction == sim::wire_direction::in ? "in:" : "out:") +
                               std::to_string(e.frame(dp::command_offset) | 0) +
                               (e.direction == sim::wire_direction::in ? "/" + std::to_string(e.frame(5)) : ""));
        std::vector<std::string> want = {"in:1/9", "out:0"};
        for (uint8_t f : r.cluster ? std::vector<uint8_t>{4, 5, 6} : std::vector<uint8_t>{12})
            want.push_back("in:" + std::to_string(r.next) + "/" + std::to_string(f)), want.push_back("out:0");
        if (r.fate == command_fate::refused)
            want.back() = "out:12";
        EXPECT_EQ(wire, want);
    }
}

}  // namespace
