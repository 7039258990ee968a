/*
 * Keeps one process-wide HID connection to the controller: a lazily made usb_module holds the read
 * and write handles, a background receive thread and a mailbox with room for one report. Open
 * expands a name pattern, opens the first interface whose product string matches, then starts the
 * thread. The thread blocks on reads, puts each report in the mailbox and wakes waiters; when the
 * device is lost it closes the handles and keeps reopening by the remembered name. Send writes
 * under io, while RcvReady, WaitFrame and GetFrame empty the mailbox under m. Each C_USB registers
 * an application-start flag, which the thread clears once the device returns after an announced
 * restart.
 */
#include "flashlink/C_USB.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "flashlink/fl_results.h"
#include "platform/hid.h"

namespace {

constexpr size_t max_groups = 10;
constexpr size_t max_alternatives = 10;
constexpr size_t max_name = 256;
constexpr uint32_t write_timeout_ms = 300;
constexpr uint32_t read_error_backoff_ms = 10;

// The connection of the process. Made on first use, after the HID layer it relies on, so
// that at exit it is torn down first: the thread is stopped and joined, never left running.
struct usb_module {
    usb_module() { (void)platform::hid_current_backend(); }
    ~usb_module() { shutdown(); }

    void shutdown();
    uint16_t open_by_name(const std::string& name);
    void receive_loop();
    void device_gone();
    // Waits `ms` or until told to stop; false when stopping.
    bool pause(uint32_t ms);
    void clear_flag();

    // Mailbox, receive error, application-start flag, thread control: under m.
    std::mutex m;
    std::condition_variable cv;
    // Holds the latest report; a newer report overwrites one that was never taken. rxLength is the
    // count the read returned, and 0 means the mailbox is empty.
    std::vector<uint8_t> rx;
    uint32_t rxLength = 0;
    uint16_t rxError = 0;
    std::atomic<uint32_t>* applFlag = nullptr;
    bool stop = false;

    // Handles and report lengths: under io. Only the receive thread replaces them while it runs.
    std::mutex io;
    std::unique_ptr<platform::hid_device> reader;
    std::unique_ptr<platform::hid_device> writer;
    std::atomic<uint16_t> inLength{0};
    std::atomic<uint16_t> outLength{0};
    std::vector<uint8_t> report;
    uint32_t writesCompleted = 0;

    std::atomic<bool> connected{false};
    std::string name;  // the product name that opened: a lost device is reopened by it
    std::thread thread;
    // Set to 0x55AA when the receive thread starts and back to 0 by shutdown.
    std::atomic<uint16_t> marker{0};
    C_USB::timings timing;
};

usb_module& mod()
{
    static usb_module m;
    return m;
}

bool device_lost(uint32_t error)
{
    return error == platform::hid_error_invalid_handle || error == platform::hid_error_device_not_connected;
}

// Each interface is first opened only to query its product string, and that handle is closed
// again. A match is then opened once for reading and once for writing, and a failure at any of
// these opens moves on to the next interface. Handles replace the old ones only under io, so Send
// never sees a half-swapped pair.
uint16_t usb_module::open_by_name(const std::string& wanted)
{
    // The table of present interfaces of the controller's kind; interfaces after the tenth
    // are never looked at.
    std::vector<platform::hid_interface_info> table =
        platform::hid_find(C_USB::usage_page, C_USB::usage, C_USB::max_interfaces);
    auto& backend = platform::hid_current_backend();
    for (const auto& info : table) {
        uint32_t error = 0;
        std::string product;
        {
            auto q = backend.open(info.path, platform::hid_access::query, error);
            if (!q || !q->product_string(product, error))
                continue;
        }
        if (product != wanted)
            continue;
        auto r = backend.open(info.path, platform::hid_access::read, error);
        if (!r)
            continue;
        auto w = backend.open(info.path, platform::hid_access::write, error);
        if (!w)
            continue;
        std::lock_guard<std::mutex> l(io);
        reader = std::move(r);
        writer = std::move(w);
        inLength = info.input_report_length;
        outLength = info.output_report_length;
        name = wanted;
        connected = true;
        return 0;
    }
    return fl_result::usb_device_lost;
}

bool usb_module::pause(uint32_t ms)
{
    std::unique_lock<std::mutex> l(m);
    // wait_for with a predicate returns the predicate, so this is true after a plain timeout and
    // false as soon as stop is set.
    return !cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return stop; });
}

