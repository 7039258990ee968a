// The clock of the copy-at-every-request tests: real time, except that a reply the controller
// will never send costs little instead of the exchange's time-out. While a loss is expected and
// `nothing_comes` has held on the window's thread for `hold` (everything the controller sent has
// been taken and a request waits for its reply), the clock moves past every deadline, once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "platform/clock.h"

class road_clock final : public platform::clock {
public:
    road_clock() : start_(std::chrono::steady_clock::now()), gui_(std::this_thread::get_id()) {}
    // `nothing_comes` is asked on the window's thread while a leap is due; nullptr: none is due.
    void expect_loss(std::function<bool()> nothing_comes, std::chrono::milliseconds hold)
    {
        nothing_comes_ = std::move(nothing_comes);
        hold_ = hold;
        holds_since_.reset();
        leap_due_ = bool(nothing_comes_);
    }
    uint32_t now_ms() override
    {
        const auto now = std::chrono::steady_clock::now();
        if (leap_due_ && std::this_thread::get_id() == gui_) {
            if (!nothing_comes_()) {
                holds_since_.reset();
            } else if (!holds_since_) {
                holds_since_ = now;
            } else if (now - *holds_since_ > hold_) {
                leap_due_ = false;
                offset_ += 70000;
            }
        }
        return 1000u + uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count()) + offset_;
    }
    void sleep_ms(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    std::chrono::steady_clock::time_point start_;
    std::thread::id gui_;
    std::function<bool()> nothing_comes_;
    std::chrono::milliseconds hold_{0};
    std::optional<std::chrono::steady_clock::time_point> holds_since_;  // window's thread only
    std::atomic<bool> leap_due_{false};
    std::atomic<uint32_t> offset_{0};
};
