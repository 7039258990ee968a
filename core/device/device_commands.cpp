/*
 * Builds the controller's request frames (parameter reads and writes, memory blocks, stored
 * records, value lists, info blocks, scanner sets, the 36-record write and the byte stream) and
 * runs each one through the exchange layer, one frame at a time. A multi-frame transfer splits its
 * data into numbered pieces and stops at the first failed exchange, leaving the error record
 * filled. Replies are checked with dev_reply_holds before any byte is copied, so a short reply
 * fails instead of putting zeros or stale bytes into the caller's buffer. Most writes first wait
 * for the link timer's status reply still in flight, then run their loop inside dev_in_operation.
 * Reads that may ask for something the controller lacks return read_result, which keeps a value,
 * an absent item and a failure apart.
 */
#include "core/device/device_commands.h"

#include <algorithm>
#include <cstring>

#include "core/device/device_exchange.h"
#include "core/device/link_owner.h"
#include "core/image/byte_record.h"
#include "core/protocol/device_frame.h"
#include "core/protocol/sd_card_layout.h"
#include "core/text/safe_format.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "core/text/user_seam.h"

namespace dp = device_protocol;

namespace {

// Turns a false from dev_wait_idle into a host timeout error, so every caller that gave up waiting
// reports host_error_timeout.
bool wait_idle(error_record& err)
{
    if (dev_wait_idle())
        return true;
    err.set(err_type_host, host_error_timeout);
    return false;
}

// A reply with the type_second bit carries no data. The record, value-list and scanner reads treat
// it as "no such item" and return true with found or exists left false.
bool no_data(const device_frame& reply) { return (reply.type() & dp::type_second) != 0; }

// The progress dialog moves only forward.
void progress_forward(dev_progress& p, uint32_t piece_bytes)
{
    p.done += piece_bytes;
    // The +1 keeps a zero total from dividing by zero and keeps the value below 100 until done
    // passes total. For example, done 500 of total 1000 gives 50000 / 1001 = 49.
    int pct = int(uint64_t(p.done) * 100 / (uint64_t(p.total) + 1));
    // Only a rise moves the dialog and runs an event pass, so pieces that leave the percentage
    // unchanged cost no event pass.
    if (pct > ui::current().progress_value()) {
        ui::current().progress_set(std::min(pct, 100));
        dev_event_pass();
    }
}

}  // namespace

void dev_command_state::reset() { *this = dev_command_state{}; }

// Fails with host_error_wrong_reply when the reply does not carry n bytes from offset `from`. The
// reads below call it before every copy out of a reply.
bool dev_reply_holds(const device_frame& reply, size_t from, size_t n, error_record& err)
{
    if (reply.carries(from, n))
        return true;
    err.set(err_type_host, host_error_wrong_reply);
    return false;
}

// A reply is a value, and any answer other than a refusal is failed. A device refusal for an
// unknown parameter or an unsupported request means the controller lacks the item (none). With
// device_and_host, a host tarvix-read or wrong-reply refusal also counts as none; every other
// refusal is failed.
read_result dev_read_result(dev_answer answer, const error_record& err, none_codes codes)
{
    if (answer == dev_answer::reply)
        return read_result::value;
    if (answer != dev_answer::refusal)
        return read_result::failed;
    const bool lacks = err.code == dp::device_error_unknown_parameter || err.code == dp::device_error_not_supported;
    if (err.type == err_type_device && lacks)
        return read_result::none;
    const bool host_lacks = err.code == host_error_tarvix_read || err.code == host_error_wrong_reply;
    if (codes == none_codes::device_and_host && err.type == err_type_host && host_lacks)
        return read_result::none;
    return read_result::failed;
}

dev_command_state& g_dev_commands()
{
    static dev_command_state s;
    return s;
}

void dev_event_pass()
{
    // The transfer hold lasts only while the UI processes its pending events.
    link_hold busy(link_holder::transfer);
    ui::current().process_events();
}

