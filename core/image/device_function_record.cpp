/*
 * Translates function records of the working configuration image into the packed device record and
 * back, and builds the command frames that carry one. k_fields drives both directions: each entry
 * gives a packed field's offset, width and kind plus the function-record field it maps to, and
 * intensity is recoded for the program variant on the way. The frame builders set bytes 1 to 4 of
 * a frame and then pack a record at the frame's record offset; the remaining functions translate
 * intensity codes, function types and output rows between program and device numbering.
 */
#include "core/image/device_function_record.h"

#include <iterator>

#include "core/protocol/device_protocol.h"
#include "core/text/text_tables.h"

namespace {

constexpr auto S = field_kind::signed_int;
constexpr auto U = field_kind::unsigned_int;

// Pack and unpack walk this list in order; Out2 to Out4 are the three bytes after Out1, and the
// packed unused byte is left out because it has no source field.
const device_field k_fields[] = {
    {{"Name", dfr::name, dfr::name_size, field_kind::chars}, fr::name},
    {{"Mode", dfr::mode, 1, U}, fr::mode},
    {{"BackMode", dfr::back_mode, 1, U}, fr::back_mode},
    {{"BackAngle", dfr::back_angle, 2, S}, fr::back_angle},
    {{"Flags", dfr::flags, 1, U}, fr::flags},
    {{"NextFunc", dfr::next_func, 2, S}, fr::next_func},
    {{"ObjectPos", dfr::object_pos, 4, S}, fr::object_pos},
    {{"TeachLimit", dfr::teach_limit, 2, S}, fr::teach_limit},
    {{"Tolerance", dfr::tolerance, 2, S}, fr::tolerance},
    {{"Intensity", dfr::intensity, 1, U}, fr::intensity},
    {{"Counter", dfr::counter, 4, S}, fr::counter},
    {{"Counter Limit", dfr::counter_limit, 4, S}, fr::counter_limit},
    {{"Out1 Function", dfr::out1, 1, U}, fr::out1},
    {{"Out2 Function", dfr::out1 + 1, 1, U}, fr::out2},
    {{"Out3 Function", dfr::out1 + 2, 1, U}, fr::out3},
    {{"Out4 Function", dfr::out1 + 3, 1, U}, fr::out4},
    {{"Warning Min", dfr::warn_min, 2, S}, fr::warn_min},
    {{"Warning Max", dfr::warn_max, 2, S}, fr::warn_max},
    {{"Error Min", dfr::err_min, 2, S}, fr::err_min},
    {{"Error Max", dfr::err_max, 2, S}, fr::err_max},
    {{"KOFunc", dfr::ko_func, 2, S}, fr::ko_func},
    {{"KOBackMode", dfr::ko_back_mode, 1, U}, fr::ko_back_mode},
};

// The same packed fields plus the unused byte, as a layout-only table of
// device_function_record_size bytes without source offsets.
const field_desc k_table[] = {
    {"Name", dfr::name, dfr::name_size, field_kind::chars},
    {"unused", dfr::unused, 1, field_kind::reserved},
    {"Mode", dfr::mode, 1, U},
    {"BackMode", dfr::back_mode, 1, U},
    {"BackAngle", dfr::back_angle, 2, S},
    {"Flags", dfr::flags, 1, U},
    {"NextFunc", dfr::next_func, 2, S},
    {"ObjectPos", dfr::object_pos, 4, S},
    {"TeachLimit", dfr::teach_limit, 2, S},
    {"Tolerance", dfr::tolerance, 2, S},
    {"Intensity", dfr::intensity, 1, U},
    {"Counter", dfr::counter, 4, S},
    {"Counter Limit", dfr::counter_limit, 4, S},
    {"Out1 Function", dfr::out1, 1, U},
    {"Out2 Function", dfr::out1 + 1, 1, U},
    {"Out3 Function", dfr::out1 + 2, 1, U},
    {"Out4 Function", dfr::out1 + 3, 1, U},
    {"Warning Min", dfr::warn_min, 2, S},
    {"Warning Max", dfr::warn_max, 2, S},
    {"Error Min", dfr::err_min, 2, S},
    {"Error Max", dfr::err_max, 2, S},
    {"KOFunc", dfr::ko_func, 2, S},
    {"KOBackMode", dfr::ko_back_mode, 1, U},
};

constexpr uint32_t frame_record_offset = device_protocol::command_record_offset;
// Code that reads mode, flags or limits straight out of a command frame relies on these equalities
// to see the bytes device_record_pack wrote.
static_assert(device_protocol::command_record_flags == frame_record_offset + dfr::flags,
              "the flags byte of a command frame is the packed record's");
static_assert(device_protocol::command_record_mode == frame_record_offset + dfr::mode &&
                  device_protocol::command_record_back_angle == frame_record_offset + dfr::back_angle &&
                  device_protocol::command_record_object_pos == frame_record_offset + dfr::object_pos &&
                  device_protocol::command_record_teach_limit == frame_record_offset + dfr::teach_limit &&
                  device_protocol::command_record_tolerance == frame_record_offset + dfr::tolerance &&
                  device_protocol::command_record_intensity == frame_record_offset + dfr::intensity &&
                  device_protocol::command_record_warn_min == frame_record_offset + dfr::warn_min &&
                  device_protocol::command_record_warn_max == frame_record_offset + dfr::warn_max &&
                  device_protocol::command_record_err_min == frame_record_offset + dfr::err_min &&
                  device_protocol::command_record_err_max == frame_record_offset + dfr::err_max,
              "the record fields of a command frame are the packed record's");

// Asserts that the frame can hold the packed record after its record offset; in builds without
// assert it checks nothing.
void check_frame(const byte_view& frame) { assert(frame.size() >= frame_record_offset + device_function_record_size); (void)frame; }

}  // namespace

