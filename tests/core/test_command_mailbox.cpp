#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/device/command_mailbox.h"
#include "core/device/reply_dispatcher.h"
#include "core/device/testing/link_seams.h"
#include "platform/clock.h"
#include "tests/core/link_test_util.h"

namespace dp = device_protocol;

namespace {

device_frame command(uint8_t cmd, uint8_t tag)
{
    device_frame f = device_frame::make(dp::req_command, dp::count_command);
    f[dp::command_offset] = cmd;
    f[10] = tag;  // tells the frames apart
    return f;
}

const device_frame ack = device_frame::make(dp::req_command, 0);
// The controller's refusal: "the last process is not finished", with its text type.
device_frame refused_frame(uint8_t count, uint8_t code)
{
    device_frame f = device_frame::make(uint8_t(dp::req_command | dp::type_error), count);
    f[dp::error_code_offset] = code;
    f[dp::error_type_offset] = 3;
    return f;
}
const device_frame refusal = refused_frame(2, dp::device_error_busy);

// The queue and the dispatcher, which knows the frame on the wire, start empty.
void reset_all()
{
    queue_reset_for_tests();
    reply_dispatcher_reset_for_tests();
}

// The oldest frame goes out and its reply comes.
void send_and_answer(const device_frame& reply = ack)
{
    queue_mark_sent();
    reply_dispatch(reply, dp::frame_size);
}

// A status round trip: it proves the acknowledges before it.
void status_round_trip()
{
    link_test::expect_request(request_class::link_status, make_status_request());
    device_frame reply = device_frame::make(dp::req_status, dp::status_data_count);
    reply_dispatch(reply, dp::frame_size);
}

// The queue as (command, tag) pairs in the order they go out, each acknowledged, with a status
// round trip at the end.
std::string drain()
{
    std::string s;
    while (const device_frame* f = queue_oldest()) {
        s += std::to_string((*f)[dp::command_offset]) + char('a' + (*f)[10]) + " ";
        send_and_answer();
    }
    status_round_trip();
    return s;
}

TEST(CommandMailbox, QueueAndReplace)
{
    struct step {
        char op;  // r: queue_request, s: queue_set_single, t: three frames
        uint8_t cmd, tag;
    };
    struct row {
        const char* name;
        std::vector<step> steps;
        const char* expected;
    };
    const row rows[] = {
        {"oldest first", {{'r', 3, 0}, {'r', 4, 1}, {'r', 3, 2}}, "3a 4b 3c "},
        {"four fit", {{'r', 3, 0}, {'r', 3, 1}, {'r', 3, 2}, {'r', 4, 3}}, "3a 3b 3c 4d "},
        {"a fifth collapses to stop stepping", {{'r', 3, 0}, {'r', 3, 1}, {'r', 3, 2}, {'r', 3, 3}, {'r', 4, 4}}, "5e "},
        {"single replaces the queue", {{'r', 3, 0}, {'r', 3, 1}, {'s', 7, 2}}, "7c "},
        {"three frames go out in their order", {{'r', 3, 0}, {'t', 1, 5}}, "1f 1g 1h "},
        {"requests after three", {{'t', 2, 0}, {'r', 3, 3}}, "2a 2b 2c 3d "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        queue_clear();
        for (const auto& s : r.steps) {
            if (s.op == 'r')
                queue_request(command(s.cmd, s.tag));
            else if (s.op == 's')
                queue_set_single(command(s.cmd, s.tag));
            else
                queue_set_three(command(s.cmd, s.tag), command(s.cmd, uint8_t(s.tag + 1)),
                                command(s.cmd, uint8_t(s.tag + 2)));
        }
        EXPECT_EQ(drain(), r.expected);
    }
    EXPECT_EQ(queue_count(), 0);
    send_and_answer();  // nothing queued, nothing on the wire
    EXPECT_EQ(queue_count(), 0);
    EXPECT_EQ(queue_on_wire(), nullptr);
}

// How a watched command (a teach, "Clear KO", a reset) ends: only the acknowledge of its last
// frame, proven by a status round trip after it, is "acknowledged"; a copy of an acknowledge
// among its replies refuses it; replaced before all of it went out, cleared with the link, given up
// or refused in any of its frames, it did not reach the controller as asked.
TEST(CommandMailbox, FateOfAWatchedCommand)
{
    struct row {
        const char* name;
        void (*after)();  // what happens to the watched three-frame command
        command_fate fate;
        int left;  // frames queued afterwards
    };
    const row rows[] = {
        {"all three acknowledged and proven",
         [] {
             for (int i = 0; i < 3; ++i)
                 send_and_answer();
             status_round_trip();
         },
         command_fate::acknowledged, 0},
        {"all three acknowledged, no status reply yet", [] { for (int i = 0; i < 3; ++i) send_and_answer(); },
         command_fate::pending, 0},
        {"a copy of the first acknowledge taken as the second's",
         [] {
             send_and_answer();
             send_and_answer();
             send_and_answer();
             reply_dispatch(ack, dp::frame_size);  // the third's own comes after: a stray
         },
         command_fate::refused, 0},
        {"two of three acknowledged", [] { send_and_answer(); send_and_answer(); }, command_fate::pending, 1},
        {"first frame refused", [] { send_and_answer(refusal); }, command_fate::refused, 0},
        {"second frame refused", [] { send_and_answer(); send_and_answer(refusal); }, command_fate::refused, 0},
        // An error reply whose count does not carry its code and text type is no refusal: the
        // command did not reach the controller as asked, and no refusal of the controller's is kept.
        {"first frame answered by an error reply of count 0",
         [] {
             send_and_answer(refused_frame(0, dp::device_error_busy));
             device_frame shown;
             EXPECT_FALSE(reply_take_refusal(shown));
         },
         command_fate::dropped, 0},
        {"second frame answered by an error reply of count 1",
         [] {
             send_and_answer();
             send_and_answer(refused_frame(1, dp::device_error_busy));
         },
         command_fate::dropped, 0},
        {"given up unanswered", [] { queue_mark_sent(); reply_give_up_class(request_class::queued_command); }, command_fate::dropped, 0},
        {"replaced before it went out", [] { queue_set_single(command(dp::cmd_stop, 9)); }, command_fate::dropped, 1},
        {"replaced after its first frame went out",
         [] {
             queue_mark_sent();
             queue_set_single(command(dp::cmd_stop, 9));
             reply_dispatch(ack, dp::frame_size);
         },
         command_fate::dropped, 1},
        {"gone with the link", [] { queue_clear(); }, command_fate::dropped, 0},
        {"gone with the link while on the wire", [] { queue_mark_sent(); queue_clear(); }, command_fate::dropped, 0},
        {"a full queue collapsing",
         [] {
             queue_request(command(dp::cmd_step_plus, 9));
             queue_request(command(dp::cmd_step_plus, 9));
         },
         command_fate::dropped, 1},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        reset_all();
        queue_set_three(command(dp::cmd_teach, 1), command(dp::cmd_teach, 2), command(dp::cmd_teach, 3));
        const command_watch watched = queue_watch_newest();
        ASSERT_FALSE(watched.empty());
        EXPECT_EQ(watched.fate(), command_fate::pending);
        c.after();
        EXPECT_EQ(watched.fate(), c.fate);
        EXPECT_EQ(queue_count(), c.left);
    }
    // A refusal takes its own command only: a command queued behind it stays.
    reset_all();
    queue_set_three(command(dp::cmd_start, 1), command(dp::cmd_start, 2), command(dp::cmd_start, 3));
    queue_request(command(dp::cmd_step_plus, 4));
    send_and_answer(refusal);
    EXPECT_EQ(drain(), "3e ");
    // Nothing queued: nothing to watch.
    EXPECT_TRUE(queue_watch_newest().empty());
    EXPECT_EQ(command_watch().fate(), command_fate::dropped);
    reset_all();
}

// Each command is settled by its own last frame, whatever is queued behind it: a single frame by
// its acknowledge, a cluster's three by a status round trip after the third acknowledge. A
// status reply after an earlier frame of a cluster (an exchange's, between two steps) proves
// nothing: the frames after it were not even sent.
TEST(CommandMailbox, ACommandIsSettledByItsOwnLastFrameWhateverIsQueuedBehindIt)
{
    void (*const three)() = [] {
        queue_set_three(command(dp::cmd_start, 1), command(dp::cmd_start, 2), command(dp::cmd_start, 3));
    };
    void (*const step)() = [] { queue_request(command(dp::cmd_step_plus, 4)); };
    struct row {
        const char* name;
        void (*first)();  // queued first, then `second`; each is watched
        void (*second)();
        const char* steps;  // a: the oldest frame goes out and is acknowledged; s: a status round trip
        // Each command's fate after each step: p pending, a acknowledged.
        const char* first_fates;
        const char* second_fates;
    };
    const row rows[] = {
        {"a step with another behind it", step, step, "aa", "aa", "pa"},
        {"a cluster with a step behind it", three, step, "aaasa", "pppaa", "ppppa"},
        {"a cluster, a status reply after its first frame", three, step, "asaasa", "ppppaa", "pppppa"},
    };
    auto letter = [](command_fate f) {
        return f == command_fate::pending ? 'p' : f == command_fate::acknowledged ? 'a' : 'x';
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        reset_all();
        r.first();
        const command_watch first = queue_watch_newest();
        r.second();
        const command_watch second = queue_watch_newest();
        std::string first_fates, second_fates;
        for (const char* s = r.steps; *s; ++s) {
            if (*s == 'a')
                send_and_answer();
            else
                status_round_trip();
            first_fates += letter(first.fate());
            second_fates += letter(second.fate());
        }
        EXPECT_EQ(first_fates, r.first_fates);
        EXPECT_EQ(second_fates, r.second_fates);
    }
    reset_all();
}

// An acknowledge marks the newest request sent when it came: only a status asked after that one
// shows the cycle the command started. A cluster's command keeps its last frame's mark.
TEST(CommandMailbox, AnAcknowledgeMarksTheNewestRequestSentWhenItCame)
{
    for (const bool cluster : {false, true}) {
        SCOPED_TRACE(cluster ? "a cluster's command" : "a single frame");
        reset_all();
        if (cluster)
            queue_set_three(command(dp::cmd_start, 1), command(dp::cmd_start, 2), command(dp::cmd_start, 3));
        else
            queue_request(command(dp::cmd_step_plus, 1));
        const command_watch watch = queue_watch_newest();
        if (cluster) {
            send_and_answer();
            send_and_answer();
        }
        queue_mark_sent();
        // A status request goes out while the last frame's acknowledge is on its way.
        const request_id status = link_test::expect_request(request_class::link_status, make_status_request());
        reply_dispatch(ack, dp::frame_size);
        EXPECT_EQ(watch.answered_after(), status);
        device_frame reply = device_frame::make(dp::req_status, dp::status_data_count);
        reply_dispatch(reply, dp::frame_size);
        EXPECT_EQ(watch.fate(), command_fate::acknowledged);
        EXPECT_EQ(watch.answered_after(), status);
    }
    reset_all();
}

// A command pressed while another awaits its reply replaces what is queued, never the frame on
// the wire: that frame's reply settles its own command, and the new command goes out next,
// whole and once.
TEST(CommandMailbox, AReplySettlesTheCommandOnTheWireNotItsReplacement)
{
    struct row {
        const char* name;
        void (*replace)();  // the second command, pressed while the first is on the wire
        const device_frame& reply;  // the first command's reply
        command_fate first;
        const char* then_sent;
    };
    const row rows[] = {
        {"stop, start acknowledged", [] { queue_set_single(command(dp::cmd_stop, 4)); }, ack,
         command_fate::acknowledged, "7e "},
        {"stop, start refused", [] { queue_set_single(command(dp::cmd_stop, 4)); }, refusal, command_fate::refused,
         "7e "},
        {"cluster teach, start acknowledged",
         [] {
             queue_set_three(command(dp::cmd_teach, 4), command(dp::cmd_teach, 5), command(dp::cmd_teach, 6));
         },
         ack, command_fate::acknowledged, "2e 2f 2g "},
        {"cluster teach, start refused",
         [] {
             queue_set_three(command(dp::cmd_teach, 4), command(dp::cmd_teach, 5), command(dp::cmd_teach, 6));
         },
         refusal, command_fate::refused, "2e 2f 2g "},
        {"steps collapsing", [] { for (int i = 0; i < 5; ++i) queue_request(command(dp::cmd_step_plus, 4)); }, ack,
         command_fate::acknowledged, "5e "},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        reset_all();
        queue_set_single(command(dp::cmd_start, 0));
        const command_watch first = queue_watch_newest();
        queue_mark_sent();
        c.replace();
        const command_watch second = queue_watch_newest();
        ASSERT_NE((*queue_on_wire())[10], 4);  // the first command is still the one out
        reply_dispatch(c.reply, dp::frame_size);
        EXPECT_EQ(first.fate(), c.first);
        EXPECT_EQ(second.fate(), command_fate::pending);
        EXPECT_EQ(drain(), c.then_sent);
        EXPECT_EQ(second.fate(), command_fate::acknowledged);
    }
    // A reply with nothing on the wire (a late or stray one) settles nothing.
    reset_all();
    queue_set_single(command(dp::cmd_stop, 1));
    const command_watch queued = queue_watch_newest();
    reply_dispatch(ack, dp::frame_size);
    EXPECT_EQ(queued.fate(), command_fate::pending);
    EXPECT_EQ(queue_count(), 1);
    reset_all();
}

// The controller leaving takes the command on the wire with it, whoever met the unplug: as far as
// anyone knows it did not reach the controller, and a window waiting for it (a reset's message)
// stops waiting. The frames still queued go too; a command acknowledged before keeps its fate.
TEST(CommandMailbox, ACommandOnTheWireGoesWithTheControllerThatLeft)
{
    struct row {
        const char* name;
        command_watch (*before)();  // queues the watched command and sends what goes out
        command_fate fate;
    };
    const row rows[] = {
        {"a reset on the wire",
         [] {
             queue_set_single(command(dp::cmd_reset, 1));
             const command_watch w = queue_watch_newest();
             queue_mark_sent();
             return w;
         },
         command_fate::dropped},
        {"a reset on the wire, a step queued behind it",
         [] {
             queue_request(command(dp::cmd_reset, 1));
             const command_watch w = queue_watch_newest();
             queue_request(command(dp::cmd_step_plus, 2));
             queue_mark_sent();
             return w;
         },
         command_fate::dropped},
        {"a cluster's first frame on the wire",
         [] {
             queue_set_three(command(dp::cmd_start, 1), command(dp::cmd_start, 2), command(dp::cmd_start, 3));
             const command_watch w = queue_watch_newest();
             queue_mark_sent();
             return w;
         },
         command_fate::dropped},
        {"a reset acknowledged",
         [] {
             queue_set_single(command(dp::cmd_reset, 1));
             const command_watch w = queue_watch_newest();
             send_and_answer();
             return w;
         },
         command_fate::acknowledged},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        reset_all();
        const command_watch watched = r.before();
        // What a pump does when it meets the unplug.
        reply_give_up_all();
        for (const auto& unplugged : reply_unplug_observers())
            unplugged();
        EXPECT_EQ(watched.fate(), r.fate);
        EXPECT_EQ(queue_on_wire(), nullptr);
        EXPECT_EQ(queue_count(), 0);
    }
    reset_all();
}

// A watch lasts as long as its holder keeps it, however many commands are watched meanwhile;
// and a start, teach, stop or reset acknowledged after a command takes its cycle over, while a
// KO reset or a step does not.
TEST(CommandMailbox, WatchesLastAndACycleIsTakenOverOnlyByACycleCommand)
{
    reset_all();
    queue_set_single(command(dp::cmd_teach, 0));
    const command_watch teach = queue_watch_newest();
    queue_mark_sent();
    // Six "Clear KO" presses while the teach awaits its reply: each replaces the one before.
    std::vector<command_watch> clear_ko;
    for (uint8_t i = 1; i <= 6; ++i) {
        queue_set_single(command(dp::cmd_reset_ko, i));
        clear_ko.push_back(queue_watch_newest());
    }
    reply_dispatch(ack, dp::frame_size);
    EXPECT_EQ(teach.fate(), command_fate::acknowledged);
    send_and_answer();
    for (size_t i = 0; i < clear_ko.size(); ++i)
        EXPECT_EQ(clear_ko[i].fate(), i + 1 < clear_ko.size() ? command_fate::dropped : command_fate::acknowledged) << i;
    queue_request(command(dp::cmd_step_plus, 7));
    send_and_answer();
    EXPECT_EQ(teach.fate(), command_fate::acknowledged);
    EXPECT_FALSE(queue_cycle_taken_over(teach));
    for (uint8_t c : {dp::cmd_start, dp::cmd_teach, dp::cmd_stop, dp::cmd_test_scan, dp::cmd_reset}) {
        SCOPED_TRACE(int(c));
        queue_set_single(command(dp::cmd_teach, 10));
        const command_watch next_teach = queue_watch_newest();
        send_and_answer();
        queue_set_single(command(c, 8));
        send_and_answer(refusal);
        EXPECT_FALSE(queue_cycle_taken_over(next_teach));  // refused: the teach's cycle runs on
        queue_set_single(command(c, 9));
        send_and_answer();
        EXPECT_TRUE(queue_cycle_taken_over(next_teach));
    }
    reset_all();
}

// What runs when an outcome settles may call anything of the dispatcher: the outcomes a walk over
// its records finds settled are settled after the walk, whichever walk it was (the give-up at a
// deadline, a reply, a give-up by the owner, the link's end), so a hook that gives everything up
// or gives up the command on the wire changes no record under a walk.
TEST(CommandMailbox, ASettleHookMayCallBackIntoTheDispatcher)
{
    platform::manual_clock clock;
    platform::scoped_clock use(clock);
    struct row {
        const char* name;
        void (*hook)();
        void (*settle)();  // how the outcomes come to settle
        request_fate fate;
    };
    const row rows[] = {
        {"everything given up, at the deadlines", [] { reply_give_up_all(); }, [] { reply_pump(0); },
         request_fate::dropped},
        {"the command on the wire given up, at the deadlines", [] { queue_clear(); }, [] { reply_pump(0); },
         request_fate::dropped},
        {"everything given up, by the owner", [] { reply_give_up_all(); },
         [] { reply_give_up_class(request_class::queued_command); }, request_fate::dropped},
        {"everything given up, as the link ends", [] { reply_give_up_all(); }, [] { reply_give_up_all(); },
         request_fate::dropped},
        {"everything given up, at a refusal", [] { reply_give_up_all(); },
         [] { reply_dispatch(refusal, dp::frame_size); }, request_fate::refused},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        reset_all();
        std::vector<std::shared_ptr<request_outcome>> outcomes;
        int hooks_run = 0;
        for (uint8_t tag = 0; tag < 3; ++tag) {
            auto o = std::make_shared<request_outcome>();
            o->on_settle = [&hooks_run, hook = r.hook](const request_outcome&) {
                ++hooks_run;
                hook();
            };
            request_spec spec;
            spec.cls = request_class::queued_command;
            spec.frame = command(dp::cmd_stop, tag);
            spec.timeout_ms = 1000;
            spec.outcome = o;
            outcomes.push_back(o);
            reply_expect(spec);
            spec = request_spec{};
            spec.cls = request_class::link_status;
            spec.frame = make_status_request();
            spec.timeout_ms = 1000;
            reply_expect(spec);
        }
        clock.advance(1000);
        r.settle();
        EXPECT_EQ(outcomes[0]->fate, r.fate);
        for (const auto& o : outcomes)
            EXPECT_NE(o->fate, request_fate::pending);
        EXPECT_EQ(hooks_run, 3);
        EXPECT_FALSE(reply_waiting(request_class::queued_command));
        EXPECT_FALSE(reply_waiting(request_class::link_status));
    }
    reset_all();
}

}  // namespace
