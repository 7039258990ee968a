// The link timer's step without a window: the simulated controller in the process, the
// clock standing still, every step called by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "core/device/command_mailbox.h"
#include "core/device/controller_presence.h"
#include "core/device/link_timer.h"
#include "core/device/reply_dispatcher.h"
#include "core/device/testing/link_seams.h"
#include "platform/clock.h"
#include "sim/controller.h"
#include "tests/core/device_sim_fixture.h"
#include "tests/core/link_test_util.h"

namespace dp = device_protocol;

namespace {

device_frame command(uint8_t cmd, uint8_t marker = 0)
{
    device_frame f = device_frame::make(dp::req_command, dp::count_command);
    f[dp::command_offset] = cmd;
    f[dp::command_offset + 1] = marker;
    return f;
}

class link_step_test : public device_sim_test {
protected:
    void SetUp() override
    {
        device_sim_test::SetUp();
        to_pages = [this](const device_frame& f) {
            paged.push_back(f);
            connected_while_paged = controller_answers();
            if (page_reads) {
                // A page cycle: one request of its own, as the manual page makes them.
                uint8_t block[59];
                page_read_ok = dev_query_info(0, block, page_read_error);
            }
        };
    }

    // Steps until one ends with `want` (the receive thread hands replies over in real time;
    // each step waits a few ms at most), collecting the events on the way.
    link_step_result step_until(link_event want)
    {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            link_step_result r = link_step(session, to_pages);
            events.push_back(r.event);
            if (r.event == want || std::chrono::steady_clock::now() > give_up)
                return r;
        }
    }
    // The frames the controller received, in order.
    std::vector<device_frame> wire_in()
    {
        std::vector<device_frame> out;
        for (const auto& e : dev_->log().since(0))
            if (e.direction == sim::wire_direction::in) {
                device_frame f;
                for (size_t i = 0; i < f.bytes.size(); ++i)
                    f[i] = e.frame(i);
                out.push_back(f);
            }
        return out;
    }
    void wait_for_the_reply()
    {
        // The controller answers within the write; the receive thread hands it over soon after.
        ASSERT_TRUE(hid_wait(5000));
    }

    platform::manual_clock clock_;
    platform::scoped_clock use_clock_{clock_};
    link_session session;
    // The page cycles the window hands every step: they keep what they were given.
    status_reply_pass to_pages;
    std::vector<device_frame> paged;
    bool connected_while_paged = true;
    std::vector<link_event> events;
    bool page_reads = false;
    bool page_read_ok = true;
    error_record page_read_error;
};

TEST_F(link_step_test, status_exchange_reaches_the_pages_and_brings_the_link_up)
{
    const link_step_result r = step_until(link_event::status_frame);
    ASSERT_EQ(r.event, link_event::status_frame);
    EXPECT_TRUE(events.front() == link_event::status_frame || events.front() == link_event::nothing);
    EXPECT_FALSE(r.was_connected);
    EXPECT_TRUE(controller_answers());
    EXPECT_EQ(r.frame.kind(), dp::kind_status);
    // The pages had the reply before the link counted as up.
    ASSERT_EQ(paged.size(), 1u);
    EXPECT_EQ(paged[0].bytes, r.frame.bytes);
    EXPECT_FALSE(connected_while_paged);
    EXPECT_FALSE(reply_waiting(request_class::link_status));
    // One request, however many steps waited for it.
    const auto in = wire_in();
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].type(), dp::req_status);

    // The next step asks again and the link stays up.
    EXPECT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    EXPECT_TRUE(controller_answers());
    EXPECT_EQ(wire_in().size(), 2u);
}

// A command whose send fails while the controller stays: it is not on the wire (nothing
// would ever answer it), it stays queued, and the next step sends it.
TEST_F(link_step_test, a_command_whose_send_failed_stays_queued_and_goes_out_with_the_next_step)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    queue_set_single(command(dp::cmd_stop, 3));
    const command_watch stop = queue_watch_newest();
    const size_t before = wire_in().size();
    fake_.set_write_mode(platform::hid_fake_backend::write_mode::fail);
    const link_step_result failed = link_step(session, to_pages);
    fake_.set_write_mode(platform::hid_fake_backend::write_mode::pending);
    EXPECT_EQ(failed.event, link_event::send_failed);
    EXPECT_TRUE(hid_link_up());
    EXPECT_EQ(queue_on_wire(), nullptr);
    EXPECT_FALSE(reply_waiting(request_class::queued_command));
    EXPECT_EQ(queue_count(), 1);
    EXPECT_EQ(stop.fate(), command_fate::pending);

    EXPECT_EQ(link_step(session, to_pages).event, link_event::command_sent);
    EXPECT_EQ(step_until(link_event::command_frame).event, link_event::command_frame);
    EXPECT_EQ(stop.fate(), command_fate::acknowledged);
    const auto in = wire_in();
    ASSERT_EQ(in.size(), before + 1);
    EXPECT_EQ(in.back()[dp::command_offset], dp::cmd_stop);
}

