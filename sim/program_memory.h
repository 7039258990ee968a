// The controller's program in its non-volatile memory: what a clone copies is what the
// controller runs after its next start. The application loads the program from there when it
// starts and writes every change back; the layout is the simulator's own.
//
// Two parts, each a 16-byte header and a payload, all numbers little-endian:
//
//   header   0 magic (4 bytes)  4 layout version (u16)  6 flags (u16)
//            8 payload length (u32)  12 CRC-32 of the payload (u32)
//
// Device part, at the start of memory area 3 (magic "TVXP"; flag bit 0: the demo program's
// cycles run); the rest of the area is zero:
//   u16 n, n x (u16 parameter number, i32 value)   every parameter but the controller's
//                                                   identity (variant, revision, article and
//                                                   serial numbers, hardware configuration)
//   u16 n, n x (u16 function number, 52 bytes)     the used function records
//   2 x (u8 present, 224 bytes when present)       the two user scanner sets
//
// Flash part, in the flash configuration (magic "TVXT", layout version 2). Its bytes run through
// the 0x8000 bytes in order but step over offsets 8..11 and 0x2008..0x200B, the controller's own
// value that programming keeps; the rest of the configuration is 0xFF:
//   u16 n, n x (u16 tool type 0 or 128..255, 179 bytes)   the user's tool types in use
//   u16 n, n x (u16 tool number < 500, 222 bytes)         the tools in use
//   u32 curve store                                       the store the tools' curves were kept in
//
// The tools' curves (value lists) are not in either part: the controller keeps each in its tool's
// block on the memory card, up to 7031 sectors of 256 samples, which neither a restart nor a
// clone touches. The flash part names the curve store it was written with, so that tools come
// back with their curves on the controller that holds them, and without curves on another one
// (a clone: the curves stay with the first controller's card).
//
// Loading checks the magic, version, length, CRC, every count and number and that the payload
// ends where it says; a part that fails leaves the stores it holds at what they were (the
// factory program, when the caller starts from it). The flash part limits what the controller
// takes: a tool or tool type that would not fit is refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/world.h"

namespace sim {
namespace program_memory {

constexpr size_t header_size = 16;
constexpr uint16_t device_layout_version = 1;
constexpr uint16_t flash_layout_version = 2;
// Payload bytes each part can hold.
constexpr size_t device_capacity = device_protocol::clone_area_size - header_size;
size_t flash_capacity();

// The parts of the world's program as they are stored (header included).
std::vector<uint8_t> device_part(const world& w);
std::vector<uint8_t> flash_part(const world& w, uint32_t curve_store);
// The length of the flash part without building it.
size_t flash_part_size(const world& w);

// Writes a part into its memory (area 3; the 0x8000 bytes of the flash configuration).
void write_device_part(std::vector<uint8_t>& area, const std::vector<uint8_t>& part);
void write_flash_part(std::vector<uint8_t>& flash, const std::vector<uint8_t>& part);

// Takes a stored part into the world's stores; false (the world unchanged) when the memory
// holds no valid part. The flash part leaves the curves alone and gives the curve store it
// names.
bool load_device_part(world& w, const std::vector<uint8_t>& area);
bool load_flash_part(world& w, const std::vector<uint8_t>& flash, uint32_t& curve_store);

// A start: the program the memories hold, `factory`'s where they hold none valid. The world's
// curves are the curve store named `curve_store`: they stay when the flash part was written with
// it, go when it was written on another controller, and are the factory's when the flash part is
// not valid. The result tells which parts were valid (bit 0 device, bit 1 flash).
unsigned load_program(world& w, const world& factory, const std::vector<uint8_t>& area,
                      const std::vector<uint8_t>& flash, uint32_t curve_store);
constexpr unsigned device_loaded = 1, flash_loaded = 2;

// Whether the parameter belongs to the controller rather than to its program.
bool identity_parameter(uint16_t number);
// The program's stores of `from` copied into `to` (the rest of `to` is kept).
void copy_program(world& to, const world& from);

}  // namespace program_memory
}  // namespace sim
