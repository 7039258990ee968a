// The queue of mailbox commands (start, teach, step, stop, reset ...) that the windows
// fill and the link timer sends between its status requests, oldest first, one at a time.
//
// A command is one frame, or the three frames of a cluster's start or teach; the frames of
// one command share its record. The frame the link sent and whose reply it still awaits is
// on the wire: it has left the queue, the reply dispatcher alone knows it (reply_dispatcher.h),
// and only its reply, its give-up or the link's end settles anything. Replacing the
// queue (a stop, a teach, "Clear KO", a reset, a cluster's three frames, the collapse of a
// full queue) drops only frames not yet sent, never the one on the wire; the replacement
// goes out once that one is answered.
//
// A command ends acknowledged (the acknowledge of its last frame came), refused (the
// controller answered one of its frames with an error: the frames after it go with it) or
// dropped (replaced before all of it was sent, given up after its reply never came, or gone
// with the link). A window that must know how its command ended (a teach, the reset,
// "Clear KO") keeps a watch on it for as long as it needs to.
#pragma once
#include <cstdint>
#include <memory>

#include "core/device/reply_dispatcher.h"
#include "core/protocol/device_frame.h"

// How a command ended: its outcome as the dispatcher settles it.
using command_fate = request_fate;

// One command as the queue keeps it: its number (in the order the windows asked for them) and
// its outcome, which its frames' replies settle (request_outcome: the fate and when it was
// acknowledged; a cluster's command is proven by the dispatcher after its last frame).
struct command_record : request_outcome {
    uint32_t number = 0;
    uint8_t command = 0;  // the command byte it was queued with
    uint8_t frames = 1;   // 1, or the three frames of a cluster's start or teach
    bool sent = false;    // a frame of it went out
};

// A window's hold on one command: how it ended, for as long as the window keeps the watch.
// An empty watch reads `dropped` and number 0.
class command_watch {
public:
    command_watch() = default;
    explicit command_watch(std::shared_ptr<const command_record> r) : record_(std::move(r)) {}
    command_fate fate() const { return record_ ? record_->fate : command_fate::dropped; }
    uint32_t number() const { return record_ ? record_->number : 0; }
    uint64_t answered_after() const { return record_ ? record_->answered_after : 0; }
    // A frame of the command went out (a dropped command that never did left the controller as it was).
    bool sent() const { return record_ && record_->sent; }
    bool empty() const { return !record_; }
    void reset() { record_.reset(); }

private:
    std::shared_ptr<const command_record> record_;
};

// The queue's capacity in frames.
constexpr int command_queue_capacity = 4;

// Appends a frame as the newest; a full queue collapses to this frame alone, turned into
// a stop-stepping command.
void queue_request(const device_frame& frame);
// Replaces whatever is queued (not the frame on the wire) by this one frame.
void queue_set_single(const device_frame& frame);
// Replaces whatever is queued (not the frame on the wire) by three frames sent in the
// order given: one command.
void queue_set_three(const device_frame& first, const device_frame& second, const device_frame& last);
// The oldest queued frame (the next to send), or nullptr when the queue is empty.
const device_frame* queue_oldest();
// Sends the oldest queued frame through the dispatcher (reply_send()): when the link took it,
// it leaves the queue and is on the wire, known to the dispatcher with its command's outcome
// and its deadline `timeout_ms` from now, until its reply comes or the deadline passes.
// Returns the dispatcher's id of it; 0 with nothing queued, a frame still on the wire, or a
// send that failed (`err`; the frame stays queued).
request_id queue_send_oldest(uint32_t timeout_ms, error_record& err);
// The frame on the wire (the dispatcher's), or nullptr.
const device_frame* queue_on_wire();
// The oldest queued frame continues a command whose earlier frame was acknowledged: it goes
// right after that acknowledge, as the frames of a cluster go back to back.
bool queue_oldest_continues();
// Everything queued is dropped, and the frame on the wire is given up through the dispatcher
// (a reply that still comes settles nothing; until it comes or a later reply shows it never
// will, the link is out of step).
void queue_clear();

// Frames queued and not yet sent, 0 to 4 (testing/link_seams.h shows them).
int queue_count();
// An empty queue, no command numbered yet and none acknowledged. The frame on the wire is the
// dispatcher's: reply_dispatcher_reset_for_tests() forgets it.
void queue_reset_for_tests();

// A watch on the newest queued command (empty with nothing queued).
command_watch queue_watch_newest();
// True when a command that starts, stops or resets a cycle was acknowledged after `watched`
// was: the cycle the controller runs now is no longer that command's.
bool queue_cycle_taken_over(const command_watch& watched);
