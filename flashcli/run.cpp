/*
 * Runs the one function the user chose. ask_function_code takes the code from the settings, where
 * letter Z holds it, or asks for it; run_function then dispatches to run_download or run_upload.
 * Those ask the remaining values in a fixed order, adjust the area code by file name, fill an
 * argument record from the shared settings and make a single call on current_downloader. All state
 * lives in the settings() record, which the prompts write back into, so the record is read only
 * after the questions have returned. The code of the first step that fails is returned unchanged.
 */
#include "run.h"

#include "cli_settings.h"
#include "downloader.h"
#include "progress.h"
#include "prompts.h"
#include "result_codes.h"

namespace flashcli {
namespace {

// Only the six accepted codes have a name; nullptr marks every other code as illegal, which
// ask_function_code relies on.
const char* function_name(uint16_t code)
{
    switch (code) {
    case 1: return " DOWNLOAD FSW-HEX FLASH ";
    case 3: return " DOWNLOAD FSW-HEX RAM ";
    case 4: return " DOWNLOAD BITMAP  FLASH ";
    case 6: return " DOWNLOAD BITMAP  RAM ";
    case 7: return " UPLOAD   BITMAP ";
    case 9: return " UPLOAD   BITMAP REAL (only PC104-CPU)";
    default: return nullptr;
    }
}

// Writes the adjusted code back into the settings, where the later filling of the argument record
// reads it.
void apply_area_rule()
{
    cli_settings& s = settings();
    s.area_code = area_code_for(s.file_name, s.area_code);
}

}  // namespace

// The extension includes its dot, so a size above 4 means at least four characters after it. For
// example, "dir/img.HEXX" gives ".HEXX", size 5, ending in X, so the result is 7; "C:FW.HEX" gives
// ".HEX", size 4, so the result is unchanged.
uint16_t area_code_for(const std::string& file_name, uint16_t area_code)
{
    // The base name starts after the last separator (either slash) or a drive "X:".
    size_t base = file_name.find_last_of("/\\");
    base = base == std::string::npos ? 0 : base + 1;
    // A drive prefix counts only when the name has no separator at all.
    if (base == 0 && file_name.size() >= 2 && file_name[1] == ':')
        base = 2;
    const size_t dot = file_name.rfind('.');
    // A dot before the base name belongs to a folder, as in "my.dir/file", so the file has no
    // extension.
    if (dot == std::string::npos || dot < base)
        return area_code;
    const std::string extension = file_name.substr(dot);
    if (extension.size() > 4 && (extension.back() == 'X' || extension.back() == 'x'))
        return 7;
    return area_code;
}

uint16_t ask_function_code(bool& exit_mark)
{
    cli_settings& s = settings();
    exit_mark = false;
    // A code that came from the settings skips the question but is still checked against the six
    // names below.
    if (!s.is_given('Z')) {
        std::string q = in_language("\nPlease enter function code:\n", "\nFunktionscode eingeben:\n");
        q += "1: DOWNLOAD FSW-HEX FLASH\n3: DOWNLOAD FSW-HEX RAM\n4: DOWNLOAD BITMAP  FLASH\n"
             "6: DOWNLOAD BITMAP  RAM\n7: UPLOAD   BITMAP\n9: UPLOAD   BITMAP  REAL (ONLY PC104-CPU)\n";
        q += in_language("E: Exit programming\n", "E: Programmierung-Ende\n");
        std::string answer;
        if (uint16_t r = ask_word(q, answer))
            return r;
        // E ends the run without a transfer: the result is 0 and exit_mark tells the caller to
        // stop.
        if (answer[0] == 'E' || answer[0] == 'e') {
            exit_mark = true;
            return 0;
        }
        // Only the first character counts; a non-digit gives a value no name matches, for example
        // 'A' gives 17, which is then refused.
        s.function_code = uint16_t(answer[0] - '0');
    }
    if (const char* name = function_name(s.function_code)) {
        say(in_language("Configured function code Z = %d. %s\n", "Konfigurierter Funktionscode Z = %d. %s\n"),
            s.function_code, name);
        // Marks Z as given, as a code from the command line would be.
        s.given['Z' - 'A'] = true;
        return 0;
    }
    say("%s", in_language("Illegal input!!!!\n", "Falsche Eingabe!!!!\n"));
    // Nothing was transferred: a caller must not read this as success.
    return result_wrong_parameters;
}

// The questions come in this order: flash values (flash only), start address (binary only),
// leaving the boot loader, then the file name. The first answer that fails ends the download with
// its code.
uint16_t run_download(bool ram, bool binary)
{
    cli_settings& s = settings();
    uint16_t r = 0;
    if (!ram && (r = ask_flash_parameters()))
        return r;
    if (binary && (r = ask_start_address()))
        return r;
    if ((r = ask_leave_bootloader()))
        return r;
    show_external_space();
    if ((r = ask_file_name(binary)))
        return r;
    show_megabyte_slot();
    apply_area_rule();
    progress().transfer_mark = 1;

    // For RAM the flash values go as they were given, else 0.
    auto flash_value = [&](char letter, uint16_t value) -> uint16_t {
        return ram && !s.is_given(letter) ? 0 : value;
    };
    // Takes the base record, so it sets the fields shared by both kinds of download; the fields of
    // a binary download only are set after it.
    auto fill = [&](T_XLD_DOWNLOAD& a) {
        a.node = s.node;
        a.file_name = s.file_name;
        a.flash_start = flash_value('S', s.flash_start);
        a.flash_type = flash_value('T', s.flash_type);
        a.first_sector = flash_value('A', s.first_sector);
        a.last_sector = flash_value('E', s.last_sector);
        a.megabyte_slot = s.megabyte_slot;
        a.ram_target = ram ? 1 : 0;
        a.stay_in_loader = s.stay_in_loader;
        a.option_flag = s.option_flag;
        a.connect_value = s.connect_value;
        a.file_offset = s.file_offset;
        a.byte_count = s.upload_bytes;
        // Narrowed to 16 bits; the 7 set by the area rule fits.
        a.area_code = int16_t(s.area_code);
    };
    downloader& d = current_downloader();
    if (binary) {
        bin_download_args a;
        fill(a);
        a.progress = bin_download_progress;
        a.load_segment = s.load_segment;
        a.load_offset = s.load_offset;
        a.binary_type = int16_t(s.binary_type);
        return d.BinDownload(a);
    }
    hex_download_args a;
    fill(a);
    a.progress = hex_download_progress;
    return d.HexDownload(a);
}

// Asks the file name as for a binary file, then the start address and the number of bytes; real
// selects the upload of function code 9.
uint16_t run_upload(bool real)
{
    cli_settings& s = settings();
    uint16_t r = 0;
    if ((r = ask_leave_bootloader()))
        return r;
    show_external_space();
    if ((r = ask_file_name(true)))
        return r;
    if ((r = ask_start_address()))
        return r;
    if ((r = ask_upload_size()))
        return r;
    show_megabyte_slot();
    apply_area_rule();
    progress().transfer_mark = 1;

    bin_upload_args a;
    a.progress = upload_dump;
    a.node = s.node;
    a.file_name = s.file_name;
    a.megabyte_slot = s.megabyte_slot;
    a.load_segment = s.load_segment;
    a.load_offset = s.load_offset;
    a.byte_count = s.upload_bytes;
    a.real_memory = real ? 1 : 0;
    a.stay_in_loader = s.stay_in_loader;
    a.option_flag = s.option_flag;
    a.connect_value = s.connect_value;
    a.area_code = int16_t(s.area_code);
    a.run_to_end = 1;
    return current_downloader().BinUpload(a);
}

uint16_t run_function()
{
    const cli_settings& s = settings();
    bool exit_mark = false;
    if (uint16_t r = ask_function_code(exit_mark))
        return r;
    // Shown before the exit check, so the offset also appears when E was chosen.
    if (s.file_offset != -1)
        say("FileOffset: %XH    ByteAnzahl: %XH\n", uint32_t(s.file_offset), s.upload_bytes);
    // E returns 0, so the caller closes the driver and ends the run as a success.
    if (exit_mark)
        return 0;
    switch (s.function_code) {
    case 1: return run_download(false, false);
    case 3: return run_download(true, false);
    case 4: return run_download(false, true);
    case 6: return run_download(true, true);
    case 7: return run_upload(false);
    case 9: return run_upload(true);
    // Reached only by a code outside the six names accepted above.
    default: return result_wrong_parameters;
    }
}

}  // namespace flashcli