// A storm of replies nobody asked for (statuses and parameter replies while a stop awaits its
// acknowledge): each is a stray, none settles the stop or reaches the pages as a status, and
// the steps go on at their pace.
TEST_F(link_step_test, a_storm_of_unasked_replies_settles_nothing_and_reaches_no_page)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    arm("drop type=0x02");
    queue_set_single(command(dp::cmd_stop, 4));
    const command_watch stop = queue_watch_newest();
    ASSERT_EQ(link_step(session).event, link_event::command_sent);
    paged.clear();
    const uint64_t strays_before = reply_strays();
    device_frame parameter = device_frame::make(dp::req_read_parameter, 6);
    parameter.set_u16(dp::parameter_number_offset, 28);
    const device_frame status = device_frame::make(dp::req_status, dp::status_data_count);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3000; ++i) {
        fake_.push_report(sim::controller::input_report(i % 2 ? parameter : status, 65), dev_->path());
        link_step(session);
    }
    // What is still on its way is taken by the steps that follow.
    for (int i = 0; i < 200; ++i)
        link_step(session);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_GT(reply_strays(), strays_before);
    EXPECT_TRUE(paged.empty());
    EXPECT_EQ(stop.fate(), command_fate::pending);
    EXPECT_TRUE(reply_waiting(request_class::queued_command));
}

TEST_F(link_step_test, queued_commands_go_out_before_the_status_request_and_leave_when_booked)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    struct row {
        const char* what;
        uint8_t cmd;
    };
    const row rows[] = {
        {"stop", dp::cmd_stop},
        {"step plus", dp::cmd_step_plus},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        // A command goes out only after a status round trip that followed the last command's reply.
        ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
        const size_t before = wire_in().size();
        queue_request(command(c.cmd, 7));
        const link_step_result sent = link_step(session, to_pages);
        EXPECT_EQ(sent.event, link_event::command_sent);
        // It left the queue as it went out and is on the wire until its reply comes.
        EXPECT_EQ(queue_count(), 0);
        ASSERT_TRUE(queue_on_wire() != nullptr);
        EXPECT_EQ((*queue_on_wire())[dp::command_offset], c.cmd);

        // Nothing more goes out while the acknowledge is due.
        wait_for_the_reply();
        const link_step_result ack = link_step(session, to_pages);
        EXPECT_EQ(ack.event, link_event::command_frame);
        EXPECT_FALSE(ack.request_sent);
        EXPECT_EQ(queue_count(), 0);
        EXPECT_FALSE(queue_on_wire() != nullptr);

        const auto in = wire_in();
        ASSERT_EQ(in.size(), before + 1);
        EXPECT_EQ(in.back()[dp::command_offset], c.cmd);
        EXPECT_EQ(in.back()[dp::command_offset + 1], 7);
    }
    // With the queue empty the status request is due again.
    EXPECT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
}

TEST_F(link_step_test, device_error_is_handed_up_and_its_command_booked)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    struct row {
        const char* fault;
        int32_t code, argument;
    };
    const row rows[] = {
        {"error type=0x02 code=19 ttype=3 count=3 arg=4", 19, 4},
        {"error type=0x02 code=21 ttype=3 count=2", 21, 0},  // no argument carried
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.fault);
        // A command goes out only after a status round trip that followed the last command's reply.
        ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
        paged.clear();
        arm(c.fault);
        queue_request(command(dp::cmd_start));
        ASSERT_EQ(link_step(session, to_pages).event, link_event::command_sent);
        wait_for_the_reply();
        const link_step_result r = link_step(session, to_pages);
        ASSERT_EQ(r.event, link_event::device_error);
        EXPECT_EQ(r.error.type, err_type_device);
        EXPECT_EQ(r.error.code, c.code);
        EXPECT_EQ(r.error.severity, err_severity_error);
        EXPECT_EQ(r.error.argument_kind, err_arg_once);
        EXPECT_EQ(r.error.argument, c.argument);
        EXPECT_EQ(queue_count(), 0);
        EXPECT_TRUE(paged.empty());
    }
}

