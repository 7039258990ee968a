/*
 * Encodes and decodes the two messages of the HID simulation protocol: a hello that describes an
 * interface and an open request that names an access mode. Each starts with its own 4-byte magic
 * and the protocol version, and all numbers are stored low byte first.
 */
#include "platform/hid_sim_protocol.h"

#include <algorithm>
#include <cstring>

#include "platform/le_bytes.h"

namespace platform::hid_sim {

// Layout: magic (4 bytes), version, flags with bit 0 for a readable product, then usage page,
// usage, input and output report lengths (2 bytes each from offset 6), the open error (4 bytes at
// 14), the unit count at 18 and the product's UTF-16 units. Longer products are cut to
// max_product_units; a 9-unit product makes 19 + 18 = 37 bytes.
std::vector<uint8_t> encode_hello(const hello& h)
{
    size_t units = std::min(h.product.size(), max_product_units);
    std::vector<uint8_t> v(19 + 2 * units, 0);
    std::memcpy(v.data(), hello_magic, 4);
    v[4] = protocol_version;
    v[5] = h.product_readable ? 1 : 0;
    le::put16(v.data() + 6, h.usage_page);
    le::put16(v.data() + 8, h.usage);
    le::put16(v.data() + 10, h.input_report_length);
    le::put16(v.data() + 12, h.output_report_length);
    le::put32(v.data() + 14, h.open_error);
    v[18] = uint8_t(units);
    for (size_t i = 0; i < units; ++i)
        le::put16(v.data() + 19 + 2 * i, uint16_t(h.product[i]));
    return v;
}

// Refuses a wrong magic or version, a count above max_product_units, or too few bytes for the
// units; bytes after the units are ignored.
bool decode_hello(const uint8_t* d, size_t n, hello& out)
{
    if (n < 19 || std::memcmp(d, hello_magic, 4) != 0 || d[4] != protocol_version)
        return false;
    size_t units = d[18];
    if (units > max_product_units || n < 19 + 2 * units)
        return false;
    out.product_readable = (d[5] & 1) != 0;
    out.usage_page = le::u16(d + 6);
    out.usage = le::u16(d + 8);
    out.input_report_length = le::u16(d + 10);
    out.output_report_length = le::u16(d + 12);
    out.open_error = le::u32(d + 14);
    out.product.clear();
    for (size_t i = 0; i < units; ++i)
        out.product.push_back(char16_t(le::u16(d + 19 + 2 * i)));
    return true;
}

std::vector<uint8_t> encode_open(uint8_t access)
{
    std::vector<uint8_t> v(open_size);
    std::memcpy(v.data(), open_magic, 4);
    v[4] = protocol_version;
    v[5] = access;
    return v;
}

// Needs exactly open_size bytes and an access value from 0 to 3.
bool decode_open(const uint8_t* d, size_t n, uint8_t& access)
{
    if (n != open_size || std::memcmp(d, open_magic, 4) != 0 || d[4] != protocol_version || d[5] > 3)
        return false;
    access = d[5];
    return true;
}

}  // namespace platform::hid_sim
