// Reading the controller's scanner parameter sets: the chosen user set into the scanner
// page's record, the number of standard scanners, and the auto-detected scanner's text.
#pragma once
#include "core/files/scanner_record.h"
#include "core/protocol/error_record.h"

// Reads one set through the device calls: block 0 only (`blocks` 1) or all four. The set
// byte is 0..127 or 0x80 | k. `exists` false when the controller has no such set.
bool read_scanner_set(uint8_t set, int blocks, scanner_record& rec, bool& exists, error_record& err,
                      bool with_progress = false);

// Set -1: the chosen user set (all four blocks, with progress) into the user record; any
// other set: its name (block 0) into the user record. True on success.
bool read_user_controller_params(int set, error_record& err);
// The number of scanner sets before the first missing, reserved or user set (at most 128);
// false with the read's error, `count` unchanged, when a read failed.
[[nodiscard]] bool count_supported_scanners(int& count, error_record& err);
// Reads a set's name (block 0) into a scratch record, so that the scanner page's record keeps
// its edits, after the wait for the link timer and fresh device information that start every
// set read. False when the read failed (`err` set) or the controller has no such set or name.
bool read_scanner_set_name(uint8_t set, scanner_record& rec, error_record& err);

// The name of a controller set as the lists show it: blanks replaced by "_".
QString scanner_set_list_name(const scanner_record& rec);