// A command of several frames is one command: the controller refusing one frame refuses it
// all, and the frames after it never go out.
TEST_F(link_step_test, a_refused_frame_drops_the_rest_of_its_command)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    arm("error type=0x02 code=12 count=2 times=1");
    queue_set_three(command(dp::cmd_teach, 1), command(dp::cmd_teach, 2), command(dp::cmd_teach, 3));
    queue_request(command(dp::cmd_stop, 4));  // a command of its own behind it
    ASSERT_EQ(link_step(session, to_pages).event, link_event::command_sent);
    wait_for_the_reply();
    const link_step_result r = link_step(session, to_pages);
    ASSERT_EQ(r.event, link_event::device_error);
    EXPECT_EQ(r.error.code, 12);
    ASSERT_EQ(queue_count(), 1);
    EXPECT_EQ((*queue_oldest())[dp::command_offset + 1], 4);
    ASSERT_EQ(step_until(link_event::command_frame).event, link_event::command_frame);
    std::vector<int> markers;
    for (const device_frame& f : wire_in())
        if (f.kind() == dp::kind_command)
            markers.push_back(f[dp::command_offset + 1]);
    EXPECT_EQ(markers, (std::vector<int>{1, 4}));
}

// A reply that a wait for the idle link takes for the link step is booked as the step would
// book it: a refusal still reaches the step (and the user), and drops the rest of its command.
TEST_F(link_step_test, a_refusal_taken_while_waiting_for_the_idle_link_reaches_the_step)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    arm("error type=0x02 code=12 count=3 arg=5 times=1");
    queue_set_three(command(dp::cmd_start, 1), command(dp::cmd_start, 2), command(dp::cmd_start, 3));
    ASSERT_EQ(link_step(session, to_pages).event, link_event::command_sent);
    // A command of its own, pressed while the start awaits its reply.
    queue_request(command(dp::cmd_stop, 4));
    wait_for_the_reply();
    EXPECT_TRUE(dev_wait_idle());
    EXPECT_EQ(queue_count(), 1);
    // The refusal is shown before anything else goes out, then the stop goes.
    const link_step_result r = link_step(session, to_pages);
    ASSERT_EQ(r.event, link_event::device_error);
    EXPECT_EQ(r.error.code, 12);
    EXPECT_EQ(r.error.argument, 5);
    // The stop goes once a status round trip followed the refusal.
    EXPECT_EQ(step_until(link_event::command_sent).event, link_event::command_sent);
    std::vector<int> markers;
    for (const device_frame& f : wire_in())
        if (f.kind() == dp::kind_command)
            markers.push_back(f[dp::command_offset + 1]);
    EXPECT_EQ(markers, (std::vector<int>{1, 4}));
}

// A command the controller never answered within the wait is given up: it must not go out
// again later, when nobody expects it any more.
TEST_F(link_step_test, a_command_unanswered_past_the_idle_wait_leaves_the_queue)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    arm("drop type=0x02 times=1");
    queue_set_three(command(dp::cmd_start, 1), command(dp::cmd_start, 2), command(dp::cmd_start, 3));
    ASSERT_EQ(link_step(session, to_pages).event, link_event::command_sent);
    // The controller's time runs on while the wait sleeps.
    std::atomic<bool> waiting{true};
    std::thread ticker([&] {
        while (waiting) {
            clock_.advance(500);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const bool idle = dev_wait_idle();
    waiting = false;
    ticker.join();
    EXPECT_FALSE(idle);
    EXPECT_EQ(queue_count(), 0);
    EXPECT_FALSE(queue_on_wire() != nullptr);
    EXPECT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    size_t commands = 0;
    for (const device_frame& f : wire_in())
        commands += f.kind() == dp::kind_command;
    EXPECT_EQ(commands, 1u);
}

TEST_F(link_step_test, a_device_error_does_not_bring_a_down_link_up)
{
    arm("error type=0x02 code=19 ttype=3 count=3 arg=4");
    queue_request(command(dp::cmd_start));
    ASSERT_EQ(link_step(session, to_pages).event, link_event::command_sent);
    wait_for_the_reply();
    const link_step_result r = link_step(session, to_pages);
    ASSERT_EQ(r.event, link_event::device_error);
    EXPECT_FALSE(controller_answers());
}

TEST_F(link_step_test, silence_past_the_reply_time_out_loses_the_link_and_drops_the_queue)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    g_link_settings().reply_timeout_ms = 3000;
    arm("drop times=1000");
    presence_set_loader(true);

    // The request goes out; silent steps before its deadline wait; the first after it gives the
    // link up.
    link_step_result r = link_step(session, to_pages);
    EXPECT_TRUE(r.request_sent);
    EXPECT_EQ(r.event, link_event::nothing);
    EXPECT_TRUE(reply_waiting_for(session.awaiting));
    // A command queued meanwhile waits behind the status request in flight.
    queue_request(command(dp::cmd_stop));
    clock_.advance(2999);
    r = link_step(session, to_pages);
    EXPECT_EQ(r.event, link_event::nothing);
    EXPECT_TRUE(controller_answers());
    EXPECT_EQ(queue_count(), 1);
    clock_.advance(1);
    r = link_step(session, to_pages);
    EXPECT_EQ(r.event, link_event::lost);
    EXPECT_TRUE(r.went_down);
    EXPECT_TRUE(r.was_connected);
    EXPECT_FALSE(controller_answers());
    EXPECT_EQ(session.awaiting, 0u);
    EXPECT_EQ(queue_count(), 0);
    EXPECT_FALSE(controller_in_loader());
    EXPECT_FALSE(reply_waiting(request_class::link_status));

    // While the link is down, a queued command is sent but dropped unless a reply comes.
    queue_request(command(dp::cmd_stop));
    r = link_step(session, to_pages);
    EXPECT_EQ(r.event, link_event::command_sent);
    r = link_step(session, to_pages);
    EXPECT_EQ(r.event, link_event::nothing);
    EXPECT_FALSE(r.went_down);
    EXPECT_EQ(queue_count(), 0);
    EXPECT_FALSE(queue_on_wire() != nullptr);
}

// The step's request given up at its deadline in someone else's pump (an exchange that waited for
// the link timer): the step that comes next finds the link lost from the request's outcome, and
// sends nothing first.
TEST_F(link_step_test, a_deadline_passed_in_another_pump_loses_the_link_at_the_next_step)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    g_link_settings().reply_timeout_ms = 3000;
    arm("drop times=1000");
    ASSERT_TRUE(link_step(session, to_pages).request_sent);
    const size_t sent = wire_in().size();
    clock_.advance(3000);
    reply_pump(0);  // another's pump gives the request up
    EXPECT_FALSE(reply_waiting(request_class::link_status));
    const link_step_result r = link_step(session, to_pages);
    EXPECT_EQ(r.event, link_event::lost);
    EXPECT_TRUE(r.went_down);
    EXPECT_FALSE(r.request_sent);
    EXPECT_FALSE(controller_answers());
    EXPECT_EQ(wire_in().size(), sent);
}