const device_field* device_function_record_fields(size_t* count)
{
    if (count)
        *count = std::size(k_fields);
    return k_fields;
}

const field_table& device_function_record_table()
{
    // Built once, on the first call.
    static const field_table t{k_table, std::size(k_table), device_function_record_size};
    return t;
}

// Writes only the first device_function_record_size bytes of dest: the name as text, every other
// field read as a 32-bit word from rec and stored at its packed width, with intensity recoded for
// variant d; the in-use flag is not packed.
void device_record_pack(const_function_record rec, byte_view dest, const program_variant& d)
{
    byte_view out = dest.sub(0, device_function_record_size);
    for (const device_field& f : k_fields) {
        if (f.packed.kind == field_kind::chars) {
            out.set_chars(f.packed.offset, f.packed.width, rec.name());
            continue;
        }
        int32_t v = rec.field(f.source);
        if (f.source == fr::intensity)
            v = intensity_to_device(v, d);
        out.set(f.packed, v);
    }
    // The unused byte is in no k_fields entry, so it is set here rather than keeping whatever dest
    // held.
    out.set_u8(dfr::unused, 0);
}

// Starts from a zeroed 184-byte record, so the reserved words and the counter fields absent from
// k_fields read 0; the result is always marked in use.
function_record_bytes device_record_unpack(const_byte_view packed, const program_variant& d)
{
    const const_byte_view in = packed.sub(0, device_function_record_size);
    function_record_bytes bytes{};
    function_record rec(bytes.data());
    for (const device_field& f : k_fields) {
        if (f.packed.kind == field_kind::chars) {
            rec.set_name(in.text(f.packed.offset, f.packed.width));
            continue;
        }
        int32_t v = int32_t(in.get(f.packed));
        if (f.source == fr::intensity)
            v = intensity_from_device(v, d);
        rec.set_field(f.source, v);
    }
    rec.set_in_use(true);
    return bytes;
}

// Recodes only the low byte and keeps the bits above it. With family_flag set, 1, 2, 3 become 3,
// 5, 1 and anything else 0; otherwise 1..6 become 2..7, 7 becomes 1 and the rest 0. Example:
// 0x0102 without family_flag gives 0x0103.
int32_t intensity_to_device(int32_t value, const program_variant& d)
{
    const int32_t low = value & 0xFF;
    int32_t code = 0;
    if (d.family_flag) {
        switch (low) {
        case 1: code = 3; break;
        case 2: code = 5; break;
        case 3: code = 1; break;
        default: code = 0; break;
        }
    } else {
        if (low == 7)
            code = 1;
        else if (low >= 1 && low <= 6)
            code = low + 1;
    }
    return int32_t((uint32_t(value) & ~0xFFu) | uint32_t(code));
}

// The reverse of intensity_to_device, so 1..3 (Basic) and 1..7 (otherwise) round-trip; with
// family_flag, device codes 4 and 5 both give 2 and 2 and 3 both give 1.
int32_t intensity_from_device(int32_t value, const program_variant& d)
{
    const int32_t low = value & 0xFF;
    int32_t index = 0;
    if (d.family_flag) {
        if (low == 1)
            index = 3;
        else if (low == 2 || low == 3)
            index = 1;
        else if (low == 4 || low == 5)
            index = 2;
    } else {
        if (low == 1)
            index = 7;
        else if (low >= 2)
            index = low - 1;
    }
    return int32_t((uint32_t(value) & ~0xFFu) | uint32_t(index));
}