read_result dev_read_param_or_none(uint16_t number, uint8_t length, void* destination, error_record& err,
                                   none_codes codes)
{
    // Caps the length at what one frame holds after the value offset, so neither the request nor
    // the copy from the reply can run past the frame.
    length = std::min<uint8_t>(length, dp::frame_size - dp::parameter_value_offset);
    device_frame f = device_frame::make(dp::req_read_parameter, dp::count_read_parameter);
    f.set_u16(dp::parameter_number_offset, number);
    device_frame reply;
    dev_answer answer = dev_transact_answer(f, reply.data(), err);
    // The reply echoes this number (the dispatcher hands it no other) and must carry the value.
    if (answer == dev_answer::reply && !dev_reply_holds(reply, dp::parameter_number_offset, 2 + size_t(length), err))
        answer = dev_answer::failure;
    const read_result r = dev_read_result(answer, err, codes);
    // The destination is written only for a value; on none or failed it keeps whatever the caller
    // had there.
    if (r == read_result::value)
        std::memcpy(destination, reply.data() + dp::parameter_value_offset, length);
    return r;
}

bool dev_read_param(uint16_t number, uint8_t length, void* destination, error_record& err)
{
    return dev_read_param_or_none(number, length, destination, err) == read_result::value;
}

read_result dev_read_param_u32_or_none(uint16_t number, uint32_t& value, error_record& err, none_codes codes)
{
    uint8_t b[4] = {};
    const read_result r = dev_read_param_or_none(number, 4, b, err, codes);
    // Decodes the four bytes little-endian; value is untouched unless the result is value.
    if (r == read_result::value)
        value = le::u32(b);
    return r;
}

bool dev_read_param_u32(uint16_t number, uint32_t& value, error_record& err)
{
    return dev_read_param_u32_or_none(number, value, err) == read_result::value;
}

bool dev_write_param(uint16_t number, uint8_t length, const void* value, error_record& err)
{
    err.clear();
    length = std::min<uint8_t>(length, dp::frame_size - dp::parameter_value_offset);
    // The count byte is the value length plus the two bytes of the parameter number.
    device_frame f = device_frame::make(dp::req_write_parameter, uint8_t(length + 2));
    f.set_u16(dp::parameter_number_offset, number);
    std::memcpy(f.data() + dp::parameter_value_offset, value, length);
    device_frame reply;
    // Waits with the long timeout. On failure, the error is marked as carrying no argument,
    // whatever the exchange attached.
    if (!dev_send_and_wait(f, reply.data(), dev_long_timeout_ms, err)) {
        err.argument_kind = err_arg_none;
        return false;
    }
    return true;
}

bool dev_read_block(uint8_t area, uint8_t* destination, uint32_t offset, uint32_t length, error_record& err,
                    bool quiet)
{
    err.clear();
    // No tick of the link timer runs until the block transfer ends.
    link_hold block(link_holder::block_transfer);
    // With quiet set, the read neither waits for the in-flight status reply nor runs event passes
    // between pieces.
    if (!quiet && !wait_idle(err))
        return false;
    uint32_t done = 0;
    while (done < length) {
        // Each piece is at most memory_piece bytes, addressed at offset + done. For example, a
        // length of 2 × memory_piece + 4 goes as two full pieces and one of 4.
        uint8_t piece = uint8_t(std::min<uint32_t>(length - done, dp::memory_piece));
        device_frame f = device_frame::make(dp::req_read_memory, dp::count_read_memory);
        f[dp::memory_area_offset] = area;
        f.set_u32(dp::memory_address_offset, offset + done);
        f[dp::memory_length_offset] = piece;
        device_frame reply;
        // A failed piece returns at once; the bytes copied before it stay in destination.
        if (!dev_transact(f, reply.data(), err))
            return false;
        // The reply echoes area, address and length (the dispatcher hands it no other) and
        // must carry the whole piece.
        if (!dev_reply_holds(reply, dp::memory_data_offset, piece, err))
            return false;
        std::memcpy(destination + done, reply.data() + dp::memory_data_offset, piece);
        done += piece;
        if (!quiet)
            dev_event_pass();
    }
    return true;
}