void usb_module::clear_flag()
{
    std::lock_guard<std::mutex> l(m);
    if (applFlag)
        applFlag->store(0);
    // The notify wakes WaitApplStartCleared, which waits on the same cv for the flag to reach 0.
    cv.notify_all();
}

void usb_module::device_gone()
{
    {
        std::lock_guard<std::mutex> l(io);
        reader.reset();
        writer.reset();
    }
    connected = false;
    bool restart;
    C_USB::timings t;
    {
        std::lock_guard<std::mutex> l(m);
        // The flag and the timings are copied under m, so a SetTimings call during the reconnect
        // cannot change the intervals in use.
        restart = applFlag && applFlag->load() != 0;
        t = timing;
    }
    if (restart) {
        // The boot loader announced its restart: look for it often, for a while.
        for (uint32_t tries = 0;;) {
            if (!pause(t.restart_reopen_ms))
                return;
            if (open_by_name(name) == 0) {
                clear_flag();
                return;
            }
            if (++tries == t.restart_tries) {
                std::lock_guard<std::mutex> l(m);
                rxError = fl_result::usb_device_lost;
                if (applFlag)
                    applFlag->store(0);
                cv.notify_all();
            }
        }
    }
    {
        // Without an announced restart, the loss is posted at once, and then the device is
        // reopened every reopen_ms until that works or stop is set.
        std::lock_guard<std::mutex> l(m);
        rxError = fl_result::usb_device_lost;
        cv.notify_all();
    }
    for (;;) {
        if (!pause(t.reopen_ms))
            return;
        if (open_by_name(name) == 0)
            break;
    }
    std::lock_guard<std::mutex> l(m);
    // The restart was announced only after the device had gone (its confirmation was still
    // waiting): the loss was the restart, and the error nobody took is void.
    if (applFlag && applFlag->load() != 0) {
        applFlag->store(0);
        if (rxError == fl_result::usb_device_lost)
            rxError = 0;
    }
    cv.notify_all();
}

void usb_module::receive_loop()
{
    marker = 0x55AA;
    // Raised priority where the system allows it; the transfer works without.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), -1);
    std::vector<uint8_t> buffer;
    for (;;) {
        {
            std::lock_guard<std::mutex> l(m);
            if (stop)
                return;
        }
        // The raw pointer is used outside io. Only this thread replaces the handles, and shutdown
        // resets them only after the join, so the pointer stays valid for the read.
        platform::hid_device* r;
        {
            std::lock_guard<std::mutex> l(io);
            r = reader.get();
            // Room for one byte more than declared, so that an over-long report shows.
            buffer.resize(size_t(inLength) + 1);
        }
        // No reader means the device was gone when the loop began this pass, so the reconnect runs
        // before any read.
        if (!r) {
            device_gone();
            continue;
        }
        platform::hid_io_result res = r->read(buffer.data(), buffer.size(), -1);
        switch (res.state) {
        case platform::hid_io_state::done: {
            std::lock_guard<std::mutex> l(m);
            size_t n = std::min<size_t>(res.count, buffer.size());
            rx.assign(buffer.begin(), buffer.begin() + long(n));
            // rxLength keeps the full count even when it is larger than what was copied; GetFrame
            // and DecodeReport then refuse the report.
            rxLength = res.count;
            connected = true;
            cv.notify_all();
            break;
        }
        case platform::hid_io_state::failed:
            if (device_lost(res.error)) {
                device_gone();
            } else {
                {
                    std::lock_guard<std::mutex> l(m);
                    rxError = fl_result::usb_read;
                    cv.notify_all();
                }
                // A read that keeps failing must not spin.
                pause(read_error_backoff_ms);
            }
            break;
        // Any other read state is ignored, and the loop goes back to checking stop.
        default:
            break;  // woken or timed out: look at the stop flag again
        }
    }
}

