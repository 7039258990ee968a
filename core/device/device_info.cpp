#include "core/device/device_info.h"

#include <cstring>
#include <tuple>

#include "core/device/controller_presence.h"
#include "core/device/device_commands.h"
#include "core/device/device_exchange.h"
#include "core/image/config_image.h"
#include "core/image/core_state.h"
#include "core/image/function_rows.h"
#include "core/image/paired_fields.h"
#include "core/protocol/device_frame.h"
#include "core/text/error_texts.h"
#include "core/text/safe_format.h"

namespace dp = device_protocol;

namespace {

std::string dec(const char* fmt, int64_t v) { return safe_format(fmt, {format_arg(static_cast<long long>(v))}); }

// The block bytes (from frame byte 5) each block's values reach to: the zeros past a short
// reply's count would read as versions, numbers and texts.
constexpr size_t firmware_bytes = dp::firmware_logic_minor + 1 - dp::info_data_offset;
constexpr size_t word_bytes = dp::info_word_value + 2 - dp::info_data_offset;
constexpr size_t loader_bytes = dp::version_year + 2 - dp::info_data_offset;
constexpr size_t io_module_bytes = dp::io_module_suffix + 2 - dp::info_data_offset;

// The I/O module block; a controller without one gives the placeholders. False with the read's
// error when it failed otherwise.
bool read_io_module(device_info_state& d, error_record& err)
{
    device_frame r;
    error_record e;
    const read_result got = dev_query_info_block_or_none(dp::info_io_module, io_module_bytes, r, e);
    if (got == read_result::failed) {
        err = e;
        return false;
    }
    if (got == read_result::none) {
        d.io_module_text = "-----";
        d.io_module_article = 0;
        d.io_module_suffix = 0;
        d.io_module_word = 0;
        d.io_module_main = 0;
        d.io_module_above9 = false;
        return true;
    }
    // The 16 text bytes carry no terminator of their own: read as "%d.%s" reads them, on a
    // bounded copy. The number may follow blanks and carry a sign; the text starts after the
    // dot, past any blanks, and ends at the first blank. Without a number, or without the dot
    // after it, there is no text.
    char text[dp::io_module_text_size + 1] = {};
    std::memcpy(text, r.data() + dp::io_module_text, dp::io_module_text_size);
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const char* p = text;
    while (blank(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    const char* digits = p;
    int32_t main = 0;
    while (*p >= '0' && *p <= '9') {
        if (main < 100000000)
            main = main * 10 + (*p - '0');
        ++p;
    }
    d.io_module_main = p == digits ? 0 : negative ? -main : main;
    d.io_module_text.clear();
    if (p != digits && *p == '.') {
        ++p;
        while (blank(*p))
            ++p;
        const char* end = p;
        while (*end && !blank(*end))
            ++end;
        d.io_module_text.assign(p, end);
    }
    d.io_module_above9 = d.io_module_main > 9;
    d.io_module_article = r.u32(dp::io_module_article);
    d.io_module_suffix = r.u16(dp::io_module_suffix);
    d.io_module_word = r.u16(dp::io_module_word);
    return true;
}

// The identification texts: the four reads stop at the first that does not give its value; a
// controller that refuses one (device or host error 6 or 7) has none of them (the
// placeholders). False with the read's error when it failed otherwise: a clone's header takes
// the article number from here.
bool read_identification(device_info_state& d, error_record& err)
{
    error_record e;
    uint32_t v[4] = {};
    const uint16_t params[4] = {dp::param_cu_article, dp::param_cu_serial, dp::param_scanner_article,
                                dp::param_scanner_serial};
    for (int k = 0; k < 4; ++k) {
        const read_result got = dev_read_param_u32_or_none(params[k], v[k], e, none_codes::device_and_host);
        if (got == read_result::value)
            continue;
        if (got == read_result::failed) {
            err = e;
            return false;
        }
        d.cu_article_text = d.cu_serial_text = d.scanner_article_text = d.scanner_serial_text = "-----";
        d.cu_serial_value = 0;
        d.configuration_number = d.configuration_index = 0;
        return true;
    }
    d.cu_article_text = dec("%07d", int32_t(v[0]));
    d.cu_serial_value = int32_t(v[1]);
    d.cu_serial_text = safe_format("%07d.%03d", {format_arg(int32_t(v[1]) / 1000), format_arg(int32_t(v[1]) % 1000)});
    d.scanner_article_text = dec("%07d", int32_t(v[2]));
    d.scanner_serial_text = dec("%07d", int32_t(v[3]));
    d.configuration_number = int32_t(v[1]) / 1000;
    d.configuration_index = int32_t(v[1]) % 1000;
    return true;
}

}  // namespace

device_info_state& g_device_info()
{
    static device_info_state s;
    return s;
}

bool dev_read_system_info(error_record& err)
{
    // Read into a copy: the state changes only when the whole read succeeded, so that no value
    // of an earlier read passes for this one's and no half of this one for a whole.
    device_info_state d = g_device_info();
    device_frame r;
    if (!dev_query_info_block(dp::info_firmware, firmware_bytes, r, err))
        return false;
    d.firmware.major = r[dp::version_major];
    d.firmware.minor = r[dp::version_minor];
    d.firmware.patch = r[dp::version_patch];
    d.firmware.build = r.u16(dp::version_build);
    d.firmware.day = r[dp::version_day];
    d.firmware.month = r[dp::version_month];
    d.firmware.year = r.u16(dp::version_year);
    d.firmware.hw_revision = r.u16(dp::firmware_hw_revision);
    d.logic_major = r[dp::firmware_logic_major];
    d.logic_minor = r[dp::firmware_logic_minor];
    d.article_number =
        r.data_count() > dp::firmware_count_without_article ? r.u32(dp::firmware_article) : dp::default_article_number;

    // Each of the following values the controller may lack: its refusal gives the value that
    // stands for "none"; any other failure (a reply lost, cut or malformed too) fails the read,
    // as the flows decide from them (which firmware and loader files, which sectors, whether a
    // PROFINET step runs, what a clone's header says).
    error_record e;
    switch (dev_query_info_block_or_none(dp::info_word, word_bytes, r, e)) {
    case read_result::value: d.info_word = r.u16(dp::info_word_value); break;
    case read_result::none: d.info_word = 0xFFFF; break;
    case read_result::failed: return err = e, false;
    }
    // A controller that has no info word (its refusal) is the old hardware.
    d.kind = d.info_word != 0xFFFF && (d.info_word & dp::info_word_redesign_bit) != 0 ? hardware_kind::redesigned
                                                                                   : hardware_kind::old_hardware;

    uint32_t hw = 0;
    switch (dev_read_param_u32_or_none(dp::param_hw_config, hw, e)) {
    case read_result::value:
        d.hw_config = uint8_t(hw & 0x0F);
        d.hw_config_suffix = dec(" / C%d", d.hw_config);
        break;
    case read_result::none:
        d.hw_config = 0;
        d.hw_config_suffix.clear();
        break;
    case read_result::failed: return err = e, false;
    }

    if (!read_io_module(d, err))
        return false;

    // The controller's family, for what the program knows of it; the variant of the program
    // open is not this read's to change (a controller that comes back, or another one in its
    // place, leaves the program's layout as it is).
    uint32_t variant = 0;
    d.family_code = 0;
    d.extended = {};
    d.extended_valid = false;
    d.fieldbus_kind = d.profinet_letter = 0;
    d.profinet_version = {};
    d.profinet_present = false;
    const read_result family_read = dev_read_param_u32_or_none(dp::param_variant, variant, e);
    if (family_read == read_result::failed)
        return err = e, false;
    if (family_read == read_result::value) {
        const uint8_t family = uint8_t(variant);
        d.family_code = family;
        const read_result block = dev_query_info_block_or_none(dp::info_extended, d.extended.size(), r, e);
        if (block == read_result::failed)
            return err = e, false;
        if (block == read_result::value) {
            std::memcpy(d.extended.data(), r.data() + dp::info_data_offset, d.extended.size());
            d.extended_valid = dp::is_extended_family(family);
            d.fieldbus_kind = char(d.extended[dp::extended_fieldbus_kind]);
            d.profinet_letter = char(d.extended[dp::extended_profinet_letter]);
            std::memcpy(d.profinet_version.data(), d.extended.data() + dp::extended_profinet_version, 4);
            d.profinet_present = d.extended_valid && dp::is_profinet_fieldbus(d.fieldbus_kind);
        }
    }

    if (!read_identification(d, err))
        return false;

    const version_record& f = d.firmware;
    d.status_layout = std::make_tuple(f.major, f.minor, f.patch) >= std::make_tuple(uint8_t(1), uint8_t(15), uint8_t(13));

    if (!dev_query_info_block(dp::info_loader, loader_bytes, r, err))
        return false;
    d.loader.major = r[dp::version_major];
    d.loader.minor = r[dp::version_minor];
    d.loader.patch = r[dp::version_patch];
    d.loader.build = 0;
    d.loader.day = r[dp::version_day];
    d.loader.month = r[dp::version_month];
    d.loader.year = r.u16(dp::version_year);
    d.valid = true;
    g_device_info() = d;
    return true;
}

bool read_device_variant(uint8_t& family, error_record& err)
{
    uint32_t v = 0;
    if (!dev_read_param_u32(dp::param_variant, v, err))
        return false;
    program_variant& d = g_program_variant();
    const uint8_t code = uint8_t(v);
    g_device_info().family_code = code;
    const uint8_t n = code >> 4;
    if (n >= 0x2 && n <= 0x5) {
        d.family_flag = 0;
        d.pm_capable = n == 0x3;
        d.variant_bit2 = n == 0x3 || n == 0x4;
    } else {
        d.family_flag = 1;
        d.variant_bit3 = n == 0x6;
    }
    family = code;
    return true;
}

bool read_device_family_code(int& out)
{
    error_record e;
    uint32_t v = 0;
    if (!dev_read_param_u32(dp::param_variant, v, e))
        return false;
    switch ((v >> 4) & 0x0F) {
    case 0x2: out = 0; break;
    case 0x3: out = 2; break;
    case 0x4: out = 4; break;
    default: out = 1; break;
    }
    return true;
}

bool hardware_kind_known(bool& redesigned)
{
    const hardware_kind k = g_device_info().kind;
    redesigned = k == hardware_kind::redesigned;
    return k != hardware_kind::unknown;
}

void take_loader_hardware_kind(uint32_t loader_word)
{
    g_device_info().kind = loader_word == dp::loader_status_word_redesign ? hardware_kind::redesigned
                           : loader_word == dp::loader_status_word      ? hardware_kind::old_hardware
                                                                        : hardware_kind::unknown;
}

uint8_t family_code_from_flags()
{
    const program_variant& d = g_program_variant();
    if (d.family_flag)
        return d.variant_bit3 ? 0x60 : 0x10;
    if (d.pm_capable)
        return 0x30;
    return d.variant_bit2 ? 0x40 : 0x20;
}

bool record0_is_cluster()
{
    const_function_record r0 = g_config_image().function(0);
    return r0.in_use() && (r0.field(fr::flags) & fr::flag_cluster) != 0;
}

bool fw_version_at_least(uint8_t major, uint8_t minor, uint8_t patch)
{
    const device_info_state& d = g_device_info();
    if (!d.valid)
        return false;
    return std::make_tuple(d.firmware.major, d.firmware.minor, d.firmware.patch) >= std::make_tuple(major, minor, patch);
}

bool fw_version_at_least4(uint8_t major, uint8_t minor, uint8_t patch, uint16_t build)
{
    const device_info_state& d = g_device_info();
    if (!d.valid)
        return false;
    return std::make_tuple(d.firmware.major, d.firmware.minor, d.firmware.patch, d.firmware.build) >=
           std::make_tuple(major, minor, patch, build);
}

void update_compatibility(uint32_t r)
{
    uint32_t& w = g_device().change_flags;
    const uint32_t h = g_device().host_revision;
    // Both "older" bits are cleared first, so a controller replaced by an equal one no longer
    // shows the host as older.
    w &= ~(compat_host_older | compat_fw_older);
    if (r > h)
        w |= compat_host_older;
    else if (r < h || (g_device_info().valid && !fw_version_at_least(1, 14, 20)))
        w |= compat_fw_older;
    w |= compat_host_known | compat_fw_known;
}

int compatibility_text(bool firmware_side)
{
    const uint32_t w = g_device().change_flags;
    if (firmware_side) {
        if (!(w & compat_fw_known))
            return 58;
        if (!(w & compat_fw_older))
            return 15;
        return (w & compat_fw_too_old) ? 17 : 16;
    }
    if (!(w & compat_host_known))
        return 59;
    if (!(w & compat_host_older))
        return 19;
    return (w & compat_host_too_old) ? 21 : 20;
}

bool read_revision_word(error_record& err)
{
    uint32_t revision = 0;
    error_record re;
    switch (dev_read_param_u32_or_none(dp::param_revision, revision, re)) {
    case read_result::value: g_device().revision_word = revision_from_device(revision); return true;
    // Only a controller that refuses the parameter has no revision word.
    case read_result::none: g_device().revision_word = dp::revision_unreadable; return true;
    case read_result::failed: break;
    }
    err = re;
    return false;
}

uint32_t revision_from_device(uint32_t raw)
{
    if ((raw & 0xFF) == uint8_t(')'))
        raw = (raw & ~0xFFu) | uint8_t('+');
    return raw;
}

void refresh_device_info(bool connected)
{
    device_state& d = g_device();
    error_record e;
    if (connected && !controller_in_loader()) {
        // Nothing an earlier controller told stays known as this one's: only a whole read of
        // this connect makes the device information valid again.
        g_device_info().reset();
        if (read_revision_word(e)) {
            if (d.revision_word != dp::revision_unreadable) {
                // Its result does not change what follows.
                error_record se;
                (void)dev_read_system_info(se);
            }
            update_compatibility(d.revision_word);
        } else {
            // Neither side's compatibility is known of a controller whose word did not come.
            d.revision_word = 0;
            d.change_flags &= ~(compat_host_known | compat_fw_known | compat_host_older | compat_fw_older);
        }
    } else {
        d.change_flags &= ~compat_fw_known;
    }
    d.status_full_refresh = true;
}

setup_values& g_setup_values()
{
    static setup_values s;
    return s;
}

bool read_setup_values(error_record& err, bool read)
{
    err.clear();
    setup_values& s = g_setup_values();
    if (!read)
        return s.vertical_distance != 0;
    error_record status;
    if (!dev_wait_idle(&status)) {
        if (status.failed())
            err = status;
        else
            err.set(err_type_host, host_error_timeout);
        show_error_record(err);
        return false;
    }
    int32_t* targets[3] = {&s.vertical_distance, &s.reference_angle, &s.reference_length};
    const uint32_t fields[3] = {hdr::vert_distance, hdr::ref_angle_90, hdr::ref_tool_length};
    uint32_t bits[3] = {};
    for (size_t pos = 28; pos <= 33; ++pos) {
        uint32_t v = 0;
        if (!dev_read_param_u32(parameter_number_table[pos], v, err)) {
            show_error_record(err);
            return false;
        }
        bits[(pos - 28) / 2] |= (v & 0xFF) << ((pos - 28) % 2 * 8);
    }
    for (size_t i = 0; i < 3; ++i)
        *targets[i] = paired_fields::from_16_bits(fields[i], bits[i]);
    return s.vertical_distance != 0;
}

namespace {
int windows_class = 1;
}  // namespace

int windows_version_class() { return windows_class; }
void set_windows_version_class(int value) { windows_class = value; }

std::string version_record_text(const version_record& v)
{
    // The three words of the device's version record.
    const uint32_t w1 = (uint32_t(v.day) << 8) | (uint32_t(v.month) << 16);
    const uint32_t w2 = v.year | (uint32_t(v.major) << 16) | (uint32_t(v.minor) << 24);
    const uint32_t w3 = v.patch | (uint32_t(v.build) << 16);
    return format_version_text(w1, w2, w3);
}