namespace {

// Uses the same piecing as dev_read_block. A null source copies nothing into the data bytes, and
// dev_write_zero_block passes exactly that. The write replies are not checked for length.
bool write_block(uint8_t area, const uint8_t* source, uint32_t offset, uint32_t length, error_record& err)
{
    uint32_t done = 0;
    while (done < length) {
        uint8_t piece = uint8_t(std::min<uint32_t>(length - done, dp::memory_piece));
        device_frame f = device_frame::make(dp::req_write_memory, dp::count_block);
        f[dp::memory_area_offset] = area;
        f.set_u32(dp::memory_address_offset, offset + done);
        f[dp::memory_length_offset] = piece;
        if (source)
            std::memcpy(f.data() + dp::memory_data_offset, source + done, piece);
        device_frame reply;
        if (!dev_transact(f, reply.data(), err))
            return false;
        done += piece;
        // Runs an event pass after every piece, with no quiet option.
        dev_event_pass();
    }
    return true;
}

}  // namespace

bool dev_write_block(uint8_t area, const uint8_t* source, uint32_t offset, uint32_t length, error_record& err)
{
    err.clear();
    // Waits for the in-flight status reply before taking the hold, whereas dev_read_block takes
    // its hold first.
    if (!wait_idle(err))
        return false;
    // No tick of the link timer runs until the block transfer ends.
    link_hold block(link_holder::block_transfer);
    return dev_in_operation(err, [&] { return write_block(area, source, offset, length, err); });
}

bool dev_write_zero_block(uint8_t area, uint32_t offset, uint32_t length, error_record& err)
{
    return dev_write_block(area, nullptr, offset, length, err);
}

bool dev_clear_records(bool second_store, uint16_t value, error_record& err)
{
    err.clear();
    // second_store picks the free request of the second store; value goes where a record number
    // goes.
    device_frame f =
        device_frame::make(second_store ? dp::req_free_record222_second : dp::req_free_record222, dp::count_block);
    f.set_u16(dp::record_number_offset, value);
    device_frame reply;
    return dev_transact(f, reply.data(), err);
}

bool dev_clear_error_buffer(error_record& err)
{
    err.clear();
    device_frame f = device_frame::make(dp::req_clear_info, dp::count_info_sub);
    f[dp::info_index_offset] = dp::info_error_buffer;
    device_frame reply;
    return dev_transact(f, reply.data(), err);
}

namespace {

// Frames every plain info read: the info request with the index in its index byte.
device_frame info_request(uint8_t index)
{
    device_frame f = device_frame::make(dp::req_info, dp::count_info);
    f[dp::info_index_offset] = index;
    return f;
}

}  // namespace

bool dev_query_info_frame(uint8_t index, device_frame& reply, error_record& err)
{
    return dev_transact(info_request(index), reply.data(), err);
}

read_result dev_query_info_block_or_none(uint8_t index, size_t n, device_frame& reply, error_record& err)
{
    // The exchange clears the error record first.
    dev_answer answer = dev_transact_answer(info_request(index), reply.data(), err);
    // The reply echoes this index (the dispatcher hands it no other) and must carry the block.
    if (answer == dev_answer::reply && !dev_reply_holds(reply, dp::info_index_offset, 1 + n, err))
        answer = dev_answer::failure;
    // Only device refusals count as none here; a short reply has already become a failure above.
    return dev_read_result(answer, err, none_codes::device);
}

bool dev_query_info_block(uint8_t index, size_t n, device_frame& reply, error_record& err)
{
    return dev_query_info_block_or_none(index, n, reply, err) == read_result::value;
}

bool dev_query_info(uint8_t index, uint8_t* destination59, error_record& err)
{
    // The block's length is the caller's to know.
    device_frame reply;
    // n is 0, so only the echoed index byte is checked before info_block_size bytes are copied
    // from data_offset.
    if (!dev_query_info_block(index, 0, reply, err))
        return false;
    std::memcpy(destination59, reply.data() + dp::data_offset, dp::info_block_size);
    return true;
}

bool dev_query_info_14(error_record& err)
{
    // A short reply would show stale fieldbus data.
    auto& b = g_dev_commands().fieldbus_status;
    device_frame reply;
    if (!dev_query_info_block(dp::info_fieldbus, b.size(), reply, err))
        return false;
    // Fills the shared fieldbus_status buffer in g_dev_commands(). On any failure it keeps its
    // earlier contents.
    std::memcpy(b.data(), reply.data() + dp::info_data_offset, b.size());
    return true;
}

