#include "core/device/device_exchange.h"

#include <algorithm>
#include <cstring>

#include "core/device/controller_presence.h"
#include "core/device/reply_dispatcher.h"
#include "core/device/reply_proof.h"
#include "core/device/request_rules.h"
#include "core/link/hid_link.h"
#include "platform/clock.h"

namespace dp = device_protocol;

namespace {

// The longest a waiting loop sleeps before it looks at the clock again.
constexpr uint32_t wait_slice_ms = 100;

void link_failure(error_record& err)
{
    err.severity = err_severity_error;
    err.type = err_type_usb_host;
    err.argument_kind = err_arg_none;
}

void no_reply(error_record& err) { err.set(err_type_usb_host, hid_code_no_reply); }

// The link timer's status request or command still waits for its reply.
bool link_timer_busy()
{
    return reply_waiting(request_class::link_status) || reply_waiting(request_class::queued_command);
}

// Waits for the reply of one request of the exchange's own until its deadline, when the
// dispatcher gives it up. True with the reply taken; false with `err` set: no reply (code 11),
// or the receive status that ended the wait, which gives the request up at once.
bool await_reply(request_id id, taken_reply& reply, error_record& err)
{
    for (;;) {
        if (reply_take(id, reply))
            return true;
        if (!reply_waiting_for(id)) {
            no_reply(err);
            return false;
        }
        const pump_result r = reply_pump(std::max<uint32_t>(1, reply_time_left(id, wait_slice_ms)));
        if (r.event == pump_event::unplugged || r.event == pump_event::receive_error ||
            r.event == pump_event::bad_report) {
            // The link failed under the request: its reply, if any still comes, settles nothing.
            reply_give_up(id);
            err = r.error;
            link_failure(err);
            return false;
        }
    }
}

// Sends one request of the exchange's own and waits for its reply until the time-out.
bool send_and_await(const device_frame& request, uint32_t timeout_ms, taken_reply& reply, error_record& err)
{
    request_spec spec;
    spec.cls = exchange_class(request);
    spec.frame = request;
    spec.timeout_ms = timeout_ms;
    const request_id id = reply_send(spec, err);
    if (id == 0) {
        // A request no rule knows never went out (the host's own error); else the link refused it.
        if (err.type != err_type_host)
            link_failure(err);
        return false;
    }
    return await_reply(id, reply, err);
}

// After a give-up, a status request of the exchange's own goes first: the controller answers
// in order, so once its reply came every reply still to come answers what is sent after it.
// So too before a request whose kind's last reply proved nothing (an acknowledge, a refusal, a
// "no data" reply, a part of the self test): a copy of that reply could otherwise answer it.
bool bring_in_step(const device_frame& request, error_record& err)
{
    if (reply_may_send(request))
        return true;
    taken_reply ignored;
    if (!send_and_await(make_status_request(), dev_timeout_ms, ignored, err)) {
        // Nothing came: the request this exchange was to send stays unsent.
        if (err.type == err_type_usb_host && err.code == hid_code_no_reply)
            err.set(err_type_host, host_error_timeout);
        return false;
    }
    return true;
}

// The exchange itself: wait for the link timer, drain, bring in step, send, take. `refused`
// tells a failure that is the controller's own error reply to the request from every other.
bool exchange(const device_frame& request, uint8_t* reply, uint16_t timeout_ms, error_record& err, bool& refused)
{
    refused = false;
    // A request no rule knows is refused before anything else happens on the link.
    if (!request_rule_of(request.data())) {
        err.set(err_type_host, host_error_wrong_reply);
        return false;
    }
    // The link timer's request still out would be answered first: it is waited for (a tick
    // that ran in an event pass or behind a box of the transfer).
    if (link_timer_busy() && !dev_wait_idle_or_error(err))
        return false;
    // Replies already waiting answer what was sent before: they go to their requests now.
    error_record status;
    if (!reply_pump_waiting(status)) {
        err = status;
        link_failure(err);
        return false;
    }
    if (!bring_in_step(request, err))
        return false;
    if (auto& observer = dev_exchange().send_observer)
        observer(request, timeout_ms);
    taken_reply taken;
    if (!send_and_await(request, timeout_ms, taken, err))
        return false;
    std::memcpy(reply, taken.frame.data(), dp::frame_size);
    if (taken.outcome.failed()) {
        // A reply out of its form (a frame that does not carry its data count, an error reply
        // without its code and text type): nothing of it is used.
        std::memset(reply, 0, dp::frame_size);
        err = taken.outcome;
        return false;
    }
    dev_classify_reply(reply, err);
    if (err.code == 0)
        return true;
    // An error reply that carries its code is the controller's word on this request; one
    // without it is a malformed reply, a failure like a reply lost or cut.
    refused = dp::error_reply_carries_code(reply);
    return false;
}

}  // namespace

dev_operation::dev_operation() { reply_operation_begin(); }

dev_operation::~dev_operation()
{
    if (open_)
        reply_operation_end();
}

