// The controller's requests, one builder each: parameters, memory blocks, records of 222
// and 179 bytes, value lists, scanner blocks, info queries, the 36 configuration records and
// the byte stream. Every builder clears the error record first and returns true on success.
// GUI thread only.
#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "core/device/device_exchange.h"  // the time-outs of the requests
#include "core/device/link_owner.h"
#include "core/protocol/device_frame.h"
#include "core/protocol/device_protocol.h"
#include "core/protocol/error_record.h"
#include "core/text/text_tables.h"  // the host error codes

// Blocks the builders share with the pages. Who owns the link meanwhile is link_owner.h's.
struct dev_command_state {
    // Blocks filled by the info queries.
    std::array<uint8_t, device_protocol::process_block_size> process_data{};  // 0x07, 0x1C, 0x1D
    std::array<uint8_t, 58> fieldbus_status{};                                // 0x14
    std::array<uint8_t, 58> pm_ring{};                                        // 0x1B

    void reset();
};
dev_command_state& g_dev_commands();

// The one event pass of a transfer: pending events (repaints, timers) run with the link held
// by the transfer (link_owner.h), so that a tick of the link timer inside the pass neither
// sends nor polls. Every pass between the requests of a transfer goes through here.
void dev_event_pass();

// Whether a reply carries the n bytes from frame byte `from` on that its reader takes; else
// false with host_error_wrong_reply: a reply cut short would pass the zeros past its count
// off as data.
bool dev_reply_holds(const device_frame& reply, size_t from, size_t n, error_record& err);

// What a read of the controller ended in: the controller's value; its own "none", a refusal
// it sent for a value it lacks; or a failure, with its error record. Every reader that lets a
// controller lack a value decides through dev_read_result; the value is written only for
// `value`, so no failure can pass for one.
enum class [[nodiscard]] read_result : uint8_t { value, none, failed };

// Which of the controller's refusals mean "it has none" for a read: device error 6 or 7
// (unknown parameter, not supported) always; host error 6 or 7 in its error reply as well
// where the read names them (the configuration read's parameters, the identification words).
enum class none_codes : uint8_t { device, device_and_host };

// The one decision: the value for a reply; "none" only for the controller's own error reply
// with one of `codes`; a failure for everything else: another code, no reply, a reply cut
// or malformed (short of its value, an error without a code), the link's error.
read_result dev_read_result(dev_answer answer, const error_record& err, none_codes codes);

// Progress counters of the value-list transfers: the dialog shows done x 100 / (total + 1).
struct dev_progress {
    uint32_t total = 0;
    uint32_t done = 0;
};

// Parameters: the value as `length` little-endian bytes (at most 57).
bool dev_read_param(uint16_t number, uint8_t length, void* destination, error_record& err);
bool dev_write_param(uint16_t number, uint8_t length, const void* value, error_record& err);
// A 32-bit parameter.
bool dev_read_param_u32(uint16_t number, uint32_t& value, error_record& err);
// The same for a parameter the controller may lack: the destination is written only for
// `value`; `err` holds the refusal for `none`, the error for `failed`.
read_result dev_read_param_or_none(uint16_t number, uint8_t length, void* destination, error_record& err,
                                   none_codes codes = none_codes::device);
read_result dev_read_param_u32_or_none(uint16_t number, uint32_t& value, error_record& err,
                                       none_codes codes = none_codes::device);

// Memory blocks in pieces of at most 49 bytes.
bool dev_read_block(uint8_t area, uint8_t* destination, uint32_t offset, uint32_t length, error_record& err,
                    bool quiet = false);
bool dev_write_block(uint8_t area, const uint8_t* source, uint32_t offset, uint32_t length, error_record& err);
bool dev_write_zero_block(uint8_t area, uint32_t offset, uint32_t length, error_record& err);

// Deletes records of the tool store (0x4C) or of the process-monitor store (0x4D, second
// store); 0xFFFF = all.
bool dev_clear_records(bool second_store, uint16_t value, error_record& err);
// Clears the controller's error buffer (0x4A 0x02 0x18 0x00).
bool dev_clear_error_buffer(error_record& err);

// Info queries; each reply echoes its index (a reply to another index answers another request,
// reply_dispatcher.h). dev_query_info_frame takes the whole reply; dev_query_info_block takes
// it only when it carries n bytes of the block from frame byte 5 (else host error 7);
// dev_query_info copies the 59-byte block (frame bytes 4..62; byte 0 echoes the index).
bool dev_query_info_frame(uint8_t index, device_frame& reply, error_record& err);
bool dev_query_info_block(uint8_t index, size_t n, device_frame& reply, error_record& err);
// dev_query_info_block for a block the controller may lack (device error 6 or 7).
read_result dev_query_info_block_or_none(uint8_t index, size_t n, device_frame& reply, error_record& err);
bool dev_query_info(uint8_t index, uint8_t* destination59, error_record& err);
bool dev_query_info_14(error_record& err);
bool dev_query_info_19(uint32_t* destination2, error_record& err);
// Type 0 (or any other) info 0x07, type 1 info 0x1C, type 2 info 0x1D: each fills its piece
// of the process-data block.
bool dev_query_info_typed(int type, error_record& err);
bool dev_query_info_1b(error_record& err);
// The six self-test values: serial number, operating time, over-temperature time (first
// reply), mean power, mean speed, time factor (second reply).
bool dev_query_info_28(int32_t* destination6, bool wait, error_record& err);

// Records of 222 bytes (tool store, or the process-monitor store as the second store) and of
// 179 bytes (tool types). `found` is set only when every piece arrived whole; a reply with
// 0x40 means no such record: true, found false; a piece cut short fails with
// host_error_wrong_reply.
bool dev_read_record222(bool second_store, uint16_t number, bool& found, uint8_t* destination, error_record& err);
bool dev_read_record222_8000(bool& found, uint8_t* destination, error_record& err);
bool dev_read_record179(uint16_t number, bool& found, uint8_t* destination, error_record& err);
bool dev_write_record222(uint16_t number, bool in_use, const uint8_t* source, error_record& err);
bool dev_write_record179(uint16_t number, bool in_use, const uint8_t* source, error_record& err);

// Value lists of 16-bit values, 26 a piece. A first reply with 0x40 means no data: true,
// found false, the vector empty. A count beyond what a block of the memory card holds is
// refused before any request (host_error_out_of_range).
bool dev_read_value_list(bool second_store, uint16_t list_id, uint32_t count, dev_progress& progress, bool& found,
                         std::vector<int16_t>& values, error_record& err);
bool dev_write_value_list(uint16_t list_id, const std::vector<int16_t>& values, dev_progress& progress,
                          error_record& err);

// Scanner parameter sets: set 0..127 or 0x80 | k; `exists` false when the reply says 0x40.
// A reply without the whole 56-byte block is refused (host_error_wrong_reply).
bool dev_read_scanner_block(uint8_t set, uint8_t block, uint8_t* data56, bool& exists, error_record& err);
bool dev_write_scanner_block(uint8_t set, uint8_t block, const uint8_t* data56, error_record& err);
bool dev_clear_scanner_set(uint8_t set, error_record& err);

// The 36 scanner configuration records of 56 bytes (2016 bytes), progress titled with the
// customer configuration's name. Leaves the link held by a long operation for the caller
// (link_take()).
bool dev_write_records36(const uint8_t* data2016, const QString& name, error_record& err);
// The byte stream in pieces of 54 bytes, the last one flagged; an empty stream is refused
// (host_error_file_size).
bool dev_write_stream(const uint8_t* data, uint32_t length, error_record& err);

