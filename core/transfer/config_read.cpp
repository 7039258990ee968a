// Reading the whole configuration from the controller into the working image.
#include <cstring>

#include "core/device/device_commands.h"
#include "core/device/device_exchange.h"
#include "core/device/device_info.h"
#include "core/image/core_state.h"
#include "core/image/device_function_record.h"
#include "core/image/paired_fields.h"
#include "core/image/range_checks.h"
#include "core/image/working_image.h"
#include "core/protocol/device_frame.h"
#include "core/protocol/device_protocol.h"
#include "core/text/error_texts.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "core/text/user_seam.h"
#include "core/transfer/config_transfer.h"

namespace dp = device_protocol;

namespace {

void read_info_text()
{
    uint8_t block[dp::info_block_size] = {};
    error_record e;
    if (dev_query_info(dp::info_device_text, block, e)) {
        // The text starts at frame byte 5, zero-terminated within the block.
        constexpr size_t at = dp::info_data_offset - dp::data_offset;
        char text[dp::info_block_size] = {};
        std::memcpy(text, block + at, dp::info_block_size - at);
        g_device().info_text = "\"" + std::string(text) + "\"";
    } else {
        g_device().info_text = "\"----------\"";
    }
}

}  // namespace

bool read_functions(config_image& image, uint32_t count, error_record& err)
{
    for (uint32_t n = 0; n < image_layout::function_count; ++n)
        image.function(n).set_in_use(false);
    for (uint32_t n = 0; n < count; ++n) {
        transfer_progress(int(n * 100 / (count + 1)));
        device_frame f = device_frame::make(dp::req_read_function, dp::count_read_parameter);
        f.set_u16(dp::function_number_offset, uint16_t(n));
        device_frame reply;
        // The reply echoes this number (the dispatcher hands it no other); a free function's
        // reply carries the number alone.
        if (!dev_transact(f, reply.data(), err))
            return false;
        function_record rec = image.function(n);
        if (reply.type() & dp::type_second) {
            rec.fill(0, image_layout::function_size, 0);
            continue;
        }
        // A record cut short would be taken with zeros for its settings.
        if (!dev_reply_holds(reply, dp::function_data_offset, device_function_record_size, err))
            return false;
        const size_t data = reply.data_count() > 2 ? size_t(reply.data_count()) - 2 : 0;
        if (data > dp::reply_count_function - 2) {
            const size_t end = std::min<size_t>(dp::function_data_offset + data, dp::frame_size);
            for (size_t i = dp::function_data_offset + device_function_record_size; i < end; ++i)
                if (reply[i] != 0) {
                    g_device().change_flags |= compat_host_too_old;
                    g_transfer().unsupported_data = true;
                    break;
                }
        }
        const function_record_bytes unpacked =
            device_record_unpack(const_byte_view(reply.data() + dp::function_data_offset, device_function_record_size));
        std::memcpy(rec.data(), unpacked.data(), unpacked.size());
    }
    return true;
}

