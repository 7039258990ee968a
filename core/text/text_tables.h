// The program's fixed texts: labels, messages, device status texts and the three error
// tables, all 8-bit Latin-1 and looked up by number. A lookup outside a table yields no text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

enum class txt_table { labels, messages, status, host_errors, usb_host_errors, device_errors };

// The host error of a program file that holds values out of range although it claims no
// newer format than this program's: no newer program wrote it, so it is damaged.
constexpr int32_t host_error_damaged_file = 64;

// Number of entries of a table (521, 91, 67, 65, 13, 62).
size_t txt_table_size(txt_table t);
// The raw entry, or nullptr when the index lies outside the table.
const char* txt_table_text(txt_table t, long index);

// A label; with remove_amp every "&" (mnemonic marker) is dropped. Empty when there is none.
std::string txt_label(long n, bool remove_amp = false);
// A message; empty when there is none.
std::string txt_message(long n);
// The error text of type 1 (host), 2 (USB host) or 3 (device); none for any other type or
// a code outside the table.
std::optional<std::string> txt_error(long type, long code);
// Row 0 labels, 1 messages, 2 status texts; empty for any other row or index.
std::string txt_table_entry(int row, long index);
// Clears `out` and appends the messages of the first `count` (0..4) numbers in order.
void compose_message_text(std::string& out, int count, int m1, int m2 = 0, int m3 = 0, int m4 = 0);

// The entries the program reaches by name, in the order of their numbers.

// Labels.
constexpr int label_manual_mode = 7;  // "&Manual Mode"
constexpr int label_rereference = 23;
constexpr int label_mode = 52;
constexpr int label_back_mode = 53;
constexpr int label_teach_limit = 57;
constexpr int label_tolerance = 58;
constexpr int label_intensity = 59;
constexpr int label_out1_function = 62;  // to label_out4_function = 65
constexpr int label_warning_min = 66;    // then "Warning Max", "Error Min", "Error Max"
constexpr int label_return_position = 73;
constexpr int label_output_settings = 77;
constexpr int label_rotation_direction = 89;
constexpr int label_scanner = 90;
constexpr int label_firmware_version = 92;
constexpr int label_return_travel_monitoring = 94;
constexpr int label_address = 95;
constexpr int label_counter_clear_by_teach = 96;
constexpr int label_power_on_move = 97;
constexpr int label_active = 101;
constexpr int label_out1_polarity = 104;
constexpr int label_out2_polarity = 105;
constexpr int label_out3_polarity = 106;
constexpr int label_status_busy = 116;
constexpr int label_printing = 117;
constexpr int label_reading_from_tarvix = 118;
constexpr int label_sending_to_tarvix = 119;
constexpr int label_mode_check_object = 120;
constexpr int label_mode_free_space = 122;
constexpr int label_back_home_pos = 123;
constexpr int label_back_no_return = 124;
constexpr int label_back_start_pos = 127;
constexpr int label_back_position = 128;
constexpr int label_not_defined_name = 131;  // "NotDefined"
constexpr int label_ok = 132;
constexpr int label_ko = 133;
constexpr int label_area_ko_function = 141;
constexpr int label_area_reserved = 142;
constexpr int label_area_scan_limit = 143;
constexpr int label_not_defined = 144;  // "Not Defined"
constexpr int label_tarvix = 145;
constexpr int label_settings = 146;
constexpr int label_new_function_settings = 151;
constexpr int label_edit_function_settings = 152;
constexpr int label_save_data_to = 154;
constexpr int label_func_no_column = 155;  // "FuncNo "
constexpr int label_saved_to_tarvix = 171;
constexpr int label_control_parameter = 173;
constexpr int label_mode_rereference = 174;
constexpr int label_error_stop = 178;
constexpr int label_ask_clear_scanner_parameters = 186;
constexpr int label_ask_file_type = 188;
constexpr int label_premium = 189;
constexpr int label_basic = 190;
constexpr int label_vert_distance = 198;
constexpr int label_ref_angle_90 = 199;
constexpr int label_ref_tool_length = 200;
constexpr int label_setup = 201;
constexpr int label_scan_unit = 203;
constexpr int label_angle_unit = 204;  // "Angle [°]"
constexpr int label_length = 205;
constexpr int label_ask_measuring_system = 206;
constexpr int label_setup_length_missing = 207;
constexpr int label_configuration = 212;
constexpr int label_mode_monitor_object = 228;
constexpr int label_ask_scanner_correct = 229;  // takes the scanner's name for "%s"
constexpr int label_mode_ref_on_tool = 230;
constexpr int label_absolute = 231;
constexpr int label_relative = 232;
constexpr int label_position1 = 233;
constexpr int label_position2 = 234;
constexpr int label_intensity_ultra_low = 235;  // the Basic controller's four, to "High" = 238
constexpr int label_intensity_low = 236;
constexpr int label_intensity_medium = 237;
constexpr int label_intensity_high = 238;
constexpr int label_intensity_min = 239;
constexpr int label_intensity_max = 240;
constexpr int label_mode_go_pos = 243;
constexpr int label_collision_free_area = 247;
constexpr int label_ask_save_changes = 250;
constexpr int label_diagnostic_file_saved = 252;
constexpr int label_home_pos_offset = 253;
constexpr int label_collision_change_time = 254;
constexpr int label_mode_preposition = 260;
constexpr int label_default = 263;  // "Default "
constexpr int label_profibus_options = 273;
constexpr int label_data_format = 274;
constexpr int label_limit_position = 275;
constexpr int label_monitor_position = 276;
constexpr int label_stay_time = 277;
constexpr int label_ok_polarity = 280;
constexpr int label_ko_polarity = 281;
constexpr int label_counter_limit_polarity = 282;
constexpr int label_new_rl_function_settings = 287;
constexpr int label_edit_rl_function_settings = 288;
constexpr int label_input_settings = 294;
constexpr int label_loader_version = 300;
constexpr int label_scanning_mode = 306;
constexpr int label_clone_file_created = 309;
constexpr int label_preposition_speed = 310;
constexpr int label_home_pos_characteristic = 312;
constexpr int label_ko_characteristic = 313;
constexpr int label_device_type = 317;
constexpr int label_func_no = 320;  // "FuncNo:"
constexpr int label_clone_format_error = 345;
constexpr int label_control_unit_id = 346;
constexpr int label_scanner_id = 347;
constexpr int label_support_functions_activated = 351;
constexpr int label_devicenet_options = 353;
constexpr int label_mac_id = 354;
constexpr int label_baudrate = 355;
constexpr int label_autodetect = 356;
constexpr int label_fixed = 366;
constexpr int label_offline = 395;
constexpr int label_error_buffer_file_saved = 414;
constexpr int label_plugged = 424;
constexpr int label_control_unit = 430;
constexpr int label_length_unit = 432;  // "Length [mm]"
constexpr int label_logic_update_failed = 439;
constexpr int label_firmware_update_failed = 440;
constexpr int label_loader_update_failed = 441;
constexpr int label_ko_rescan = 443;
constexpr int label_tolerance_offset = 451;
constexpr int label_update_done = 452;
constexpr int label_dip_tolerance_00 = 496;  // then 01, 10 and 11
constexpr int label_custom_settings_activated = 500;
constexpr int label_relay_switch = 509;
constexpr int label_negative_teach_limit = 510;
constexpr int label_sending_scanner_configuration = 512;  // takes the file's name for "%s"
constexpr int label_profinet_update_failed = 514;
constexpr int label_pbn_command_options = 515;
constexpr int label_chip_area = 517;
constexpr int label_softscan_intensity = 518;