bool dev_query_info_19(uint32_t* destination2, error_record& err)
{
    // Both values must be there: a short reply would read as "no detail".
    device_frame reply;
    if (!dev_query_info_block(dp::info_error_detail, 8, reply, err))
        return false;
    // The two values are read from their own fixed offsets in the reply.
    destination2[0] = reply.u32(dp::error_detail_first);
    destination2[1] = reply.u32(dp::error_detail_second);
    return true;
}

// Type 1 reads the start result and type 2 the teach result; any other value reads the process
// data. Each lands at its own offset in the one shared process_data block.
bool dev_query_info_typed(int type, error_record& err)
{
    uint8_t index = dp::info_process_data;
    size_t at = dp::process_piece_07;
    if (type == 1) {
        index = dp::info_start_result;
        at = dp::process_piece_1c;
    } else if (type == 2) {
        index = dp::info_teach_result;
        at = dp::process_piece_1d;
    }
    auto& b = g_dev_commands().process_data;
    // Caps the piece at process_piece_max and at the room left in the block past `at`, so the copy
    // stays inside the block.
    const size_t n = std::min(dp::process_piece_max, b.size() - at);
    // A reply that carries fewer bytes than this piece takes would put stale bytes into the
    // block: refused, the block stays as it was.
    device_frame reply;
    if (!dev_query_info_block(index, n, reply, err))
        return false;
    std::memcpy(b.data() + at, reply.data() + dp::info_data_offset, n);
    return true;
}

bool dev_query_info_1b(error_record& err)
{
    // A short ring would feed stale samples to the curve.
    auto& b = g_dev_commands().pm_ring;
    device_frame reply;
    if (!dev_query_info_block(dp::info_pm_ring, b.size(), reply, err))
        return false;
    std::memcpy(b.data(), reply.data() + dp::info_data_offset, b.size());
    return true;
}

// Reads the self-test values in two requests, first part then second, into six ints. Serial and
// operation are stored as 32-bit values; the other four are 16-bit values sign-extended.
bool dev_query_info_28(int32_t* destination6, bool wait, error_record& err)
{
    err.clear();
    // With wait false, the read skips the wait for the in-flight status reply.
    if (wait && !wait_idle(err))
        return false;
    device_frame reply;
    for (uint8_t sub : {dp::self_test_first, dp::self_test_second}) {
        device_frame f = device_frame::make(dp::req_info, dp::count_info_sub);
        f[dp::info_index_offset] = dp::info_self_test;
        f[dp::info_sub_offset] = sub;
        // The two parts echo the index alone, so a copy of the first could answer the second:
        // the dispatcher holds the second back until a status round trip after the first.
        if (!dev_transact(f, reply.data(), err))
            return false;
        // The values must all be there.
        const size_t last = sub == dp::self_test_first ? dp::self_test_operation + 4 : dp::self_test_factor + 2;
        // Checks up to the end of the part's last value: the four bytes of operation in the first
        // part, the two bytes of factor in the second.
        if (!dev_reply_holds(reply, dp::info_index_offset, last - dp::info_index_offset, err))
            return false;
        // If the second part fails, the first three values have already been stored in
        // destination6.
        if (sub == dp::self_test_first) {
            destination6[0] = int32_t(reply.u32(dp::self_test_serial));
            destination6[1] = int32_t(reply.u32(dp::self_test_operation));
            destination6[2] = int16_t(reply.u16(dp::self_test_overtemp));
        } else {
            destination6[3] = int16_t(reply.u16(dp::self_test_power));
            destination6[4] = int16_t(reply.u16(dp::self_test_speed));
            destination6[5] = int16_t(reply.u16(dp::self_test_factor));
        }
    }
    return true;
}