bool dev_operation::end(bool ok, error_record& err)
{
    open_ = false;
    const bool outermost = reply_operation_depth() == 1;
    if (outermost && ok && reply_operation_unproven()) {
        if (controller_gone()) {
            // The controller left under the operation: nothing of it can be proven.
            err.clear();
            err.set(err_type_usb_host, hid_code_no_device);
            link_failure(err);
            ok = false;
        } else {
            // Every reply of the operation comes before this one: what came twice is seen by now.
            device_frame reply;
            error_record round_trip;
            if (!dev_transact(make_status_request(), reply.data(), round_trip)) {
                err = round_trip;
                ok = false;
            }
        }
    } else if (outermost && !ok && reply_operation_wrote() && reply_in_step() && !controller_gone()) {
        // What the controller still sends of a failed run of writes must not answer what comes
        // next (a read that failed marked its kind, or left the link out of step, instead).
        device_frame reply;
        error_record ignored;
        (void)dev_transact(make_status_request(), reply.data(), ignored);
    }
    const operation_outcome o = reply_operation_end();
    if (!ok)
        return false;
    if (o.refused) {
        err = dev_reply_error(o.refusal.data());
        return false;
    }
    if (o.doubled) {
        err.set(err_type_host, host_error_wrong_reply);
        return false;
    }
    return true;
}

dev_exchange_state& dev_exchange()
{
    static dev_exchange_state s;
    return s;
}

void dev_exchange_reset_for_tests()
{
    dev_exchange() = dev_exchange_state{};
    reply_dispatcher_reset_for_tests();
    presence_reset_for_tests();
}

void dev_classify_reply(const uint8_t* reply, error_record& err)
{
    err.clear();
    if (reply[dp::type_offset] & dp::type_error) {
        // An error reply without its code and text type would otherwise pass as a good reply
        // or as the controller's refusal.
        if (!dp::error_reply_carries_code(reply)) {
            err.set(err_type_host, host_error_wrong_reply);
            return;
        }
        err = dev_reply_error(reply);
    }
}

error_record dev_reply_error(const uint8_t* reply)
{
    error_record err;
    const int32_t arg =
        reply[dp::count_offset] == dp::error_count_without_argument ? 0 : reply[dp::error_argument_offset];
    err.set(int16_t(reply[dp::error_type_offset]), reply[dp::error_code_offset], err_severity_error, err_arg_once, arg);
    return err;
}

dev_answer dev_send_and_wait_answer(device_frame request, uint8_t* reply, uint16_t timeout_ms, error_record& err)
{
    err.clear();
    std::memset(reply, 0, dp::frame_size);
    bool refused = false;
    const bool ok = dev_in_operation(err, [&] { return exchange(request, reply, timeout_ms, err, refused); });
    // A reply the operation's end could not prove is a failure; a refusal keeps the error its
    // reply carried (an operation that failed ends without a proof).
    if (ok)
        return dev_answer::reply;
    return refused ? dev_answer::refusal : dev_answer::failure;
}

bool dev_send_and_wait(device_frame request, uint8_t* reply, uint16_t timeout_ms, error_record& err)
{
    return dev_send_and_wait_answer(request, reply, timeout_ms, err) == dev_answer::reply;
}

bool dev_transact(device_frame request, uint8_t* reply, error_record& err)
{
    return dev_send_and_wait(request, reply, dev_timeout_ms, err);
}

dev_answer dev_transact_answer(device_frame request, uint8_t* reply, error_record& err)
{
    return dev_send_and_wait_answer(request, reply, dev_timeout_ms, err);
}

namespace {

// The wait of dev_wait_idle: the link timer's requests are waited for until their own deadlines,
// at which the dispatcher gives them up (a reply that already came is taken first, by the pump's
// order). A receive error ends it only when `errors_end`; an unplug, or a device found gone,
// always ends it: nothing in flight will be answered, and it is given up at once. The status
// that ended it goes to `status` when given.
bool wait_idle(error_record* status, bool errors_end)
{
    if (!link_timer_busy())
        return true;
    const request_id timed_out_before = reply_last_timed_out();
    bool link_failed = false;
    while (link_timer_busy()) {
        const pump_result r = reply_pump(wait_slice_ms);
        if (r.event == pump_event::unplugged ||
            (r.event == pump_event::receive_error && errors_end)) {
            error_record e = r.error;
            link_failure(e);
            if (status)
                *status = e;
            link_failed = true;
            break;
        }
        if (!link_timer_busy())
            break;
        if (controller_gone()) {
            // Gone, its unplug taken before (by the link step or an exchange) or still
            // waiting for the link step.
            error_record e;
            e.set(err_type_usb_host, hid_code_no_device);
            link_failure(e);
            if (status)
                *status = e;
            link_failed = true;
            break;
        }
    }
    if (link_failed) {
        reply_give_up_class(request_class::link_status);
        reply_give_up_class(request_class::queued_command);
    }
    return !link_failed && reply_last_timed_out() == timed_out_before;
}

}  // namespace

bool dev_wait_idle(error_record* receive_status) { return wait_idle(receive_status, receive_status != nullptr); }

bool dev_wait_idle_or_error(error_record& err)
{
    err.clear();
    error_record status;
    if (wait_idle(&status, false))
        return true;
    if (status.failed())
        err = status;
    else
        err.set(err_type_host, host_error_timeout);
    return false;
}