// The controller going silent with a command on the wire, not the status request: the same
// time-out loses the link, and the command did not reach the controller as far as anyone knows.
TEST_F(link_step_test, silence_past_the_reply_time_out_with_a_command_on_the_wire_loses_the_link)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    g_link_settings().reply_timeout_ms = 3000;
    arm("drop times=1000");
    queue_set_single(command(dp::cmd_reset, 5));
    const command_watch reset = queue_watch_newest();
    ASSERT_EQ(link_step(session, to_pages).event, link_event::command_sent);
    ASSERT_NE(queue_on_wire(), nullptr);
    for (int tick = 1; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        const link_step_result r = link_step(session, to_pages);
        EXPECT_EQ(r.event, link_event::nothing);
        EXPECT_FALSE(r.request_sent);
        EXPECT_TRUE(controller_answers());
        EXPECT_EQ(reset.fate(), command_fate::pending);
        clock_.advance(1000);
    }
    clock_.advance(1000);
    const link_step_result r = link_step(session, to_pages);
    EXPECT_EQ(r.event, link_event::lost);
    EXPECT_TRUE(r.went_down);
    EXPECT_FALSE(controller_answers());
    EXPECT_EQ(reset.fate(), command_fate::dropped);
    EXPECT_EQ(queue_on_wire(), nullptr);
    EXPECT_FALSE(reply_waiting(request_class::queued_command));
}

// A controller silent for longer than the reply count, without leaving the bus, and then
// answering again: a lost link ticks slowly, so the count of ticks would hold the status
// request for hours; on the clock it is asked again within seconds and the link comes back at
// its next reply.
TEST_F(link_step_test, a_lost_link_asks_again_on_the_clock_and_comes_back_at_the_next_reply)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    arm("drop times=1000000");
    while (controller_answers()) {
        ASSERT_NE(link_step(session, to_pages).event, link_event::status_frame);
        clock_.advance(1000);
    }

    auto status_requests_sent = [this] {
        const auto in = wire_in();
        return std::count_if(in.begin(), in.end(), [](const device_frame& f) { return f.type() == dp::req_status; });
    };
    const auto before = status_requests_sent();
    // The request goes out and waits its time, however many ticks pass.
    link_step_result r = link_step(session, to_pages);
    ASSERT_TRUE(r.request_sent);
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(link_step(session, to_pages).request_sent);
    EXPECT_EQ(status_requests_sent(), before + 1);
    // Past its time it is given up, and the next step asks again, each time it is due.
    for (int round = 0; round < 3; ++round) {
        clock_.advance(g_link_settings().lost_link_retry_ms);
        EXPECT_FALSE(link_step(session, to_pages).request_sent);
        EXPECT_TRUE(link_step(session, to_pages).request_sent) << round;
    }
    EXPECT_EQ(status_requests_sent(), before + 4);
    EXPECT_FALSE(controller_answers());

    // The controller answers again: the link is up at its first reply.
    dev_->faults().clear();
    clock_.advance(g_link_settings().lost_link_retry_ms);
    r = step_until(link_event::status_frame);
    ASSERT_EQ(r.event, link_event::status_frame);
    EXPECT_TRUE(controller_answers());
}