// Messages.
constexpr int message_dip_switch_tip = 3;
constexpr int message_rotary_switch_scanner = 4;
constexpr int message_rotary_switch_p1 = 5;
constexpr int message_rotary_switch_p2 = 6;
constexpr int message_ask_hex_file = 11;  // takes the file's name for "%s"
constexpr int message_ask_factory_defaults = 12;
constexpr int message_function_table_empty = 14;
constexpr int message_tarvix_error = 22;  // "Error message from Tarvix"
constexpr int message_selected_function_number = 26;
constexpr int message_ask_reboot_for_changes = 28;
constexpr int message_reset_wait = 29;
constexpr int message_ask_rl_overwrite = 30;
constexpr int message_clone_create_intro = 32;
constexpr int message_ask_clone_to_existing_file = 33;  // takes the file's name for "%s"
constexpr int message_ask_clone_to_new_file = 34;       // takes the file's name for "%s"
constexpr int message_clone_program_intro = 36;
constexpr int message_clone_programmed = 39;
constexpr int message_update_may_harm = 41;
constexpr int message_update_answers = 42;
constexpr int message_ask_save_global_settings = 51;  // with its answers 52 and 53
constexpr int message_save_global_settings_yes_no = 52;
constexpr int message_save_global_settings_cancel = 53;
constexpr int message_ask_quit_setup = 54;
constexpr int message_quit_setup_answers = 55;
constexpr int message_setup_notes = 57;
constexpr int message_setup_steps = 60;
constexpr int message_setup_hint = 61;
constexpr int message_newer_firmware = 62;      // the controller's and the installed version
constexpr int message_ask_other_firmware = 63;  // the controller's version
constexpr int message_programming_wait = 65;
constexpr int message_logic_power_fail = 66;  // the installed and the controller's version
constexpr int message_update_keep_power = 67;
constexpr int message_no_firmware_choose = 68;
constexpr int message_firmware_cancelled = 69;
constexpr int message_loader_unknown = 70;
constexpr int message_loader_unknown_flashcli = 71;
constexpr int message_old_loader = 72;
constexpr int message_old_loader_hint = 73;
constexpr int message_ask_reboot = 74;
constexpr int message_clone_needs_firmware = 76;
constexpr int message_clone_unsupported = 77;
constexpr int message_no_firmware = 78;
constexpr int message_waiting_for_tarvix = 81;
constexpr int message_clone_program_file = 82;  // takes the clone file's name for "%s"
constexpr int message_ask_update = 83;
constexpr int message_step_key_hint = 84;
constexpr int message_ask_tools_not_exported = 85;  // takes the tool numbers for "%s"
constexpr int message_ask_clear_records = 86;
constexpr int message_customer_configuration_prepared = 87;  // takes the file's name for "%s"
constexpr int message_customer_configuration_present = 88;
constexpr int message_ask_configuration_update = 89;

