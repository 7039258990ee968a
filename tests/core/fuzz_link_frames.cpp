// Feeds arbitrary input reports through the hand-over to the GUI (hid_take_frame), the reply
// dispatcher (a request of the given type waits) and the exchange's reply classification.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "core/device/device_exchange.h"
#include "tests/core/link_test_util.h"
#include "core/device/reply_dispatcher.h"
#include "core/link/hid_link.h"
#include "core/link/hid_link_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // Byte 0: the device's declared input report length; byte 1: the request's type;
    // the rest: the report as read.
    uint16_t declared = uint16_t(data[0] == 0 ? 65 : data[0]);
    uint8_t request_type = data[1];
    const uint8_t* report = data + 2;
    size_t received = size - 2;

    auto& s = hid_state();
    {
        std::lock_guard<std::mutex> l(s.mailbox_lock);
        s.report.assign(std::max<size_t>(declared, 256), 0);
        s.mailbox_input_length = declared;
        std::memcpy(s.report.data(), report, std::min(received, s.report.size()));
        s.received_count = uint32_t(received);
    }
    error_record e;
    uint8_t frame[63] = {};
    uint16_t n = 0;
    if (!hid_poll(e))
        return 0;
    if (hid_take_frame(frame, n, e)) {
        if (n > 63)
            __builtin_trap();
        device_frame request = device_frame::make(request_type, 2);
        reply_dispatcher_reset_for_tests();
        const request_id id = link_test::expect_exchange(request);
        const pump_result r = reply_dispatch(device_frame::from(frame), n);
        taken_reply t;
        const bool taken = reply_take(id, t);
        // Taken exactly when it was dispatched to the request; failed exactly when out of its
        // form: cut short of its count (a status reply of count 0 of its word too), or an error
        // reply without its code and text type.
        if (taken != (r.event == pump_event::answered && r.id == id))
            __builtin_trap();
        const device_frame f = device_frame::from(frame);
        const size_t carried = f.kind() == device_protocol::kind_status && !f.is_error() && frame[3] == 0
                                   ? 8
                                   : 4 + size_t(frame[3]);
        const bool malformed = size_t(n) < carried || (f.is_error() && !device_protocol::error_reply_carries_code(frame));
        if (taken && t.outcome.failed() != malformed)
            __builtin_trap();
        dev_classify_reply(frame, e);
        if (e.code != 0 && e.severity != err_severity_error)
            __builtin_trap();
    } else if (e.code != hid_code_bad_report) {
        __builtin_trap();
    }
    return 0;
}
