/*
 * Runs the simulated controller behind the HID transport. Each report comes in through on_report,
 * optionally paced to one per 1 ms USB frame, and goes either to the transfer protocol (sdo_ with
 * loader_) or to the controller core. Replies go out through schedule_out, which keeps them in
 * order and paced, and every timer checks generation_, which unplugs and interface changes
 * increment, so stale work is dropped. The program is written to the non-volatile memories after
 * requests and live ticks that change it and after every control command; a restart reloads the
 * profile and reads the program back. control looks commands up in several tables and answers with
 * ok or error lines.
 */
#include "sim/simulator.h"

#include "sim/simulator_control.h"
#include "sim/text_number.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>

#include "sim/demo_program.h"
#include "sim/diagnostics.h"
#include "sim/pm_live.h"
#include "sim/profiles.h"
#include "sim/program_memory.h"

namespace sim {
namespace {

constexpr uint64_t usb_frame_ns = 1000000;

// The start of the next 1 ms frame strictly after t: 2.5 ms gives 3 ms, and exactly 3 ms gives 4
// ms.
uint64_t next_frame_after(uint64_t t) { return (t / usb_frame_ns + 1) * usb_frame_ns; }

// A name for this controller's curve store (its memory card) that no other controller's has, so
// that a flash configuration cloned from another one never takes this one's curves for its own.
uint32_t new_curve_store_name()
{
    // Draws again until the value is nonzero, so zero is never a store name.
    std::random_device random;
    uint32_t n = 0;
    while (n == 0)
        n = random();
    return n;
}


// Splits on whitespace; an empty or blank line gives no words.
std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    std::string x;
    while (in >> x)
        w.push_back(x);
    return w;
}

}  // namespace

// One interface with sim_interface's default settings.
std::vector<sim_interface> default_interfaces() { return {sim_interface{}}; }

// The curve store name is drawn once here; the profile command draws a new one.
simulator::simulator(event_loop& loop, std::string folder)
    : loop_(loop), core_(world_, faults_, log_), hid_(loop, std::move(folder)), curveStore_(new_curve_store_name())
{
    hid_.on_report([this](size_t iface, const uint8_t* r, size_t n) { on_report(iface, r, n); });
    watch_downloads();
    // Until a profile is loaded the memory holds what it is given.
    storedDevice_ = program_memory::device_part(world_);
    storedFlash_ = program_memory::flash_part(world_, curveStore_);
}

bool simulator::start(const std::string& profile, std::vector<sim_interface> interfaces, std::string& error)
{
    // An unknown profile fails before anything else changes.
    if (!load_profile(world_, profile)) {
        error = "unknown profile " + profile;
        return false;
    }
    personality_from_profile();
    take_profile_versions();
    // Writes the factory program without comparing, so both memories start with the profile's
    // program, and only then opens the interfaces.
    program_to_memory(true);
    return hid_.set_interfaces(std::move(interfaces), error);
}

void simulator::on_report(size_t iface, const uint8_t* report, size_t n)
{
    // Without pacing the report is handled at once, inside the callback.
    if (!pacing_) {
        process(iface, report, n);
        return;
    }
    std::vector<uint8_t> r(report, report + n);
    // Each report is due at the next frame boundary and at least one frame after the previous
    // report: two reports arriving at 2.5 ms are processed at 3 ms and at 4 ms.
    uint64_t due = std::max(next_frame_after(now_ns()), last_in_ns_ + usb_frame_ns);
    last_in_ns_ = due;
    // The captured generation lets an unplug or an interface change before the due time drop the
    // report.
    uint64_t gen = generation_;
    loop_.at(due, [this, iface, gen, r = std::move(r)]() mutable {
        if (gen == generation_)
            process(iface, r.data(), r.size());
    });
}

void simulator::personality_from_profile()
{
    loader_.set_application(!world_.loader_only);
    // A controller that runs only its loader has no firmware until one is downloaded.
    loader_.set_firmware_present(!world_.loader_only);
    loader_.restarted();
    sdo_.reset();
    // appProfile_ keeps the last application profile, so that a restart from the loader into the
    // application returns to it.
    if (!world_.loader_only)
        appProfile_ = world_.profile_name;
    // Set after load_profile, because load_profile reset the world.
    world_.program_flash_limit = program_memory::flash_capacity();
}

uint32_t simulator::flash_config_address() const
{
    // The address depends on the loaded versions; writing and reading must use the same one.
    return versions_.redesign ? boot_flash::flash_config_address_type1 : boot_flash::flash_config_address_type0;
}

