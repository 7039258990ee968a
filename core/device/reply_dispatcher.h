// The one owner of every reply and of every request's record. What the
// link has asked and not yet had answered is kept here, in the order it went out; every report
// the link takes passes through reply_pump(), which checks it whole, decodes it once and gives
// it to the one request it answers: the command frame on the wire, the exchange that waits, or
// the status request.
//
// A reply answers the oldest request still known whose kind it carries, whose type repeats what
// the request's must (the read flag; a request's first and second forms never answer each
// other, but a read's data reply in the second form means "no data") and whose numbers it
// echoes where its kind echoes them (request_rules.h: one rule for every request type a builder
// makes, and the matching by it); a reply without those numbers answers no such request.
//
// The controller answers in order; when a request may go out so that every reply it takes is its
// own, and what an operation must still prove, is reply_proof.h's. A cluster's command (its
// start or teach, three frames) goes back to back and is proven by one status round trip after
// its last acknowledge, whose record waits for it; a copy or a refusal before that fails it. The
// telegram counter is not relied on. A reply that answers nothing known is a stray: it is
// dropped and traced (a stray refusal is still kept for the link step to show,
// reply_take_refusal()), and whoever waits keeps waiting until its own deadline, so a repeated
// or late reply is never taken as another's.
//
// A request given up (its deadline passed, or its owner stopped waiting) stays known until its reply
// comes or a later reply shows that it never will; while one is known the link is out of step
// and nothing but a status request goes out until a status request sent after it was answered
// (reply_in_step()). A given-up status request is simply forgotten, whoever sent it: its reply
// carries nothing that another status reply does not.
//
// Every request is one record here (request_record in the source): its identity (the order it
// went out), its one class, its frame and the rule its reply must meet (request_rules.h), its
// deadline on the clock seam (every request has one, its sender's time-out: the owner of a
// request's time-out is its record), its state, the reply it got, and, for a queued command,
// the outcome its replies settle with what is done then (request_outcome). A sender sends
// through reply_send() alone (rule check, write, expect). A request is given up by one function
// only: when its deadline has passed (every pump looks, once no report waits), when its owner
// stops waiting (reply_give_up()), or when the link ends (reply_give_up_all()). The outcomes a
// walk over the records settles are settled after the walk. An unplug is reported
// (pump_event::unplugged, its observers and controller_presence.h), the dispatcher forgets what
// it knew; whoever keeps other things for the controller drops them itself.
//
// GUI thread only, like the link's exchanges; the receive thread only fills the mailbox.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/device/request_rules.h"
#include "core/protocol/device_frame.h"
#include "core/protocol/error_record.h"

// The order in which the requests went out, from 1; 0 names none.
using request_id = uint64_t;

// How a queued command ended so far.
enum class request_fate : uint8_t {
    pending,       // still queued, or on the wire and not yet answered
    acknowledged,  // the controller took it
    refused,       // the controller answered with an error
    dropped,       // it never (wholly) reached the controller, or its reply never came
};

// The outcome a queued command's frames settle: kept by its owner (the queue and the watches of
// the windows) and by the dispatcher while a frame of it is known. It settles once; then
// `on_settle` runs (the queue drops the command's frames still queued, books a cycle). The
// dispatcher settles outcomes only after its walk over its records, so `on_settle` may call
// back into it.
struct request_outcome {
    request_fate fate = request_fate::pending;
    // The newest request the link had sent when the acknowledge of its last frame came: a status
    // asked after that one shows the cycle the command started.
    request_id answered_after = 0;
    std::function<void(const request_outcome&)> on_settle;

    // Ends it with `f` (once: a settled outcome stays as it is); false when it had ended before.
    bool settle(request_fate f);
};

// The time-out of a request whose sender names none: a reply's usual one.
constexpr uint32_t request_timeout_ms = 10000;

// One request to send: its class and frame; its deadline, `timeout_ms` from when it went out
// (0: due at once; every request has one); for a queued command its outcome, whether a frame of
// it comes after this one, and whether its frames are proven together (a cluster's command).
struct request_spec {
    request_class cls = request_class::exchange_read;
    device_frame frame;
    uint32_t timeout_ms = request_timeout_ms;
    std::shared_ptr<request_outcome> outcome;
    bool last_frame = true;
    bool proven_together = false;
};

enum class pump_event : uint8_t {
    nothing,        // no report came within the wait
    answered,       // a reply went to the request it answers (`id`, `cls`)
    stray,          // a reply that answers nothing known: dropped
    bad_report,     // the link refused the report as not well formed (`error`: USB host 7)
    receive_error,  // the receive thread could not read (`error`: 4, or another driver status)
    unplugged,      // the controller left: every request known is gone
};

