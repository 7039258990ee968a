/*
 * Supports the self test. selfcheck_plan decides on each status tick which new diagnostic-buffer
 * samples to read, and selfcheck_start_frame builds the start command. The text helpers format the
 * six results. The trace writer turns the whole diagnostic buffer, held in the one static
 * selfcheck_state, into text lines for a file. The page reads the device and calls these helpers;
 * nothing here talks to the device.
 */
#include "manual/manual_selfcheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/files/file_helpers.h"
#include "core/image/byte_record.h"
#include "core/image/device_function_record.h"
#include "core/protocol/device_protocol.h"
#include "widgets/fixed_point.h"

namespace dp = device_protocol;

namespace {

// Fewer new samples than this wait for a later tick, so reads come in batches of at least five.
constexpr uint32_t min_new_samples = 5;
// More new samples than this in one tick count as an overflow, and only overflow_samples of them
// are read.
constexpr uint32_t max_new_samples = 1000;
constexpr uint32_t overflow_samples = 999;

}  // namespace

selfcheck_state& g_selfcheck()
{
    static selfcheck_state s;
    return s;
}

// Works on the sample count the device reports, and a count below the previous one counts from
// zero. Example: previous 100 and count 103 give 3 new samples, under five, so next_previous stays
// 100 and the samples wait. Previous 0 and count 1500 give an overflow: 999 samples are read from
// index 0 and next_previous becomes 1500.
selfcheck_step selfcheck_plan(uint32_t previous, uint32_t count)
{
    selfcheck_step s;
    if (count < previous)
        previous = 0;
    s.next_previous = previous;
    const uint32_t n = count - previous;
    if (n < min_new_samples)
        return s;
    s.next_previous = count;
    s.first = previous;
    s.n = n;
    if (n > max_new_samples) {
        s.overflow = true;
        s.n = overflow_samples;
    }
    // Cuts the read to the buffer's capacity: a first index at or past diag_buffer::samples reads
    // nothing, and otherwise first plus n stays within the buffer.
    s.n = previous >= diag_buffer::samples ? 0 : std::min(s.n, diag_buffer::samples - previous);
    return s;
}

// Starts from the function-record request layout and then marks it a self-test start. The area in
// degrees goes into the warning maximum, and every other limit is zero.
device_frame selfcheck_start_frame(int16_t area)
{
    device_frame f;
    function_record_to_request(byte_view(f.data(), dp::frame_size));
    f[dp::command_offset] = dp::cmd_start;
    f.set_u16(dp::command_function_offset, dp::command_record_in_frame);
    f[dp::command_record_mode] = dp::self_test_mode;
    f.set_u16(dp::command_record_back_angle, 0);
    // The object position up to the intensity.
    std::memset(f.data() + dp::command_record_object_pos, 0,
                dp::command_record_intensity + 1 - dp::command_record_object_pos);
    f.set_u16(dp::command_record_warn_min, 0);
    f.set_u16(dp::command_record_warn_max, uint16_t(area));
    f.set_u16(dp::command_record_err_min, 0);
    f.set_u16(dp::command_record_err_max, 0);
    return f;
}

QString selfcheck_serial_text(uint32_t value)
{
    // The decimal text with "." after its seventh character (12345678 gives "1234567.8").
    QString t = QString::number(value);
    if (t.size() > 7)
        t.insert(7, QLatin1Char('.'));
    return t;
}

// Hours are not wrapped: 3725 seconds give "1:02:05" and 90000 give "25:00:00".
QString selfcheck_time_text(uint32_t seconds)
{
    return QString::asprintf("%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

QString selfcheck_percent_text(int32_t hundredths)
{
    QString t;
    return value_to_text(hundredths, t, 2);
}

// Reads the count from the buffer's header and clamps it to the buffer's capacity, printing at
// least one line even for a count of zero. Each CRLF line holds the index, the 32-bit position,
// PWM and speed as signed 16-bit values, and the 32-bit variable.
QByteArray diagnostic_trace_text(const uint8_t* b)
{
    const uint32_t count = le::u16(b + diag_buffer::count);
    const uint32_t lines = std::max<uint32_t>(1, std::min(count, diag_buffer::samples));
    QByteArray out;
    out.reserve(int(lines) * 40);
    char line[96];
    for (uint32_t i = 0; i < lines; ++i) {
        const int n = std::snprintf(line, sizeof line, "%04u %7d %7d %7d %7d\r\n", i,
                                    le::i32(b + diag_buffer::position + 4 * i), int(int16_t(le::u16(b + diag_buffer::pwm + 2 * i))),
                                    int(int16_t(le::u16(b + diag_buffer::speed + 2 * i))),
                                    le::i32(b + diag_buffer::variable + 4 * i));
        out.append(line, n);
    }
    return out;
}

// Writes whatever g_selfcheck().buffer holds, so the buffer must have been read from the device
// first.
bool write_diagnostic_trace_file(const QString& path)
{
    return replace_file(path, diagnostic_trace_text(g_selfcheck().buffer.data())).ok;
}