namespace {

bool read_tool_types(config_image& image, error_record& err)
{
    for (uint32_t t = 0; t < image_layout::tool_type_count; ++t)
        image.tool_type(t).set_in_use(0);
    for (uint32_t t = 0; t < image_layout::tool_type_count; ++t) {
        transfer_progress(int(t * 100 / 255));
        tool_type_slot s = image.tool_type(t);
        bool found = false;
        if (!dev_read_record179(uint16_t(t), found, s.data() + slot::record, err))
            return false;
        s.set_in_use(found ? 1 : 0);
    }
    return true;
}

bool read_parameters(config_image& image, error_record& err)
{
    settings_header h = image.header();
    const auto& steps = parameter_steps();
    for (size_t k = 0; k < steps.size(); ++k) {
        const parameter_step& s = steps[k];
        if (!g_program_variant().pm_capable && s.param >= dp::param_pm_first && s.param <= dp::param_pm_last) {
            h.set_field(s.field_offset, -1);
            continue;
        }
        uint32_t raw = 0;
        switch (dev_read_param_u32_or_none(s.param, raw, err, none_codes::device_and_host)) {
        case read_result::value: break;
        // A parameter this controller does not have takes its "absent" value.
        case read_result::none:
            err.clear();
            raw = s.field_offset == hdr::outputs_time ? 1 : 0;
            break;
        // A reply lost, cut or malformed is no answer at all, and ends the read as every other error.
        case read_result::failed: g_parameter_error().parameter_error_index = int32_t(k); return false;
        }
        int32_t v = int32_t(raw);
        // Of the two signed fields the controller keeps 16 bits: a negative value comes back
        // negative, not as a large positive one that the window would clamp and write back.
        if (s.signed_16())
            v = int16_t(uint16_t(raw));
        switch (s.part) {
        case value_part::whole:
            h.set_field(s.field_offset, s.field_offset == hdr::def_intensity ? intensity_from_device(v) : v);
            break;
        case value_part::low_byte:
            h.set_field(s.field_offset, v & 0xFF);
            break;
        case value_part::high_byte:
            h.set_field(s.field_offset, paired_fields::from_16_bits(s.field_offset, uint32_t(h.field(s.field_offset)) |
                                                                                        ((uint32_t(v) & 0xFF) << 8)));
            break;
        }
    }
    return true;
}

bool read_all(config_image& image, error_record& err)
{
    program_variant& v = g_program_variant();
    device_state& d = g_device();
    if (!dev_wait_idle_or_error(err))
        return false;
    if (!dev_read_system_info(err))
        return false;
    g_device_info().valid = true;
    uint8_t family = 0;
    if (!read_device_variant(family, err))
        return false;
    v.family_code = family;
    // The variant read leaves the flags of the other family as an earlier controller set
    // them; a process-monitor flag left over would read a Basic controller's settings as a
    // process monitor's. The flags become what this controller alone gives.
    if (v.family_flag) {
        v.pm_capable = 0;
        v.variant_bit2 = 0;
    } else {
        v.variant_bit3 = 0;
    }

    read_info_text();

    if (!read_revision_word(err))
        return false;
    update_compatibility(d.revision_word);

    settings_header h = image.header();
    h.set_field(hdr::variant_bits, variant_bits_from_flags());
    const uint32_t count = v.family_flag ? 4 : image_layout::function_count;
    if (!read_functions(image, count, err))
        return false;

    if (v.pm_capable && (family >> 4) == 0x3) {
        if (!read_tool_types(image, err))
            return false;
        if (!read_tool_table(image, err))
            return false;
        for (uint32_t i = 0; i < image_layout::pm_record_count; ++i)
            g_images().pm_record(i).set_in_use(0);
    }
    return read_parameters(image, err);
}

}  // namespace

bool read_configuration_from_device(error_record& err)
{
    err.clear();
    // The read starts from a new program, so that nothing of an earlier one (tool types and
    // tools a controller without them never overwrites) stays, and reaches the working image
    // only whole: a read that fails leaves the working image as it was.
    config_image image;
    reset_config_image(image);
    device_state& d = g_device();
    ui::current().progress_begin(txt::label(label_reading_from_tarvix));
    ui::current().progress_set(0);
    const bool ok = read_all(image, err);
    ui::current().progress_end();

    if (ok) {
        uint8_t mode_flag = 0;
        // The range box names the first value out of range; the host error after it only
        // says that the program cannot be used as it is.
        if (!check_configuration_ranges(image, mode_flag)) {
            err.set(err_type_host, mode_flag ? host_error_mode_out_of_range : host_error_out_of_range);
            d.change_flags |= compat_host_too_old;
        }
        image.header().set_field(hdr::format_code, int32_t(image_layout::format_code));
        if (int(d.revision_word & 0xFF) > host_settings_fields && d.revision_word != dp::revision_unreadable) {
            // During a reset to factory defaults the extra settings are expected; otherwise
            // the program cannot show them all.
            if (g_transfer().factory_reset_count > 0) {
                d.change_flags |= compat_host_older;
            } else {
                d.change_flags |= compat_host_too_old;
                g_transfer().unsupported_data = true;
            }
        }
        g_transfer().read_from_controller = true;
    }
    if (!err.failed() && g_program_variant().family_flag) {
        function_record r0 = image.function(0);
        if (!r0.in_use()) {
            const function_record_bytes def = function_record_clear(image.header());
            std::memcpy(r0.data(), def.data(), def.size());
            r0.set_in_use(true);
        }
        apply_basic_copy(image);
    }
    if (err.failed()) {
        show_error_record(err);
        return false;
    }
    // Copied into the working image's own bytes: the page views point into them.
    std::memcpy(g_config_image().data(), image.data(), config_image::size());
    return true;
}
