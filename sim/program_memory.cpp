/*
 * Serialises the world's program into the two stored parts and reads them back. writer collects a
 * payload and puts the header in front of it, with its length and CRC-32; reader walks a payload
 * and fails on any overrun; valid_part checks a stored header before any parsing. The flash part
 * is spread over the flash configuration at the offsets from positions(), which skip the
 * controller's own value bytes, so writing and loading must use the same list. load_program
 * combines both loaders with the factory program and the curve store name.
 */
#include "sim/program_memory.h"

#include <algorithm>
#include <cstring>

#include "core/image/byte_record.h"
#include "sim/boot_flash_map.h"
#include "sim/card_image.h"

namespace sim {
namespace program_memory {
namespace {

namespace dp = device_protocol;

constexpr char device_magic[4] = {'T', 'V', 'X', 'P'};
constexpr char flash_magic[4] = {'T', 'V', 'X', 'T'};
// Header flag bit that records program_loaded.
constexpr uint16_t flag_demo_cycles = 0x0001;
constexpr size_t user_set_first = 128, user_set_count = 2;
// Sizes of the stored entries: a u16 number followed by the record.
constexpr size_t tool_type_entry = 2 + dp::record179_size;
constexpr size_t tool_entry = 2 + dp::record222_size;

// The controller's own value in its flash configuration, which its program leaves alone.
constexpr size_t own_value_size = 4;
// Offsets of the two 4-byte ranges, 8..11 and 0x2008..0x200B, that positions() leaves out.
constexpr size_t own_value_at[2] = {8, 0x2008};

// Tool type 0 and the types from 128 are the user's; only these are stored, and load_flash_part
// clears and restores only these, leaving types 1 to 127 as they were.
bool user_tool_type(size_t n) { return n == 0 || n >= 128; }

class writer {
public:
    void u8(uint8_t v) { b_.push_back(v); }
    void u16(uint32_t v) { put(2, v); }
    void u32(uint32_t v) { put(4, v); }
    void bytes(const uint8_t* p, size_t n) { b_.insert(b_.end(), p, p + n); }
    // Called once the payload is complete, because the header carries its length and CRC-32; the
    // writer keeps its bytes, so a second call gives the same part.
    std::vector<uint8_t> part(const char (&magic)[4], uint16_t version, uint16_t flags)
    {
        std::vector<uint8_t> out(header_size);
        std::memcpy(out.data(), magic, 4);
        le::put16(out.data() + 4, version);
        le::put16(out.data() + 6, flags);
        le::put32(out.data() + 8, uint32_t(b_.size()));
        le::put32(out.data() + 12, card_image::crc32(b_.data(), b_.size()));
        out.insert(out.end(), b_.begin(), b_.end());
        return out;
    }

private:
    // Little-endian: u16(0x1234) appends 0x34 and then 0x12.
    void put(unsigned width, uint32_t v)
    {
        for (unsigned i = 0; i < width; ++i)
            b_.push_back(uint8_t(v >> (8 * i)));
    }
    std::vector<uint8_t> b_;
};

// Reads a payload; any read past its end fails the whole part.
class reader {
public:
    reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    // Comparing n with the remaining bytes, rather than computing pos_ + n, cannot overflow; on
    // failure nothing is consumed and at is left unchanged.
    bool take(size_t n, const uint8_t*& at)
    {
        if (n > n_ - pos_)
            return false;
        at = p_ + pos_;
        pos_ += n;
        return true;
    }
    bool u8(uint32_t& v) { return number(1, v); }
    bool u16(uint32_t& v) { return number(2, v); }
    bool u32(uint32_t& v) { return number(4, v); }
    // A count of entries of `entry` bytes each that the rest can hold.
    bool count(size_t entry, uint32_t& n) { return u16(n) && size_t(n) * entry <= n_ - pos_; }
    // Lets the loaders refuse trailing bytes after the last field.
    bool at_end() const { return pos_ == n_; }

private:
    bool number(unsigned width, uint32_t& v)
    {
        const uint8_t* at = nullptr;
        if (!take(width, at))
            return false;
        v = le::get_u(at, width);
        return true;
    }
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
};

// The payload of a stored part after its header checks; false when there is none.
bool valid_part(const std::vector<uint8_t>& stored, const char (&magic)[4], uint16_t version, size_t capacity,
                std::vector<uint8_t>& payload, uint16_t& flags)
{
    // The size check comes first, so the header fields are read only when the stored bytes cover
    // the whole header.
    if (stored.size() < header_size || std::memcmp(stored.data(), magic, 4) != 0 ||
        le::u16(stored.data() + 4) != version)
        return false;
    const size_t length = le::u32(stored.data() + 8);
    // The length must fit both the part's capacity and the bytes actually stored; the CRC is then
    // computed over exactly length bytes.
    if (length > capacity || length > stored.size() - header_size)
        return false;
    payload.assign(stored.begin() + header_size, stored.begin() + long(header_size + length));
    if (card_image::crc32(payload.data(), payload.size()) != le::u32(stored.data() + 12))
        return false;
    // payload is already filled when the CRC fails, so callers use it only when the result is
    // true.
    flags = le::u16(stored.data() + 6);
    return true;
}

// The flash configuration's bytes in the order a part runs through them.
std::vector<size_t> flash_positions()
{
    // Collects every offset of the configuration that lies in neither own-value range, in
    // ascending order; a 0x8000-byte configuration gives 0x8000 - 8 = 32760 positions.
    std::vector<size_t> at;
    for (size_t i = 0; i < boot_flash::flash_config_size; ++i)
        if (std::none_of(std::begin(own_value_at), std::end(own_value_at),
                         [i](size_t o) { return i >= o && i < o + own_value_size; }))
            at.push_back(i);
    return at;
}
const std::vector<size_t>& positions()
{
    // Built once; writing and loading both rely on this exact order.
    static const std::vector<size_t> p = flash_positions();
    return p;
}

}  // namespace

// The header takes up positions as well, so it is subtracted: 32760 - 16 = 32744 payload bytes for
// a 0x8000-byte configuration.
size_t flash_capacity() { return positions().size() - header_size; }

// These seven parameters are never stored in the device part, and loading or copying a program
// never overwrites them.
bool identity_parameter(uint16_t number)
{
    for (uint16_t p : {dp::param_variant, dp::param_revision, dp::param_cu_article, dp::param_cu_serial,
                       dp::param_scanner_article, dp::param_scanner_serial, dp::param_hw_config})
        if (number == p)
            return true;
    return false;
}

std::vector<uint8_t> device_part(const world& w)
{
    // The count goes before the entries, so it is computed with the same filter as the loop that
    // writes them.
    writer out;
    uint32_t n = 0;
    for (const auto& p : w.parameters)
        n += !identity_parameter(p.first);
    out.u16(n);
    for (const auto& p : w.parameters)
        if (!identity_parameter(p.first)) {
            out.u16(p.first);
            out.u32(uint32_t(p.second));
        }
    out.u16(uint32_t(std::count(w.function_used.begin(), w.function_used.end(), true)));
    for (size_t f = 0; f < world::function_count; ++f)
        if (w.function_used[f]) {
            out.u16(uint32_t(f));
            out.bytes(w.functions[f].data(), world::function_size);
        }
    // Each user set is written as a presence byte followed by its bytes; a set of any size other
    // than scanner_set_size is stored as absent.
    for (size_t k = 0; k < user_set_count; ++k) {
        const std::vector<uint8_t>& set = w.scanner_sets[user_set_first + k];
        out.u8(set.size() == dp::scanner_set_size);
        if (set.size() == dp::scanner_set_size)
            out.bytes(set.data(), set.size());
    }
    // The flag records program_loaded, so the demo program's state survives a restart.
    return out.part(device_magic, device_layout_version, w.program_loaded ? flag_demo_cycles : 0);
}

size_t flash_part_size(const world& w)
{
    // The header, the two counts and the curve-store u32 make 16 + 2 + 2 + 4 = 24 bytes, plus one
    // entry for each stored tool type and tool; one user tool type and two tools give 24 + (2 +
    // 179) + 2 × (2 + 224 - 2) = 653. The result must match what flash_part writes.
    size_t n = header_size + 2 + 2 + 4;
    for (size_t t = 0; t < w.tool_types.size(); ++t)
        n += user_tool_type(t) && w.tool_type_used[t] ? tool_type_entry : 0;
    n += size_t(std::count(w.tool_used.begin(), w.tool_used.end(), true)) * tool_entry;
    return n;
}

std::vector<uint8_t> flash_part(const world& w, uint32_t curve_store)
{
    writer out;
    uint32_t n = 0;
    // Uses the same filter as flash_part_size, so the count and the entries agree.
    for (size_t t = 0; t < w.tool_types.size(); ++t)
        n += user_tool_type(t) && w.tool_type_used[t];
    out.u16(n);
    for (size_t t = 0; t < w.tool_types.size(); ++t)
        if (user_tool_type(t) && w.tool_type_used[t]) {
            out.u16(uint32_t(t));
            out.bytes(w.tool_types[t].data(), dp::record179_size);
        }
    out.u16(uint32_t(std::count(w.tool_used.begin(), w.tool_used.end(), true)));
    for (size_t t = 0; t < w.tools.size(); ++t)
        if (w.tool_used[t]) {
            out.u16(uint32_t(t));
            out.bytes(w.tools[t].data(), dp::record222_size);
        }
    // Only the name of the store holding the curves is written, not the curves.
    out.u32(curve_store);
    return out.part(flash_magic, flash_layout_version, 0);
}

void write_device_part(std::vector<uint8_t>& area, const std::vector<uint8_t>& part)
{
    // Zeroing first wipes any longer earlier part; a part longer than the area is cut off, which
    // program_to_memory avoids by checking the capacity.
    std::fill(area.begin(), area.end(), uint8_t(0));
    std::copy_n(part.begin(), std::min(part.size(), area.size()), area.begin());
}

void write_flash_part(std::vector<uint8_t>& flash, const std::vector<uint8_t>& part)
{
    // resize only grows a short buffer, padding with 0xFF; the own-value bytes are not among the
    // positions, so they keep what the flash held.
    flash.resize(boot_flash::flash_config_size, 0xFF);
    const std::vector<size_t>& at = positions();
    for (size_t i = 0; i < at.size(); ++i)
        flash[at[i]] = i < part.size() ? part[i] : uint8_t(0xFF);
}

bool load_device_part(world& w, const std::vector<uint8_t>& area)
{
    // Parsing fills temporaries first, pointing into payload; the world changes only after the
    // whole payload has passed, so a bad part leaves the world as it was.
    std::vector<uint8_t> payload;
    uint16_t flags = 0;
    if (!valid_part(area, device_magic, device_layout_version, device_capacity, payload, flags))
        return false;
    reader in(payload.data(), payload.size());
    std::vector<std::pair<uint16_t, int32_t>> parameters;
    std::vector<std::pair<uint16_t, const uint8_t*>> functions;
    std::vector<const uint8_t*> sets(user_set_count, nullptr);
    uint32_t n = 0, a = 0, b = 0;
    // Each parameter entry takes 6 bytes (u16 number, u32 value); count refuses a number of
    // entries the remaining payload cannot hold, before the loop runs.
    if (!in.count(6, n))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        if (!in.u16(a) || !in.u32(b))
            return false;
        parameters.emplace_back(uint16_t(a), int32_t(b));
    }
    if (!in.count(2 + world::function_size, n))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* rec = nullptr;
        // A function number at or past function_count fails the part.
        if (!in.u16(a) || a >= world::function_count || !in.take(world::function_size, rec))
            return false;
        functions.emplace_back(uint16_t(a), rec);
    }
    // The presence byte must be 0 or 1; any other value fails the part.
    for (size_t k = 0; k < user_set_count; ++k)
        if (!in.u8(a) || a > 1 || (a == 1 && !in.take(dp::scanner_set_size, sets[k])))
            return false;
    if (!in.at_end())
        return false;