void usb_module::shutdown()
{
    {
        std::lock_guard<std::mutex> l(m);
        // Setting stop before the interrupt means the loop sees it as soon as the blocked read
        // returns, and the notify ends any pause of a reconnect.
        stop = true;
        cv.notify_all();
    }
    {
        std::lock_guard<std::mutex> l(io);
        if (reader)
            reader->interrupt();
    }
    if (thread.joinable())
        thread.join();
    {
        std::lock_guard<std::mutex> l(io);
        reader.reset();
        writer.reset();
    }
    connected = false;
    marker = 0;
    std::lock_guard<std::mutex> l(m);
    // Clearing stop after the join allows a later Open to start a new thread.
    stop = false;
    rxLength = 0;
    rxError = 0;
}

}  // namespace

// --- pattern ----------------------------------------------------------------------------

bool C_USB::ExpandPattern(const std::string& pattern, const std::function<bool(const std::string&)>& visit)
{
    // Literal pieces and groups: the name is pieces[0] group[0] pieces[1] group[1] ...
    std::vector<std::string> pieces(1);
    // Example: "NODE[1,2]" gives pieces "NODE" and "" and the group "12", so the names "NODE1" and
    // then "NODE2" are visited. A pattern without '[' is visited as it stands.
    std::vector<std::string> groups;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '[') {
            pieces.back() += pattern[i];
            continue;
        }
        size_t close = pattern.find(']', i);
        if (close == std::string::npos || groups.size() == max_groups)
            return false;
        // One character per alternative, separated by commas.
        std::string body = pattern.substr(i + 1, close - i - 1);
        std::string alternatives;
        // Alternatives sit at even positions, with a comma after each one except the last. "a,b"
        // passes, while "ab", ",a" and "a," fail. "[]" leaves no alternatives and fails below.
        for (size_t k = 0; k < body.size(); k += 2) {
            if (body[k] == ',' || (k + 1 < body.size() && body[k + 1] != ',') || k + 1 == body.size() - 1)
                return false;
            alternatives += body[k];
        }
        if (alternatives.empty() || alternatives.size() > max_alternatives)
            return false;
        groups.push_back(alternatives);
        pieces.emplace_back();
        i = close;
    }
    // Each group adds one character to the name, so the limit is checked on the length of any
    // expanded name.
    size_t length = groups.size();
    for (const auto& p : pieces)
        length += p.size();
    if (length > max_name)
        return false;
    std::vector<size_t> choice(groups.size(), 0);
    for (;;) {
        std::string name = pieces[0];
        for (size_t g = 0; g < groups.size(); ++g) {
            name += groups[g][choice[g]];
            name += pieces[g + 1];
        }
        if (visit(name))
            return true;
        // Advances like a counter, with group 0 changing fastest. When every group wraps, all
        // names were visited with none accepted, and that still returns true: false means only a
        // malformed pattern.
        size_t g = 0;
        for (; g < groups.size(); ++g) {
            if (++choice[g] < groups[g].size())
                break;
            choice[g] = 0;
        }
        if (g == groups.size())
            return true;
    }
}

// --- the connection -----------------------------------------------------------------------

uint16_t C_USB::Open(const char* pattern)
{
    usb_module& u = mod();
    // Any earlier thread and its handles are stopped first. Because ExpandPattern also returns
    // true when no name opened, the result of the last attempt is checked separately.
    u.shutdown();
    uint16_t result = fl_result::usb_device_lost;
    if (!pattern || !ExpandPattern(pattern, [&](const std::string& n) { return (result = u.open_by_name(n)) == 0; }))
        return fl_result::usb_device_lost;
    if (result != 0)
        return result;
    try {
        u.thread = std::thread([&u] { u.receive_loop(); });
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> l(u.io);
        u.reader.reset();
        u.writer.reset();
        u.connected = false;
        return fl_result::usb_thread;
    }
    return 0;
}

void C_USB::Shutdown() { mod().shutdown(); }

bool C_USB::Connected() { return mod().connected; }

bool C_USB::ThreadRunning() { return mod().thread.joinable(); }

bool C_USB::WaitApplStartCleared(const std::atomic<uint32_t>& flag, uint32_t ms)
{
    usb_module& u = mod();
    std::unique_lock<std::mutex> l(u.m);
    return u.cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return flag.load() == 0; });
}

void C_USB::SetTimings(const timings& t)
{
    std::lock_guard<std::mutex> l(mod().m);
    mod().timing = t;
}

