// The write requests a program's records travel in, filled with bytes made from a seed, for
// the tests that write a simulated controller's program and read it back after its starts:
// a function record, the pieces of a tool type and of a tool, the blocks of a user scanner set.
#pragma once
#include <cstdint>
#include <vector>

#include "core/protocol/device_frame.h"
#include "core/protocol/device_protocol.h"
#include "sim/world.h"

namespace testing_support::program_requests {

namespace dp = device_protocol;

inline device_frame function_write(uint16_t n, uint8_t seed)
{
    device_frame q = device_frame::make(dp::req_write_function, dp::count_write_function);
    q.set_u16(dp::function_number_offset, n);
    for (size_t i = 0; i < sim::world::function_size; ++i)
        q[dp::function_data_offset + i] = uint8_t(seed + i);
    return q;
}

inline std::vector<device_frame> tool_type_write(uint16_t n, uint8_t seed)
{
    std::vector<device_frame> out;
    for (uint8_t piece = 0; piece * dp::record179_piece < dp::record179_size; ++piece) {
        device_frame q = device_frame::make(dp::req_write_record179, dp::count_block);
        q.set_u16(dp::record_number_offset, n);
        q[dp::record179_piece_offset] = piece;
        for (size_t i = 0; i < dp::record179_piece; ++i)
            q[dp::record179_data_offset + i] = uint8_t(seed + piece + i);
        out.push_back(q);
    }
    return out;
}

inline std::vector<device_frame> tool_write(uint16_t n, uint8_t seed)
{
    std::vector<device_frame> out;
    for (uint32_t piece = 0; piece * dp::record222_piece < dp::record222_size; ++piece) {
        device_frame q = device_frame::make(dp::req_write_record222, dp::count_block);
        q.set_u16(dp::record_number_offset, n);
        q.set_u32(dp::record222_piece_offset, piece);
        for (size_t i = 0; i < dp::record222_piece; ++i)
            q[dp::record222_data_offset + i] = uint8_t(seed + piece + i);
        out.push_back(q);
    }
    return out;
}

inline std::vector<device_frame> user_set_write(uint8_t set, uint8_t seed)
{
    std::vector<device_frame> out;
    for (uint8_t block = 0; block < 4; ++block) {
        device_frame q = device_frame::make(dp::req_write_scanner, dp::count_write_scanner);
        q[dp::scanner_set_offset] = set;
        q[dp::scanner_block_offset] = block;
        for (size_t i = 0; i < dp::scanner_block; ++i)
            q[dp::scanner_data_offset + i] = uint8_t(seed + block + i);
        out.push_back(q);
    }
    return out;
}

// Sends the frames in order through `send` (a frame in, the controller's error code out);
// the first error ends it.
template <class Send>
int send_all(const std::vector<device_frame>& frames, Send&& send)
{
    for (const device_frame& f : frames)
        if (int e = send(f))
            return e;
    return 0;
}

}  // namespace testing_support::program_requests
