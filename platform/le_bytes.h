// Little-endian integers at a byte pointer: the one set of helpers for every record, frame
// and file that stores its numbers low byte first. Widths are 1 to 4 bytes.
#pragma once
#include <cstdint>

namespace le {
inline uint32_t get_u(const uint8_t* p, unsigned width)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}
inline int32_t get_s(const uint8_t* p, unsigned width)
{
    const uint32_t v = get_u(p, width);
    if (width >= 4)
        return int32_t(v);
    const uint32_t sign = 1u << (8 * width - 1);
    return int32_t((v ^ sign) - sign);
}
// Stores the low `width` bytes of v.
inline void put(uint8_t* p, unsigned width, uint32_t v)
{
    for (unsigned i = 0; i < width; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline uint16_t u16(const uint8_t* p) { return uint16_t(get_u(p, 2)); }
inline int16_t i16(const uint8_t* p) { return int16_t(get_s(p, 2)); }
inline uint32_t u32(const uint8_t* p) { return get_u(p, 4); }
inline int32_t i32(const uint8_t* p) { return get_s(p, 4); }
inline void put16(uint8_t* p, uint32_t v) { put(p, 2, v); }
inline void put32(uint8_t* p, uint32_t v) { put(p, 4, v); }
}  // namespace le
