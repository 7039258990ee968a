// The simulated controller inside the test process, behind the scripted HID fake: every
// report the link writes goes to the controller core, every reply comes back as an input
// report. Delays are not kept (replies come at once); an unplug fault unplugs the fake.
// The link hands reports over through a one-slot mailbox, so replies that come back to back
// (a copy and the next reply) may replace one another; after pace_deliveries() every reply
// waits until the link took the one before, as a paced link delivers them.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/hid_fake.h"
#include "sim/controller.h"
#include "sim/faults.h"
#include "sim/wire_log.h"
#include "sim/world.h"

namespace sim {

class inprocess_device {
public:
    explicit inprocess_device(platform::hid_fake_backend& fake, const std::string& profile = "premium",
                              platform::hid_fake_backend::interface_spec spec = {});
    ~inprocess_device();
    inprocess_device(const inprocess_device&) = delete;
    inprocess_device& operator=(const inprocess_device&) = delete;

    world& state() { return world_; }
    fault_plan& faults() { return faults_; }
    wire_log& log() { return log_; }
    const std::string& path() const { return path_; }
    // From now on a reply goes out only once `taken` says that the link took the one before.
    void pace_deliveries(std::function<bool()> taken);

private:
    struct delivery {
        std::vector<uint8_t> report;  // empty: an unplug
        int32_t replug_ms = -1;
    };
    void deliver(const delivery& d);
    void pace();
    platform::hid_fake_backend& fake_;
    platform::hid_fake_backend::interface_spec spec_;
    world world_;
    fault_plan faults_;
    wire_log log_;
    controller core_;
    std::string path_;

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<delivery> outbox_;  // replies not yet out, oldest first
    bool stop_ = false;
    std::function<bool()> taken_;
    std::thread pacer_;
};

}  // namespace sim
