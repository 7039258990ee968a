/*
 * Packs simulated CAN frames and hello messages into fixed-size byte records for the bus
 * transport, and unpacks them. Frame fields go to offsets looked up by name in frame_fields, while
 * hello records use fixed offsets. The decoders reject any record whose size or kind byte is
 * wrong.
 */
#include "can_frame.h"

#include <cstring>

#include "platform/le_bytes.h"

namespace sim::can_wire {
namespace {

// A linear search by name; a name not in the table falls back to the first field's offset and does
// not fail.
const field& at(const char* name)
{
    for (const field& f : frame_fields)
        if (std::strcmp(f.name, name) == 0)
            return f;
    return frame_fields[0];
}

}  // namespace

void encode_frame(const can_frame& f, uint8_t* out)
{
    // Zeroing first gives defined values to the bytes that lie between fields.
    std::memset(out, 0, frame_size);
    le::put(out + at("kind").offset, 1, kind_frame);
    le::put(out + at("id").offset, 4, f.id);
    le::put(out + at("flags").offset, 1, f.flags);
    // dlc is cut to 4 bits, but all 8 data bytes are copied whatever dlc says.
    le::put(out + at("dlc").offset, 1, f.dlc & 0x0F);
    std::memcpy(out + at("data").offset, f.data.data(), 8);
    le::put(out + at("bitrate").offset, 4, f.bitrate);
    le::put(out + at("sent").offset, 4, static_cast<uint32_t>(f.sent_ns));
    le::put(out + at("sent").offset + 4, 4, static_cast<uint32_t>(f.sent_ns >> 32));
}

bool decode_frame(const uint8_t* in, size_t n, can_frame& f)
{
    if (n != frame_size || in[0] != kind_frame)
        return false;
    f.id = le::get_u(in + at("id").offset, 4);
    f.flags = static_cast<uint8_t>(le::get_u(in + at("flags").offset, 1));
    f.dlc = static_cast<uint8_t>(le::get_u(in + at("dlc").offset, 1) & 0x0F);
    std::memcpy(f.data.data(), in + at("data").offset, 8);
    f.bitrate = le::get_u(in + at("bitrate").offset, 4);
    f.sent_ns = le::get_u(in + at("sent").offset, 4) | uint64_t{le::get_u(in + at("sent").offset + 4, 4)} << 32;
    return true;
}

void encode_hello(uint32_t bitrate, bool tap, uint8_t* out)
{
    // Writes kind, flags and bitrate (little-endian, bytes 2 to 5), so out must hold at least 6
    // bytes.
    out[0] = kind_hello;
    out[1] = tap ? hello_tap : 0;
    le::put(out + 2, 4, bitrate);
}

bool decode_hello(const uint8_t* in, size_t n, uint32_t& bitrate, bool& tap)
{
    if (n != hello_size || in[0] != kind_hello)
        return false;
    tap = (in[1] & hello_tap) != 0;
    bitrate = le::get_u(in + 2, 4);
    return true;
}

}  // namespace sim::can_wire