    // Parameters this controller does not know, and its identity, stay as they are.
    for (const auto& p : parameters) {
        auto it = w.parameters.find(p.first);
        if (it != w.parameters.end() && !identity_parameter(p.first))
            it->second = p.second;
    }
    // All functions are cleared before the stored ones are copied in, so a function absent from
    // the part ends up unused.
    std::fill(w.function_used.begin(), w.function_used.end(), false);
    for (auto& f : w.functions)
        f.fill(0);
    // A stored function at or above this controller's function_limit is dropped without failing
    // the load; function 70 on a 64-function controller is one such case.
    for (const auto& f : functions)
        if (f.first < w.function_limit) {
            std::memcpy(w.functions[f.first].data(), f.second, world::function_size);
            w.function_used[f.first] = true;
        }
    for (size_t k = 0; k < user_set_count; ++k) {
        std::vector<uint8_t>& set = w.scanner_sets[user_set_first + k];
        set.clear();
        if (sets[k])
            set.assign(sets[k], sets[k] + dp::scanner_set_size);
    }
    w.program_loaded = (flags & flag_demo_cycles) != 0;
    return true;
}

bool load_flash_part(world& w, const std::vector<uint8_t>& flash, uint32_t& curve_store)
{
    // A buffer of any other size counts as holding no part.
    if (flash.size() != boot_flash::flash_config_size)
        return false;
    std::vector<uint8_t> stored;
    // Gathers the part from the same offsets that write_flash_part wrote to.
    for (size_t at : positions())
        stored.push_back(flash[at]);
    std::vector<uint8_t> payload;
    uint16_t flags = 0;
    if (!valid_part(stored, flash_magic, flash_layout_version, flash_capacity(), payload, flags))
        return false;
    reader in(payload.data(), payload.size());
    std::vector<std::pair<uint16_t, const uint8_t*>> types, tools;
    uint32_t n = 0, a = 0, store = 0;
    if (!in.count(tool_type_entry, n))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* rec = nullptr;
        // A tool type number must be in range and must be one of the user's types.
        if (!in.u16(a) || a >= w.tool_types.size() || !user_tool_type(a) || !in.take(dp::record179_size, rec))
            return false;
        types.emplace_back(uint16_t(a), rec);
    }
    if (!in.count(tool_entry, n))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* rec = nullptr;
        if (!in.u16(a) || a >= w.tools.size() || !in.take(dp::record222_size, rec))
            return false;
        tools.emplace_back(uint16_t(a), rec);
    }
    // The curve store name is the last field, and nothing may follow it.
    if (!in.u32(store) || !in.at_end())
        return false;

    // Only the user's tool types are cleared, whereas every tool is cleared.
    for (size_t t = 0; t < w.tool_types.size(); ++t)
        if (user_tool_type(t)) {
            w.tool_type_used[t] = false;
            w.tool_types[t].fill(0);
        }
    for (const auto& t : types) {
        std::memcpy(w.tool_types[t.first].data(), t.second, dp::record179_size);
        w.tool_type_used[t.first] = true;
    }
    std::fill(w.tool_used.begin(), w.tool_used.end(), false);
    for (auto& t : w.tools)
        t.fill(0);
    for (const auto& t : tools) {
        std::memcpy(w.tools[t.first].data(), t.second, dp::record222_size);
        w.tool_used[t.first] = true;
    }
    // curve_store is written only on success.
    curve_store = store;
    return true;
}

