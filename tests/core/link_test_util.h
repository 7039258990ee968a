// Small helpers of the link tests: waiting for a condition with a deadline, frames.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "core/device/reply_dispatcher.h"
#include "core/protocol/device_frame.h"
#include "core/device/testing/link_seams.h"
#include "platform/clock.h"

namespace link_test {

// Polls the condition until it holds or the deadline passes; for conditions that no
// event announces (a state in another process).
inline bool wait_until(const std::function<bool()>& cond, int deadline_ms = 20000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The dispatcher expects a request as if it had gone out, for a test that plays the link.
inline request_id expect_request(request_class c, const device_frame& f)
{
    request_spec spec;
    spec.cls = c;
    spec.frame = f;
    return reply_expect(spec);
}
inline request_id expect_exchange(const device_frame& f) { return expect_request(exchange_class(f), f); }

inline device_frame read_parameter_request(uint16_t n)
{
    device_frame f = device_frame::make(device_protocol::req_read_parameter, device_protocol::count_read_parameter);
    f.set_u16(device_protocol::parameter_number_offset, n);
    return f;
}

// A clock that moves on a second at every read: a wait for the link runs out at once.
class leaping_clock final : public platform::clock {
public:
    uint32_t now_ms() override { return now_ += 1000; }
    void sleep_ms(uint32_t ms) override { now_ += ms; }

private:
    std::atomic<uint32_t> now_{5000};
};

// While it lives the clock stands still, and a reply that answers no request moves it past
// every deadline: a reader that goes on waiting for its own reply after a stray (which it
// must never take) ends at once with no reply. For fixtures that install no clock of their own.
class strays_end_waits {
public:
    strays_end_waits()
    {
        reply_stray_observer() = [this](const device_frame&) { clock_.advance(70000); };
    }
    ~strays_end_waits() { reply_stray_observer() = nullptr; }
    strays_end_waits(const strays_end_waits&) = delete;
    strays_end_waits& operator=(const strays_end_waits&) = delete;

private:
    platform::manual_clock clock_;
    platform::scoped_clock use_{clock_};
};

}  // namespace link_test
