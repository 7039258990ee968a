// The manual commands as mailbox frames: start and teach of programmed functions (a group of
// four starts its members in turn), the shared stop, the single scan with typed-in values,
// GoPos, rereference and stepping. None of them waits for the controller: they only rewrite
// the command queue that the link timer sends.
#pragma once
#include <cstdint>

#include "core/protocol/device_frame.h"

// Frame byte offsets of a single scan's values (inside the packed record from byte 7).
namespace manual_frame {
constexpr size_t function_number = device_protocol::command_function_offset;  // u16; 0xFFFF = no programmed function
constexpr size_t mode = device_protocol::command_record_mode;
constexpr size_t zero_pair = device_protocol::command_record_back_angle;  // two bytes always zero
constexpr size_t object_pos = device_protocol::command_record_object_pos;  // i32, hundredths
constexpr size_t teach_limit = device_protocol::command_record_teach_limit;  // i16
constexpr size_t tolerance = device_protocol::command_record_tolerance;  // i16
constexpr size_t intensity = device_protocol::command_record_intensity;  // device intensity code
constexpr size_t step_speed = 5;  // u16 percent, step frames
}  // namespace manual_frame

// Single-scan mode indices (the mode combo box).
enum single_scan_mode : uint8_t {
    ss_free_space = 0, ss_check_obj = 1, ss_go_pos = 2, ss_rereference = 3,
    ss_monitor_obj = 4, ss_ref_on_tool = 5, ss_preposition = 6,
};

// The start frame (command 1) of function n of the working image.
device_frame manual_function_frame(uint32_t n, uint8_t command);
// Queues the start (or teach) of function n, replacing the queue: an end of a cluster starts n,
// then the cluster's right and left side.
void queue_start_function(int n, uint8_t command);
// Teach of function n (none when n is -1) for the window run `run`: queues its teach frames as
// a start would go out, and marks the teach code for the status handling.
void queue_teach_function(int n, uint32_t run);
// The stop shared by the manual page and the program window: replaces the queue.
device_frame manual_stop_frame();
void queue_stop();

struct single_scan_values {
    uint8_t mode = 0;
    int32_t object_pos = 0;
    int32_t teach_limit = 0;
    int32_t tolerance = 0;
    int intensity_index = 0;
};
device_frame single_scan_frame(const single_scan_values& v);

// Step + / - at a speed in percent, and the stop-stepping frame; both go through
// queue_request (in front of what is queued).
device_frame step_frame(bool positive, uint16_t speed);
device_frame stop_stepping_frame();
