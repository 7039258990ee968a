/*
 * Builds the demo program into the world's function records and runs mailbox cycles on it in step
 * with the status requests. start_cycle checks the function and the busy state, sets the scanning
 * bit and sets scanning_left to the number of status polls a cycle lasts. advance_program counts
 * that down once per status request and calls finish_cycle at zero, which writes the outcome,
 * counter and positions into the status and the function's record. live_step moves inputs, outputs
 * and the position from a step count and starts cycles through start_cycle with a request frame it
 * builds.
 */
#include "sim/demo_program.h"

#include <algorithm>
#include <cstring>

#include "core/image/device_function_record.h"
#include "platform/le_bytes.h"
#include "sim/pm_live.h"

namespace sim {

namespace dp = device_protocol;

namespace {

// Bits of status byte 0; finish_cycle and start_cycle clear the others of this set before setting
// their own.
constexpr uint8_t state_home = 0x01, state_scanning = 0x02, state_ok = 0x08, state_ko = 0x10;
// Marks a cluster member in a record's flags byte; the same bit in a request's command record
// flags marks a single scan sent as a group member's own record.
constexpr uint8_t cluster_flag = 0x02;
constexpr uint8_t result_toggle = 0x40;  // data byte 46: toggles per new result
constexpr uint8_t side_bits = 0x0C;      // data byte 46: 4 right only, 8 left only
// Values of the request's mode byte (frame byte 20) that a single scan treats apart from
// measuring.
constexpr uint8_t mode_go_pos = 2, mode_rereference = 3;

struct demo_function {
    uint16_t n;
    const char* name;
    int32_t position;  // hundredths
    int32_t counter;
    uint8_t flags;     // cluster flag and member bits (4 right, 8 left, 0xC the fourth)
};
// Numbers 8, 10 and 11 stay unused, so live_step's rotation never starts them; on Basic variants
// only entries 0 to 3 load.
const demo_function demo[] = {
    {0, "Drill 0", 4500, 0, 0},
    {1, "Drill 1", 9000, 3, 0},
    {2, "Tap 2", 13500, 6, 0},
    {3, "Reamer 3", 18000, 9, 0},
    {4, "RL Base 4", 1000, 12, cluster_flag},
    {5, "RL Right 5", 1234, 16, cluster_flag | 0x04},
    {6, "RL Left 6", -1234, 18, cluster_flag | 0x08},
    {7, "RL 7", 2000, 21, cluster_flag | 0x0C},
    {9, "Mill 9", 27000, 27, 0},
    {12, "Probe 12", 30000, 36, 0},
};


// Little-endian 32-bit access to the status at byte offset k; the setter stores the two's
// complement bits unchanged.
int32_t status_i32(const world& w, size_t k) { return le::i32(w.status.data() + k); }
void set_status_i32(world& w, size_t k, int32_t v) { le::put32(w.status.data() + k, uint32_t(v)); }

bool is_member(const world& w, uint32_t n)
{
    // The bound is tested first, so an n at or past function_count never indexes the arrays.
    return n < world::function_count && w.function_used[n] && (w.functions[n][dfr::flags] & cluster_flag);
}

int32_t function_position(const world& w, uint32_t n) { return le::i32(w.functions[n].data() + dfr::object_pos); }

void finish_cycle(world& w)
{
    // The function's counter (and a teach's position) go into its record.
    w.program_changed = true;
    const bool teach = w.running_command == dp::cmd_teach;
    // cycle_result 1 always gives KO, 2 alternates KO and OK from one cycle to the next starting
    // with alternate_ko, any other value gives OK.
    bool ko = w.cycle_result == 1;
    if (w.cycle_result == 2) {
        ko = w.alternate_ko;
        w.alternate_ko = !w.alternate_ko;
    }
    // second stays 0 unless the function is a cluster member.
    int32_t measured = 0, second = 0;
    uint8_t home = 0;
    if (w.running_function == 0xFFFF) {
        // A single scan: GoPos and rereference move the scanner; the others measure at the
        // position they were given.
        if (w.running_mode == mode_go_pos) {
            measured = w.running_target;
        } else if (w.running_mode == mode_rereference) {
            measured = 0;
            home = state_home;
        } else {
            // For example, target 1000 with cycle_offset 5 measures 1005.
            measured = w.running_target + w.cycle_offset;
        }
        set_status_i32(w, dp::status_current_position, measured);
    } else {
        const uint32_t n = uint32_t(w.running_function);
        uint8_t* r = w.functions[n].data();
        if (teach) {
            // A teach stores where the scanner finds the object now.
            measured = status_i32(w, dp::status_current_position) + w.cycle_offset;
            // A KO teach keeps the stored position, though its counter below still goes up.
            if (!ko)
                le::put32(r + dfr::object_pos, uint32_t(measured));
        } else {
            measured = function_position(w, n) + w.cycle_offset;
        }
        // The counter rises on OK and KO alike; Drill 1, loaded at 3, reports 4 after its first
        // cycle.
        const int32_t counter = le::i32(r + dfr::counter) + 1;
        le::put32(r + dfr::counter, uint32_t(counter));
        w.status[dp::status_report_function] = uint8_t(n);
        w.status[dp::status_report_function + 1] = uint8_t(n >> 8);
        set_status_i32(w, dp::status_report_position, function_position(w, n));
        set_status_i32(w, dp::status_report_counter, counter);
        // A cluster member also reports its partner's side.
        w.status[dp::status_result_word] &= uint8_t(~side_bits);
        if (is_member(w, n)) {
            w.status[dp::status_result_word] |= uint8_t(w.cycle_side & side_bits);
            const uint32_t g = n & ~3u;
            // Members pair within their group of four: with g = n & ~3, offset 2 pairs with g + 1
            // and every other offset with g + 2, so 4 pairs with 6, 5 with 7, 6 with 5 and 7 with
            // 6.
            const uint32_t partner = (n & 3u) == 2 ? g + 1 : g + 2;
            second = function_position(w, partner) + w.cycle_offset;
        }
        set_status_i32(w, dp::status_current_position, measured);
    }
    set_status_i32(w, dp::status_measured, measured);
    set_status_i32(w, dp::status_second_measured, second);
    // Flipping the toggle lets a reader tell a new result from a repeated one even when all values
    // match.
    w.status[dp::status_result_word] ^= result_toggle;
    // Clears scanning and the last OK, KO and home bits, then sets home (only after a rereference)
    // and exactly one of OK or KO.
    w.status[0] = uint8_t((w.status[0] & ~(state_scanning | state_ok | state_ko | state_home)) | home |
                          (ko ? state_ko : state_ok));
    w.running_function = -1;
}

}  // namespace

void load_demo_program(world& w)
{
    const uint8_t family = uint8_t(w.parameters[dp::param_variant]);
    // The variant parameter's high nibble 0x1 or 0x6 selects Basic, which loads no cluster and no
    // flags.
    const bool basic = (family >> 4) == 0x1 || (family >> 4) == 0x6;
    // Every record is cleared first, so the functions the demo does not name end up empty and
    // unused.
    for (uint32_t n = 0; n < world::function_count; ++n) {
        w.functions[n].fill(0);
        w.function_used[n] = false;
    }
    for (const demo_function& d : demo) {
        if (basic && d.n > 3)
            continue;
        uint8_t* r = w.functions[d.n].data();
        // strncpy pads the rest of the name field with zeros.
        std::strncpy(reinterpret_cast<char*>(r + dfr::name), d.name, dfr::name_size);
        r[dfr::mode] = 1;
        r[dfr::flags] = basic ? 0 : d.flags;
        r[dfr::next_func] = 0xFF;
        r[dfr::next_func + 1] = 0xFF;
        le::put32(r + dfr::object_pos, uint32_t(d.position));
        le::put16(r + dfr::teach_limit, 500);
        le::put16(r + dfr::tolerance, 100);
        r[dfr::intensity] = 3;
        le::put32(r + dfr::counter, uint32_t(d.counter));
        le::put32(r + dfr::counter_limit, 1000);
        r[dfr::out1] = 1;
        r[dfr::out1 + 1] = 2;
        w.function_used[d.n] = true;
    }
    // The report fields are reset so the status shows no cycle from before the load.
    note_no_cycle_yet(w);
    if (pm_profile(w))
        pm_load_demo_tools(w);
    w.program_loaded = true;
    // -1 means no cycle runs; step_speed 0 keeps advance_program from moving the position.
    w.running_function = -1;
    w.step_speed = 0;
}

void note_no_cycle_yet(world& w)
{
    w.status[dp::status_report_function] = w.status[dp::status_report_function + 1] = 0xFF;
    set_status_i32(w, dp::status_report_position, 0);
    set_status_i32(w, dp::status_report_counter, 0);
    // Nor a result: no OK or KO, nothing measured.
    w.status[0] &= uint8_t(~(state_ok | state_ko));
    set_status_i32(w, dp::status_measured, 0);
    set_status_i32(w, dp::status_second_measured, 0);
}

uint8_t start_cycle(world& w, const device_frame& request)
{
    // The function number is frame bytes 5-6; 0xFFFF selects a single scan and skips the range and
    // use check.
    const uint16_t fn = request.u16(5);
    if (fn != 0xFFFF && (fn >= w.function_limit || !w.function_used[fn]))
        return dp::device_error_function_number;
    if (w.scanning_left > 0) {
        // The further members of a group start arrive while its first one runs.
        const bool same_group = fn != 0xFFFF && w.running_function >= 0 && w.running_function != 0xFFFF &&
                                is_member(w, fn) && (uint32_t(w.running_function) & ~3u) == (fn & ~3u);
        // So do the members of a group sent as records of their own (the program page's and
        // the cluster dialog's), marked as members in their flags.
        const bool record_group = fn == 0xFFFF && w.running_function == 0xFFFF && w.running_record_member &&
                                  (request[dp::command_record_flags] & cluster_flag);
        // Such a start returns 0 and leaves the running cycle as it is; any other start during a
        // scan is refused as busy.
        return same_group || record_group ? 0 : dp::device_error_busy;
    }
    w.status[0] = uint8_t((w.status[0] | state_scanning) & ~(state_ok | state_ko));
    // The cycle lasts scan_status_polls status requests but at least one, so a setting of 0 still
    // finishes on the next poll.
    w.scanning_left = std::max<uint32_t>(1, w.scan_status_polls);
    w.stopping_left = 0;
    w.running_function = fn;
    w.running_record_member = fn == 0xFFFF && (request[dp::command_record_flags] & cluster_flag);
    w.running_command = request[dp::command_offset];
    if (fn != 0xFFFF) {
        // The function now current (data 10-11); none selected by the inputs (12-13 = -1).
        w.status[10] = uint8_t(fn);
        w.status[11] = uint8_t(fn >> 8);
        w.status[12] = w.status[13] = 0xFF;
    }
    // The mode (byte 20) and target (bytes 27-30) are kept for finish_cycle's single scan.
    w.running_mode = request[20];
    w.running_target = int32_t(request.u32(27));
    if (fn != 0xFFFF)
        pm_start_demo_cycle(w, fn, w.running_command == dp::cmd_teach);
    return 0;
}

void advance_program(world& w)
{
    // The position moves step_speed * 10 hundredths per status request, e.g. 30 for speed 3.
    if (w.step_speed != 0)
        set_status_i32(w, dp::status_current_position, status_i32(w, dp::status_current_position) + w.step_speed * 10);
    // Decrement happens only when nonzero: a cycle with scanning_left 2 finishes on the second
    // call, and 0 stays idle.
    if (w.scanning_left > 0 && --w.scanning_left == 0)
        finish_cycle(w);
    // Stopping only clears the scanning bit once its count runs out; it records no result.
    if (w.stopping_left > 0 && --w.stopping_left == 0)
        w.status[0] &= uint8_t(~state_scanning);
}

void live_step(world& w, uint32_t step)
{
    // Inputs walk through their bits, outputs and switches follow more slowly, the position
    // wanders; every tenth change starts the next demo function when nothing runs.
    const uint16_t inputs = uint16_t(1u << (step % 14));
    w.status[dp::status_inputs] = uint8_t(inputs);
    w.status[dp::status_inputs + 1] = uint8_t(inputs >> 8);
    w.status[dp::status_outputs] = uint8_t(1u << ((step / 3) % 4));
    w.status[dp::status_dip] = uint8_t(step / 7);
    // Three 4-bit fields from step / 5, step / 11 and step / 13, each taken modulo 16.
    const uint16_t switches = uint16_t(((step / 5) % 16) | (((step / 11) % 16) << 4) | (((step / 13) % 16) << 8));
    w.status[dp::status_switches] = uint8_t(switches);
    w.status[dp::status_switches + 1] = uint8_t(switches >> 8);
    // The position wraps below 36000, e.g. step 1000 gives 37000 % 36000 = 1000.
    set_status_i32(w, dp::status_current_position, int32_t((step * 37) % 36000));
    // Only on steps 9, 19, 29 and so on, with a program loaded and no cycle counting down.
    if (step % 10 == 9 && w.program_loaded && w.scanning_left == 0) {
        uint32_t used = 0;
        for (const demo_function& d : demo)
            used += w.function_used[d.n] ? 1u : 0u;
        if (used == 0)
            return;
        // Picks the k-th used demo entry, rotating with step / 10: with all ten used, step 19
        // starts entry 1, Drill 1.
        uint32_t k = (step / 10) % used;
        for (const demo_function& d : demo) {
            if (!w.function_used[d.n])
                continue;
            if (k-- == 0) {
                device_frame f = device_frame::make(dp::req_command, dp::count_command);
                f[dp::command_offset] = dp::cmd_start;
                f.set_u16(5, d.n);
                // start_cycle's error code is ignored here.
                start_cycle(w, f);
                break;
            }
        }
    }
}

}  // namespace sim
