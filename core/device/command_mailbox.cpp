#include "core/device/command_mailbox.h"

namespace {

command_mailbox_state::watch* find_watch(uint32_t command)
{
    if (command == 0)
        return nullptr;
    for (auto& w : command_mailbox().watches)
        if (w.command == command)
            return &w;
    return nullptr;
}

// A command left the queue: a watch on it learns how.
void settle(uint32_t command, command_fate fate)
{
    if (auto* w = find_watch(command); w && w->fate == command_fate::pending)
        w->fate = fate;
}

bool still_queued(uint32_t command)
{
    const auto& q = command_mailbox();
    for (int i = 0; i < q.count; ++i)
        if (q.command_of[i] == command)
            return true;
    return false;
}

// Everything queued leaves unsent.
void drop_all()
{
    auto& q = command_mailbox();
    for (int i = 0; i < q.count; ++i)
        settle(q.command_of[i], command_fate::dropped);
    q.count = 0;
}

uint32_t new_command() { return ++command_mailbox().last_command; }

}  // namespace

command_mailbox_state& command_mailbox()
{
    static command_mailbox_state q;
    return q;
}

void queue_request(const device_frame& frame)
{
    auto& q = command_mailbox();
    if (q.count >= command_mailbox_state::capacity) {
        // A full queue means the keys run ahead of the controller: stop the movement.
        drop_all();
        q.count = 1;
        q.frames[0] = frame;
        q.frames[0][device_protocol::command_offset] = device_protocol::cmd_stop_stepping;
        q.command_of[0] = new_command();
        return;
    }
    for (int i = q.count; i > 0; --i) {
        q.frames[i] = q.frames[i - 1];
        q.command_of[i] = q.command_of[i - 1];
    }
    q.frames[0] = frame;
    q.command_of[0] = new_command();
    ++q.count;
}

void queue_set_single(const device_frame& frame)
{
    auto& q = command_mailbox();
    drop_all();
    q.count = 1;
    q.frames[0] = frame;
    q.command_of[0] = new_command();
}

void queue_set_three(const device_frame& first, const device_frame& second, const device_frame& last)
{
    auto& q = command_mailbox();
    drop_all();
    q.frames[2] = first;
    q.frames[1] = second;
    q.frames[0] = last;
    q.command_of[0] = q.command_of[1] = q.command_of[2] = new_command();
    q.count = 3;
}

const device_frame* queue_oldest()
{
    auto& q = command_mailbox();
    return q.count > 0 ? &q.frames[q.count - 1] : nullptr;
}

void queue_remove_oldest()
{
    auto& q = command_mailbox();
    if (q.count == 0)
        return;
    const uint32_t command = q.command_of[q.count - 1];
    --q.count;
    if (!still_queued(command))
        settle(command, command_fate::acknowledged);
}

void queue_drop_oldest_command(bool refused)
{
    auto& q = command_mailbox();
    if (q.count == 0)
        return;
    const uint32_t command = q.command_of[q.count - 1];
    while (q.count > 0 && q.command_of[q.count - 1] == command)
        --q.count;
    settle(command, refused ? command_fate::refused : command_fate::dropped);
}

void queue_clear() { drop_all(); }

uint32_t queue_watch_newest()
{
    auto& q = command_mailbox();
    if (q.count == 0)
        return 0;
    const uint32_t command = q.command_of[0];
    if (!find_watch(command)) {
        q.watches[q.next_watch] = {command, command_fate::pending};
        q.next_watch = (q.next_watch + 1) % command_mailbox_state::watch_capacity;
    }
    return command;
}

command_fate queue_fate(uint32_t command)
{
    const auto* w = find_watch(command);
    return w ? w->fate : command_fate::dropped;
}