namespace {

// Describes how a record splits into pieces. Each piece frame carries the record number, a piece
// index at index_at and up to `piece` data bytes at data_at.
struct piece_geometry {
    size_t size;         // bytes of the record
    size_t piece;        // bytes a piece
    size_t index_at;     // piece index offset
    bool index_wide;     // 32-bit index, else 8-bit
    size_t data_at;      // data offset in request and reply
};
// Record 222 uses a 32-bit piece index and record 179 an 8-bit one.
constexpr piece_geometry geometry222{dp::record222_size, dp::record222_piece, dp::record222_piece_offset, true,
                                     dp::record222_data_offset};
constexpr piece_geometry geometry179{dp::record179_size, dp::record179_piece, dp::record179_piece_offset, false,
                                     dp::record179_data_offset};

void set_index(device_frame& f, const piece_geometry& g, uint32_t index)
{
    if (g.index_wide)
        f.set_u32(g.index_at, index);
    else
        f[g.index_at] = uint8_t(index);
}

bool read_record(uint8_t type, const piece_geometry& g, uint16_t number, bool& found, uint8_t* destination,
                 error_record& err)
{
    err.clear();
    found = false;
    size_t remaining = g.size;
    uint32_t index = 0;
    // Asks for pieces 0, 1, 2 and so on until size bytes are in; piece k lands at k × piece in
    // destination.
    while (remaining > 0) {
        size_t n = std::min(remaining, g.piece);
        device_frame f = device_frame::make(type, dp::count_block);
        f.set_u16(dp::record_number_offset, number);
        set_index(f, g, index);
        device_frame reply;
        if (!dev_transact(f, reply.data(), err))
            return false;
        // A no-data reply at any piece returns true with found false. Pieces copied before it stay
        // in destination, but the caller sees no record.
        if (no_data(reply))
            return true;
        // A piece cut short would be stored, shown and written back with zeros for data.
        if (!dev_reply_holds(reply, g.data_at, n, err))
            return false;
        std::memcpy(destination + index * g.piece, reply.data() + g.data_at, n);
        remaining -= n;
        ++index;
    }
    found = true;
    return true;
}

bool write_record_pieces(uint8_t type, const piece_geometry& g, uint16_t number, const uint8_t* source,
                         error_record& err)
{
    size_t remaining = g.size;
    uint32_t index = 0;
    while (remaining > 0) {
        size_t n = std::min(remaining, g.piece);
        device_frame f = device_frame::make(type, dp::count_block);
        f.set_u16(dp::record_number_offset, number);
        set_index(f, g, index);
        // Piece k takes n bytes from source at k × piece, matching where read_record puts them.
        std::memcpy(f.data() + g.data_at, source + index * g.piece, n);
        device_frame reply;
        if (!dev_transact(f, reply.data(), err))
            return false;
        // A free record is deleted by its first frame.
        if (index == 0 && no_data(reply))
            return true;
        remaining -= n;
        ++index;
    }
    return true;
}

bool write_record(uint8_t type, const piece_geometry& g, uint16_t number, const uint8_t* source, error_record& err)
{
    return dev_in_operation(err, [&] { return write_record_pieces(type, g, number, source, err); });
}

}  // namespace

bool dev_read_record222(bool second_store, uint16_t number, bool& found, uint8_t* destination, error_record& err)
{
    return read_record(second_store ? dp::req_read_record222_second : dp::req_read_record222, geometry222, number,
                       found, destination, err);
}

bool dev_read_record222_8000(bool& found, uint8_t* destination, error_record& err)
{
    // Reads record number last_cycle_record from the second store.
    return dev_read_record222(true, dp::last_cycle_record, found, destination, err);
}

bool dev_read_record179(uint16_t number, bool& found, uint8_t* destination, error_record& err)
{
    return read_record(dp::req_read_record179, geometry179, number, found, destination, err);
}

bool dev_write_record222(uint16_t number, bool in_use, const uint8_t* source, error_record& err)
{
    err.clear();
    // Unlike dev_write_record179, this write waits for the in-flight status reply first. With
    // in_use false it sends the free request with the same piecing, which stops after the first
    // frame when that frame's reply has no data.
    if (!wait_idle(err))
        return false;
    return write_record(in_use ? dp::req_write_record222 : dp::req_free_record222, geometry222, number, source, err);
}

bool dev_write_record179(uint16_t number, bool in_use, const uint8_t* source, error_record& err)
{
    err.clear();
    return write_record(in_use ? dp::req_write_record179 : dp::req_free_record179, geometry179, number, source, err);
}