TEST_F(link_step_test, an_unplug_takes_the_link_down_at_once)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    arm("unplug");
    queue_request(command(dp::cmd_stop));
    const link_step_result r = step_until(link_event::unplugged);
    ASSERT_EQ(r.event, link_event::unplugged);
    EXPECT_TRUE(r.went_down);
    EXPECT_FALSE(controller_answers());
    EXPECT_EQ(queue_count(), 0);
    EXPECT_FALSE(queue_on_wire() != nullptr);
}

// The link tells an unplug to the first poller only. When that is an exchange, the step still
// takes the link down at once, not after the request's deadline.
TEST_F(link_step_test, an_unplug_met_by_an_exchange_of_the_page_cycles_takes_the_link_down_in_that_step)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    page_reads = true;
    arm("unplug type=0x2A");  // the controller leaves instead of answering the page's request
    const size_t before = paged.size();
    link_step_result r;
    while (paged.size() == before)
        r = link_step(session, to_pages);
    EXPECT_FALSE(page_read_ok);
    EXPECT_EQ(page_read_error.type, err_type_usb_host);
    EXPECT_EQ(page_read_error.code, hid_status_unplugged);
    // The step that ran the page cycle ends with the unplug, the reply it took brings nothing up.
    EXPECT_EQ(r.event, link_event::unplugged);
    EXPECT_TRUE(r.went_down);
    EXPECT_FALSE(r.frame_taken());
    EXPECT_FALSE(controller_answers());
    EXPECT_FALSE(controller_unplug_unseen());
    EXPECT_FALSE(reply_waiting(request_class::link_status));
}

TEST_F(link_step_test, an_unplug_met_by_an_exchange_between_steps_is_taken_by_the_next_step)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    arm("unplug type=0x2A");
    uint8_t block[59];
    error_record e;
    EXPECT_FALSE(dev_query_info(0, block, e));
    EXPECT_EQ(e.code, hid_status_unplugged);
    queue_request(command(dp::cmd_stop));  // cannot go out, and does not hold the unplug back
    const link_step_result r = link_step(session, to_pages);
    EXPECT_EQ(r.event, link_event::unplugged);
    EXPECT_TRUE(r.went_down);
    EXPECT_FALSE(controller_answers());
    EXPECT_EQ(queue_count(), 0);
    // Taken once: the next step finds nothing to take down.
    EXPECT_FALSE(link_step(session, to_pages).went_down);
}

TEST_F(link_step_test, an_unplug_while_the_status_request_is_out_ends_the_wait_for_it_at_once)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    arm("drop type=0x21");
    ASSERT_TRUE(link_step(session, to_pages).request_sent);
    ASSERT_TRUE(reply_waiting(request_class::link_status));
    fake_.unplug(dev_->path());
    // The clock stands still: only the unplug can end this wait before its 10 s.
    const auto t0 = std::chrono::steady_clock::now();
    error_record e;
    EXPECT_FALSE(dev_wait_idle_or_error(e));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(e.type, err_type_usb_host);
    EXPECT_EQ(e.code, hid_status_unplugged);
    EXPECT_EQ(link_step(session, to_pages).event, link_event::unplugged);
    EXPECT_FALSE(controller_answers());
}

TEST_F(link_step_test, a_command_that_cannot_go_out_to_a_controller_gone_does_not_hold_its_unplug_back)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    fake_.unplug(dev_->path());
    ASSERT_TRUE(hid_wait(5000));  // the receive thread has seen it
    queue_request(command(dp::cmd_stop));
    const link_step_result r = link_step(session, to_pages);
    EXPECT_EQ(r.event, link_event::unplugged);
    EXPECT_TRUE(r.went_down);
    EXPECT_EQ(queue_count(), 0);
}

TEST_F(link_step_test, a_transfer_owning_the_link_keeps_the_step_away)
{
    queue_request(command(dp::cmd_stop));
    {
        link_hold busy(link_holder::transfer);
        EXPECT_EQ(link_step(session, to_pages).event, link_event::busy);
    }
    EXPECT_TRUE(wire_in().empty());
    EXPECT_EQ(queue_count(), 1);
}

}  // namespace

