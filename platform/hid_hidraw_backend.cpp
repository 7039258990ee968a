/*
 * Implements the HID backend on Linux hidraw nodes. Enumeration lists the hidraw entries under the
 * class root, parses each one's sysfs report descriptor into usage and report lengths, and reports
 * them under the device root; entries whose descriptor yields no top-level collection usage are
 * left out. Opening repeats that parse, reads the product string from the nearest sysfs ancestor
 * that has one and, unless only a query is asked for, opens the node non-blocking. The device it
 * returns splits each write into a start and later polls, and waits for input together with a wake
 * event that interrupt() signals.
 */
#include "platform/hid_hidraw_backend.h"

#include "platform/hid_fd_read.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <poll.h>
#include <unistd.h>

namespace platform {

// Walks the short items of a HID report descriptor as the HID specification lays them out: the
// prefix byte holds the data size in bits 0-1 (3 meaning 4 bytes), the item type in bits 2-3 and
// the tag in bits 4-7. Global items keep the state that Push and Pop save and restore. Input and
// Output items add size times count bits to their report ID's total, and the usage is that of the
// first top-level collection. A truncated item ends the walk, keeping what was gathered so far.
hid_descriptor_caps hid_parse_report_descriptor(const uint8_t* d, size_t n)
{
    // The global state that main items read; report_id stays 0 in descriptors without Report ID
    // items, so all their bits add up under key 0.
    struct globals {
        uint32_t usage_page = 0, report_size = 0, report_count = 0, report_id = 0;
    };
    hid_descriptor_caps caps;
    globals g;
    std::vector<globals> stack;
    uint32_t first_usage = 0;
    bool have_usage = false;
    int depth = 0;
    std::map<uint32_t, uint64_t> in_bits, out_bits;
    size_t i = 0;
    while (i < n) {
        uint8_t prefix = d[i];
        if (prefix == 0xFE) {  // long item: data size in the next byte, never used here
            if (i + 1 >= n)
                break;
            // Steps over the prefix, the size byte, the tag byte and the data; a jump past n
            // simply ends the loop.
            i += 3 + size_t(d[i + 1]);
            continue;
        }
        size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (i + 1 + size > n)
            break;
        uint32_t v = 0;
        for (size_t k = 0; k < size; ++k)
            v |= uint32_t(d[i + 1 + k]) << (8 * k);
        // Type 1 is global, 2 local and 0 main, with the tags handled below.
        int type = (prefix >> 2) & 3, tag = prefix >> 4;
        if (type == 1) {  // global
            switch (tag) {
            case 0: g.usage_page = v; break;
            case 7: g.report_size = v; break;
            // One Report ID item anywhere marks the whole descriptor as numbered, which makes
            // reads keep the ID byte that hidraw delivers.
            case 8: g.report_id = v; caps.numbered_reports = true; break;
            case 9: g.report_count = v; break;
            case 10: stack.push_back(g); break;
            case 11: if (!stack.empty()) { g = stack.back(); stack.pop_back(); } break;
            default: break;
            }
        } else if (type == 2) {  // local
            // Only the first Usage seen at top level counts, and other top-level main items clear
            // have_usage, so the usage kept is the one just before a collection.
            if (tag == 0 && !have_usage && depth == 0) {
                // A 4-byte usage carries its own page in the high half; a shorter one takes the
                // current page. Example: page 0xFF00 and usage 1 give 0xFF000001, which becomes
                // usage_page 0xFF00 and usage 1.
                first_usage = size == 4 ? v : ((g.usage_page << 16) | v);
                have_usage = true;
            }
        } else if (type == 0) {  // main
            uint64_t bits = uint64_t(g.report_size) * g.report_count;
            if (tag == 8)
                in_bits[g.report_id] += bits;
            else if (tag == 9)
                out_bits[g.report_id] += bits;
            else if (tag == 10) {
                // Only the first top-level collection sets the capabilities; later and nested
                // collections leave them unchanged.
                if (depth == 0 && have_usage && !caps.valid) {
                    caps.usage_page = uint16_t(first_usage >> 16);
                    caps.usage = uint16_t(first_usage);
                    caps.valid = true;
                }
                ++depth;
            } else if (tag == 12 && depth > 0)
                --depth;
            if (depth == 0 && tag != 10)
                have_usage = false;
        }
        i += 1 + size;
    }
    // The longest report of one direction in bytes, plus one byte for the report ID at its front.
    // Example: report size 8 and count 64 give 512 bits, so (512 + 7) / 8 + 1 = 65. No bits at all
    // gives 0, and the result is capped at 0xFFFF.
    auto longest = [](const std::map<uint32_t, uint64_t>& m) -> uint16_t {
        uint64_t best = 0;
        for (const auto& e : m)
            best = std::max(best, e.second);
        if (best == 0)
            return 0;
        return uint16_t(std::min<uint64_t>((best + 7) / 8 + 1, 0xFFFF));
    };
    caps.input_report_length = longest(in_bits);
    caps.output_report_length = longest(out_bits);
    return caps;
}

namespace {

// Reads a whole file in binary; false only when it cannot be opened.
bool read_file(const std::string& path, std::vector<uint8_t>& out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

std::string base_name(const std::string& path)
{
    auto p = path.find_last_of('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

// One opened hidraw node, or with fd_ -1 a query-only device that reads nothing. A write is copied
// into pending_ and tried at once, yet even a write that succeeds right away comes back as
// pending, so its completion always arrives through poll_write.
class hidraw_device final : public hid_device {
public:
    hidraw_device(int fd, hid_wake_event wake, hid_interface_info info, std::string product, bool product_ok,
                  bool numbered)
        : fd_(fd), wake_(std::move(wake)), info_(std::move(info)),
          product_(std::move(product)), product_ok_(product_ok), numbered_(numbered)
    {
    }
    ~hidraw_device() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    const hid_interface_info& info() const override { return info_; }
    // The product string was read once at open; when that failed, each call reports
    // hid_error_gen_failure.
    bool product_string(std::string& out, uint32_t& error) override
    {
        if (!product_ok_) {
            error = hid_error_gen_failure;
            return false;
        }
        out = product_;
        return true;
    }
    // Copies the report, so the caller's buffer need not outlive the call, then returns the result
    // of the first attempt.
    hid_io_result start_write(const uint8_t* report, size_t length) override
    {
        pending_.assign(report, report + length);
        done_ = false;
        return step();
    }
    hid_io_result poll_write(uint32_t timeout_ms) override
    {
        // A write that went through in start_write is reported done here, with the byte count
        // write() returned, and the state is reset.
        if (done_) {
            done_ = false;
            pending_.clear();
            return {hid_io_state::done, count_, 0};
        }
        // With nothing pending (never started, cancelled or already failed) the write reads as
        // done with 0 bytes.
        if (pending_.empty())
            return {hid_io_state::done, 0, 0};
        pollfd p{fd_, POLLOUT, 0};
        // The timeout is capped at 2^30 ms to fit poll's int argument; no readiness within it
        // leaves the write pending.
        if (::poll(&p, 1, int(std::min<uint32_t>(timeout_ms, 1u << 30))) == 0)
            return {hid_io_state::pending, 0, 0};
        hid_io_result r = step();
        // step() signals success as pending with done_ set, which is turned into done here rather
        // than on the next poll. A failure comes back as failed with pending_ cleared, and EAGAIN
        // stays pending.
        if (r.state == hid_io_state::pending && done_) {
            done_ = false;
            pending_.clear();
            return {hid_io_state::done, count_, 0};
        }
        return r;
    }
    // Forgets the pending report and any completion not yet reported.
    void cancel_write() override
    {
        pending_.clear();
        done_ = false;
    }
    hid_io_result read(uint8_t* buffer, size_t capacity, int32_t timeout_ms) override
    {
        for (;;) {
            // Waits on the node and on the wake event within the timeout; whenever the wait yields
            // a result, that result is the read's outcome.
            if (auto ended = hid_wait_for_input(fd_, wake_.fd(), timeout_ms))
                return *ended;
            if (capacity == 0)
                return {hid_io_state::failed, 0, hid_error_invalid_parameter, hid_io_stage::start};
            // Without report IDs hidraw leaves out the ID byte; Windows puts a 0 there.
            size_t skip = numbered_ ? 0 : 1;
            // Example: an unnumbered 64-byte report read into a 65-byte buffer lands at
            // buffer[1..64], buffer[0] becomes 0 and the result counts 65 bytes.
            ssize_t n = ::read(fd_, buffer + skip, capacity - skip);
            if (n > 0) {
                if (skip)
                    buffer[0] = 0;
                return {hid_io_state::done, uint32_t(n) + uint32_t(skip), 0};
            }
            // End of file on a hidraw node means the device is gone.
            if (n == 0)
                return {hid_io_state::failed, 0, hid_error_device_not_connected};
            // The node is non-blocking, so a wake without data gives EAGAIN and a signal gives
            // EINTR; both go back to waiting.
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return {hid_io_state::failed, 0, hid_error_from_errno(errno)};
        }
    }
    // Signals the wake event, so that a read waiting in hid_wait_for_input returns.
    void interrupt() override { wake_.signal(); }

private:
    // One non-blocking attempt to write the whole pending report. Success, even a short one, sets
    // done_ and count_ to the bytes written but still returns pending. EAGAIN keeps the report
    // pending, and any other error drops it and fails with the errno mapped.
    hid_io_result step()
    {
        ssize_t n = ::write(fd_, pending_.data(), pending_.size());
        if (n >= 0) {
            done_ = true;
            count_ = uint32_t(n);
            return {hid_io_state::pending, 0, 0};
        }
        if (errno == EAGAIN)
            return {hid_io_state::pending, 0, 0};
        pending_.clear();
        return {hid_io_state::failed, 0, hid_error_from_errno(errno)};
    }

    int fd_;
    hid_wake_event wake_;
    hid_interface_info info_;
    std::string product_;
    bool product_ok_;
    bool numbered_;
    std::vector<uint8_t> pending_;
    bool done_ = false;
    uint32_t count_ = 0;
};

}  // namespace

// Capabilities of a hidraw entry from the report descriptor under its sysfs device link; false
// when the file cannot be read or holds no top-level collection usage.
bool hid_hidraw_backend::caps_of(const std::string& name, hid_descriptor_caps& out) const
{
    std::vector<uint8_t> desc;
    if (!read_file(class_root_ + "/" + name + "/device/report_descriptor", desc))
        return false;
    out = hid_parse_report_descriptor(desc.data(), desc.size());
    return out.valid;
}

bool hid_hidraw_backend::product_of(const std::string& name, std::string& out) const
{
    char resolved[PATH_MAX];
    if (!::realpath((class_root_ + "/" + name + "/device").c_str(), resolved))
        return false;
    // From the resolved device path the loop climbs at most 8 directories toward the root until
    // one has a product attribute.
    std::string dir = resolved;
    // The HID device sits below its USB interface, which sits below the USB device that
    // carries the product attribute.
    for (int up = 0; up < 8 && dir.size() > 1; ++up) {
        std::vector<uint8_t> text;
        if (read_file(dir + "/product", text)) {
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            // sysfs gives UTF-8; keep the low byte of each character, as the narrowing does.
            out.clear();
            for (size_t i = 0; i < text.size();) {
                uint32_t c = text[i];
                // The sequence length comes from the lead byte, which keeps its payload bits while
                // each continuation byte adds 6 more. Example: "é" is C3 A9, so c = 0xC3 & 0x1F =
                // 0x03, then (0x03 << 6) | 0x29 = 0xE9, stored as the byte 0xE9. A sequence cut
                // off at the end uses the bytes there are.
                size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
                if (len > 1) {
                    c &= 0x3Fu >> (len - 1);
                    for (size_t k = 1; k < len && i + k < text.size(); ++k)
                        c = (c << 6) | (text[i + k] & 0x3F);
                }
                out.push_back(char(uint8_t(c)));
                i += len;
            }
            return true;
        }
        // Drops the last path component; at the top the path becomes empty and the loop stops.
        dir = dir.substr(0, dir.find_last_of('/'));
    }
    return false;
}

void hid_hidraw_backend::enumerate(const std::function<bool(const hid_interface_info&)>& visit)
{
    std::vector<std::string> names;
    // An unreadable class root gives an empty enumeration.
    if (DIR* d = ::opendir(class_root_.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strncmp(e->d_name, "hidraw", 6) == 0)
                names.emplace_back(e->d_name);
        ::closedir(d);
    }
    // hidraw2 before hidraw10
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    // Entries without usable capabilities are skipped; visit returning false stops the enumeration
    // at once.
    for (const auto& n : names) {
        hid_descriptor_caps caps;
        if (!caps_of(n, caps))
            continue;
        hid_interface_info i{dev_root_ + "/" + n, caps.usage_page, caps.usage, caps.input_report_length,
                             caps.output_report_length};
        if (!visit(i))
            return;
    }
}

// Only the base name of path is used for the sysfs lookups, while the node opened is path itself.
std::unique_ptr<hid_device> hid_hidraw_backend::open(const std::string& path, hid_access access, uint32_t& error)
{
    error = 0;
    std::string name = base_name(path);
    hid_descriptor_caps caps;
    if (!caps_of(name, caps)) {
        error = hid_error_file_not_found;
        return nullptr;
    }
    // The wake event is made before the node, so its failure leaves no descriptor open.
    hid_wake_event wake;
    if (!wake.valid()) {
        error = hid_error_from_errno(errno);
        return nullptr;
    }
    // Capabilities and the product string come from sysfs: a query opens no node.
    int fd = -1;
    if (access != hid_access::query) {
        int flags = O_CLOEXEC | O_NONBLOCK;
        // Every mode opens non-blocking and close-on-exec; write, read and the remaining mode map
        // to O_WRONLY, O_RDONLY and O_RDWR.
        flags |= access == hid_access::write ? O_WRONLY : access == hid_access::read ? O_RDONLY : O_RDWR;
        fd = ::open(path.c_str(), flags);
    }
    if (fd < 0 && access != hid_access::query) {
        error = hid_error_from_errno(errno);
        return nullptr;
    }
    std::string product;
    // A missing product string does not fail the open; product_string reports it later.
    bool ok = product_of(name, product);
    hid_interface_info i{path, caps.usage_page, caps.usage, caps.input_report_length, caps.output_report_length};
    return std::make_unique<hidraw_device>(fd, std::move(wake), i, product, ok, caps.numbered_reports);
}

}  // namespace platform
