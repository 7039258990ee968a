/*
 * Turns status replies into trace entries, all kept in the one static trace_state.
 * trace_take_reference records the current result-toggle bit as the baseline. trace_latch_status,
 * called for each reply while a trace is active, gathers state and error bits between results and
 * latches one entry each time the toggle bit flips. format_trace_line renders a latched entry as
 * table cells and a file line.
 */
#include "manual/manual_trace.h"

#include "core/image/config_image.h"
#include "core/protocol/device_protocol.h"
#include "platform/le_bytes.h"

namespace dp = device_protocol;

namespace {

// Function numbers at or above this have no record in the image.
constexpr int records = int(image_layout::function_count);

}  // namespace

trace_state& g_trace_state()
{
    static trace_state s;
    return s;
}

// The current toggle value becomes the baseline, so only a later flip counts as a new result. The
// gathered bits and any latched entry are dropped.
void trace_take_reference(const uint8_t* d)
{
    trace_state& T = g_trace_state();
    T.reference = d[dp::status_result_word] & dp::result_toggle;
    T.flags_or = 0;
    T.status_or = 0;
    T.latched = false;
}

void trace_latch_status(const uint8_t* d, bool reconnected)
{
    trace_state& T = g_trace_state();
    if (!T.active)
        return;
    if (reconnected) {
        // What the controller did while the link was down is not ours to number.
        trace_take_reference(d);
        return;
    }
    // ORed over every reply since the last result, so a flag seen in a single reply still reaches
    // the entry.
    T.flags_or |= d[dp::status_state_bits];
    T.status_or |= d[dp::status_error_byte];
    const uint8_t bit = d[dp::status_result_word] & dp::result_toggle;
    // No flip means no new result. A flip replaces any entry that is still latched.
    if (bit == T.reference)
        return;
    T.reference = bit;
    trace_entry& e = T.entry;
    // The function number is a little-endian 16-bit value; the two measured values are 32-bit
    // integers in hundredths.
    e.function = uint16_t(d[dp::status_report_function] | (d[dp::status_report_function + 1] << 8));
    e.value1 = le::i32(d + dp::status_measured);
    e.value2 = le::i32(d + dp::status_second_measured);
    e.result_flags = T.flags_or;
    e.side_bits = d[dp::status_result_word] & dp::result_side_mask;
    e.status_byte = T.status_or;
    T.flags_or = 0;
    T.status_or = 0;
    T.latched = true;
}

// Example: a value1 of 12345 shows as 123.45. OK takes precedence over KO when both bits are set,
// and neither bit gives "--".
trace_line_text format_trace_line(int32_t N, const trace_entry& e, const config_image& image)
{
    trace_line_text out;
    const char* result = (e.result_flags & dp::state_ok) ? "OK" : (e.result_flags & dp::state_ko) ? "KO" : "--";
    const int n = e.function;
    const double m1 = e.value1 / 100.0, m2 = e.value2 / 100.0;
    auto in_use = [&](int k) { return k >= 0 && k < records && image.function(uint32_t(k)).field(fr::in_use) == 1; };
    auto obj = [&](int k) { return image.function(uint32_t(k)).field(fr::object_pos) / 100.0; };
    const int sides = e.side_bits & dp::result_side_mask;
    const bool cluster = n < records && (image.function(uint32_t(n)).field(fr::flags) & fr::flag_cluster) != 0;
    QString table;
    // A cluster function gets the two-position layout, unless both values are equal and only one
    // side reported; that case is shown as a single value.
    if (cluster && !(e.value1 == e.value2 && (sides == dp::result_right_only || sides == dp::result_left_only))) {
        // The right side's line shows the member two above it and the partner one above it;
        // any other member's the members two and one below it.
        const bool right = fr::cluster_member(uint32_t(n)) == fr::member_right;
        // Example: right member 10 shows function 12 with the object positions of 10 and 11; any
        // other member 10 shows function 8 with those of 10 and 9.
        const uint16_t m = uint16_t(right ? n + 2 : n - 2);
        const int k = right ? n + 1 : n - 1;
        out.shown_function = m;
        // A partner or shown number outside the records (function 0 of a cluster) takes the
        // placeholders: there is no record to read.
        if (in_use(n) && k >= 0 && k < records && m < records) {
            table = QString::asprintf("%6d$%3d$%8.2f %8.2f$%8.2f %8.2f$%s", N, m, m1, m2, obj(n), obj(k), result);
            out.file_line = QString::asprintf("%6d   %3d   %8.2f/%8.2f   %8.2f/%8.2f %s %02x ", N, m, m1, m2, obj(n),
                                              obj(k), result, e.status_byte);
        } else {
            const char* placeholder = right ? "----    ----    " : "--------/--------";
            table = QString::asprintf("%6d$%3d$%8.2f %8.2f$%s$%s", N, m, m1, m2, placeholder, result);
            out.file_line = QString::asprintf("%6d   %3d   %8.2f/%8.2f   %s %s %02x ", N, m, m1, m2, "--------/--------",
                                              result, e.status_byte);
        }
    } else {
        out.shown_function = uint16_t(n);
        if (in_use(n)) {
            table = QString::asprintf("%6d$%3d$%8.2f$%8.2f$%s", N, n, m1, obj(n), result);
            out.file_line = QString::asprintf("%6d   %3d   %8.2f   %8.2f          %s %02x ", N, n, m1, obj(n), result,
                                              e.status_byte);
        } else {
            table = QString::asprintf("%6d$%3d$%8.2f$%s$%s", N, n, m1, "----    ----    ", result);
            out.file_line = QString::asprintf("%6d   %3d   %8.2f   %s          %s %02x ", N, n, m1, "----", result,
                                              e.status_byte);
        }
    }
    // Every layout yields five cells, one per table column.
    out.cells = table.split(QLatin1Char('$'), Qt::SkipEmptyParts);
    return out;
}