// An acknowledge carries no number: a copy of it (the controller answering twice, the copy
// coming after the next request went out) must never settle the next command. So the next
// command waits for a status round trip after the reply, the copy meets that status request as
// a stray, and the command the controller refused ends refused (a cluster's frames alike).
TEST_F(link_step_test, a_copy_of_an_acknowledge_never_settles_the_next_command)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    struct row {
        const char* name;
        std::vector<const char*> faults;
        bool start_first;  // a start goes out first; the command is pressed while it awaits its reply
        std::function<void()> press;
    };
    const row rows[] = {
        {"teach pressed while start awaits its acknowledge",
         {"duplicate type=0x02 late=1", "error type=0x02 code=12"},
         true,
         [] { queue_set_single(command(dp::cmd_teach, 2)); }},
        {"stop pressed while start awaits its acknowledge",
         {"duplicate type=0x02 late=1", "error type=0x02 code=12"},
         true,
         [] { queue_set_single(command(dp::cmd_stop, 2)); }},
        {"a cluster teach, the second frame's acknowledge twice, the third refused",
         {"duplicate type=0x02 skip=1 late=1", "error type=0x02 skip=1 code=12"},
         false,
         [] { queue_set_three(command(dp::cmd_teach, 5), command(dp::cmd_teach, 6), command(dp::cmd_teach, 7)); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        dev_->faults().clear();
        ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
        for (const char* f : r.faults)
            arm(f);
        command_watch start;
        if (r.start_first) {
            queue_set_single(command(dp::cmd_start, 1));
            start = queue_watch_newest();
            ASSERT_EQ(step_until(link_event::command_sent).event, link_event::command_sent);
        }
        r.press();
        const command_watch pressed = queue_watch_newest();
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pressed.fate() == command_fate::pending && std::chrono::steady_clock::now() < give_up)
            link_step(session, to_pages);
        EXPECT_EQ(pressed.fate(), command_fate::refused);
        if (r.start_first) {
            EXPECT_EQ(start.fate(), command_fate::acknowledged);
        }
        EXPECT_EQ(dev_->faults().armed(), 0u) << "a fault missed its request";
    }
}

// A status request an exchange gave up (its reply dropped, or not well formed) is forgotten:
// the link step's own status reply is its own, and the link stays up.
TEST_F(link_step_test, a_status_request_an_exchange_gave_up_never_takes_the_link_steps_reply)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    for (const char* fault : {"drop type=0x21", "short-report type=0x21"}) {
        SCOPED_TRACE(fault);
        arm(fault);
        {
            link_test::leaping_clock leap;
            platform::scoped_clock use{leap};
            device_frame reply;
            error_record e;
            EXPECT_FALSE(dev_send_and_wait(make_status_request(), reply.data(), 10000, e));
        }
        paged.clear();
        const size_t before = wire_in().size();
        EXPECT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
        EXPECT_EQ(paged.size(), 1u);
        EXPECT_EQ(wire_in().size(), before + 1);
        EXPECT_TRUE(controller_answers());
    }
}

// The command on the wire when the link counts as down is dropped in one place: the queue and
// the dispatcher agree that nothing waits for it, and the next step asks for the status at once
// instead of waiting for its deadline to pass.
TEST_F(link_step_test, a_command_dropped_with_the_link_down_leaves_nothing_waiting)
{
    arm("drop type=0x02");
    queue_set_single(command(dp::cmd_stop, 3));
    const command_watch stop = queue_watch_newest();
    ASSERT_EQ(link_step(session, to_pages).event, link_event::command_sent);
    const link_step_result dropped = link_step(session, to_pages);
    EXPECT_TRUE(dropped.commands_dropped);
    EXPECT_EQ(stop.fate(), command_fate::dropped);
    EXPECT_EQ(queue_on_wire(), nullptr);
    EXPECT_FALSE(reply_waiting(request_class::queued_command));
    EXPECT_TRUE(link_step(session, to_pages).request_sent);
    EXPECT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    EXPECT_TRUE(controller_answers());
}

// A status reply whose frame was cut short carries bytes the controller never sent: the pages
// never see it; the next status reply is theirs.
TEST_F(link_step_test, a_status_reply_cut_short_never_reaches_the_pages)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    arm("cut type=0x21 count=10");
    paged.clear();
    const size_t before = wire_in().size();
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    ASSERT_EQ(paged.size(), 1u);
    EXPECT_EQ(dev_->faults().armed(), 0u);
    // The cut reply's request and the one whose reply reached the pages.
    EXPECT_EQ(wire_in().size(), before + 2);
}