bool dev_read_value_list(bool second_store, uint16_t list_id, uint32_t count, dev_progress& progress, bool& found,
                         std::vector<int16_t>& values, error_record& err)
{
    err.clear();
    found = false;
    values.clear();
    // The controller keeps a curve in one block of its memory card, so no curve holds more
    // samples than that block: a larger count comes from a broken record, and reading it
    // would run for hours into gigabytes.
    if (count > uint32_t(sd_card_layout::max_samples)) {
        err.set(err_type_host, host_error_out_of_range);
        return false;
    }
    if (!wait_idle(err))
        return false;
    // Each sample is two bytes, and each piece index is ORed with value_list_piece_flag, both here
    // and in the write. For example, count 3 gives 6 bytes to read.
    size_t remaining = size_t(count) * 2;
    uint32_t index = 0;
    while (remaining > 0) {
        size_t n = std::min(remaining, dp::record222_piece);
        device_frame f = device_frame::make(second_store ? dp::req_read_record222_second : dp::req_read_record222,
                                            dp::count_block);
        f.set_u16(dp::record_number_offset, list_id);
        f.set_u32(dp::record222_piece_offset, index | dp::value_list_piece_flag);
        device_frame reply;
        // A read that fails part-way leaves no part of a curve behind to be taken as the curve.
        if (!dev_transact(f, reply.data(), err)) {
            values.clear();
            return false;
        }
        // Only a no-data reply on the first piece means there is no list: the read returns true
        // with found false and values empty.
        if (index == 0 && no_data(reply))
            return true;
        // A reply that carries fewer bytes than the piece would pass its zeros off as values.
        if (!dev_reply_holds(reply, dp::record222_data_offset, n, err)) {
            values.clear();
            return false;
        }
        for (size_t i = 0; i < n / 2; ++i)
            values.push_back(int16_t(reply.u16(dp::record222_data_offset + 2 * i)));
        remaining -= n;
        ++index;
        // Progress advances by bytes read, so it is counted against a total in bytes (count × 2),
        // not in samples.
        progress_forward(progress, uint32_t(n));
    }
    found = true;
    return true;
}

namespace {

bool write_value_list(uint16_t list_id, const std::vector<int16_t>& values, dev_progress& progress,
                      error_record& err)
{
    // `at` walks through values across pieces, so each piece carries the next n / 2 samples.
    size_t remaining = values.size() * 2;
    uint32_t index = 0;
    size_t at = 0;
    while (remaining > 0) {
        size_t n = std::min(remaining, dp::record222_piece);
        device_frame f = device_frame::make(dp::req_write_record222, dp::count_block);
        f.set_u16(dp::record_number_offset, list_id);
        f.set_u32(dp::record222_piece_offset, index | dp::value_list_piece_flag);
        for (size_t i = 0; i < n / 2; ++i)
            f.set_u16(dp::record222_data_offset + 2 * i, uint16_t(values[at++]));
        device_frame reply;
        if (!dev_transact(f, reply.data(), err))
            return false;
        remaining -= n;
        ++index;
        progress_forward(progress, uint32_t(n));
    }
    return true;
}

}  // namespace

bool dev_write_value_list(uint16_t list_id, const std::vector<int16_t>& values, dev_progress& progress,
                          error_record& err)
{
    err.clear();
    // Waits for the in-flight status reply before the operation starts, as the value-list read
    // does.
    if (!wait_idle(err))
        return false;
    return dev_in_operation(err, [&] { return write_value_list(list_id, values, progress, err); });
}

bool dev_read_scanner_block(uint8_t set, uint8_t block, uint8_t* data56, bool& exists, error_record& err)
{
    err.clear();
    // exists stays false on failure and on a no-data reply; only a full block sets it.
    exists = false;
    device_frame f = device_frame::make(dp::req_read_scanner, dp::count_read_scanner);
    f[dp::scanner_set_offset] = set;
    f[dp::scanner_block_offset] = block;
    device_frame reply;
    if (!dev_transact(f, reply.data(), err))
        return false;
    if (no_data(reply))
        return true;
    // A block cut short would be shown, saved to a file and written back with zeros in it.
    if (!dev_reply_holds(reply, dp::scanner_data_offset, dp::scanner_block, err))
        return false;
    std::memcpy(data56, reply.data() + dp::scanner_data_offset, dp::scanner_block);
    exists = true;
    return true;
}