void simulator::program_to_memory(bool always)
{
    // The change flag is cleared first, so it is cleared even when the loader returns early or a
    // part does not fit.
    world_.program_changed = false;
    // Only the application has a program; the loader leaves the memory as it is.
    if (world_.loader_only)
        return;
    namespace pm = program_memory;
    std::vector<uint8_t> device = pm::device_part(world_);
    // Without `always`, an unchanged device part is not rewritten; the comparison covers the
    // header, the flags and the payload.
    if (always || device != storedDevice_) {
        // When the part is too large, neither the area nor storedDevice_ changes, so the next call
        // compares and warns again.
        if (device.size() - pm::header_size <= pm::device_capacity) {
            pm::write_device_part(world_.clone_area, device);
            storedDevice_ = std::move(device);
        } else {
            std::fprintf(stderr, "tvxsim: the program's parameters and functions exceed the device memory; "
                                 "it keeps the last program that fitted\n");
        }
    }
    // The requests refuse a tool or tool type that would not fit, and nothing else makes the
    // part grow (the curves are kept apart): this cannot happen but must not write past it.
    if (pm::flash_part_size(world_) - pm::header_size > pm::flash_capacity()) {
        // The warning is printed once and again only after the part has fitted in between.
        if (!flashFullNoted_)
            std::fprintf(stderr, "tvxsim: the tools exceed the flash configuration; it keeps the last program "
                                 "that fitted\n");
        flashFullNoted_ = true;
        return;
    }
    flashFullNoted_ = false;
    // The curves stay in world_.tool_lists, the controller's curve store: nothing to write.
    std::vector<uint8_t> flash_part = pm::flash_part(world_, curveStore_);
    if (!always && flash_part == storedFlash_)
        return;
    // Reading the flash first keeps the own-value bytes as the memory held them.
    std::vector<uint8_t> flash = loader_.memory().read(flash_config_address(), boot_flash::flash_config_size);
    pm::write_flash_part(flash, flash_part);
    loader_.memory().write(flash_config_address(), flash.data(), flash.size());
    // storedFlash_ holds the part, not the whole configuration, so later comparisons are made
    // against the part.
    storedFlash_ = std::move(flash_part);
}

void simulator::program_from_memory()
{
    if (world_.loader_only)
        return;
    namespace pm = program_memory;
    // What the memory does not hold valid is the factory program.
    world factory;
    // The factory program is the current profile rebuilt in a separate world, so the running world
    // is not reset.
    load_profile(factory, world_.profile_name);
    pm::load_program(world_, factory, world_.clone_area,
                     loader_.memory().read(flash_config_address(), boot_flash::flash_config_size), curveStore_);
    // The stored copies are rebuilt from the loaded world, so the next program_to_memory writes
    // only real changes.
    storedDevice_ = pm::device_part(world_);
    storedFlash_ = pm::flash_part(world_, curveStore_);
    // No cycle has run since the start: the status names no function, rather than function 0
    // with a position and counter that are not its own.
    note_no_cycle_yet(world_);
}

void simulator::process(size_t iface, const uint8_t* report, size_t n)
{
    const sim_interface& i = hid_.interfaces()[iface];
    // Transfer-protocol frames bypass the core and the live process monitor.
    if (is_transfer_frame(report, n, i)) {
        process_transfer(iface, report, n);
        return;
    }
    // In live mode the process monitor runs in real time: every request sees the entries due
    // by now, and a cycle a request starts counts from it.
    pm_live_now();
    controller_result res = core_.handle_report(report, n, i.output_length, i.input_length, uint8_t(iface));
    pm_live_now();
    uint64_t last_out = 0;
    // last_out ends as the latest due time among the replies, which the unplug below waits for.
    for (const auto& o : res.reports)
        last_out = std::max(last_out, schedule_out(iface, o));
    after_request();
    // The program is written before a reboot reloads it from memory, so a change made by the same
    // request is kept.
    if (world_.program_changed)
        program_to_memory();
    if (res.reboot)
        program_from_memory();
    if (!res.unplug)
        return;
    // What the controller answered leaves before it goes (a reset's acknowledge before its
    // restart), paced or not: the unplug runs after the replies' timers, which the loop runs
    // first even when their time has passed meanwhile.
    if (res.reports.empty()) {
        // With no replies the unplug happens at once.
        unplug(res.replug_ms);
        return;
    }
    // The generation check drops this unplug if another unplug or an interface change comes first.
    const uint64_t gen = generation_;
    loop_.at(last_out, [this, gen, replug_ms = res.replug_ms] {
        if (gen == generation_)
            unplug(replug_ms);
    });
}

