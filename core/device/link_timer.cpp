#include "core/device/link_timer.h"

#include "core/device/command_mailbox.h"
#include "core/device/controller_presence.h"
#include "core/device/device_exchange.h"
#include "core/device/link_owner.h"
#include "core/device/reply_dispatcher.h"
#include "core/link/hid_link.h"

namespace dp = device_protocol;

namespace {

// The step that sent its request waits this long for the reply: the controller answers within
// two of its 1 ms interrupt frames, and a step that gave up before that would only cost a
// wake-up and another pass of the event loop for the same reply.
constexpr uint32_t request_wait_ms = 4;
// A request of the step's still unanswered at a later step is waited for this long at most (or
// until its deadline): the window's thread rests while a silent controller is counted down, and
// takes its events between two such waits. The wait ends the moment the reply comes.
constexpr uint32_t awaited_reply_wait_ms = 20;
// A step with nothing of its own out (its send failed) looks for a report this long at most.
constexpr uint32_t nothing_out_wait_ms = 1;

// Nothing sent will be answered: the queue and every request known go.
void clear_flight(link_session& s)
{
    queue_clear();
    reply_give_up_all();
    presence_set_loader(false);
    s.awaiting = 0;
}

// Marks the link down; true when it was up.
bool go_down()
{
    if (!controller_answers())
        return false;
    presence_set_answers(false);
    presence_set_loader(false);
    return true;
}

// The controller left: the link goes down at once. One unplug, whether the step polled it or
// an exchange met it first; whoever met it dropped what was sent and queued then. A controller
// that has answered again since (it restarted under a download) went down and came up again:
// the window takes it down and up in this one step, and what was asked of it after it answered
// again stays.
void take_unplug(link_session& s, link_step_result& r)
{
    presence_unplug_taken();
    const bool back = !controller_gone();
    if (!back)
        clear_flight(s);
    r.went_down = go_down() || r.went_down;
    if (back) {
        presence_set_answers(true);
        r.answered_since = true;
    }
    r.event = link_event::unplugged;
    r.error = error_record{};
    r.error.code = hid_status_unplugged;
}

// Sends what is due. True when the step ends here (a command went out or could not).
bool send(link_session& s, link_step_result& r)
{
    // An answer the step has not taken yet is taken first; nothing goes out while the status
    // request or the command on the wire waits for its reply.
    if (reply_waiting(request_class::link_status) || reply_answered(request_class::link_status) ||
        reply_waiting(request_class::queued_command) || reply_answered(request_class::queued_command))
        return false;
    // After a give-up, and after every command's reply, the next command waits until a status
    // request sent after it was answered: until then a late reply, or a copy of the
    // acknowledge, could not be told from the command's own. The frames of one command go back
    // to back, and the dispatcher proves them together after the last.
    if (queue_oldest() && reply_in_step() && (queue_oldest_continues() || reply_command_may_go())) {
        // It leaves the queue as it goes out (a step command is not waited for either), and
        // only its own reply settles it.
        error_record e;
        const request_id id = queue_send_oldest(g_link_settings().reply_timeout_ms, e);
        if (id == 0) {
            r.event = link_event::send_failed;
            r.error = e;
            // The command stays queued for the next step; but a controller that is gone is
            // looked for in the mailbox first, or its unplug would wait behind the command.
            return !controller_gone();
        }
        s.awaiting = id;
        r.event = link_event::command_sent;
        return true;
    }
    // A lost link asks again on the clock: its status request is given up when no reply came
    // in `lost_link_retry_ms`, and the next step sends another.
    request_spec status;
    status.cls = request_class::link_status;
    status.frame = make_status_request();
    status.timeout_ms =
        controller_answers() ? g_link_settings().reply_timeout_ms : g_link_settings().lost_link_retry_ms;
    error_record e;
    const request_id id = reply_send(status, e);
    if (id != 0) {
        s.awaiting = id;
        r.request_sent = true;
    }
    return false;
}

// Takes an answer of the step's own that the dispatcher holds: a command's reply (or a stray
// refusal), else a status reply. False when none waits.
bool take_answer(link_step_result& r)
{
    taken_reply t;
    if (reply_take_next(request_class::queued_command, t)) {
        // A reply cut short settled its command as given up; there is nothing to show.
        if (t.outcome.failed())
            return true;
        r.frame = t.frame;
        r.event = t.frame.is_error() ? link_event::device_error : link_event::command_frame;
        return true;
    }
    if (reply_take_refusal(r.frame)) {
        r.event = link_event::device_error;
        return true;
    }
    if (reply_take_next(request_class::link_status, t)) {
        // A status reply cut short is dropped as a report that is not well formed.
        if (t.outcome.failed())
            return true;
        r.frame = t.frame;
        r.event = link_event::status_frame;
        return true;
    }
    return false;
}

// What already waits answers what was sent before: it goes to its request before anything new
// goes out, so that a copy of a reply is a stray by then. False when the link failed under it
// (an unplug, which the step takes later, or a receive error, handed back in `r`).
bool take_waiting(link_step_result& r)
{
    error_record status;
    if (reply_pump_waiting(status))
        return true;
    if (status.code != hid_status_unplugged) {
        r.event = status.code == hid_status_read_error ? link_event::receive_error : link_event::driver_error;
        r.error = status;
    }
    return false;
}

// The step's request was given up at its deadline, whoever's pump found it due: a link that was
// up is lost (the queue and every request known dropped); a lost link asks again at the next
// step. True when the link went down.
bool judge_silence(link_session& s, link_step_result& r)
{
    if (!reply_timed_out(s.awaiting))
        return false;
    s.awaiting = 0;
    if (!controller_answers())
        return false;
    clear_flight(s);
    r.went_down = go_down();
    r.event = link_event::lost;
    return true;
}

// How long the step waits for a report: a request just sent a few ms, one still awaited until
// its reply or a slice of its time left, whichever comes first.
uint32_t report_wait_ms(const link_session& s, const link_step_result& r)
{
    if (r.request_sent)
        return request_wait_ms;
    if (s.awaiting != 0 && reply_waiting_for(s.awaiting))
        return reply_time_left(s.awaiting, awaited_reply_wait_ms);
    return nothing_out_wait_ms;
}

// Takes the answer that waits, or pumps one report and takes what it brought.
void take(link_session& s, link_step_result& r)
{
    if (take_answer(r))
        return;
    // The reply to a request just sent is as good as one awaited: the wait ends the moment
    // it comes, so one step covers the whole exchange.
    const pump_result p = reply_pump(report_wait_ms(s, r));
    switch (p.event) {
    case pump_event::nothing:
        judge_silence(s, r);
        return;
    case pump_event::unplugged:
        take_unplug(s, r);
        return;
    case pump_event::receive_error:
        r.event = p.error.code == hid_status_read_error ? link_event::receive_error : link_event::driver_error;
        r.error = p.error;
        return;
    case pump_event::bad_report:
        return;
    case pump_event::answered:
    case pump_event::stray:
        if (take_answer(r))
            return;
        // A reply that was not the step's (a stray, or the late reply of a request given up):
        // the controller answers, and that is all it says.
        if (p.frame[dp::start_offset] == dp::start_byte) {
            r.frame = p.frame;
            r.event = link_event::other_frame;
        }
        return;
    }
}

}  // namespace

link_timer_settings& g_link_settings()
{
    static link_timer_settings s;
    return s;
}

link_step_result link_step(link_session& s, const status_reply_pass& to_pages)
{
    link_step_result r;
    r.was_connected = controller_answers();
    if (link_held()) {
        r.event = link_event::busy;
        return r;
    }
    if (take_waiting(r) && !judge_silence(s, r)) {
        if (send(s, r))
            return r;
        take(s, r);
    }

    if (r.event == link_event::status_frame && to_pages)
        to_pages(r.frame);
    // An unplug that an exchange met, in the page cycles just run or since the last step,
    // is this step's: the link goes down now, and a reply taken before it brings nothing up.
    if (controller_unplug_unseen())
        take_unplug(s, r);
    if (r.event == link_event::device_error) {
        r.error = dev_reply_error(r.frame.data());
        return r;
    }
    if (r.frame_taken() && r.frame.kind() != dp::kind_parameter)
        presence_set_answers(true);
    // Commands queued while no controller answers are dropped.
    if (!controller_answers() && (queue_count() > 0 || queue_on_wire())) {
        queue_clear();
        r.commands_dropped = true;
    }
    return r;
}