// A copy of the last status reply that already waits when a step begins (the controller sent it
// twice) answers the request before it: the step takes it as a stray before it asks again, and
// the pages get the controller's status as it is now, not one cycle old.
TEST_F(link_step_test, a_status_reply_waiting_when_a_step_begins_never_answers_the_steps_next_request)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    const device_frame copy = paged.back();
    fake_.push_report(sim::controller::input_report(copy, 65), dev_->path());
    ASSERT_TRUE(hid_wait(5000));
    constexpr size_t position = 30;  // the current position the pages show
    world().status[position] = uint8_t(copy[dp::data_offset + position] + 1);
    paged.clear();
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    ASSERT_EQ(paged.size(), 1u);
    EXPECT_EQ(paged[0][dp::data_offset + position], world().status[position]);
}

// A receive error that already waits when a step begins is the step's result: the window
// shows it (RcvError), and the next steps read on.
TEST_F(link_step_test, a_receive_error_waiting_when_a_step_begins_reaches_the_window)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    fake_.push_read_error(31, dev_->path());
    ASSERT_TRUE(hid_wait(5000));
    const link_step_result r = link_step(session, to_pages);
    EXPECT_EQ(r.event, link_event::receive_error);
    EXPECT_EQ(r.error.code, hid_status_read_error);
    EXPECT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
}

// Save stops the controller with an exchange of its own. After the link step's start, whose
// acknowledge the controller sent twice (the copy coming after the next request went out), the
// stop waits for a status round trip: the copy meets that, and the controller's refusal of the
// stop is the stop's answer, so Save writes nothing into a running controller.
TEST_F(link_step_test, an_exchanges_command_after_the_steps_command_waits_for_a_status_round_trip)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    arm("duplicate type=0x02 late=1");
    queue_set_single(command(dp::cmd_start, 1));
    const command_watch start = queue_watch_newest();
    ASSERT_EQ(step_until(link_event::command_frame).event, link_event::command_frame);
    EXPECT_EQ(start.fate(), command_fate::acknowledged);
    arm("error type=0x02 code=12");
    device_frame reply;
    error_record e;
    EXPECT_FALSE(dev_send_and_wait(command(dp::cmd_stop, 2), reply.data(), 10000, e));
    EXPECT_EQ(e.type, err_type_device);
    EXPECT_EQ(e.code, 12);
    EXPECT_EQ(dev_->faults().armed(), 0u) << "a fault missed its request";
}

// A cluster's start is one command of three frames: they go out back to back, with no status
// request between them, and the start is acknowledged only once a status reply after the third
// acknowledge proved the acknowledges were their own. A copy of an acknowledge among them (at
// once, or after the next frame went out) or a refusal fails it, and the link step shows why:
// the controller's refusal, or host error 7 for a copy. A link that goes before the proof drops
// it, even when the controller is back in time to answer the next status request.
TEST_F(link_step_test, a_clusters_frames_go_back_to_back_and_one_status_reply_after_them_proves_them)
{
    struct row {
        const char* name;
        const char* fault;
        command_fate fate;
        int16_t type;  // of the error shown
        int32_t code;
        size_t frames;  // frames sent (0: as the copy and the next frame meet)
    };
    const row rows[] = {
        {"every acknowledge once", "", command_fate::acknowledged, 0, 0, 3},
        {"the first acknowledge twice, the copy after the second frame went out", "duplicate type=0x02 late=1",
         command_fate::refused, err_type_host, host_error_wrong_reply, 0},
        {"the first acknowledge twice at once", "duplicate type=0x02", command_fate::refused, err_type_host,
         host_error_wrong_reply, 0},
        {"the third frame refused", "error type=0x02 skip=2 code=12", command_fate::refused, err_type_device, 12, 3},
        {"every acknowledge once, the controller gone at the status request after them",
         "unplug type=0x21 replug=0", command_fate::dropped, 0, 0, 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        dev_->faults().clear();
        ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
        if (*r.fault)
            arm(r.fault);
        const size_t from = wire_in().size();
        queue_set_three(command(dp::cmd_start, 1), command(dp::cmd_start, 2), command(dp::cmd_start, 3));
        const command_watch start = queue_watch_newest();
        link_step_result shown;
        bool proven_by_status = false;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < give_up &&
               (start.fate() == command_fate::pending ||
                (start.fate() == command_fate::refused && shown.event != link_event::device_error))) {
            const link_step_result s = link_step(session, to_pages);
            if (s.event == link_event::device_error)
                shown = s;
            if (start.fate() == command_fate::acknowledged && !proven_by_status)
                proven_by_status = s.event == link_event::status_frame;
        }
        EXPECT_EQ(start.fate(), r.fate);
        if (r.fate == command_fate::acknowledged) {
            EXPECT_TRUE(proven_by_status);
            EXPECT_NE(shown.event, link_event::device_error);
        } else if (r.fate == command_fate::dropped) {
            EXPECT_NE(shown.event, link_event::device_error);
        } else {
            EXPECT_EQ(shown.event, link_event::device_error);
            EXPECT_EQ(shown.error.type, r.type);
            EXPECT_EQ(shown.error.code, r.code);
        }
        // The start's frames, and nothing between them.
        const auto wire = wire_in();
        std::vector<uint8_t> in;
        for (size_t i = from; i < wire.size(); ++i)
            in.push_back(wire[i].kind() == dp::kind_command ? wire[i][dp::command_offset + 1] : 0);
        while (!in.empty() && in.front() == 0)
            in.erase(in.begin());
        const auto last = std::find_if(in.rbegin(), in.rend(), [](uint8_t m) { return m != 0; });
        in.erase(last.base(), in.end());
        if (r.frames) {
            EXPECT_EQ(in.size(), r.frames);
        }
        for (size_t i = 0; i < in.size(); ++i)
            EXPECT_EQ(in[i], i + 1) << "the start's frames go back to back";
        EXPECT_EQ(dev_->faults().armed(), 0u) << "a fault missed its request";
    }
}

