// The three sequences of C_SndHex, one step per call of their step function. Odd steps
// start a transfer, even steps wait for it.
#include <cstdio>
#include <sys/stat.h>

#include "flashlink/C_SdoMast.h"
#include "flashlink/C_SndHex.h"
#include "flashlink/bin_ranges.h"
#include "flashlink/fl_results.h"
#include "platform/hex_record.h"
#include "flashlink/sequence_globals.h"
#include "platform/paths.h"

namespace {

// Texts handed to startValue with requests. Which request gets which text differs per sequence,
// and the later binary requests pass none.
const char* const msg_connected = "\r\nDevice connected ....";
const char* const msg_connected_short = ".. Device Connected\r\n";

// Control byte bits.
constexpr uint8_t ctl_hex_or_upload = 0x01;
// ctl_option_download and ctl_real_memory share bit 0x08, and ctl_option_upload is 0x10. Both lie
// in bits 3 to 5, which area_bits fills, so every sequence refuses an option or memory flag
// together with a nonzero area code.
constexpr uint8_t ctl_option_download = 0x08;
constexpr uint8_t ctl_option_upload = 0x10;
constexpr uint8_t ctl_real_memory = 0x08;
constexpr uint8_t ctl_stay = 0x40;
// Sectors of every binary range after the first: an empty range, nothing more to erase.
constexpr uint8_t no_erase_first = 3, no_erase_last = 2;

// Packs the bytes low first: control_value(0x41, 0x12, 0, 7) gives 0x07001241. b0 is the control
// byte, and b1 to b3 carry the flash byte and the sector bounds.
uint32_t control_value(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

// Only the low three bits of the area are kept, moved to bits 3 to 5: area 5 gives 0x28, and area
// 9 gives 0x08.
uint8_t area_bits(short area) { return uint8_t((area & 7) << 3); }

}  // namespace

// A step that started a transfer goes on; a refused start ends the sequence.
#define STARTED(call)            \
    do {                         \
        uint16_t r_ = (call);    \
        return r_ ? r_ : go_on;  \
    } while (0)

// A waiting step goes on until its transfer ended (the step has then advanced).
#define WAITED()                 \
    do {                         \
        int r_ = poll();         \
        return r_ == 0 ? go_on : r_; \
    } while (0)

// --- Intel-HEX download ----------------------------------------------------------------

uint16_t C_SndHex::HexDownload(C_RQ_Xld* requester, T_XLD_CALLBACK progress, uint16_t node, const char* file_name,
                               uint16_t flash_start, uint16_t flash_type, uint16_t first_sector,
                               uint16_t last_sector, uint16_t megabyte_slot, int ram_target, int stay_in_loader,
                               uint16_t option_flag, uint32_t connect_value, int file_offset, uint32_t byte_count,
                               short area_code, int run_to_end)
{
    // A null file name becomes an empty string. The named arguments are gathered into the struct
    // form, which starts or resumes the sequence.
    const T_XLD_DOWNLOAD args{progress, node, file_name ? file_name : "", flash_start, flash_type, first_sector,
                              last_sector, megabyte_slot, ram_target, stay_in_loader, option_flag, connect_value,
                              file_offset, byte_count, area_code};
    return HexDownload(requester, args, run_to_end);
}

uint16_t C_SndHex::HexDownload(C_RQ_Xld* requester, const T_XLD_DOWNLOAD& args, int run_to_end)
{
    if (!sdo_)
        return fl_result::driver_not_initialised;
    // A fresh start happens only when no sequence is running or a different one is. Otherwise the
    // call resumes the running hex sequence, and the new arguments are ignored.
    if (step_ == 0 || seq_ != sequence::hex) {
        Requester = requester;
        ProgressFn = args.progress;
        // Resetting to a default binary record first keeps the binary-only fields at their
        // defaults, because only the base part is overwritten after it.
        args_ = T_XLD_BIN_DOWNLOAD();
        static_cast<T_XLD_DOWNLOAD&>(args_) = args;
        begin(sequence::hex);
    }
    return run(&C_SndHex::hexStep, run_to_end);
}

int C_SndHex::hexStep()
{
    switch (step_) {
    case 1:
        if (!openForReading(args_.file_name.c_str(), ".HEX"))
            return fl_result::file_open;
        if (args_.file_offset != -1) {
            // A line at fault is named by its number in the file, also inside a window.
            hexLine_ = hex_record::lines_before(file_, args_.file_offset);
            std::fseek(file_, args_.file_offset, SEEK_SET);
            // Example: offset 1000 with byte_count 500 sets endLimit to 1500, which the line check
            // below uses as its end.
            fl_sequence().endLimit = long(args_.file_offset) + long(args_.byte_count);
        }
        {
            // The control record erases the sectors: a damaged or empty image is refused
            // whole before the first request, and the old firmware stays.
            long start = std::ftell(file_);
            hex_record::check_result c = hex_record::check_lines(file_, fl_sequence().endLimit, hexLine_);
            if (!c.ok) {
                hexErrorLine_ = c.line;
                return fl_result::hex_line_invalid;
            }
            // Returns to where the check began, either the window start or the file start, so the
            // transfer reads the same lines the check accepted.
            std::fseek(file_, start, SEEK_SET);
        }
        // A zero connect value skips both the connect request and its wait step 2.
        if (args_.connect_value == 0) {
            step_ = 3;
            return go_on;
        }
        STARTED(startValue(OBJ_CONNECT, 0, args_.connect_value, 4, msg_connected));
    case 3: {
        if (args_.option_flag && args_.area_code)
            return fl_result::bad_parameters;
        // Bit 0 is always set here, the stay bit is set on request, and then comes either the
        // option bit or the area bits. Example: stay_in_loader with area 2 gives 0x01 | 0x40 |
        // 0x10 = 0x51.
        uint8_t b0 = uint8_t(ctl_hex_or_upload | (args_.stay_in_loader ? ctl_stay : 0) |
                             (args_.option_flag ? ctl_option_download : area_bits(args_.area_code)));
        // A RAM target sends only the control byte. Flash also sends the flash byte (flash_start
        // >> 8) + flash_type and the first and last sector to erase. flash_start 0x1000 with type
        // 2 gives flash byte 0x12.
        uint32_t value = args_.ram_target ? control_value(b0, 0, 0, 0)
                                          : control_value(b0, uint8_t((args_.flash_start >> 8) + args_.flash_type),
                                                          uint8_t(args_.first_sector), uint8_t(args_.last_sector));
        mode_ = 2;
        // Subindex 1 is used for a RAM target, 0 for flash.
        STARTED(startValue(OBJ_HEX_CONTROL, args_.ram_target ? 1 : 0, value, 4, msg_connected));
    }
    case 5:
        // Slot 0 needs no high-part request, so the wait of step 6 is skipped with it.
        if (args_.megabyte_slot == 0) {
            step_ = 7;
            return go_on;
        }
        STARTED(startValue(OBJ_HIGH_PART, 0, args_.megabyte_slot, 4, msg_connected));
    case 7:
        STARTED(startDomain(OBJ_HEX_DOMAIN, false));
    // In every waiting step, a poll result of 0 becomes go_on, and any other value goes back to
    // the caller unchanged.
    case 2:
    case 4:
    case 6:
        WAITED();
    // The last wait: the result of poll after the hex domain transfer becomes the result of the
    // sequence.
    case 8:
        return poll();
    default:
        return fl_result::step_out_of_range;
    }
}

// --- binary download -----------------------------------------------------------------------

uint16_t C_SndHex::BinDownload(C_RQ_Xld* requester, T_XLD_CALLBACK progress, uint16_t node, const char* file_name,
                               uint16_t flash_start, uint16_t flash_type, uint16_t first_sector,
                               uint16_t last_sector, uint16_t megabyte_slot, uint16_t load_segment,
                               uint16_t load_offset, int ram_target, short binary_type, int stay_in_loader,
                               uint16_t option_flag, uint32_t connect_value, int file_offset, uint32_t byte_count,
                               short area_code, int run_to_end)
{
    const T_XLD_BIN_DOWNLOAD args{{progress, node, file_name ? file_name : "", flash_start, flash_type, first_sector,
                                   last_sector, megabyte_slot, ram_target, stay_in_loader, option_flag,
                                   connect_value, file_offset, byte_count, area_code},
                                  load_segment, load_offset, binary_type};
    return BinDownload(requester, args, run_to_end);
}

uint16_t C_SndHex::BinDownload(C_RQ_Xld* requester, const T_XLD_BIN_DOWNLOAD& args, int run_to_end)
{
    if (!sdo_)
        return fl_result::driver_not_initialised;
    // A resumed call goes straight to run. Each setup check below ends the sequence through finish
    // before any request is sent.
    if (step_ == 0 || seq_ != sequence::bin) {
        Requester = requester;
        ProgressFn = args.progress;
        args_ = args;
        begin(sequence::bin);
        // An empty or missing file fails before any request, without a message of its own.
        struct stat st;
        std::string path = platform::resolve_path(FileNameFor(args_.file_name.c_str(), ".BIN"));
        if (::stat(path.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_size == 0))
            return finish(fl_result::file_open);
        if (!openForReading(args_.file_name.c_str(), ".BIN"))
            return finish(fl_result::file_open);
        if (args_.file_offset != -1) {
            // Nothing to read at the offset is a missing image, not an empty success.
            if (args_.file_offset < 0 || long(args_.file_offset) >= long(st.st_size) || args_.byte_count == 0)
                return finish(fl_result::file_open);
            std::fseek(file_, args_.file_offset, SEEK_SET);
        }
        // binary_type 1 and 2 set bits 0x10 and 0x20, which the area bits also use, so they
        // exclude an area code just as the option flag does.
        if ((args_.option_flag || args_.binary_type) && args_.area_code)
            return finish(fl_result::bad_parameters);
        // Unlike the hex and upload control bytes, bit 0 stays clear. The stay bit is added for
        // each range in step 5.
        control_ = uint8_t((args_.option_flag ? ctl_option_download : 0) | area_bits(args_.area_code) |
                           (args_.binary_type == 1 ? 0x10 : 0) | (args_.binary_type == 2 ? 0x20 : 0));
        // With sendAll_, every block goes out whole. Without it, only the ranges find_bin_range
        // finds are sent, and the rest of the block is skipped.
        sendAll_ = args_.binary_type != 0 || args_.ram_target || args_.file_offset != -1;
        // bytesLeft_ only counts down inside a window. blockCounter_ sets each block's address,
        // and firstRange_ marks the one range whose control request erases.
        bytesLeft_ = args_.byte_count;
        blockCounter_ = 0;
        blockLength_ = 0;
        scanPos_ = 0;
        firstRange_ = true;
        mode_ = 1;
    }
    return run(&C_SndHex::binStep, run_to_end);
}

int C_SndHex::readBlock()
{
    uint32_t want = block_size;
    // A full block is read, or inside a window no more than what is left of it.
    if (args_.file_offset != -1 && bytesLeft_ < want)
        want = bytesLeft_;
    size_t n = std::fread(block_, 1, want, file_);
    if (args_.file_offset != -1)
        bytesLeft_ -= uint32_t(n);
    blockLength_ = uint32_t(n);
    scanPos_ = 0;
    // Peeking one byte marks the last block even when the file ends exactly at a block boundary,
    // without a further read coming back empty. With a file of exactly block_size bytes, the read
    // is full and the peek hits EOF.
    int next = std::getc(file_);
    if (next != EOF)
        std::ungetc(next, file_);
    lastBlock_ = n < want || next == EOF || (args_.file_offset != -1 && bytesLeft_ == 0);
    return go_on;
}

uint32_t C_SndHex::rangeAddress() const
{
    // Each block adds 2048 paragraphs, which is 32768 bytes. Example: segment 0x1000, block 2,
    // range start 0x100 and offset 0 give (0x1000 + 4096) * 16 + 0x100 = 0x20100.
    return (uint32_t(args_.load_segment) + 2048u * blockCounter_) * 16u + rangeStart_ + args_.load_offset;
}

int C_SndHex::binStep()
{
    switch (step_) {
    case 1:
        if (args_.connect_value == 0) {
            step_ = 3;
            return go_on;
        }
        STARTED(startValue(OBJ_CONNECT, 0, args_.connect_value, 4, msg_connected));
    case 2:
        WAITED();
    case 3:
        // readBlock only ever returns go_on, so its result is not checked.
        readBlock();
        step_ = 4;
        return go_on;
    case 4: {
        if (sendAll_) {
            rangeStart_ = 0;
            rangeEnd_ = uint16_t(blockLength_);
            rangeAtBlockEnd_ = true;
            lastRange_ = lastBlock_;
        } else {
            // The scan goes on from scanPos_. If a block other than the last has no range, the
            // sequence moves to the next block and sends no request.
            bin_range r = find_bin_range(block_, blockLength_, scanPos_);
            if (!r.found) {
                if (!lastBlock_) {
                    ++blockCounter_;
                    step_ = 3;
                    return go_on;
                }
                // The image ends in erased flash: one byte still carries the last range.
                r.found = true;
                r.start = 0;
                r.end = 1;
                r.at_block_end = true;
            }
            rangeStart_ = uint16_t(r.start);
            rangeEnd_ = uint16_t(r.end);
            rangeAtBlockEnd_ = r.at_block_end;
            scanPos_ = r.next_scan;
            // Only a range that reaches the end of the last block ends the sequence. An earlier
            // range in that block sends the sequence back to step 4.
            lastRange_ = r.at_block_end && lastBlock_;
        }
        step_ = 5;
        return go_on;
    }
    case 5: {
        // The stay bit is set on every range except the last, so the loader waits for the next
        // range. The last range carries it only if stay_in_loader asks for it.
        uint8_t b0 = uint8_t(control_ | ((lastRange_ ? args_.stay_in_loader != 0 : true) ? ctl_stay : 0));
        const uint8_t flash_byte = uint8_t((args_.flash_start >> 8) + args_.flash_type);
        uint32_t value;
        // Only the first flash range erases first_sector to last_sector. Later ranges send the
        // empty range from 3 to 2, so the data already written stays.
        if (args_.ram_target)
            value = control_value(b0, 0, 0, 0);
        else if (firstRange_)
            value = control_value(b0, flash_byte, uint8_t(args_.first_sector), uint8_t(args_.last_sector));
        else
            value = control_value(b0, flash_byte, no_erase_first, no_erase_last);
        // The old value of firstRange_ is kept so that only the first range's request gets the
        // short message.
        bool first = firstRange_;
        firstRange_ = false;
        STARTED(
            startValue(OBJ_BIN_CONTROL, args_.ram_target ? 1 : 0, value, 4, first ? msg_connected_short : nullptr));
    }
    case 7: {
        // Address bits 20 and up plus the megabyte slot form the high part. With address 0x20100
        // and slot 0 it is 0, and the request is skipped.
        uint32_t high = ((rangeAddress() >> 20) & 0xFFF) + args_.megabyte_slot;
        if (high == 0) {
            step_ = 9;
            return go_on;
        }
        STARTED(startValue(OBJ_HIGH_PART, 0, high & 0xFFFF, 4, nullptr));
    }
    case 9:
        // Example: a range from 0x100 to 0x180 sends length 0x80.
        STARTED(startValue(OBJ_LENGTH, 0, uint32_t(rangeEnd_) - rangeStart_, 4, nullptr));
    case 11: {
        uint32_t a = rangeAddress();
        // The low four address bits go into the low half, and bits 4 to 19 go into the high half
        // as a paragraph. 0x20100 becomes 0x20100000.
        STARTED(startValue(OBJ_ADDRESS, 0, (a & 0xF) | ((a & 0xFFFFF) >> 4) << 16, 4, nullptr));
    }
    case 13:
        readPos_ = rangeStart_;
        STARTED(startDomain(OBJ_BIN_DOMAIN, false));
    case 6:
    case 8:
    case 10:
    case 12:
        WAITED();
    case 14: {
        int r = poll();
        if (r != 0)
            return r;
        if (lastRange_)
            return 0;
        // The next range is searched for in the same block unless this range reached the block end
        // or the scan reached the end of the data.
        if (rangeAtBlockEnd_ || scanPos_ >= blockLength_) {
            ++blockCounter_;
            step_ = 3;
        } else {
            step_ = 4;
        }
        return go_on;
    }
    default:
        return fl_result::step_out_of_range;
    }
}

// --- binary upload --------------------------------------------------------------------------

uint16_t C_SndHex::BinUpload(C_RQ_Xld* requester, T_XLD_CALLBACK progress, uint16_t node, const char* file_name,
                             uint16_t megabyte_slot, uint16_t segment, uint16_t offset, uint32_t byte_count,
                             int real_memory, int stay_in_loader, uint16_t option_flag, uint32_t connect_value,
                             short area_code, int run_to_end)
{
    if (!sdo_)
        return fl_result::driver_not_initialised;
    if (step_ == 0 || seq_ != sequence::upload) {
        Requester = requester;
        ProgressFn = progress;
        // Only the fields set below are taken from the call; every other field keeps the default
        // of a fresh record.
        args_ = T_XLD_BIN_DOWNLOAD();
        args_.node = node;
        args_.file_name = file_name ? file_name : "";
        args_.megabyte_slot = megabyte_slot;
        args_.load_segment = segment;
        args_.load_offset = offset;
        args_.byte_count = byte_count;
        args_.stay_in_loader = stay_in_loader;
        args_.option_flag = option_flag;
        args_.connect_value = connect_value;
        args_.area_code = area_code;
        realMemory_ = real_memory;
        begin(sequence::upload);
        // The output file is created once at the fresh start, and a failure ends the sequence with
        // file_create.
        if (!openForWriting(args_.file_name.c_str()))
            return finish(fl_result::file_create);
    }
    return run(&C_SndHex::uploadStep, run_to_end);
}

int C_SndHex::uploadStep()
{
    switch (step_) {
    case 1:
        if (args_.connect_value == 0) {
            step_ = 3;
            return go_on;
        }
        STARTED(startValue(OBJ_CONNECT, 0, args_.connect_value, 4, msg_connected_short));
    case 3: {
        // The option flag and real memory use bits 0x10 and 0x08, which lie inside the area bits.
        if ((args_.option_flag || realMemory_) && args_.area_code)
            return fl_result::bad_parameters;
        // Example: stay_in_loader with real memory and area 0 gives 0x01 | 0x40 | 0x08 = 0x49.
        uint8_t b0 = uint8_t(ctl_hex_or_upload | (args_.stay_in_loader ? ctl_stay : 0) |
                             (args_.option_flag ? ctl_option_upload : 0) | (realMemory_ ? ctl_real_memory : 0) |
                             area_bits(args_.area_code));
        mode_ = 3;
        STARTED(startValue(OBJ_UPLOAD_CONTROL, 0, control_value(b0, 0, 0, 0), 4, msg_connected));
    }
    case 5:
        if (args_.megabyte_slot == 0) {
            step_ = 7;
            return go_on;
        }
        // Here the high part is sent as 2 bytes, while both download sequences send 4.
        STARTED(startValue(OBJ_HIGH_PART, 0, args_.megabyte_slot, 2, nullptr));
    case 7:
        STARTED(startValue(OBJ_LENGTH, 0, args_.byte_count, 4, nullptr));
    case 9:
        // The offset goes in the low half and the segment in the high half, unlike the split the
        // binary download uses.
        STARTED(
            startValue(OBJ_ADDRESS, 0, uint32_t(args_.load_offset) | uint32_t(args_.load_segment) << 16, 4, nullptr));
    case 11:
        STARTED(startDomain(OBJ_UPLOAD_DOMAIN, true));
    case 2:
    case 4:
    case 6:
    case 8:
    case 10:
        WAITED();
    case 12:
        return poll();
    default:
        return fl_result::step_out_of_range;
    }
}
