#include <gtest/gtest.h>

#include <string>

#include "core/device/command_mailbox.h"

namespace dp = device_protocol;

namespace {

device_frame command(uint8_t cmd, uint8_t tag)
{
    device_frame f = device_frame::make(dp::req_command, dp::count_command);
    f[dp::command_offset] = cmd;
    f[10] = tag;  // tells the frames apart
    return f;
}

// The queue as (command, tag) pairs, oldest first.
std::string drain()
{
    std::string s;
    while (const device_frame* f = queue_oldest()) {
        s += std::to_string((*f)[dp::command_offset]) + char('a' + (*f)[10]) + " ";
        queue_remove_oldest();
    }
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
    EXPECT_EQ(command_mailbox().count, 0);
    queue_remove_oldest();
    EXPECT_EQ(command_mailbox().count, 0);
}

// How a watched command (a teach, "Clear KO", a reset) ends: only the acknowledge of its last
// frame is "acknowledged"; replaced before it went out, cleared with the link, given up or
// refused in any of its frames, it did not reach the controller as asked.
TEST(CommandMailbox, FateOfAWatchedCommand)
{
    struct row {
        const char* name;
        void (*after)();  // what happens to the watched three-frame command
        command_fate fate;
        int left;  // frames queued afterwards
    };
    const row rows[] = {
        {"all three acknowledged", [] { for (int i = 0; i < 3; ++i) queue_remove_oldest(); },
         command_fate::acknowledged, 0},
        {"two of three acknowledged", [] { queue_remove_oldest(); queue_remove_oldest(); }, command_fate::pending, 1},
        {"first frame refused", [] { queue_drop_oldest_command(true); }, command_fate::refused, 0},
        {"second frame refused", [] { queue_remove_oldest(); queue_drop_oldest_command(true); },
         command_fate::refused, 0},
        {"given up unanswered", [] { queue_drop_oldest_command(false); }, command_fate::dropped, 0},
        {"replaced before it went out", [] { queue_set_single(command(dp::cmd_stop, 9)); }, command_fate::dropped, 1},
        {"gone with the link", [] { queue_clear(); }, command_fate::dropped, 0},
        {"a full queue collapsing",
         [] {
             queue_request(command(dp::cmd_step_plus, 9));
             queue_request(command(dp::cmd_step_plus, 9));
         },
         command_fate::dropped, 1},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        command_mailbox() = command_mailbox_state{};
        queue_set_three(command(dp::cmd_teach, 1), command(dp::cmd_teach, 2), command(dp::cmd_teach, 3));
        const uint32_t watched = queue_watch_newest();
        ASSERT_NE(watched, 0u);
        EXPECT_EQ(queue_fate(watched), command_fate::pending);
        c.after();
        EXPECT_EQ(queue_fate(watched), c.fate);
        EXPECT_EQ(command_mailbox().count, c.left);
    }
    // A refusal takes its own command only: a command queued behind it stays.
    command_mailbox() = command_mailbox_state{};
    queue_set_three(command(dp::cmd_start, 1), command(dp::cmd_start, 2), command(dp::cmd_start, 3));
    queue_request(command(dp::cmd_step_plus, 4));
    queue_drop_oldest_command(true);
    EXPECT_EQ(drain(), "3e ");
    // Nothing queued: nothing to watch.
    EXPECT_EQ(queue_watch_newest(), 0u);
    EXPECT_EQ(queue_fate(0), command_fate::dropped);
    command_mailbox() = command_mailbox_state{};
}

}  // namespace
