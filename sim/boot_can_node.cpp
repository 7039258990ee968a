/*
 * Connects a boot SDO server to a CAN bus node. Frames on the node's request identifier go to the
 * server, and each reply goes out on the response identifier. Both identifiers follow one of two
 * schemes, and parse_placement reads the bus socket, scheme, node and bit rate from a
 * comma-separated text. start runs a receive loop on its own thread until stop is called or the
 * bus hangs up, and the mutex serializes calls into the shared server.
 */
#include "sim/boot_can_node.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace sim {

// Under quelcan the identifier is node x 8 + 0x107 (node 5 gives 0x12F); otherwise it is the
// CANopen SDO request 0x600 + node (0x605).
uint16_t boot_can_node::request_id(uint8_t node, scheme s)
{
    return static_cast<uint16_t>(s == scheme::quelcan ? node * 8 + 0x107 : 0x600 + node);
}

// For node 5 this gives 0x32A under quelcan and 0x585 otherwise.
uint16_t boot_can_node::response_id(uint8_t node, scheme s)
{
    return static_cast<uint16_t>(s == scheme::quelcan ? node * 8 + 0x302 : 0x580 + node);
}

// The first item is the bus socket and the rest are "quelcan", "hub", "node=N" (1 to 127) or
// "rate=N" (1000 to 1000000), as in "bus0,node=5,rate=0x7A120". out is written only on success,
// and items not given keep the placement's defaults.
bool boot_can_node::parse_placement(const std::string& text, placement& out, std::string& error)
{
    std::stringstream in(text);
    std::string item;
    placement p;
    bool first = true;
    while (std::getline(in, item, ',')) {
        if (first) {
            p.hub = item;
            first = false;
            continue;
        }
        auto number = [&](const std::string& digits, unsigned long low, unsigned long high, unsigned long& v) {
            char* end = nullptr;
            // Base 0 accepts decimal, 0x hex and leading-zero octal; empty digits or trailing
            // characters are rejected.
            v = std::strtoul(digits.c_str(), &end, 0);
            return !digits.empty() && *end == 0 && v >= low && v <= high;
        };
        unsigned long v = 0;
        if (item == "quelcan") {
            p.ids = scheme::quelcan;
        } else if (item == "hub") {
            p.serve_hub = true;
        } else if (item.rfind("node=", 0) == 0 && number(item.substr(5), 1, 127, v)) {
            p.node = static_cast<uint8_t>(v);
        } else if (item.rfind("rate=", 0) == 0 && number(item.substr(5), 1000, 1000000, v)) {
            p.bitrate = static_cast<uint32_t>(v);
        } else {
            error = "CAN placement: cannot read \"" + item + "\"";
            return false;
        }
    }
    // Empty text or a leading comma leaves the socket empty.
    if (p.hub.empty()) {
        error = "CAN placement: no bus socket";
        return false;
    }
    out = p;
    return true;
}

boot_can_node::boot_can_node(std::shared_ptr<can_bus_node> bus, boot_sdo_server& server, uint8_t node, scheme s)
    : bus_(std::move(bus)), server_(server), request_(request_id(node, s)), response_(response_id(node, s))
{
}

boot_can_node::~boot_can_node() { stop(); }

bool boot_can_node::handle(const can_frame& f)
{
    // Frames for other identifiers, remote frames and extended frames are not answered and return
    // false.
    if (f.id != request_ || (f.flags & (can_frame::flag_rtr | can_frame::flag_ext)))
        return false;
    // A length field above 8 still carries eight bytes.
    size_t n = std::min<size_t>(f.dlc, 8);
    std::vector<boot_frame> replies;
    {
        std::lock_guard<std::mutex> lock(m_);
        replies = server_.handle(f.data.data(), n);
    }
    ++handled_;
    for (const boot_frame& r : replies) {
        can_frame out;
        out.id = response_;
        // Each reply frame takes replyDlc_ as its length, whatever the reply's size; data bytes
        // past the reply keep the frame's defaults.
        out.dlc = replyDlc_;
        std::copy_n(r.begin(), std::min<size_t>(r.size(), 8), out.data.begin());
        // Frames are sent after the lock is released.
        bus_->send(out);
    }
    return true;
}

void boot_can_node::start()
{
    // start does nothing while a thread runs; once stop has joined it, start can run the loop
    // again.
    if (thread_.joinable())
        return;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void boot_can_node::stop()
{
    // The flag is set before the join, so the loop ends within one receive wait.
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

void boot_can_node::run()
{
    while (!stopping_ && !bus_->hung_up()) {
        can_frame f;
        // The receive wait is bounded, so the stop flag and the hang-up are checked regularly.
        if (bus_->receive(f, 20))
            handle(f);
    }
}

}  // namespace sim
