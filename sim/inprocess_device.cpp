#include "sim/inprocess_device.h"

#include <chrono>

#include "sim/profiles.h"

namespace sim {

inprocess_device::inprocess_device(platform::hid_fake_backend& fake, const std::string& profile,
                                   platform::hid_fake_backend::interface_spec spec)
    : fake_(fake), spec_(spec), core_(world_, faults_, log_)
{
    load_profile(world_, profile);
    path_ = fake_.add(spec_);
    fake_.on_write([this](const std::vector<uint8_t>& report) {
        controller_result r =
            core_.handle_report(report.data(), report.size(), spec_.output_report_length, spec_.input_report_length, 0);
        std::vector<delivery> out;
        for (const auto& o : r.reports) {
            log_.add(wire_direction::out, 0, o.report.data(), o.report.size(), o.note);
            out.push_back({o.report, -1});
        }
        if (r.unplug)
            out.push_back({{}, r.replug_ms});
        std::unique_lock<std::mutex> l(m_);
        if (taken_) {
            outbox_.insert(outbox_.end(), out.begin(), out.end());
            l.unlock();
            cv_.notify_all();
            return;
        }
        l.unlock();
        for (const delivery& d : out)
            deliver(d);
    });
}

inprocess_device::~inprocess_device()
{
    fake_.on_write(nullptr);
    {
        std::lock_guard<std::mutex> l(m_);
        stop_ = true;
    }
    cv_.notify_all();
    if (pacer_.joinable())
        pacer_.join();
}

void inprocess_device::pace_deliveries(std::function<bool()> taken)
{
    {
        std::lock_guard<std::mutex> l(m_);
        taken_ = std::move(taken);
    }
    if (!pacer_.joinable())
        pacer_ = std::thread([this] { pace(); });
}

void inprocess_device::deliver(const delivery& d)
{
    if (!d.report.empty()) {
        fake_.push_report(d.report, path_);
        return;
    }
    fake_.unplug(path_);
    if (d.replug_ms >= 0)
        fake_.replug(path_);  // back at once: the link still waits its reopen interval
}

void inprocess_device::pace()
{
    std::unique_lock<std::mutex> l(m_);
    for (;;) {
        cv_.wait(l, [this] { return stop_ || !outbox_.empty(); });
        if (stop_)
            return;
        const delivery next = outbox_.front();
        outbox_.pop_front();
        const std::function<bool()> taken = taken_;
        l.unlock();
        // The one before reached the link's mailbox, and the link took it from there; a link
        // that takes nothing for long does not hold the controller up for ever.
        fake_.wait_reports_handed_on(2000);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!taken() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        deliver(next);
        l.lock();
    }
}

}  // namespace sim
