#include "core/device/device_calls.h"

#include "core/device/device_commands.h"
#include "core/device/device_exchange.h"
#include "core/device/device_info.h"
#include "core/device/link_owner.h"
#include "core/image/core_state.h"
#include "core/text/error_texts.h"

device_calls& g_device_calls()
{
    static device_calls s;
    return s;
}
host_context& g_host_context()
{
    static host_context s;
    return s;
}

namespace {
struct installer {
    installer() { reset_device_calls(); }
} install_defaults;
}  // namespace

void reset_device_calls()
{
    g_device_calls().wait_idle = [](error_record& e) { return dev_wait_idle_or_error(e); };
    // As a connect does, also for a controller that has not answered since an exchange met its
    // unplug: the one that answers the read that follows may be another, so nothing known of
    // the one before stays.
    g_device_calls().refresh_device_info = [] { refresh_device_info(true); };
    g_device_calls().read_scanner_block = dev_read_scanner_block;
    g_device_calls().write_scanner_block = dev_write_scanner_block;
    g_device_calls().clear_scanner_set = dev_clear_scanner_set;
    g_device_calls().write_records36 = [](const uint8_t* data, const QString& name, error_record& e) {
        // The hold the write leaves is the caller's to give back.
        link_hold updating(link_holder::long_operation);
        return dev_write_records36(data, name, e);
    };
    // A program opened from a file has no controller behind it: its variant flags decide; a
    // program read from the controller keeps the code read with it; without a program the
    // connected controller's counts.
    g_host_context().family_code = [] {
        switch (g_host_context().data_source()) {
        case source_file: return family_code_from_flags();
        case source_controller: return g_program_variant().family_code;
        default: return g_device_info().family_code;
        }
    };
    g_host_context().data_source = [] { return source_none; };
    g_host_context().revision_code = [] { return g_device().revision_word; };
    g_host_context().show_error = [](const error_record& e) { show_error_record(e); };
    g_host_context().change_flags = []() -> uint32_t& { return g_device().change_flags; };
    g_host_context().reset_message = nullptr;
}
