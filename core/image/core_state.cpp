/*
 * Resets each state struct to its start values and hands out one function-local static instance of
 * each, built on the first call; image_state::reset also zeroes the process-monitor store in
 * place.
 */
#include "core/image/core_state.h"

#include <algorithm>

void image_state::reset()
{
    working = config_image();
    reference = config_image();
    scratch = config_image();
    std::fill(pm_record_store.begin(), pm_record_store.end(), uint8_t(0));
    no_file_loaded = false;
}

void program_variant::reset() { *this = program_variant(); }

void device_state::reset() { *this = device_state(); }

image_state& g_images()
{
    static image_state s;
    return s;
}

program_variant& g_program_variant()
{
    static program_variant s;
    return s;
}

device_state& g_device()
{
    static device_state s;
    return s;
}