unsigned load_program(world& w, const world& factory, const std::vector<uint8_t>& area,
                      const std::vector<uint8_t>& flash, uint32_t curve_store)
{
    // The curves are taken out before copy_program replaces them with the factory's. They come
    // back only when the flash part is valid and names this controller's store: a part written
    // with store 7, loaded on a controller whose store is 9, brings its tools back without curves.
    std::map<uint16_t, std::vector<int16_t>> curves = std::move(w.tool_lists);
    copy_program(w, factory);
    // The device part loads over the factory copy; if it fails, the factory values stay.
    unsigned loaded = load_device_part(w, area) ? device_loaded : 0;
    uint32_t written_with = 0;
    if (load_flash_part(w, flash, written_with)) {
        loaded |= flash_loaded;
        w.tool_lists.clear();
        if (written_with == curve_store)
            w.tool_lists = std::move(curves);
    }
    // Bit 0 marks the device part and bit 1 the flash part, so 3 means both were valid.
    return loaded;
}

void copy_program(world& to, const world& from)
{
    // Only parameters that `to` already has are updated, and the identity parameters keep their
    // values in `to`.
    for (auto& p : to.parameters) {
        auto it = from.parameters.find(p.first);
        if (it != from.parameters.end() && !identity_parameter(p.first))
            p.second = it->second;
    }
    // The rest of the program is copied whole, tool curves included.
    to.functions = from.functions;
    to.function_used = from.function_used;
    for (size_t k = 0; k < user_set_count; ++k)
        to.scanner_sets[user_set_first + k] = from.scanner_sets[user_set_first + k];
    to.program_loaded = from.program_loaded;
    to.tool_types = from.tool_types;
    to.tool_type_used = from.tool_type_used;
    to.tools = from.tools;
    to.tool_used = from.tool_used;
    to.tool_lists = from.tool_lists;
}

}  // namespace program_memory
}  // namespace sim