struct pump_result {
    pump_event event = pump_event::nothing;
    request_id id = 0;
    request_class cls = request_class::exchange_read;
    error_record error;
    device_frame frame;  // the reply as it came (answered, stray)
};

// A reply as its owner takes it: the frame, zero behind the length the link gave, and what
// the dispatcher found of it (code 0, or the USB host's hid_code_bad_report for a frame that
// does not carry its data count).
struct taken_reply {
    request_id id = 0;
    device_frame frame;
    error_record outcome;
};

// Sends a request: its type must have a rule (else host_error_wrong_reply, nothing sent), the
// link must take it (else the link's error); from then on its reply is known as its own.
// Returns its id, 0 when it did not go out.
request_id reply_send(const request_spec& spec, error_record& err);
// Takes at most one report, waiting up to wait_ms for one, and dispatches it. A report that
// already waits is taken first; only when none does are the requests whose deadline has passed
// given up, before the wait.
pump_result reply_pump(uint32_t wait_ms);
// Gives one frame, as the link took it with its frame length, to the request it answers:
// the heart of reply_pump(), also for a caller that plays the link's part (tests).
pump_result reply_dispatch(const device_frame& frame, uint16_t frame_length);
// Dispatches whatever already waits, without waiting and before any deadline is looked at
// again (what already came answers what was sent before); false when an unplug or a receive
// status came up (handed back in `status`), which the caller must not overlook.
bool reply_pump_waiting(error_record& status);

// The answer to this request, once it came; it is forgotten as it is taken.
bool reply_take(request_id id, taken_reply& out);
// The oldest answer of a class not yet taken (the link step's status and command replies).
// A status reply taken here becomes the one reply_last_status_asked() tells of.
bool reply_take_next(request_class cls, taken_reply& out);
// A refusal that answered nothing known (a stray, or the late reply to a command given up): the
// controller's word all the same, for the link step to show. One is kept; a later one replaces
// it.
bool reply_take_refusal(device_frame& out);
// Its owner waits no more for the request: it is given up now, as at its deadline. A command
// given up is dropped (its late reply then settles nothing); a status request is forgotten,
// whoever sent it; any other request stays known until its reply comes or a later reply shows
// that it never will.
void reply_give_up(request_id id);
// The same for every request of the class that still waits.
void reply_give_up_class(request_class cls);
// Milliseconds until the request's deadline (0: passed, or it waits no more), at most `cap`.
uint32_t reply_time_left(request_id id, uint32_t cap);
// The one record of a deadline passing: the newest request of the link step (its status
// request or a command frame) given up at its own deadline, its reply never having come (not
// one its owner gave up); 0 while none was. The step has one request out at a time and asks
// after every step (reply_timed_out()); whoever waits for the link timer tells by a change of it
// that a wait ran out rather than was answered.
request_id reply_last_timed_out();
// The request is that one.
bool reply_timed_out(request_id id);
// A request of the class sent and still waiting for its reply (not answered, not given up).
bool reply_waiting(request_class cls);
// The request still waits for its reply.
bool reply_waiting_for(request_id id);
// An answer of the class waits to be taken.
bool reply_answered(request_class cls);
// No given-up request is still known: every reply that comes answers a request still waited for.
bool reply_in_step();
// The link went (lost, unplugged): nothing sent will be answered. Every request still waiting is
// given up, every outcome still pending with a frame known is dropped, and every record is
// forgotten.
void reply_give_up_all();

// The command frame sent and still waiting for its reply, or nullptr. The pointer holds until
// the next call into the dispatcher.
const device_frame* reply_command_on_wire();
// The id of the request that the status reply the link step took last answers (0: none yet).
// A command acknowledged when the newest request sent was n shows its own cycle only in a
// status whose request is above n.
request_id reply_last_status_asked();

// Told of every unplug a pump meets, whoever pumped: what is kept for the controller outside the
// dispatcher (the commands still queued) goes with it. Each keeper adds itself once, at start;
// controller_presence.h learns of the unplug too.
std::vector<std::function<void()>>& reply_unplug_observers();

// The request may go out so that every reply it takes is its own: the link is in step
// (reply_in_step()) and the proof policy lets it (reply_proof.h: a copy of the newest reply,
// which may still come, would not answer it; a status request may always go).
bool reply_may_send(const device_frame& request);
// reply_may_send() for a command frame.
bool reply_command_may_go();

void reply_dispatcher_reset_for_tests();