void simulator::live_tick()
{
    // The timer id is cleared because this tick is the timer that fired; when live mode is off the
    // chain stops here.
    live_timer_ = 0;
    if (!world_.live)
        return;
    pm_live_now();
    fieldbus_live_step(world_, live_steps_);
    // live_steps_ counts ticks; fieldbus_live_step sees the same count that live_step gets before
    // the increment.
    live_step(world_, live_steps_++);
    pm_live_now();
    if (world_.program_changed)
        program_to_memory();
    // Each tick schedules the next one a period after it ran, not a period after it was due.
    live_timer_ = loop_.at(now_ns() + live_period_ns_, [this] { live_tick(); });
}

void simulator::pm_live_now()
{
    // The process monitor's time is in milliseconds.
    if (world_.live)
        pm_advance_live(world_, now_ns() / 1000000u);
}

uint64_t simulator::schedule_out(size_t iface, const outgoing_report& o)
{
    // Zero means send now; a delay turns into an absolute due time.
    uint64_t due = o.delay_ms ? now_ns() + uint64_t(o.delay_ms) * 1000000u : 0;
    // A reply never overtakes a held later one: after a reply due at now + 50 ms, a reply with no
    // delay is also due at now + 50 ms.
    if (held_until_ns_ > now_ns())
        due = std::max(due, held_until_ns_);
    if (pacing_) {
        // With pacing each output falls on a frame boundary and at least one frame after the
        // previous output.
        due = std::max({due, next_frame_after(now_ns()), last_out_ns_ + usb_frame_ns});
        last_out_ns_ = due;
    }
    // held_until_ns_ only grows until an unplug or an interface change resets it.
    held_until_ns_ = std::max(held_until_ns_, due);
    if (due == 0) {
        send_out(iface, o);
        // The immediate case returns the current time, so callers can still order later work after
        // it.
        return now_ns();
    }
    uint64_t gen = generation_;
    loop_.at(due, [this, iface, gen, o] {
        if (gen == generation_)
            send_out(iface, o);
    });
    return due;
}

bool simulator::is_transfer_frame(const uint8_t* report, size_t n, const sim_interface& i) const
{
    namespace dp = device_protocol;
    // A report the report layer refuses goes to the controller core, which logs why.
    if (n != i.output_length || n < dp::report_frame_offset || report[dp::report_id_offset] != 0)
        return false;
    size_t length = report[dp::report_length_offset];
    if (length == 0 || length > dp::max_frame_length || length + dp::report_frame_offset > n)
        return false;
    // Outside a segmented transfer every request of the transfer protocol is 8 bytes, and
    // every controller frame 63 (a malformed one too: the core refuses it with its error).
    return sdo_.transfer_open() || length != dp::frame_size;
}

void simulator::process_transfer(size_t iface, const uint8_t* report, size_t n)
{
    namespace dp = device_protocol;
    const sim_interface& i = hid_.interfaces()[iface];
    // The number that the fault windows in shape_replies are matched against.
    uint32_t number = sdo_.requests() + 1;
    sdo_.set_session(boot_session::usb());
    std::vector<boot_frame> replies = sdo_.handle(report + dp::report_frame_offset, report[dp::report_length_offset]);
    // The loader's pending reply delay is taken once and applied to every reply of this request.
    uint32_t delay = loader_.take_reply_delay_ms();
    std::string note = "sdo";
    bool unplug_now = false;
    int32_t replug_ms = -1;
    shape_replies(number, replies, delay, note, unplug_now, replug_ms);
    // The incoming report is logged with the note that shape_replies chose, so a fault shows on
    // the request it hit.
    log_.add(wire_direction::in, uint8_t(iface), report, n, note);
    // An unplug fault sends no replies and runs no loader event.
    if (unplug_now) {
        unplug(replug_ms);
        return;
    }
    uint64_t last_due = now_ns();
    for (const auto& f : replies) {
        outgoing_report o;
        // Each reply report is zero-padded to at least the interface's input length, longer only
        // if the frame needs it, and its length byte holds the frame length.
        o.report.assign(std::max<size_t>(i.input_length, dp::report_frame_offset + f.size()), 0);
        o.report[dp::report_length_offset] = uint8_t(f.size());
        std::copy(f.begin(), f.end(), o.report.begin() + dp::report_frame_offset);
        o.delay_ms = delay;
        o.note = "sdo";
        last_due = std::max(last_due, schedule_out(iface, o));
    }
    // A loader event restarts only after the last reply is due, so the replies leave first.
    follow_loader_event(last_due);
}

void simulator::follow_loader_event(uint64_t after_ns)
{
    switch (loader_.take_event()) {
    case boot_loader::event::restart_into_loader:
        restart(true, after_ns);
        break;
    case boot_loader::event::start_application:
        restart(false, after_ns);
        break;
    case boot_loader::event::none:
        break;
    }
}

