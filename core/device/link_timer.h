// One step of the link timer, without a window: send the oldest queued command, else the
// status request; take what the receive thread left; book acknowledges; give the link up when
// the step's request goes unanswered until its deadline. The main window calls link_step()
// from its timer slot and keeps the labels, the LED, the boxes and the page dispatch.
//
// The caller hands the step what the pages do with a status reply (the page cycles): every
// status reply the step takes goes there before the step returns, so the window decodes it
// only after the pages had it. GUI thread only, like the link itself.
#pragma once
#include <cstdint>
#include <functional>

#include "core/device/reply_dispatcher.h"
#include "core/protocol/device_frame.h"
#include "core/protocol/error_record.h"

// What the step keeps between ticks. The main window's link state extends it. Whether the
// controller answers is controller_presence.h's.
struct link_session {
    request_id awaiting = 0;  // the step's newest request (its status request or a command frame)
};

// Tunable only by tests: how long the reply of the step's request may take while the link is up
// before the link counts as lost, and how long a status request sent while the link is lost
// waits for its reply before the next step asks again. Both are the requests' deadlines in the
// dispatcher, on the clock, whatever the timer's interval.
struct link_timer_settings {
    uint32_t reply_timeout_ms = request_timeout_ms;
    uint32_t lost_link_retry_ms = 2000;
};
link_timer_settings& g_link_settings();

enum class link_event : uint8_t {
    nothing,        // no reply this tick, or one that was not well formed
    busy,           // a holder owns the link (link_owner.h): neither sent nor polled
    send_failed,    // the oldest command could not be written; it stays queued
    command_sent,   // the oldest queued command went out; the step ends with it
    status_frame,   // a status reply was taken (`frame`)
    command_frame,  // a command acknowledge was taken and booked (`frame`)
    device_error,   // a command acknowledge carrying the controller's error (`frame`, `error`)
    other_frame,    // another reply came (`frame`): a stray, or the late reply of a request given up
    receive_error,  // the receive thread failed to read (`error`; see hid_receive_sub_code())
    driver_error,   // the link reported another status (`error.code`)
    lost,           // the step's request went unanswered until its deadline; the queue and the requests known dropped
    unplugged,      // the controller left the bus; the queue and the requests known dropped
};

struct link_step_result {
    link_event event = link_event::nothing;
    bool request_sent = false;   // the step sent the status request
    bool was_connected = false;  // the controller answered when the step began
    bool went_down = false;      // the step marked the link down (it was up)
    bool commands_dropped = false;  // queued commands were dropped because the link is down
    // The unplug taken is older than a reply: the controller answered again since (a restart).
    // The link went down (`went_down`) and is up again at once; what was asked of the
    // controller after it answered again stays.
    bool answered_since = false;
    device_frame frame;          // the reply taken, zero behind its data
    error_record error;

    bool frame_taken() const
    {
        return event == link_event::status_frame || event == link_event::command_frame ||
               event == link_event::device_error || event == link_event::other_frame;
    }
};

// The page cycles: called with each status reply link_step() takes, before the step marks
// the link up and before the window decodes the reply. The manual mode page reads its
// cyclic block, fieldbus, process-monitor, self-check and error-buffer data there, and the
// plotter redraws its status display; an exchange they make may meet an unplug, which the
// step then takes. Empty: no page cycles.
using status_reply_pass = std::function<void(const device_frame& status_reply)>;

// One tick's work on the link, which must be open. Every reply reaches the step through the
// reply dispatcher (reply_dispatcher.h), which knows which request each one answers. In order:
//  - while the link is held (link_owner.h: any holder) nothing is done;
//  - what already waits in the mailbox goes to the request it answers, and an answer of the
//    step's own that the dispatcher holds (taken in another's wait) is taken before anything
//    is sent, so that a copy of a reply is a stray before anything new could take it; then,
//    while neither the status request nor a command waits for its reply: the oldest queued
//    command is sent (it leaves the queue as it goes out, and stays on the wire until its
//    reply comes) and the step ends (also when the send fails, unless the controller is gone:
//    then the step goes on to find its unplug); with an empty queue, while the link is out of
//    step after a give-up, or until a status reply came after the last command's reply (an
//    acknowledge carries nothing that tells it from a copy of itself), the status request is
//    sent;
//  - the reply is taken: an answer the dispatcher holds, else one report the receive thread
//    left, given to the request it answers (waiting for it a few ms after a send, and a slice
//    of its time left while the step's request is still awaited, rather than spinning);
//  - every request of the step goes out with its deadline (`reply_timeout_ms` while the link
//    is up, `lost_link_retry_ms` while it is down); when the dispatcher gives the step's request
//    up at it, whoever pumped, a link that was up is lost: the queue and every request known are
//    dropped, the loader state is forgotten and the link goes down; a lost link asks again at
//    the next step;
//  - an unplug does the same at once;
//  - a status reply goes to the page cycles (`to_pages`); a command reply has settled the
//    command on the wire and nothing else (command_mailbox.h): an acknowledge ends its frame,
//    an error reply the whole command, whose frames still queued never go out; a refusal is
//    shown whoever took it, even one that answers nothing known;
//  - an unplug that an exchange met (controller_unplug_unseen()) counts as the step's unplug: met
//    in the page cycles just run, or since the last step, it takes the link down now, in
//    place of the reply taken; when the controller has answered again since, the link goes
//    down and up in this step, and what was queued and sent after that stays;
//  - any reply but a device error and a parameter reply marks the link up;
//  - while the link is down, queued commands are dropped and the command on the wire is given
//    up through the dispatcher (no device error taken), and the result says so: the window
//    tells the user that the command did not reach the controller.
// The link reports an unplug to the first poller only; the mark is how an unplug that the
// page cycles or any other exchange met still reaches the step at once, rather than after
// the request's deadline.
link_step_result link_step(link_session& s, const status_reply_pass& to_pages = {});
