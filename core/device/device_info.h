// What the program knows about the connected controller: versions, identification, I/O
// module and extended block (the system-information read), the variant flags from parameter
// 28, the firmware-version tests, the compatibility flags and their status-bar texts, the
// refresh after a connect, and the three set-up values.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/protocol/device_protocol.h"
#include "core/protocol/error_record.h"

struct version_record {
    uint8_t major = 0, minor = 0, patch = 0;
    uint16_t build = 0;
    uint8_t day = 0, month = 0;
    uint16_t year = 0;
    uint16_t hw_revision = 0;  // firmware record only: the hardware revision word
};

// The controller's hardware kind, from its own answers only: the info word while its firmware
// runs (a controller that has no info word is the old hardware), the word of its status reply
// while only its loader runs. Not known until one of them came since the last connect.
enum class hardware_kind : uint8_t { unknown, old_hardware, redesigned };

struct device_info_state {
    bool valid = false;  // set when the loader block arrived
    version_record firmware;
    version_record loader;
    uint8_t logic_major = 0, logic_minor = 0;
    uint32_t article_number = 0;
    uint16_t info_word = 0xFFFF;     // info 0x0F
    std::string hw_config_suffix;    // " / C%d"
    uint8_t hw_config = 0;           // the low nibble behind the suffix
    std::string io_module_text = "-----";
    int32_t io_module_main = 0;
    bool io_module_above9 = false;
    uint32_t io_module_article = 0;
    uint16_t io_module_suffix = 0;
    uint16_t io_module_word = 0;     // bit 4 = I/O module present
    std::array<uint8_t, device_protocol::extended_block_size> extended{};
    bool extended_valid = false;
    std::string cu_article_text = "-----";
    std::string cu_serial_text = "-----";
    int32_t cu_serial_value = 0;
    std::string scanner_article_text = "-----";
    std::string scanner_serial_text = "-----";
    bool status_layout = false;      // firmware at least 1.15.13
    // Values the controller gives through the blocks above (one place decides where).
    hardware_kind kind = hardware_kind::unknown;
    char fieldbus_kind = 0;          // extended block
    bool profinet_present = false;   // extended block read and fieldbus kind 4
    char profinet_letter = 0;
    std::array<uint8_t, 4> profinet_version{};
    // The connected controller's family code (the low byte of parameter 28) as last read (0
    // when the controller refused it);
    // the open program's own is in g_program_variant() (core_state.h).
    uint8_t family_code = 0;
    int32_t configuration_number = 0;  // parameter 76 / 1000
    int32_t configuration_index = 0;   // parameter 76 % 1000
    bool self_check_available = false; // no controller reports it

    void reset() { *this = device_info_state{}; }
};
device_info_state& g_device_info();

// "Vmm.nn.pp.bbb dd.mm.yyyy" of a firmware or loader version record.
std::string version_record_text(const version_record& v);

// Reads the information blocks and parameters in their order. A value the controller refuses
// takes the value that stands for "none" (the info word 0xFFFF, the placeholders, no extended
// block); any other failure ends the read with its error. The device information changes only
// when the whole read succeeded (and is then valid).
bool dev_read_system_info(error_record& err);

// Parameter 28: sets the variant flags (the program now follows this controller) and gives
// the family code (its low byte); false with the read's error, `family` and the flags
// unchanged, when the read failed (refused too: every controller has its family). The system
// information read takes the family code alone and leaves the flags to the program.
[[nodiscard]] bool read_device_variant(uint8_t& family, error_record& err);
// out 0 (family 2), 2 (3), 4 (4) or 1 (other); false, `out` unchanged, when parameter 28 fails.
[[nodiscard]] bool read_device_family_code(int& out);

// The hardware kind a flow chooses its files, tools and sectors by: false when no answer of
// this controller told it (the flow then stops before anything is erased or written).
[[nodiscard]] bool hardware_kind_known(bool& redesigned);
// A status reply of a controller that runs only its loader: its word names its hardware kind,
// which the device information takes.
void take_loader_hardware_kind(uint32_t loader_word);
// The family code of an image made offline, from the four flags.
uint8_t family_code_from_flags();
// Function record 0 of the working image is in use and a cluster member.
bool record0_is_cluster();

bool fw_version_at_least(uint8_t major, uint8_t minor, uint8_t patch);
bool fw_version_at_least4(uint8_t major, uint8_t minor, uint8_t patch, uint16_t build);

// Compatibility flags (in the one change/compatibility word of the device state).
enum : uint32_t {
    compat_host_older = 0x01,
    compat_host_too_old = 0x02,
    compat_fw_older = 0x04,
    compat_fw_too_old = 0x08,
    compat_host_known = 0x10,
    compat_fw_known = 0x20,
};
// Updates the flags from the controller's revision word against the host's.
void update_compatibility(uint32_t controller_revision);
// The message number of the status-bar text for the firmware or the host side.
int compatibility_text(bool firmware_side);

// Keeps the settings field count of a revision word: its first byte, with ")" read as "+".
uint32_t revision_from_device(uint32_t raw);
// Reads the controller's revision word into the device state: the controller's, or the
// unreadable placeholder when the controller refuses the parameter (an old firmware). False
// with the read's error when it failed otherwise (no reply, the link gone).
bool read_revision_word(error_record& err);

// After a connect: revision word, system information, compatibility; marks the status
// display for a full redraw. A revision word that could not be read (no reply) leaves the
// compatibility unknown rather than taking the controller for an old firmware.
void refresh_device_info(bool connected);

// The three set-up values (vertical distance, reference angle, reference tool length).
struct setup_values {
    int32_t vertical_distance = 0;
    int32_t reference_angle = 0;
    int32_t reference_length = 0;
};
setup_values& g_setup_values();
// With `read` false: whether the vertical distance is not 0; else reads parameters 22..27.
bool read_setup_values(error_record& err, bool read);

// The Windows generation the firmware update asks about (2 from Windows 7 on, whose driver
// the oldest loaders do not work with). This system has no such trouble and answers 1;
// tests set another answer.
int windows_version_class();
void set_windows_version_class(int value);