// Host errors (the codes of error records of type err_type_host).
constexpr int32_t host_error_parameter_file = 2;
constexpr int32_t host_error_file_write = 3;
constexpr int32_t host_error_timeout = 4;  // also: a status request of the link still in flight
constexpr int32_t host_error_tarvix_write = 5;
constexpr int32_t host_error_tarvix_read = 6;
constexpr int32_t host_error_wrong_reply = 7;
constexpr int32_t host_error_tools_not_defined = 9;
constexpr int32_t host_error_file_type = 13;
constexpr int32_t host_error_flashcli_failed = 16;  // takes the exit code
constexpr int32_t host_error_diagnostic_write = 18;
constexpr int32_t host_error_config_format = 19;
constexpr int32_t host_error_unsupported_data = 20;  // a warning
constexpr int32_t host_error_out_of_range = 21;
constexpr int32_t host_error_config_size = 22;
constexpr int32_t host_error_not_all_shown = 23;  // a warning
constexpr int32_t host_error_changed_data_unsupported = 24;
constexpr int32_t host_error_wrong_password = 26;
constexpr int32_t host_error_scanner_list_attributes = 27;
constexpr int32_t host_error_name_empty = 28;
constexpr int32_t host_error_mode_out_of_range = 29;
constexpr int32_t host_error_not_clone_file = 30;
constexpr int32_t host_error_file_size = 31;
constexpr int32_t host_error_file_missing = 32;
constexpr int32_t host_error_file_read = 33;
constexpr int32_t host_error_fast_tolerance = 34;
constexpr int32_t host_error_clone_family_basic = 35;  // 35 and 36 read alike
constexpr int32_t host_error_clone_family = 36;
constexpr int32_t host_error_file_name_length = 38;
constexpr int32_t host_error_file_open = 41;
constexpr int32_t host_error_input_missing = 42;
constexpr int32_t host_error_file_name_format = 43;
constexpr int32_t host_error_logic_size = 44;
constexpr int32_t host_error_logic_checksum = 45;
constexpr int32_t host_error_logic_format = 46;
constexpr int32_t host_error_file_not_found = 47;
constexpr int32_t host_error_logic_family = 48;  // takes the family code
constexpr int32_t host_error_usb = 49;           // takes the error's text
constexpr int32_t host_error_flash_bank_read = 50;
constexpr int32_t host_error_clone_part_missing = 52;
constexpr int32_t host_error_clone_firmware_type = 53;
constexpr int32_t host_error_clone_failed = 54;
constexpr int32_t host_error_clone_invalid = 55;
constexpr int32_t host_error_profinet_file = 56;
constexpr int32_t host_error_csv_missing = 57;
constexpr int32_t host_error_password_article = 58;
constexpr int32_t host_error_customer_file_read = 59;  // reads as host_error_file_read
constexpr int32_t host_error_configuration_unknown = 60;
constexpr int32_t host_error_controls_missing = 61;
constexpr int32_t host_error_scanner_list_format = 62;
constexpr int32_t host_error_write_access = 63;  // takes the system's error number
// Entries the status panel reaches.
constexpr int label_inactive = 100;
constexpr int label_set = 433;
constexpr int label_not_set = 434;
constexpr int message_device_error_tip = 22;     // "Error message from Tarvix"
constexpr int message_fw_not_connected = 58;     // firmware compatibility without a controller
constexpr int message_host_not_connected = 59;   // host compatibility without a controller
constexpr int status_text_no_firmware = 10;      // only the firmware loader runs
