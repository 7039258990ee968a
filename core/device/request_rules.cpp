#include "core/device/request_rules.h"

#include <algorithm>
#include <cstring>

namespace dp = device_protocol;

request_class exchange_class(const device_frame& request)
{
    if (request.kind() == dp::kind_status)
        return request_class::exchange_status;
    if (request.type() & dp::type_read)
        return request_class::exchange_read;
    if (request.kind() == dp::kind_command)
        return request_class::exchange_command;
    return request_class::exchange_write;
}

const request_rule* request_rule_of(const uint8_t* request)
{
    const uint8_t type = request[dp::type_offset];
    if (type == dp::req_info && request[dp::count_offset] == dp::count_info_sub) {
        // The error buffer's entry is echoed; any other sub-index is not.
        static constexpr request_rule entry{dp::req_info, 2, 2};
        static constexpr request_rule by_index_alone{dp::req_info, 1, 1};
        return request[dp::info_index_offset] == dp::info_error_buffer ? &entry : &by_index_alone;
    }
    for (const request_rule& r : request_rules::table)
        if (r.type == type)
            return &r;
    return nullptr;
}

bool reply_answers_by_rule(const device_frame& request, const request_rule& rule, const device_frame& reply,
                           uint16_t frame_length)
{
    if (reply.kind() != request.kind())
        return false;
    // A read is answered by a read's reply.
    if ((reply.type() & dp::type_read) != (request.type() & dp::type_read))
        return false;
    // A request in its first form is answered in its first form, one in its second form (a
    // free record, a deletion) in its second form; only a read's data reply may carry the
    // second form, which there means "no data".
    const bool read_data = (request.type() & dp::type_read) && !reply.is_error();
    if (!read_data && (reply.type() & dp::type_second) != (request.type() & dp::type_second))
        return false;
    if (reply.is_error())
        return true;  // a refusal carries its code where the numbers would be: known by order
    if (reply.data_count() < rule.least)
        return false;  // a reply without the numbers cannot show that it is this request's
    size_t n = std::min<size_t>(rule.whole, reply.data_count());
    n = std::min<size_t>(n, frame_length > dp::data_offset ? frame_length - dp::data_offset : 0);
    return std::memcmp(request.data() + dp::data_offset, reply.data() + dp::data_offset, n) == 0;
}

bool reply_answers(const device_frame& request, const device_frame& reply, uint16_t frame_length)
{
    static const request_rule no_rule{};
    const request_rule* r = request_rule_of(request.data());
    return reply_answers_by_rule(request, r ? *r : no_rule, reply, frame_length);
}