void simulator::shape_replies(uint32_t number, std::vector<boot_frame>& replies, uint32_t& delay, std::string& note,
                              bool& unplug_now, int32_t& replug_ms)
{
    for (const auto& f : sdoFaults_) {
        // A fault covers requests from..from+times-1; the subtraction runs only when number >=
        // from, so it cannot wrap. from 3 with times 2 covers requests 3 and 4.
        if (number < f.from || number - f.from >= f.times)
            continue;
        // Every matching fault applies, in list order: delays add up, and the last match sets the
        // note.
        switch (f.kind) {
        case sdo_fault::unplugged:
            unplug_now = true;
            replug_ms = f.replug_ms;
            note = "sdo fault unplug";
            break;
        case sdo_fault::delay:
            delay += f.ms;
            note = "sdo fault delay";
            break;
        case sdo_fault::wrong_index:
            // Flips bit 0 of byte 1 in every reply of at least 4 bytes.
            for (auto& r : replies)
                if (r.size() >= 4)
                    r[1] ^= 0x01;
            note = "sdo fault index";
            break;
        case sdo_fault::confirm_one:
            // Only 8-byte replies whose first byte is 0x60 change; their bytes 4 to 7 become 1, 0,
            // 0, 0.
            for (auto& r : replies)
                if (r.size() == 8 && r[0] == 0x60)
                    r[4] = 1, r[5] = r[6] = r[7] = 0;
            note = "sdo fault confirm";
            break;
        }
    }
}

void simulator::restart(bool into_loader, uint64_t after_ns)
{
    uint64_t gen = generation_;
    // restartsPending_ feeds the settled flag of counters; it is decremented even when the restart
    // turns out to be stale.
    ++restartsPending_;
    loop_.at(after_ns + uint64_t(restartD1Ms_) * 1000000u, [this, into_loader, gen] {
        --restartsPending_;
        if (gen != generation_)
            return;
        // The device memory (area 3) and the curve store are non-volatile: a restart keeps them.
        std::vector<uint8_t> device_memory = std::move(world_.clone_area);
        std::map<uint16_t, std::vector<int16_t>> curves = std::move(world_.tool_lists);
        // load_profile resets the whole world, so the non-volatile area and the curves are saved
        // before the call and put back after it.
        load_profile(world_, into_loader ? "loader" : appProfile_);
        world_.clone_area = std::move(device_memory);
        world_.tool_lists = std::move(curves);
        // Set again because load_profile reset it.
        world_.program_flash_limit = program_memory::flash_capacity();
        // Reads the program back only after the memory has been restored; in the loader it returns
        // at once.
        program_from_memory();
        sync_versions();
        loader_.set_application(!into_loader);
        loader_.restarted();
        sdo_.reset();
        loader_.note(into_loader ? "restart loader" : "restart application");
        // A controller told to stay silent does not come back from its restart.
        const bool silent = !into_loader && versions_.silent_after_restart;
        // The restart ends with an unplug, followed by a replug after restartD2Ms_ unless the
        // controller stays silent (-1 means no replug).
        unplug(silent ? -1 : int32_t(restartD2Ms_));
    });
}

void simulator::send_out(size_t iface, const outgoing_report& o)
{
    // Reports that fall due while unplugged are dropped, not queued.
    if (!hid_.plugged())
        return;
    log_.add(wire_direction::out, uint8_t(iface), o.report.data(), o.report.size(), o.note);
    hid_.broadcast(iface, o.report.data(), o.report.size());
}

void simulator::unplug(int32_t replug_ms)
{
    // The new generation turns every queued reply, paced report, unplug and restart timer from
    // before into a no-op.
    ++generation_;
    held_until_ns_ = 0;
    hid_.unplug();
    // Only one replug timer exists at a time; a new unplug cancels the old one.
    if (replug_timer_)
        loop_.cancel(replug_timer_);
    replug_timer_ = 0;
    // A negative time leaves the controller unplugged until a replug command.
    if (replug_ms >= 0)
        replug_timer_ = loop_.at(now_ns() + uint64_t(replug_ms) * 1000000u, [this] {
            replug_timer_ = 0;
            std::string e;
            // Errors from a timed replug are discarded.
            hid_.replug(e);
        });
}

bool simulator::replug(std::string& error)
{
    // A manual replug cancels any pending timed one.
    if (replug_timer_)
        loop_.cancel(replug_timer_);
    replug_timer_ = 0;
    return hid_.replug(error);
}

const std::vector<const std::vector<simulator::control_command>*>& simulator::command_tables()
{
    // The table order is the search order: control() takes the first row whose name matches.
    static const std::vector<const std::vector<control_command>*> tables = {
        &control_commands(), &loader_commands(), &link_commands(), &version_commands(), &area_commands()};
    return tables;
}

