// One request frame answered by one reply frame: the synchronous exchange with its
// deadline, and the wait for a reply the link timer still has in flight.
#pragma once
#include <cstdint>
#include <functional>

#include "core/device/reply_dispatcher.h"
#include "core/protocol/device_frame.h"
#include "core/protocol/error_record.h"
#include "core/text/text_tables.h"  // the host error codes

// The time-outs are the requests' deadlines in the reply dispatcher, on the clock seam: 0 gives a
// request up at once, unanswered.

// Sends the request and waits for its own reply (reply_dispatcher.h: a reply that answers
// another request goes there, a stray is dropped) until the time-out; true when it is a
// non-error reply that came in time, carries its data count and is proven its own. The reply
// buffer holds 63 bytes and gets the reply as it came (a refusal too). Before it sends: the link
// timer's status request or command still waiting is waited for (dev_wait_idle_or_error), and a
// link out of step after a give-up, or a request whose kind's last reply proved nothing yet (an
// acknowledge, a refusal, a "no data" reply), is preceded by a status request of its own. The
// exchange is an operation of its own (dev_operation) when none is open. A request type that
// no rule knows (request_rules.h) is never sent: host_error_wrong_reply.
bool dev_send_and_wait(device_frame request, uint8_t* reply, uint16_t timeout_ms, error_record& err);
// Time-outs of the requests: a reply's usual one, and one for what the controller takes its time
// over (the last piece of a stream, of a set of records).
constexpr uint16_t dev_timeout_ms = request_timeout_ms;
constexpr uint16_t dev_long_timeout_ms = 60000;
// dev_send_and_wait with dev_timeout_ms.
bool dev_transact(device_frame request, uint8_t* reply, error_record& err);

// How an exchange ended, for a read that must tell the controller's word from a failure: its
// reply; the controller's own error reply to the request, carrying its code (the error record
// is that reply's); or a failure: no reply, a reply cut or malformed (an error reply without a
// code, a frame short of its count), the link's error, a proof that could not be made.
enum class dev_answer : uint8_t { reply, refusal, failure };
// dev_send_and_wait and dev_transact, telling how the exchange ended.
dev_answer dev_send_and_wait_answer(device_frame request, uint8_t* reply, uint16_t timeout_ms, error_record& err);
dev_answer dev_transact_answer(device_frame request, uint8_t* reply, error_record& err);
// Waits until no status request or command of the link timer waits for its reply, at most until
// their own deadlines; false when one passed. The replies that come meanwhile go to their requests
// as always (the link timer takes its own later, and shows a refusal); a request whose reply
// does not come in time, or at all once the wait failed, is given up. A receive error met meanwhile is
// dropped; with `receive_status` it ends the wait instead, false, and is handed back there.
// An unplug, or a controller found gone, always ends the wait, false (handed back there
// too): what was in flight will never be answered.
bool dev_wait_idle(error_record* receive_status = nullptr);
// dev_wait_idle for a caller that reports why it cannot go on: the link's error (USB-host
// code 10) when the controller is gone, else host_error_timeout (the request stayed unanswered).
// A receive error is dropped, as by dev_wait_idle().
bool dev_wait_idle_or_error(error_record& err);

// What a reply means for the request it answers: code 0, host_error_wrong_reply (an error reply
// whose data count does not carry its code and text type, or whose code is 0) or the
// controller's error record. Kind, flags and echoed numbers are the
// dispatcher's to match (reply_dispatcher.h): no reply of another request gets here. Pure, so
// the decoding can be checked on any bytes.
void dev_classify_reply(const uint8_t* reply, error_record& err);
// The controller's error record an error reply carries: type, code and the one argument (none
// when the reply carries only type and code).
error_record dev_reply_error(const uint8_t* reply);

// An operation: a read or a run of reads, a run of writes (a save, a record write, a clone, an
// update stream), a command. It reaches "done" only through end(), which asks
// the dispatcher whether what it took is proven and makes the proof where it is not: a status
// round trip, every reply of the operation coming before its answer. A reply of a kind it
// wrote that answered nothing (the controller answered something twice), or a refusal of such
// a kind nobody waited for, fails it: with that refusal's own error, else
// host_error_wrong_reply. Where the proof cannot be made (the controller gone, the round trip
// refused or unanswered) it fails with that error. An outermost operation that wrote or
// commanded and failed is followed by a status round trip too, while the link is in step and the
// controller is not gone, so that what the controller still sends of it cannot answer what comes
// next (a read that failed marked its kind, or left the link out of step, instead). Operations
// nest: only the outermost one proves.
//
// An operation is opened only by dev_in_operation, which ends it on every path its steps take:
// one that a holder could leave without its end is not expressible.
class dev_operation {
    dev_operation();
    ~dev_operation();  // only when the steps threw: the operation is closed without its proof
    dev_operation(const dev_operation&) = delete;
    dev_operation& operator=(const dev_operation&) = delete;
    // Ends the operation: `ok` is how its requests went (err holds the error when false).
    bool end(bool ok, error_record& err);

    bool open_ = true;

    template <class Steps>
    friend bool dev_in_operation(error_record& err, Steps&& steps);
};

// Runs `steps` (returning bool, filling err; false for a failure or a stop the caller chose)
// as one operation, and ends it: true only when the steps went and the operation is proven.
template <class Steps>
[[nodiscard]] bool dev_in_operation(error_record& err, Steps&& steps)
{
    dev_operation op;
    const bool ok = steps();
    return op.end(ok, err);
}

// The request observer. GUI thread only.
struct dev_exchange_state {
    // Told of every request with the time-out it waits (diagnostics; empty in the program).
    std::function<void(const device_frame& request, uint16_t timeout_ms)> send_observer;
};
dev_exchange_state& dev_exchange();
void dev_exchange_reset_for_tests();
