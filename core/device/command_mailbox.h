// The queue of mailbox commands (start, teach, step, stop, reset ...) that the windows
// fill and the link timer sends between its status requests, oldest first.
//
// A command is one frame, or the three frames of a cluster's start or teach; the frames of
// one command share its number. A command leaves the queue acknowledged (its last frame's
// acknowledge came), refused (the controller answered one of its frames with an error: the
// frames after it go with it) or dropped (replaced by another command before it was sent,
// given up after its reply never came, or gone with the link). A window that must know how
// its command ended (a teach, the reset, "Clear KO") watches it.
#pragma once
#include <cstdint>

#include "core/protocol/device_frame.h"

enum class command_fate : uint8_t {
    pending,       // still queued (or sent and not yet answered)
    acknowledged,  // the controller took it
    refused,       // the controller answered with an error
    dropped,       // it never reached the controller, or its reply never came
};

struct command_mailbox_state {
    static constexpr int capacity = 4;
    int32_t count = 0;                // frames queued, 0 to 4
    device_frame frames[capacity];     // slot 0 the newest, slot count-1 the oldest
    uint32_t command_of[capacity] = {};  // the command each slot's frame belongs to
    uint32_t last_command = 0;        // the number the newest command took
    // The commands watched, and how each ended; the oldest watch gives way to a new one.
    struct watch {
        uint32_t command = 0;
        command_fate fate = command_fate::dropped;
    };
    static constexpr int watch_capacity = 4;
    watch watches[watch_capacity];
    int next_watch = 0;
};

// The one queue of the process.
command_mailbox_state& command_mailbox();

// Appends a frame as the newest; a full queue collapses to this frame alone, turned into
// a stop-stepping command.
void queue_request(const device_frame& frame);
// Replaces whatever is queued by this one frame.
void queue_set_single(const device_frame& frame);
// Replaces whatever is queued by three frames sent in the order given: one command.
void queue_set_three(const device_frame& first, const device_frame& second, const device_frame& last);
// The oldest frame (the next to send), or nullptr when the queue is empty.
const device_frame* queue_oldest();
// The oldest frame was acknowledged (or, a step command, sent): it leaves the queue.
void queue_remove_oldest();
// The oldest frame's command leaves the queue with every frame of it still queued: the
// controller refused that frame (`refused`), or its reply never came.
void queue_drop_oldest_command(bool refused);
// Drops everything queued.
void queue_clear();

// Watches the newest queued command and returns its number (0 with an empty queue: nothing
// to watch, its fate is `dropped`).
uint32_t queue_watch_newest();
// How a watched command ended so far; a number not (or no longer) watched reads `dropped`.
command_fate queue_fate(uint32_t command);
