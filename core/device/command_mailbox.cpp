#include "core/device/command_mailbox.h"

#include "core/device/reply_dispatcher.h"
#include "core/device/testing/link_seams.h"

namespace dp = device_protocol;

namespace {

using record_ptr = std::shared_ptr<command_record>;

struct command_mailbox_state {
    static constexpr int capacity = command_queue_capacity;
    int32_t count = 0;              // frames queued and not yet sent, 0 to 4
    device_frame frames[capacity];  // slot 0 the newest, slot count-1 the oldest
    record_ptr command_of[capacity];  // the command each slot's frame belongs to
    uint32_t last_command = 0;  // the number the newest command took
    // The newest acknowledged command that starts, stops or resets a cycle (start, teach,
    // stop, test scan, reset): whatever cycle a status shows after it is that command's.
    uint32_t last_cycle_command = 0;
};

// The one queue of the process.
command_mailbox_state& command_mailbox()
{
    static command_mailbox_state q;
    return q;
}

// Every queued frame leaves unsent; the frame on the wire stays. A command whose first frame
// is on the wire loses the rest and so does not reach the controller as asked.
void drop_queued()
{
    auto& q = command_mailbox();
    record_ptr dropped[command_mailbox_state::capacity];
    const int count = q.count;
    for (int i = 0; i < count; ++i)
        dropped[i] = std::move(q.command_of[i]);
    q.count = 0;
    for (int i = 0; i < count; ++i)
        if (dropped[i])
            dropped[i]->settle(command_fate::dropped);
}

// The frames of one command still queued leave with it; the others keep their order.
void drop_queued_of(const command_record* command)
{
    auto& q = command_mailbox();
    int kept = 0;
    for (int i = 0; i < q.count; ++i) {
        if (q.command_of[i].get() == command)
            continue;
        q.frames[kept] = q.frames[i];
        q.command_of[kept] = q.command_of[i];
        ++kept;
    }
    for (int i = kept; i < q.count; ++i)
        q.command_of[i].reset();
    q.count = kept;
}

bool ends_a_cycle(uint8_t command)
{
    return command == dp::cmd_start || command == dp::cmd_teach || command == dp::cmd_stop ||
           command == dp::cmd_test_scan || command == dp::cmd_reset;
}

// What the queue does when a command settles, whoever settled it: an acknowledged command that
// starts, stops or resets a cycle owns the cycles that follow; a refused or dropped one takes
// its frames still queued along.
void command_settled(const request_outcome& outcome)
{
    auto& q = command_mailbox();
    const auto& command = static_cast<const command_record&>(outcome);
    if (command.fate == command_fate::acknowledged) {
        if (ends_a_cycle(command.command) && command.number > q.last_cycle_command)
            q.last_cycle_command = command.number;
        return;
    }
    drop_queued_of(&command);
}

// The queue hears of every unplug, whoever met it, from the start: the commands still queued
// were meant for the controller that left.
struct unplug_listener {
    unplug_listener() { reply_unplug_observers().push_back([] { drop_queued(); }); }
};
const unplug_listener listening_for_unplug;

record_ptr new_command(const device_frame& frame)
{
    auto r = std::make_shared<command_record>();
    r->number = ++command_mailbox().last_command;
    r->command = frame[dp::command_offset];
    r->on_settle = command_settled;
    return r;
}

// Takes the oldest queued frame off the queue when `send` put it on the wire.
template <class Send>
request_id send_oldest(uint32_t timeout_ms, Send send)
{
    auto& q = command_mailbox();
    if (q.count == 0 || reply_command_on_wire())
        return 0;
    const record_ptr& command = q.command_of[q.count - 1];
    request_spec spec;
    spec.cls = request_class::queued_command;
    spec.frame = q.frames[q.count - 1];
    spec.timeout_ms = timeout_ms;
    spec.outcome = command;
    spec.proven_together = command && command->frames > 1;
    // The frame after this one, if any, is the next oldest and belongs to the same command.
    spec.last_frame = !(q.count > 1 && q.command_of[q.count - 2] == command);
    const request_id id = send(spec);
    if (id == 0)
        return 0;
    if (command)
        command->sent = true;
    q.command_of[q.count - 1].reset();
    --q.count;
    return id;
}

}  // namespace

void queue_request(const device_frame& frame)
{
    auto& q = command_mailbox();
    if (q.count >= command_mailbox_state::capacity) {
        // A full queue means the keys run ahead of the controller: stop the movement.
        drop_queued();
        q.count = 1;
        q.frames[0] = frame;
        q.frames[0][dp::command_offset] = dp::cmd_stop_stepping;
        q.command_of[0] = new_command(q.frames[0]);
        return;
    }
    for (int i = q.count; i > 0; --i) {
        q.frames[i] = q.frames[i - 1];
        q.command_of[i] = q.command_of[i - 1];
    }
    q.frames[0] = frame;
    q.command_of[0] = new_command(frame);
    ++q.count;
}

void queue_set_single(const device_frame& frame)
{
    auto& q = command_mailbox();
    drop_queued();
    q.count = 1;
    q.frames[0] = frame;
    q.command_of[0] = new_command(frame);
}

void queue_set_three(const device_frame& first, const device_frame& second, const device_frame& last)
{
    auto& q = command_mailbox();
    drop_queued();
    q.frames[2] = first;
    q.frames[1] = second;
    q.frames[0] = last;
    q.command_of[0] = q.command_of[1] = q.command_of[2] = new_command(first);
    q.command_of[0]->frames = 3;
    q.count = 3;
}

const device_frame* queue_oldest()
{
    auto& q = command_mailbox();
    return q.count > 0 ? &q.frames[q.count - 1] : nullptr;
}

request_id queue_send_oldest(uint32_t timeout_ms, error_record& err)
{
    return send_oldest(timeout_ms, [&](const request_spec& spec) { return reply_send(spec, err); });
}

request_id queue_mark_sent(uint32_t timeout_ms)
{
    return send_oldest(timeout_ms, [](const request_spec& spec) { return reply_expect(spec); });
}

const device_frame* queue_on_wire() { return reply_command_on_wire(); }

bool queue_oldest_continues()
{
    const auto& q = command_mailbox();
    if (q.count == 0)
        return false;
    const record_ptr& c = q.command_of[q.count - 1];
    return c && c->sent && c->fate == command_fate::pending;
}

void queue_clear()
{
    drop_queued();
    reply_give_up_class(request_class::queued_command);
}

int queue_count() { return command_mailbox().count; }

const device_frame& queue_frame(int slot)
{
    auto& q = command_mailbox();
    return q.frames[slot >= 0 && slot < command_mailbox_state::capacity ? slot : 0];
}

void queue_reset_for_tests() { command_mailbox() = command_mailbox_state{}; }

command_watch queue_watch_newest()
{
    auto& q = command_mailbox();
    return q.count > 0 ? command_watch(q.command_of[0]) : command_watch();
}

bool queue_cycle_taken_over(const command_watch& watched)
{
    return command_mailbox().last_cycle_command > watched.number();
}