// A controller that restarts under a transfer, while the link step does not run: the exchange
// that meets its unplug marks it gone, and an operation that took something unproven before
// cannot prove it any more, even once the link is open again (USB host error 10). The first
// reply to any request ends "gone", whoever pumped, and operations are proven as always again;
// the link step still learns of the unplug when it runs, but keeps what was queued after the
// controller answered again: a cluster start queued then goes out whole and is acknowledged.
// A stop pressed before the restart went with the controller that left.
TEST_F(link_step_test, after_a_restart_nothing_before_it_is_proven_and_nothing_after_it_is_dropped)
{
    ASSERT_EQ(step_until(link_event::status_frame).event, link_event::status_frame);
    hid_settings().reopen_interval_ms = 20;
    queue_set_single(command(dp::cmd_stop, 9));
    const command_watch stop = queue_watch_newest();
    const std::vector<uint8_t> block(dp::scanner_block, 0x42);
    error_record e;
    const bool done = dev_in_operation(e, [&] {
        if (!dev_write_scanner_block(0x80, 0, block.data(), e))
            return false;
        fake_.unplug(dev_->path());
        // Whoever pumps next meets the unplug; the controller is back at once.
        EXPECT_TRUE(hid_wait(5000));
        error_record status;
        EXPECT_FALSE(reply_pump_waiting(status));
        EXPECT_EQ(status.code, hid_status_unplugged);
        fake_.replug(dev_->path());
        EXPECT_TRUE(link_test::wait_until([] { return hid_link_up(); }));
        return true;
    });
    EXPECT_FALSE(done);
    EXPECT_EQ(e.type, err_type_usb_host);
    EXPECT_EQ(e.code, hid_code_no_device);

    uint32_t value = 0;
    world().parameters[dp::param_hw_config] = 0x515;
    EXPECT_TRUE(dev_read_param_u32(dp::param_hw_config, value, e)) << e.type << "/" << e.code;
    EXPECT_FALSE(controller_gone());
    EXPECT_TRUE(controller_unplug_unseen());
    EXPECT_TRUE(dev_write_scanner_block(0x80, 1, block.data(), e)) << e.type << "/" << e.code;
    EXPECT_EQ(stop.fate(), command_fate::dropped);
    EXPECT_EQ(queue_count(), 0);

    const size_t from = wire_in().size();
    queue_set_three(command(dp::cmd_start, 1), command(dp::cmd_start, 2), command(dp::cmd_start, 3));
    const command_watch start = queue_watch_newest();
    bool unplug_taken = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (start.fate() == command_fate::pending && std::chrono::steady_clock::now() < give_up) {
        const link_step_result r = link_step(session, to_pages);
        if (r.event == link_event::unplugged) {
            unplug_taken = true;
            // Down and up again in one step: steps that take no reply drop nothing.
            EXPECT_TRUE(r.answered_since);
            EXPECT_TRUE(r.went_down);
            EXPECT_TRUE(controller_answers());
        }
        EXPECT_FALSE(r.commands_dropped);
    }
    EXPECT_TRUE(unplug_taken);
    EXPECT_FALSE(controller_unplug_unseen());
    EXPECT_EQ(start.fate(), command_fate::acknowledged);
    const auto wire = wire_in();
    size_t frames = 0;
    for (size_t i = from; i < wire.size(); ++i)
        frames += wire[i].kind() == dp::kind_command;
    EXPECT_EQ(frames, 3u);
}