// The control commands: name, arguments (shown by "help" and after a wrong call) and the
// handler, which returns false on failure. A new command is one row.
const std::vector<simulator::control_command>& simulator::control_commands()
{
    namespace dp = device_protocol;
    using call = control_call;
    static const std::vector<control_command> table = {
        {"ping", "", [](simulator&, call&) { return true; }},
        {"help", "", [](simulator&, call& c) {
             for (const auto* t : command_tables())
                 for (const control_command& k : *t)
                     c.out.push_back(std::string(k.name) + (*k.usage ? " " : "") + k.usage);
             return true;
         }},
        {"profile", "<name>", [](simulator& s, call& c) {
             // An unknown name leaves the world unchanged, because load_profile returns before
             // touching it.
             if (c.w.size() != 2 || !load_profile(s.world_, c.w[1])) {
                 c.error = "unknown profile";
                 return false;
             }
             // Armed faults are cleared along with the profile.
             s.faults_.clear();
             s.personality_from_profile();
             s.take_profile_versions();
             // A fresh controller: its memory holds the factory program, its card the factory
             // curves.
             s.curveStore_ = new_curve_store_name();
             s.program_to_memory(true);
             return true;
         }},
        {"profiles", "", [](simulator&, call& c) {
             for (const auto& p : profiles())
                 c.out.push_back(p.name + " " + p.description);
             return true;
         }},
        {"status", "<offset 4..62> <byte>...", [](simulator& s, call& c) {
             long a = 0;
             // The offset is a frame offset, so a = data_offset writes status[0]; all the given
             // bytes must end within the frame size.
             if (c.w.size() < 3 || !c.numbers({&a}) || a < long(dp::data_offset) ||
                 a + long(c.w.size()) - 2 > long(dp::frame_size))
                 return false;
             return c.bytes(2, s.world_.status.data() + (size_t(a) - dp::data_offset));
         }},
        {"status-count", "<0..59>", [](simulator& s, call& c) {
             long a = 0;
             if (c.w.size() != 2 || !c.numbers({&a}) || a < 0 || a > 59)
                 return false;
             s.world_.status_count = uint8_t(a);
             return true;
         }},
        {"param", "<n> [<value>]", [](simulator& s, call& c) {
             long a = 0, b = 0;
             // With a single argument the command reads: an unknown number is an error, and a
             // known one returns its value.
             if (c.w.size() == 2 && c.numbers({&a})) {
                 auto it = s.world_.parameters.find(uint16_t(a));
                 if (it == s.world_.parameters.end()) {
                     c.error = "unknown parameter";
                     return false;
                 }
                 c.result = std::to_string(it->second);
                 return true;
             }
             if (c.w.size() != 3 || !c.numbers({&a, &b}) || a < 0 || a > 0xFFFF)
                 return false;
             namespace pm = program_memory;
             // Only a new parameter grows the device part, by one 6-byte entry; changing a known
             // one needs no check.
             if (!s.world_.parameters.count(uint16_t(a)) &&
                 pm::device_part(s.world_).size() + 6 > pm::header_size + pm::device_capacity) {
                 c.error = "the device memory holds no more parameters";
                 return false;
             }
             s.world_.parameters[uint16_t(a)] = int32_t(b);
             return true;
         }},
        {"info", "<index> <offset 5..62> <byte>...", [](simulator& s, call& c) {
             long a = 0, b = 0;
             // Offsets count from frame byte 5, so b = 8 writes data[3]; the block index must be 0
             // to 255.
             if (c.w.size() < 4 || !c.numbers({&a, &b}) || a < 0 || a > 255 || b < 5 ||
                 b + long(c.w.size()) - 3 > long(dp::frame_size))
                 return false;
             return c.bytes(3, s.world_.info[uint8_t(a)].data.data() + (size_t(b) - 5));
         }},
        {"process-data", "<offset 0..139> <byte>...", [](simulator& s, call& c) {
             // Bytes of the process-data block, as the three info replies carry them.
             long a = 0;
             // Offsets start at 0 in process_data, and the bytes must end within its size.
             if (c.w.size() < 3 || !c.numbers({&a}) || a < 0 ||
                 a + long(c.w.size()) - 2 > long(s.world_.process_data.size()))
                 return false;
             return c.bytes(2, s.world_.process_data.data() + a);
         }},
        {"info-count", "<index> <count>", [](simulator& s, call& c) {
             long a = 0, b = 0;
             if (c.w.size() != 3 || !c.numbers({&a, &b}) || a < 0 || a > 255 || b < 0 || b > 59)
                 return false;
             s.world_.info[uint8_t(a)].count = uint8_t(b);
             return true;
         }},
        {"mailbox", "<scan polls> <stop polls> <teach value> <reboot ms>", [](simulator& s, call& c) {
             long a = 0, b = 0, t = 0, r = 0;
             // Only the two poll counts are checked for sign; the teach value and the reboot time
             // are stored as given.
             if (c.w.size() != 5 || !c.numbers({&a, &b, &t, &r}) || a < 0 || b < 0)
                 return false;
             s.world_.scan_status_polls = uint32_t(a);
             s.world_.stop_status_polls = uint32_t(b);
             s.world_.teach_value = int32_t(t);
             s.world_.reboot_ms = int32_t(r);
             return true;
         }},
        {"teach-next", "ok <value> [<second value>] | ko", [](simulator& s, call& c) {
             world::teach_outcome t;
             long first = 0, second = 0;
             // ko queues a failed outcome; ok with one value uses it for both values.
             if (c.w.size() == 2 && c.w[1] == "ko") {
                 t.ok = false;
             } else if (c.w.size() >= 3 && c.w.size() <= 4 && c.w[1] == "ok" &&
                        parse_number(c.w[2], first) && (c.w.size() == 3 || parse_number(c.w[3], second))) {
                 t.first = int32_t(first);
                 t.second = int32_t(c.w.size() == 4 ? second : first);
             } else {
                 return false;
             }
             s.world_.teach_queue.push_back(t);
             return true;
         }},
        {"program", "demo|none", [](simulator& s, call& c) {
             if (c.w.size() != 2 || (c.w[1] != "demo" && c.w[1] != "none"))
                 return false;
             // none clears the flag and marks every function unused but leaves the records in
             // place.
             if (c.w[1] == "demo") {
                 load_demo_program(s.world_);
             } else {
                 s.world_.program_loaded = false;
                 std::fill(s.world_.function_used.begin(), s.world_.function_used.end(), false);
             }
             return true;
         }},
        {"cycle", "[polls=N] [result=ok|ko|alternate] [offset=N] [side=right|left|both]", [](simulator& s, call& c) {
             // Keys take effect one by one as they are read, so a bad key fails the command after
             // the earlier keys have already been applied.
             for (size_t i = 1; i < c.w.size(); ++i) {
                 long a = 0;
                 const auto eq = c.w[i].find('=');
                 const std::string key = c.w[i].substr(0, eq);
                 const std::string value = eq == std::string::npos ? "" : c.w[i].substr(eq + 1);
                 // polls must be at least 1; result maps ok, ko and alternate to 0, 1 and 2; side
                 // maps right, left and both to 4, 8 and 0.
                 if (key == "polls" && parse_number(value, a) && a >= 1)
                     s.world_.scan_status_polls = uint32_t(a);
                 else if (key == "offset" && parse_number(value, a))
                     s.world_.cycle_offset = int32_t(a);
                 else if (key == "result" && (value == "ok" || value == "ko" || value == "alternate"))
                     s.world_.cycle_result = value == "ok" ? 0 : value == "ko" ? 1 : 2;
                 else if (key == "side" && (value == "right" || value == "left" || value == "both"))
                     s.world_.cycle_side = value == "right" ? 4 : value == "left" ? 8 : 0;
                 else
                     return false;
             }
             return true;
         }},
        {"selftest", "[rate=N] [samples=N] [serial=N] [op-time=N] [overtemp=N] [power=N] [speed=N] [time-factor=N]",
         [](simulator& s, call& c) {
             // The run that the next mailbox start with mode 0x84 makes, and the six results.
             static const char* const results[6] = {"serial", "op-time", "overtemp", "power", "speed", "time-factor"};
             for (size_t i = 1; i < c.w.size(); ++i) {
                 long a = 0;
                 const auto eq = c.w[i].find('=');
                 const std::string key = c.w[i].substr(0, eq);
                 if (eq == std::string::npos || !parse_number(c.w[i].substr(eq + 1), a))
                     return false;
                 // rate is 1 to 65535 and samples 0 to 65535; any other key must be one of the six
                 // result names, which set results 0 to 5 in the order listed.
                 if (key == "rate" && a >= 1 && a <= 65535)
                     s.world_.selftest.rate = uint32_t(a);
                 else if (key == "samples" && a >= 0 && a <= 65535)
                     s.world_.selftest.samples = uint32_t(a);
                 else {
                     const auto* r = std::find(results, results + 6, key);
                     if (r == results + 6)
                         return false;
                     set_self_test_result(s.world_, int(r - results), int32_t(a));
                 }
             }
             return true;
         }},
        {"error-add", "[code=N] [source=N] [function=N] [values=A,B,C] [status=HH-..-HH] [time=MS] [power-on=0|1] "
                      "[scode=N] [detail=N]",
         [](simulator& s, call& c) {
             return add_error_entry(s.world_, std::vector<std::string>(c.w.begin() + 1, c.w.end()), c.error);
         }},
        {"error-clear", "", [](simulator& s, call&) {
             clear_error_buffer(s.world_);
             return true;
         }},
        {"pm-cycle", "[samples=N] [rate=N] [gap-at=N] [gap=N] [teach=0|1] [tool=N]", [](simulator& s, call& c) {
             // Defaults are 40 samples at rate 10, no gap, no teach and tool 0; every value must
             // be 0 to 2000000, and an unknown key fails.
             long samples = 40, rate = 10, gap_at = 0, gap = 0, teach = 0, tool = 0;
             for (size_t i = 1; i < c.w.size(); ++i) {
                 const auto eq = c.w[i].find('=');
                 const std::string key = c.w[i].substr(0, eq);
                 const std::string value = eq == std::string::npos ? "" : c.w[i].substr(eq + 1);
                 long* to = key == "samples" ? &samples : key == "rate" ? &rate : key == "gap-at" ? &gap_at
                          : key == "gap" ? &gap : key == "teach" ? &teach : key == "tool" ? &tool : nullptr;
                 if (!to || !parse_number(value, *to) || *to < 0 || *to > 2000000)
                     return false;
             }
             s.pm_live_now();  // the cycle this one replaces, up to now
             // A teach value above 1 is refused here.
             if (!pm_profile(s.world_) || teach > 1 ||
                 !pm_start_cycle(s.world_, uint32_t(samples), uint32_t(rate), uint32_t(gap_at), uint32_t(gap),
                                 teach == 1, uint16_t(tool))) {
                 c.error = "no process monitor, or no such tool";
                 return false;
             }
             s.pm_live_now();  // in live mode the cycle starts now
             return true;
         }},
        {"live", "on [changes/s] | off", [](simulator& s, call& c) {
             // The default is 10 changes per second; the period is 1e9 / b ns, so 10 gives 100 ms.
             long b = 10;
             if (c.w.size() < 2 || c.w.size() > 3 || (c.w[1] != "on" && c.w[1] != "off") ||
                 (c.w.size() == 3 && (!parse_number(c.w[2], b) || b < 1 || b > 1000)))
                 return false;
             // Any running tick chain is stopped first, so switching on twice never runs two
             // chains.
             if (s.live_timer_)
                 s.loop_.cancel(s.live_timer_);
             s.live_timer_ = 0;
             // A running cycle goes on from now in the new mode: up to now in real time when
             // live mode ends; counted from now when it begins.
             s.pm_live_now();
             s.world_.pm.live_due_ms = 0;
             s.world_.live = c.w[1] == "on";
             if (s.world_.live) {
                 s.pm_live_now();
                 s.live_period_ns_ = 1000000000ull / uint64_t(b);
                 s.live_timer_ = s.loop_.at(now_ns() + s.live_period_ns_, [&s] { s.live_tick(); });
             }
             return true;
         }},
        {"records36", "", [](simulator& s, call& c) {
             char buf[96];
             // received is printed as nine hexadecimal digits, zero-padded.
             std::snprintf(buf, sizeof buf, "complete=%d received=0x%09llx config=%d",
                           s.world_.records36_complete ? 1 : 0,
                           static_cast<unsigned long long>(s.world_.records36_received),
                           s.world_.configuration_number);
             c.result = buf;
             return true;
         }},
        {"stream", "", [](simulator& s, call& c) {
             c.result = "bytes=" + std::to_string(s.world_.stream.size()) +
                        " complete=" + (s.world_.stream_complete ? "1" : "0");
             return true;
         }},
        {"scanner-set", "<0..127 | 0x80 | 0x81>", [](simulator& s, call& c) {
             // The set's name, or "missing".
             long a = 0;
             if (c.w.size() != 2 || !c.numbers({&a}) || a < 0 || a > 0x81)
                 return false;
             // 0 to 127 index directly; 0x80 and 0x81 select the user sets 128 and 129.
             const auto& set = s.world_.scanner_sets[size_t(a < 0x80 ? a : 128 + (a & 1))];
             if (set.empty()) {
                 c.result = "missing";
                 return true;
             }
             // Takes at most the first 16 bytes and stops at the first zero.
             for (size_t i = 0; i < 16 && set[i]; ++i)
                 c.result += char(set[i]);
             return true;
         }},
        {"scanner-set-bytes", "<0..127 | 0x80 | 0x81>", [](simulator& s, call& c) {
             // The set's 224 bytes in hexadecimal, or "missing".
             long a = 0;
             if (c.w.size() != 2 || !c.numbers({&a}) || a < 0 || a > 0x81)
                 return false;
             const auto& set = s.world_.scanner_sets[size_t(a < 0x80 ? a : 128 + (a & 1))];
             if (set.empty()) {
                 c.result = "missing";
                 return true;
             }
             static const char hex[] = "0123456789abcdef";
             // Two lowercase hexadecimal digits per byte, high nibble first.
             for (uint8_t v : set) {
                 c.result += hex[v >> 4];
                 c.result += hex[v & 15];
             }
             return true;
         }},
        {"fault", "<kind> [key=value...]", [](simulator& s, call& c) {
             fault f;
             // Passes the raw line after the word fault, so parse_fault sees the original spacing.
             if (!parse_fault(c.line.substr(c.line.find("fault") + 5), f, c.error))
                 return false;
             s.faults_.arm(f);
             return true;
         }},
        {"faults-clear", "", [](simulator& s, call&) {
             s.faults_.clear();
             return true;
         }},
        {"unplug", "[<replug after ms>]", [](simulator& s, call& c) {
             long a = -1;
             // Without an argument a stays -1, so the controller stays unplugged.
             if (c.w.size() > 2 || (c.w.size() == 2 && !c.numbers({&a})))
                 return false;
             s.unplug(int32_t(a));
             return true;
         }},
        {"replug", "", [](simulator& s, call& c) { return s.replug(c.error); }},
        {"pace", "on|off", [](simulator& s, call& c) {
             if (c.w.size() != 2 || (c.w[1] != "on" && c.w[1] != "off"))
                 return false;
             s.set_pacing(c.w[1] == "on");
             return true;
         }},
        {"interfaces", "<spec>...", [](simulator& s, call& c) {
             std::vector<sim_interface> list;
             for (size_t i = 1; i < c.w.size(); ++i) {
                 sim_interface one;
                 if (!parse_interface(c.w[i], one, c.error))
                     return false;
                 list.push_back(one);
             }
             // Replies queued for the old interfaces are dropped.
             ++s.generation_;
             s.held_until_ns_ = 0;
             return s.hid_.set_interfaces(list, c.error);
         }},
        {"looks", "<interface>", [](simulator& s, call& c) {
             long a = 0;
             if (c.w.size() != 2 || !c.numbers({&a}) || a < 0)
                 return false;
             c.result = std::to_string(s.hid_.looks(size_t(a)));
             return true;
         }},
        {"log", "[<from seq>]", [](simulator& s, call& c) {
             long a = 0;
             // Without an argument the whole log is listed, from sequence 0.
             if (c.w.size() == 2 && !c.numbers({&a}))
                 return false;
             for (const auto& e : s.log_.since(uint64_t(a)))
                 c.out.push_back(wire_log::format(e));
             return true;
         }},
        {"log-next", "", [](simulator& s, call& c) {
             c.result = std::to_string(s.log_.next_seq());
             return true;
         }},
        {"log-clear", "", [](simulator& s, call&) {
             s.log_.clear();
             return true;
         }},
        {"counters", "", [](simulator& s, call& c) {
             // settled is 1 only when no restart is scheduled, no replug timer is running and the
             // device is plugged.
             c.result = "requests=" + std::to_string(s.world_.requests_handled) +
                        " violations=" + std::to_string(s.world_.violations) +
                        " commands=" + std::to_string(s.world_.commands.size()) +
                        " connections=" + std::to_string(s.hid_.connections()) +
                        " plugged=" + (s.hid_.plugged() ? "1" : "0") +
                        // No restart or replug to come, and the controller is there.
                        " settled=" + (s.restartsPending_ == 0 && s.replug_timer_ == 0 && s.hid_.plugged() ? "1" : "0");
             return true;
         }},
        {"quit", "", [](simulator& s, call&) {
             s.loop_.quit();
             return true;
         }},
    };
    return table;
}

std::vector<std::string> simulator::control(const std::string& line)
{
    const std::vector<std::string> w = words(line);
    std::vector<std::string> out;
    if (w.empty()) {
        out.push_back("error empty command");
        return out;
    }
    const control_command* row = nullptr;
    // The first match wins, searching the tables in command_tables order.
    for (const auto* t : command_tables())
        for (const control_command& k : *t)
            if (!row && w[0] == k.name)
                row = &k;
    if (!row) {
        out.push_back("error unknown command " + w[0]);
        return out;
    }
    // Handlers append lines to out directly, and the final ok or error line comes after them.
    control_call c{w, line, out, {}, {}};
    const bool ran = row->run(*this, c);
    // What a command changed in the program is written back as a request's change is.
    program_to_memory();
    // A handler's own error text takes precedence; a failure without one is answered with the
    // usage line.
    if (ran)
        out.push_back(c.result.empty() ? "ok" : "ok " + c.result);
    else if (!c.error.empty())
        out.push_back("error " + c.error);
    else
        out.push_back(std::string("error usage: ") + row->name + (*row->usage ? " " : "") + row->usage);
    return out;
}

}  // namespace sim