bool dev_write_scanner_block(uint8_t set, uint8_t block, const uint8_t* data56, error_record& err)
{
    err.clear();
    device_frame f = device_frame::make(dp::req_write_scanner, dp::count_write_scanner);
    f[dp::scanner_set_offset] = set;
    f[dp::scanner_block_offset] = block;
    // Always sends exactly scanner_block bytes from data56.
    std::memcpy(f.data() + dp::scanner_data_offset, data56, dp::scanner_block);
    device_frame reply;
    return dev_transact(f, reply.data(), err);
}

bool dev_clear_scanner_set(uint8_t set, error_record& err)
{
    err.clear();
    device_frame f = device_frame::make(dp::req_clear_scanner, dp::count_clear_scanner);
    f[dp::scanner_set_offset] = set;
    device_frame reply;
    return dev_transact(f, reply.data(), err);
}

bool dev_write_records36(const uint8_t* data2016, const QString& name, error_record& err)
{
    err.clear();
    // Takes the long_operation hold with link_take, not a scoped link_hold, so the hold stays
    // after the write returns.
    link_take(link_holder::long_operation);
    ui::services& u = ui::current();
    const QString title = QString::fromLatin1(
        safe_format(txt_label(label_sending_scanner_configuration), {format_arg(name.toLatin1().toStdString())})
            .c_str());
    u.progress_begin(title);
    const bool ok = dev_in_operation(err, [&] {
        bool sent = true;
        // The loop stops at the first failed send, and progress_end below runs either way.
        for (size_t i = 0; i < dp::records36_count && sent; ++i) {
            // Spreads 0 to 100 over records 0 to records36_count − 1. For example, with 36
            // records, record 18 gives 1800 / 35 = 51 and record 35 gives 100.
            int pct = int(i * 100 / (dp::records36_count - 1));
            if (pct != u.progress_value())
                u.progress_set(pct);
            device_frame f = device_frame::make(dp::req_records36, dp::count_block);
            f[dp::records36_marker_offset] = dp::records36_marker;
            f[dp::records36_index_offset] = uint8_t(i);
            f[dp::records36_marker2_offset] = dp::records36_marker2;
            std::memcpy(f.data() + dp::records36_data_offset, data2016 + i * dp::records36_record,
                        dp::records36_record);
            device_frame reply;
            // The controller takes its time over the last record: it applies the whole set then.
            uint16_t timeout = i + 1 == dp::records36_count ? dev_long_timeout_ms : dev_timeout_ms;
            sent = dev_send_and_wait(f, reply.data(), timeout, err);
        }
        return sent;
    });
    u.progress_end();
    return ok;
}

bool dev_write_stream(const uint8_t* data, uint32_t length, error_record& err)
{
    err.clear();
    // An empty stream is refused as a file-size error before any hold is taken or any dialog is
    // opened.
    if (length == 0) {
        err.set(err_type_host, host_error_file_size);
        return false;
    }
    link_hold updating(link_holder::long_operation);
    ui::services& u = ui::current();
    u.progress_begin(txt::label(label_sending_to_tarvix));
    // A stream shorter than one piece still counts as one piece for the progress.
    const uint32_t pieces = std::max<uint32_t>(1, length / uint32_t{dp::stream_piece});
    uint32_t done = 0;
    uint32_t index = 0;
    const bool ok = dev_in_operation(err, [&] {
        bool sent = true;
        while (done < length && sent) {
            uint32_t n = std::min<uint32_t>(length - done, dp::stream_piece);
            bool last = done + n == length;
            // For example, a stream of 2.5 pieces gives pieces = 2 and the percentages 0, 50 and
            // 100 over its three frames.
            u.progress_set(int(std::min<uint32_t>(index * 100 / pieces, 100)));
            device_frame f = device_frame::make(dp::req_stream, dp::count_block);
            f[dp::stream_marker_offset] = dp::stream_marker;
            // Only the last piece's index carries stream_last_flag, and only that piece gets the
            // long timeout.
            f.set_u32(dp::stream_piece_offset, index | (last ? dp::stream_last_flag : 0));
            std::memcpy(f.data() + dp::stream_data_offset, data + done, n);
            device_frame reply;
            sent = dev_send_and_wait(f, reply.data(), last ? dev_long_timeout_ms : dev_timeout_ms, err);
            done += n;
            ++index;
        }
        return sent;
    });
    u.progress_end();
    return ok;
}
