// The one owner of every reply, and of the proof that each one is its request's own. What the
// link has asked and not yet had answered is kept here, in the order it went out; every report
// the link takes passes through reply_pump(), which checks it whole, decodes it once and gives
// it to the one request it answers: the command frame on the wire, the exchange that waits, or
// the status request.
//
// A reply answers the oldest request still known whose kind it carries, whose type repeats what
// the request's must (the read flag; a request's first and second forms never answer each
// other, but a read's data reply in the second form means "no data") and whose numbers it
// echoes where its kind echoes them (request_rules.h: one rule for every request type a builder
// makes); a reply without those numbers answers no such request.
//
// The controller answers in order and sends a copy of a reply (when it sends one) before its
// next reply. So only a copy of the newest reply can still come, and a request that such a copy
// would answer (an acknowledge or a refusal answers the next request of its kind; the self
// test's first part, which echoes the index alone, its second part; a reply that echoes its
// numbers a request with the same numbers) waits for a status round trip first
// (reply_may_send()): every reply a request takes is then its own. Only the acknowledges of an
// operation's writes go on unproven, one after another, and the operation proves them all at
// its end (reply_operation_begin(), device_exchange.h). A command of several frames (a cluster's
// start) goes back to back and is proven by one status round trip after its last acknowledge;
// a copy or a refusal before that fails it. The telegram counter is not relied on. A reply that
// answers nothing known is a stray: it is dropped and traced (a stray refusal is still handed to
// the link step, to be shown), and whoever waits keeps waiting until its own deadline, so a
// repeated or late reply is never taken as another's.
//
// A request its owner gave up (no reply in time, a receive error) stays known until its reply
// comes or a later reply shows that it never will; while one is known the link is out of step
// and nothing but a status request goes out until a status request sent after it was answered
// (reply_in_step()). A given-up status request is simply forgotten, whoever sent it: its reply
// carries nothing that another status reply does not.
//
// The command on the wire is known here only: the queue (command_mailbox.h) keeps the frames not
// yet sent and asks the dispatcher for the one out; a clear, a give-up or a lost link settles it
// through here. An unplug drops everything known and queued at once, whoever met it.
//
// GUI thread only, like the link's exchanges; the receive thread only fills the mailbox.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "core/protocol/device_frame.h"
#include "core/protocol/error_record.h"

struct command_record;

enum class request_owner : uint8_t {
    status,    // the link step's cyclic status request
    command,   // the command queue's frame on the wire
    exchange,  // a synchronous exchange (dev_send_and_wait), including its sync status
};

// The order in which the requests went out, from 1; 0 names none.
using request_id = uint64_t;

enum class pump_event : uint8_t {
    nothing,        // no report came within the wait
    answered,       // a reply went to the request it answers (`id`, `owner`)
    stray,          // a reply that answers nothing known: dropped
    bad_report,     // the link refused the report as not well formed (`error`: USB host 7)
    receive_error,  // the receive thread could not read (`error`: 4, or another driver status)
    unplugged,      // the controller left: every request known is gone
};

struct pump_result {
    pump_event event = pump_event::nothing;
    request_id id = 0;
    request_owner owner = request_owner::exchange;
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

// The request was written to the link (called only after its send succeeded): from now on
// its reply is known as its own. Returns its id. A command frame of the queue comes with its
// command, which its reply (or its give-up) settles.
request_id reply_expect(request_owner owner, const device_frame& request,
                        std::shared_ptr<command_record> command = nullptr);
// Takes at most one report, waiting up to wait_ms for one, and dispatches it.
pump_result reply_pump(uint32_t wait_ms);
// Gives one frame, as the link took it with its frame length, to the request it answers:
// the heart of reply_pump(), also for a caller that plays the link's part (tests).
pump_result reply_dispatch(const device_frame& frame, uint16_t frame_length);
// Dispatches whatever already waits, without waiting; false when an unplug or a receive
// status came up (handed back in `status`), which the caller must not overlook.
bool reply_pump_waiting(error_record& status);

// The answer to this request, once it came; it is forgotten as it is taken.
bool reply_take(request_id id, taken_reply& out);
// The oldest answer of an owner not yet taken (the link step's status and command replies,
// and a stray refusal, which comes with id 0 and owner command). A status reply taken here
// becomes the one reply_last_status_asked() tells of.
bool reply_take_next(request_owner owner, taken_reply& out);
// The owner waits no more. A command given up is dropped (its late reply then settles
// nothing); a status request is forgotten, whoever sent it; any other request stays known
// until its reply comes or a later reply shows that it never will.
void reply_give_up(request_id id);
// Gives up every request of the owner that still waits for its reply.
void reply_give_up_owner(request_owner owner);
// A request of the owner sent and still waiting for its reply (not answered, not given up).
bool reply_waiting(request_owner owner);
// An answer of the owner waits to be taken.
bool reply_answered(request_owner owner);
// No given-up request is still known: every reply that comes answers a request still waited for.
bool reply_in_step();
// The link went (lost, unplugged): nothing sent will be answered.
void reply_forget_all();

// The command frame sent and still waiting for its reply, or nullptr. The pointer holds until
// the next call into the dispatcher.
const device_frame* reply_command_on_wire();
// The request may go out: the link is in step, and a copy of the newest reply, which may still
// come, would not answer it (a status request may always go).
bool reply_may_send(const device_frame& request);
// reply_may_send() for a command frame.
bool reply_command_may_go();

// An operation (a read, a run of reads or writes, a command, the self test): from
// reply_operation_begin() to reply_operation_end() the requests sent are its own. Every stray of a kind it
// wrote or commanded (a reply the controller gave twice, or one naming what was not asked) and
// every stray refusal of such a kind is noted, and the acknowledges of its writes are taken
// unproven. Operations nest: every end tells what was noted since the outermost began, and the
// outermost end clears it. Its owner makes the
// proof (device_exchange.h): a status round trip while reply_operation_unproven().
void reply_operation_begin();
struct operation_outcome {
    bool outermost = false;  // the end closed the outermost operation
    bool doubled = false;    // a reply of the operation's kinds answered nothing
    bool refused = false;    // a refusal answered nothing: `refusal` is the first
    device_frame refusal;
};
operation_outcome reply_operation_end();
// Operations open (0: none).
int reply_operation_depth();
// The operations open wrote or commanded.
bool reply_operation_wrote();
// What the operations open took is not proven yet: an acknowledge of a write came after the
// last status reply, or a stray was noted.
bool reply_operation_unproven();

// The id of the request that the status reply the link step took last answers (0: none yet).
// A command acknowledged when the newest request sent was n shows its own cycle only in a
// status whose request is above n.
request_id reply_last_status_asked();

// The controller's unplug, met by anyone and not yet taken by the link step. Only the link
// step clears it: it tells the step that the controller left, even when it has answered again
// since (a restart after a download).
bool reply_unplug_unseen();
void reply_unplug_taken();
// The controller left and has not answered since: nothing sent can be proven. Any reply that
// answers a request ends it, whoever pumped.
bool reply_controller_gone();

// Diagnostics: the strays dropped since the start, and an observer told of each (tests).
uint64_t reply_strays();
std::function<void(const device_frame& stray)>& reply_stray_observer();

// Whether a reply answers a request: the same kind, the type flags the reply must repeat, and
// the numbers the request names where its reply echoes them. Pure, so the matching can be
// checked on any bytes.
bool reply_answers(const device_frame& request, const device_frame& reply, uint16_t frame_length);

void reply_dispatcher_reset_for_tests();
