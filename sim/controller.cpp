/*
 * Front end of the simulated controller. handle_report checks the report layer and copies out the
 * frame. handle_frame checks the start byte, the type, the data count and loader mode against the
 * request table, then runs the handler on w_. Faults are taken through the admit callback, only
 * for requests that pass these checks, and are then applied to the replies or reports. Replies
 * become input reports: late ones wait in held_ and go out ahead of the next request's replies,
 * and log_ records every report.
 */
#include "sim/controller.h"

#include <algorithm>
#include <cstring>

#include "sim/request_table.h"

namespace sim {

namespace dp = device_protocol;

std::vector<uint8_t> controller::input_report(const device_frame& f, uint16_t input_length)
{
    // The report is at least 1 byte long, and the frame starts at byte 2 and is cut to fit:
    // input_length 10 leaves room for 8 frame bytes.
    std::vector<uint8_t> r(std::max<size_t>(input_length, 1), 0);
    if (r.size() > 1)
        r[dp::report_length_offset] = uint8_t(dp::frame_size);
    size_t n = std::min(dp::frame_size, r.size() > 2 ? r.size() - 2 : 0);
    std::memcpy(r.data() + std::min<size_t>(2, r.size()), f.data(), n);
    return r;
}

std::vector<device_frame> controller::handle_frame(const device_frame& request, std::string* violation)
{
    return handle_frame(request, violation, {});
}

std::vector<device_frame> controller::handle_frame(const device_frame& request, std::string* violation,
                                                   const std::function<bool()>& admit)
{
    reply_sink out(request);
    // Counts the violation, passes the reason back and answers with an error frame.
    auto refuse = [&](uint8_t code, const std::string& why) {
        ++w_.violations;
        if (violation)
            *violation = why;
        out.error(code);
    };
    const request_handler* h = find_request_handler(request.type());
    if (request[dp::start_offset] != dp::start_byte) {
        refuse(dp::device_error_start_byte, "no start byte");
    } else if (!h) {
        refuse(dp::device_error_frame_type, "unknown frame type");
    } else if ((h->rule == count_rule::exact && request.data_count() != h->count) ||
               (h->rule == count_rule::range &&
                (request.data_count() < h->count || request.data_count() > h->count_max))) {
        refuse(dp::device_error_data_count, "data count " + std::to_string(request.data_count()));
    } else if (w_.loader_only && !h->in_loader) {
        // admit is still called, so a fault meant for this request is used up and then applied to
        // the loader-only error reply.
        if (admit)
            admit();
        out.error(dp::device_error_loader_only);
    } else if (!admit || admit()) {
        ++w_.requests_handled;
        h->fn(w_, request, out);
        if (h->writes_program)
            w_.program_changed = true;
    }
    return out.replies();
}

controller_result controller::handle_report(const uint8_t* report, size_t n, uint16_t output_length,
                                            uint16_t input_length, uint8_t iface)
{
    controller_result res;
    // The report layer: whole declared length, ID 0, a length byte of at most 63.
    std::string bad;
    // Checks in order: the exact declared length, ID byte 0, then a length byte from 1 to
    // max_frame_length whose frame fits inside the report.
    if (n != output_length)
        bad = "report length " + std::to_string(n) + ", declared " + std::to_string(output_length);
    else if (n < dp::report_frame_offset || report[dp::report_id_offset] != 0)
        bad = "report ID";
    else if (report[dp::report_length_offset] == 0 || report[dp::report_length_offset] > dp::max_frame_length ||
             report[dp::report_length_offset] + dp::report_frame_offset > n)
        bad = "length byte " + std::to_string(report[dp::report_length_offset]);
    if (!bad.empty()) {
        ++w_.violations;
        log_.add(wire_direction::refused, iface, report, n, bad);
        return res;
    }
    device_frame request;
    std::memcpy(request.data(), report + dp::report_frame_offset, report[dp::report_length_offset]);

    std::string violation;
    fault f;
    bool faulted = false;
    // A fault is taken by a well-formed request only; an error reply stands for a refusal, so
    // the world does not handle that request.
    std::vector<device_frame> replies = handle_frame(request, &violation, [&] {
        // Faults are matched by frame type and command byte. An error_reply fault keeps the
        // handler from running, so its error stands in for the reply.
        faulted = faults_.take(request.type(), request[dp::command_offset], f);
        return !faulted || f.kind != fault_kind::error_reply;
    });
    // A refused request gets its error replies unchanged, after any held-back reports.
    if (!violation.empty()) {
        log_.add(wire_direction::refused, iface, report, n, violation);
        release_held(res);
        for (const auto& r : replies)
            res.reports.push_back({input_report(r, input_length), 0, {}});
        return res;
    }

    std::string note;
    if (faulted) {
        note = "fault " + fault_kind_name(f.kind);
        switch (f.kind) {
        case fault_kind::drop:
            replies.clear();
            break;
        case fault_kind::unplug:
            replies.clear();
            res.unplug = true;
            res.replug_ms = f.replug_ms;
            break;
        case fault_kind::wrong_kind:
            for (auto& r : replies) {
                // Uses the fault's reply kind if one is given, else 1 for parameter requests and 3
                // for all others, and replaces only the kind bits of the type byte.
                uint8_t k = f.reply_kind ? f.reply_kind : uint8_t(request.kind() == dp::kind_parameter ? 1 : 3);
                r[dp::type_offset] = uint8_t((r.type() & ~dp::type_kind_mask) | (k & dp::type_kind_mask));
            }
            break;
        case fault_kind::error_reply: {
            reply_sink s(request);
            s.error(f.code, f.text_type, f.argument, f.count);
            replies = s.replies();
            break;
        }
        // The count byte takes f.count as it stands, while only the data beyond what fits in the
        // frame is zeroed, so the count may claim more data than the reply holds.
        case fault_kind::short_reply:
            for (auto& r : replies) {
                const size_t keep = std::min<size_t>(f.count, dp::frame_size - dp::data_offset);
                r[dp::count_offset] = f.count;
                std::memset(r.data() + dp::data_offset + keep, 0, dp::frame_size - dp::data_offset - keep);
            }
            break;
        case fault_kind::echo:
            for (auto& r : replies)
                r[dp::info_index_offset] = f.argument;
            break;
        case fault_kind::fill:
            // Overwrites from offset at to the end of the frame with the argument byte; an offset
            // outside the frame changes nothing.
            for (auto& r : replies)
                if (f.at < dp::frame_size)
                    std::memset(r.data() + f.at, f.argument, dp::frame_size - f.at);
            break;
        default:
            break;
        }
    }
    log_.add(wire_direction::in, iface, report, n, note);
    release_held(res);
    // The reply to the reset request still goes out; the unplug then stands for the restart.
    if (w_.reboot_pending) {
        // The reset is acknowledged, then the controller restarts.
        w_.reboot_pending = false;
        res.unplug = true;
        res.replug_ms = w_.reboot_ms;
        res.reboot = true;
    }
    for (const auto& r : replies) {
        outgoing_report o{input_report(r, input_length), 0, note};
        // A refusal may come late too (ms), as a reply does.
        if ((f.kind == fault_kind::delay || f.kind == fault_kind::error_reply) && !note.empty())
            o.delay_ms = f.ms;
        if (!note.empty() && f.kind == fault_kind::short_report && !o.report.empty())
            o.report.pop_back();
        if (!note.empty() && f.kind == fault_kind::bad_length && o.report.size() > 1)
            o.report[dp::report_length_offset] = 64;
        // Sets the length byte to the cut length and zeroes the report past it.
        if (!note.empty() && f.kind == fault_kind::cut && o.report.size() > dp::report_frame_offset) {
            // The frame ends after `count` bytes: the report carries nothing past it.
            const size_t keep = std::min<size_t>(f.count, dp::frame_size);
            o.report[dp::report_length_offset] = uint8_t(keep);
            if (o.report.size() > dp::report_frame_offset + keep)
                std::fill(o.report.begin() + long(dp::report_frame_offset + keep), o.report.end(), uint8_t(0));
        }
        // A late delay holds the reply back until the next request, however long that takes.
        (!note.empty() && f.kind == fault_kind::delay && f.late ? held_ : res.reports).push_back(o);
        if (!note.empty() && f.kind == fault_kind::duplicate)
            (f.late ? held_ : res.reports).push_back(o);
    }
    // A controller that leaves (or restarts) sends nothing it held back from before.
    if (res.unplug)
        held_.clear();
    return res;
}

void controller::release_held(controller_result& res)
{
    // Held reports go first, ahead of the replies to the current request.
    res.reports.insert(res.reports.end(), held_.begin(), held_.end());
    held_.clear();
}

}  // namespace sim
