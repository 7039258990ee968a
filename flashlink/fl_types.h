// Small types shared by the classes of the download library and its callers.
#pragma once
#include <cstdint>
#include <string>

// The transport a protocol object talks through.
enum T_PROTOCOL : uint16_t {
    PROT_CAN = 1,      // CAN, standard identifiers
    PROT_QUELCAN = 2,  // CAN, QUELCAN identifiers
    PROT_V24 = 3,      // serial line
    PROT_ETH = 4,      // Ethernet (ICMP echo)
    PROT_USB = 5,      // USB HID
};

// Data source and sink of a segmented transfer, and progress report: the bytes, their
// count (in and out), the last-piece mark (out) and a user value.
typedef short (*T_XLD_CALLBACK)(uint8_t* data, uint16_t* length, int* last, uint32_t user);

// The transport the process has opened (C_SndHex::DrvInitializedF).
enum T_DRV_INIT : uint16_t {
    DRV_NONE = 0,
    DRV_CAN_ISA = 1,   // ISA CAN board
    DRV_CAN_DON = 2,   // parallel-port CAN dongle
    DRV_V24 = 3,       // serial line
    DRV_ETH = 4,       // Ethernet (ICMP echo)
    DRV_USB = 5,       // USB HID
    DRV_CAN_PEAK = 6,  // PEAK CAN adapter
};

// The rate code of the serial line.
typedef int32_t T_BAUDRATE;

// What a download names, as C_SndHex keeps it while its sequence runs: the progress function,
// the node, the file, the flash area and megabyte slot, whether the image goes to RAM, how the
// boot loader is reached and left, and which part of the file is sent (file_offset -1: all).
struct T_XLD_DOWNLOAD {
    T_XLD_CALLBACK progress = nullptr;
    uint16_t node = 0;
    std::string file_name;
    uint16_t flash_start = 0;
    uint16_t flash_type = 0;
    uint16_t first_sector = 0;
    uint16_t last_sector = 0;
    uint16_t megabyte_slot = 0;
    int ram_target = 0;
    int stay_in_loader = 0;
    uint16_t option_flag = 0;
    uint32_t connect_value = 0;
    int file_offset = -1;
    uint32_t byte_count = 0;
    short area_code = 0;
};

// A binary image also names where it is loaded and its type.
struct T_XLD_BIN_DOWNLOAD : T_XLD_DOWNLOAD {
    uint16_t load_segment = 0;
    uint16_t load_offset = 0;
    short binary_type = 0;
};