uint16_t C_USB::DecodeReport(const uint8_t* report, uint32_t received, uint16_t input_length, uint8_t* frame)
{
    // A report is a byte the decode skips, a length byte, and then the payload. received must
    // equal input_length exactly; the receive buffer has one spare byte, so an over-long report
    // fails here too. Example: input_length 64, received 64 and report[1] 10 copy 10 bytes from
    // offset 2 and return 10. Any refused report returns 0.
    if (received != input_length || received < 2 || report[1] > max_frame || uint32_t(report[1]) + 2 > received)
        return 0;
    std::memcpy(frame, report + 2, report[1]);
    return report[1];
}

// --- the transport --------------------------------------------------------------------

C_USB::C_USB(std::atomic<uint32_t>* appl_start_flag) : flag_(appl_start_flag)
{
    std::lock_guard<std::mutex> l(mod().m);
    // Only one flag is registered for the process, and the newest C_USB replaces the one before
    // it.
    mod().applFlag = appl_start_flag;
}

C_USB::~C_USB()
{
    // The thread must never write the flag of a protocol object that is gone.
    std::lock_guard<std::mutex> l(mod().m);
    // Only the instance whose flag is still registered removes it, so destroying an older instance
    // leaves a newer one's flag in place.
    if (mod().applFlag == flag_)
        mod().applFlag = nullptr;
}

uint16_t C_USB::Send(const uint8_t* data, uint16_t length, uint16_t* sent, uint32_t)
{
    if (sent)
        *sent = 0;
    usb_module& u = mod();
    if (!u.connected)
        return fl_result::usb_device_lost;
    if (length > max_frame || !data)
        return fl_result::usb_frame_too_long;
    std::lock_guard<std::mutex> l(u.io);
    if (!u.writer)
        return fl_result::usb_device_lost;
    // The report needs two header bytes, so an outLength of 65 allows at most 63 payload bytes,
    // and never more than max_frame.
    if (size_t(length) + 2 > u.outLength)
        return fl_result::usb_frame_too_long;
    u.report.assign(u.outLength, 0);
    u.report[1] = static_cast<uint8_t>(length);
    std::memcpy(u.report.data() + 2, data, length);
    platform::hid_io_result r = u.writer->start_write(u.report.data(), u.report.size());
    // A write still pending after write_timeout_ms is cancelled and reported as a timeout. Other
    // failures that are not a lost device map to usb_frame_too_long, as does a short write.
    if (r.state == platform::hid_io_state::pending) {
        r = u.writer->poll_write(write_timeout_ms);
        if (r.state == platform::hid_io_state::pending) {
            u.writer->cancel_write();
            return fl_result::usb_write_timeout;
        }
    }
    if (r.state != platform::hid_io_state::done)
        return device_lost(r.error) ? fl_result::usb_device_lost : fl_result::usb_frame_too_long;
    if (r.count != u.outLength)
        return fl_result::usb_frame_too_long;
    ++u.writesCompleted;
    if (sent)
        *sent = length;
    return 0;
}

bool C_USB::RcvReady(uint16_t* error)
{
    usb_module& u = mod();
    std::lock_guard<std::mutex> l(u.m);
    if (error)
        *error = 0;
    // A whole report goes out before an error that came after it.
    if (u.rxLength > 0)
        return true;
    // An error is handed out once and then cleared.
    if (u.rxError != 0) {
        if (error)
            *error = u.rxError;
        u.rxError = 0;
        u.rxLength = 0;
        return true;
    }
    return false;
}

void C_USB::GetFrame(uint8_t* destination, uint16_t* length)
{
    usb_module& u = mod();
    const uint16_t in_length = u.inLength;
    std::lock_guard<std::mutex> l(u.m);
    uint16_t n = 0;
    // The decode only runs when the stored copy holds at least the bytes it may read. The mailbox
    // is emptied even when the report was refused, and the length is then 0.
    if (u.rx.size() >= std::min<size_t>(u.rxLength, in_length))
        n = DecodeReport(u.rx.data(), u.rxLength, in_length, destination);
    if (length)
        *length = n;
    u.rxLength = 0;
}

void C_USB::WaitFrame(uint32_t ms)
{
    usb_module& u = mod();
    std::unique_lock<std::mutex> l(u.m);
    // The result of the wait is dropped; callers find out what woke them through RcvReady.
    u.cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return u.rxLength > 0 || u.rxError != 0; });
}
