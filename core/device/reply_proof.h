// The proof that every reply a request takes is its own: what may go out, and what an operation
// took and must still prove. The reply dispatcher (reply_dispatcher.h) keeps the records and
// hands every reply to the request it answers; this is its policy on the order of the replies,
// below the records: it knows requests by their class and frame (request_rules.h), never a
// record, and the dispatcher tells it what was sent and answered.
//
// The controller answers in order and sends a copy of a reply (when it sends one) before its
// next reply. So only a copy of the newest reply can still come, and a request that such a copy
// would answer (an acknowledge or a refusal answers the next request of its kind; the self
// test's first part, which echoes the index alone, its second part; a reply that echoes its
// numbers a request with the same numbers) waits for a status round trip first
// (proof_may_send()). Only the acknowledges of an operation's writes go on unproven, one after
// another, and the operation proves them all at its end (device_exchange.h). A cluster's command
// is proven by a status round trip after its last acknowledge; that proof is the records' own,
// as it holds the acknowledge and the command's outcome (reply_dispatcher.cpp), and none of it is
// kept here.
//
// GUI thread only, like the dispatcher.
#pragma once
#include <cstdint>

#include "core/device/request_rules.h"
#include "core/protocol/device_frame.h"

// The order of the replies lets the request go out: a copy of the newest reply, which may still
// come, would not answer it (a status request may always go). Whether the link is in step is
// the records' to say: reply_may_send() (reply_dispatcher.h) asks both.
bool proof_may_send(const device_frame& request);

// An operation (a read, a run of reads or writes, a command): from
// reply_operation_begin() to reply_operation_end() the requests sent are its own. Every stray of a kind it
// wrote or commanded (a reply the controller gave twice, or one naming what was not asked) and
// every stray refusal of such a kind is noted, and the acknowledges of its writes are taken
// unproven. Operations nest: every end tells what was noted since the outermost began, and the
// outermost end (reply_operation_depth() 1 before it) clears it. Its owner makes the proof
// (device_exchange.h): a status round trip while reply_operation_unproven().
void reply_operation_begin();
struct operation_outcome {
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


// What the dispatcher tells the policy.

// A request goes out: true when it belongs to the operation open (a status request never does).
bool proof_note_sent(request_class cls, const device_frame& request);
// A reply was handed to a request of the class (sent within an operation or not); `cut`: it does
// not carry its data count.
void proof_note_reply(request_class cls, bool in_operation, const device_frame& reply, uint16_t length, bool cut);
// A reply of the controller's that answered nothing known.
void proof_note_stray(const device_frame& reply, bool cut);
void proof_reset_for_tests();