// Types below 8 pass through, except that with variant_bit2 every type but 0 and 1 collapses, 2 to
// 6 and the others to 1. From 8 up, the reduced variants give 1; otherwise 120 is added, skipping
// 130 and 131: 9 gives 129, 10 gives 132.
int32_t device_type_from_function_type(int32_t index, const program_variant& d)
{
    if (index < 8) {
        if (d.variant_bit2 && index != 0 && index != 1)
            return index == 2 ? 6 : 1;
        return index;
    }
    if (d.variant_bit2 || d.variant_bit3)
        return 1;
    return index + 120 < 130 ? index + 120 : index + 122;
}

int32_t function_type_from_device_type(int32_t code, const program_variant& d)
{
    // Bit 7 marks an extended type: 129 gives (1) + 8 = 9, and 132 gives (4) + 6 = 10, undoing the
    // skip of 130 and 131.
    if (code & 0x80) {
        if (d.variant_bit2 || d.variant_bit3)
            return 0;
        return code < 130 ? (code & 0x7F) + 8 : (code & 0x7F) + 6;
    }
    // Under variant_bit2, device code 6 maps back to type 2 and any other code but 0 and 1 to type
    // 1.
    if (d.variant_bit2 && code != 0 && code != 1)
        return code == 6 ? 2 : 1;
    return code;
}

// Kinds -1, 1 and 2 map to rows 0, 4 and 5 for any input; for input 1 every other kind gives row
// 1, else kinds 3..6 give rows 6..9 and the rest, 0 included, row 3.
int32_t kind_to_row(int32_t row, int input)
{
    switch (row) {
    case -1: return 0;
    case 1: return 4;
    case 2: return 5;
    default: break;
    }
    if (input == 1)
        return 1;
    switch (row) {
    case 3: return 6;
    case 4: return 7;
    case 5: return 8;
    case 6: return 9;
    default: return 3;
    }
}

// The reverse of kind_to_row: rows 4 and 5 give 1 and 2; for input 1 all other rows give 0, else
// rows 6..9 give 3..6, row 0 gives -1 and row 3 gives 0.
int32_t row_to_kind(int32_t code, int input)
{
    switch (code) {
    case 4: return 1;
    case 5: return 2;
    default: break;
    }
    if (input == 1)
        return 0;
    switch (code) {
    case 6: return 3;
    case 7: return 4;
    case 8: return 5;
    case 9: return 6;
    case 0: return -1;
    default: return 0;
    }
}

// Text-table label numbers passed to txt_label, indexed by output function.
const int output_function_labels[output_function_count] = {131, 132, 133, 134, 135, 242, 137, 138,
                                                           123, 258, 259, 289, 290, 315, 316};

std::string output_function_label(int index)
{
    // An index outside the table yields an empty label.
    if (index < 0 || index >= output_function_count)
        return {};
    return txt_label(output_function_labels[index]);
}

// Leaves byte 0 as it is and packs the default record built from the working image's header, so
// the request carries no function's own data.
void function_record_to_request(byte_view frame)
{
    check_frame(frame);
    frame.set_u8(1, 0xBB);
    frame.set_u8(2, 0x02);
    frame.set_u8(3, 0x37);
    frame.set_u8(4, 0x01);
    const function_record_bytes def = function_record_clear(g_config_image().header());
    device_record_pack(const_function_record(def.data()), frame.sub(frame_record_offset, device_function_record_size));
}

void function_record_to_device_record(uint32_t n, uint32_t command_word, byte_view frame)
{
    check_frame(frame);
    frame.set_u8(1, 0xBB);
    frame.set_u8(2, 0x02);
    frame.set_u8(3, 0x37);
    // Here bytes 4 to 7 carry the 32-bit command word, and n indexes the working image's functions
    // (0..511, asserted).
    frame.set_u32(4, command_word);
    device_record_pack(g_config_image().function(n), frame.sub(frame_record_offset, device_function_record_size));
}

void function_record_to_device_record_cmd(uint32_t n, uint8_t sub_command, byte_view frame)
{
    check_frame(frame);
    frame.set_u8(1, 0xBB);
    frame.set_u8(2, 0x02);
    frame.set_u8(3, 0x37);
    // Only byte 4 is set, so bytes 5 to 7 keep what the frame held.
    frame.set_u8(4, sub_command);
    device_record_pack(g_config_image().function(n), frame.sub(frame_record_offset, device_function_record_size));
}
