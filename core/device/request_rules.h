// What a request is: its class (who takes its reply), and for every request type the builders
// make, what its reply must echo to be its own. The reply dispatcher matches replies by these
// rules alone: a type missing here is never sent (dev_send_and_wait refuses it before it goes
// out), so a new builder cannot fall back to matching by order without anyone noticing. Both
// the dispatcher's records (reply_dispatcher.h) and its proof policy (reply_proof.h) stand on
// this header; it stands on neither.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/protocol/device_frame.h"
#include "core/protocol/device_protocol.h"

// What a request is, decided once when it is expected: who takes its reply and what it does.
enum class request_class : uint8_t {
    link_status,       // the link step's cyclic status request
    queued_command,    // a frame of the command queue (command_mailbox.h), sent by the link step
    exchange_status,   // a synchronous exchange's status round trip
    exchange_read,     // a synchronous exchange's read
    exchange_write,    // a synchronous exchange's write
    exchange_command,  // a synchronous exchange's command
};

// The class of a request frame that a synchronous exchange sends.
request_class exchange_class(const device_frame& request);

// A status request, whoever sent it: its reply proves what came before it and carries nothing
// another status reply does not (the dispatcher forgets one given up).
constexpr bool is_status_class(request_class c)
{
    return c == request_class::link_status || c == request_class::exchange_status;
}

// Where a reply repeats the numbers of its request, frame byte 4 on: `whole` bytes in a reply
// that carries data, at least `least` bytes in any reply that is not a refusal (the "no such
// record" and "free" replies echo the number only). `whole` 0: the reply carries no numbers
// (an acknowledge, a status). Where the echo does not hold every byte by which two requests of
// a type differ (an information query with a sub-index echoes the index alone), a copy of one
// reply answers the next request of the type: the dispatcher holds that request back until a
// status round trip (reply_may_send()).
struct request_rule {
    uint8_t type = 0;
    size_t whole = 0;
    size_t least = 0;
};

namespace request_rules {
namespace dp = device_protocol;

constexpr size_t memory_echo = dp::memory_data_offset - dp::memory_area_offset;  // area, offset, length
constexpr size_t record179_echo = dp::record179_data_offset - dp::record_number_offset;
constexpr size_t record222_echo = dp::record222_piece_offset + 4 - dp::record_number_offset;

constexpr request_rule table[] = {
    {dp::req_status, 0, 0},
    {dp::req_command, 0, 0},
    {dp::req_read_parameter, 2, 2},   // parameter number
    {dp::req_write_parameter, 2, 2},  // the write echoes its number too
    {dp::req_read_function, 2, 2},    // function number
    {dp::req_write_function, 0, 0},
    {dp::req_free_function, 0, 0},
    {dp::req_read_memory, memory_echo, memory_echo},
    {dp::req_write_memory, 0, 0},
    {dp::req_read_record179, record179_echo, 2},  // record number and piece
    {dp::req_write_record179, 0, 0},
    {dp::req_free_record179, 0, 0},
    {dp::req_read_scanner, 2, 2},  // set and block
    {dp::req_write_scanner, 0, 0},
    {dp::req_clear_scanner, 0, 0},
    {dp::req_info, 1, 1},  // information index (a sub-index: request_rule_of())
    {dp::req_records36, 0, 0},
    {dp::req_clear_info, 0, 0},
    {dp::req_read_record222, record222_echo, 2},  // record or list number and piece
    {dp::req_write_record222, 0, 0},
    {dp::req_free_record222, 0, 0},
    {dp::req_read_record222_second, record222_echo, 2},
    {dp::req_free_record222_second, 0, 0},
    {dp::req_stream, 0, 0},
};

}  // namespace request_rules

// The rule of this request, or nullptr for a type no builder makes. The information query
// depends on its frame: the error buffer's entry query echoes index and entry, any other query
// with a sub-index echoes the index alone and so cannot tell its requests apart.
const request_rule* request_rule_of(const uint8_t* request);

// Whether a reply answers a request: the same kind, the type flags the reply must repeat, and
// the numbers the request names where its reply echoes them (by the request's rule; a type
// without one is answered by nothing that carries numbers). Pure, so the matching can be
// checked on any bytes.
bool reply_answers(const device_frame& request, const device_frame& reply, uint16_t frame_length);
// The same with the request's rule already looked up.
bool reply_answers_by_rule(const device_frame& request, const request_rule& rule, const device_frame& reply,
                           uint16_t frame_length);
