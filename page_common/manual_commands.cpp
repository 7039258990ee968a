/*
 * Builds device frames for the manual commands and puts them in the command queue. Function starts
 * come from the working image's records through function_record_to_device_record; the stop and
 * single-scan frames start from an empty request and are patched at the manual_frame offsets; step
 * frames come from device_frame::make. Each queue_ call replaces what is queued.
 */
#include "page_common/manual_commands.h"

#include "core/device/command_mailbox.h"
#include "core/image/config_image.h"
#include "core/image/core_state.h"
#include "core/image/device_function_record.h"
#include "state/link_state.h"

namespace dp = device_protocol;

device_frame manual_function_frame(uint32_t n, uint8_t command)
{
    device_frame f;
    // The command sits in the low byte and the function number above it: n = 3 with command 1
    // gives 0x301.
    function_record_to_device_record(n, uint32_t(command) | (n << 8), byte_view(f.data(), dp::frame_size));
    return f;
}

void queue_start_function(int n, uint8_t command)
{
    // Any n outside the function table, -1 included, queues nothing and leaves the queue as it is.
    if (n < 0 || n >= int(image_layout::function_count))
        return;
    const uint32_t u = uint32_t(n);
    const bool group = (g_config_image().function(u).field(fr::flags) & fr::flag_cluster) != 0;
    // A cluster end queues three frames in this order: n, its right side, its left side; any other
    // function goes out alone.
    if (group && fr::cluster_end(u)) {
        queue_set_three(manual_function_frame(u, command), manual_function_frame(fr::cluster_right(u), command),
                        manual_function_frame(fr::cluster_left(u), command));
        return;
    }
    queue_set_single(manual_function_frame(u, command));
}

void queue_teach_function(int n, uint32_t run)
{
    if (n < 0 || n >= int(image_layout::function_count))
        return;
    // The teach frames are queued before start_teach marks the teach, with teach_no_refresh or-ed
    // into n.
    queue_start_function(n, dp::cmd_teach);
    start_teach(n | teach_no_refresh, run);
}

device_frame manual_stop_frame()
{
    device_frame f;
    function_record_to_request(byte_view(f.data(), dp::frame_size));
    f[dp::command_offset] = dp::cmd_stop;
    f.set_u16(manual_frame::function_number, dp::command_no_function);
    return f;
}

void queue_stop() { queue_set_single(manual_stop_frame()); }

device_frame single_scan_frame(const single_scan_values& v)
{
    device_frame f;
    function_record_to_request(byte_view(f.data(), dp::frame_size));
    f[dp::command_offset] = dp::cmd_start;
    f.set_u16(manual_frame::function_number, dp::command_record_in_frame);
    f[manual_frame::mode] = v.mode;
    f.set_u16(manual_frame::zero_pair, 0);
    f.set_u32(manual_frame::object_pos, uint32_t(v.object_pos));
    // The int16 cast keeps negatives as two's complement (-5 becomes 0xFFFB); values beyond the
    // int16 range keep only their low 16 bits.
    f.set_u16(manual_frame::teach_limit, uint16_t(int16_t(v.teach_limit)));
    f.set_u16(manual_frame::tolerance, uint16_t(int16_t(v.tolerance)));
    f[manual_frame::intensity] = uint8_t(intensity_to_device(v.intensity_index));
    return f;
}

device_frame step_frame(bool positive, uint16_t speed)
{
    device_frame f = device_frame::make(dp::req_command, dp::count_command);
    f[dp::command_offset] = positive ? dp::cmd_step_plus : dp::cmd_step_minus;
    f.set_u16(manual_frame::step_speed, speed);
    return f;
}

device_frame stop_stepping_frame()
{
    device_frame f = device_frame::make(dp::req_command, dp::count_command);
    f[dp::command_offset] = dp::cmd_stop_stepping;
    return f;
}
