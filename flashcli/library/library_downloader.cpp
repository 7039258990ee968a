/*
 * Passes each downloader call through to the download library: the driver calls go to the static
 * C_SndHex functions, while construct makes one C_SndHex transfer object kept in transfer_, which
 * the three transfer calls and hex_error_line then use. A transfer asked for before construct has
 * succeeded returns result_wrong_parameters instead of reaching the library. The argument records
 * derive from the library's own record types, so they are handed over as they are, with run_to_end
 * passed as a separate argument.
 */
#include "library_downloader.h"

#include "flashcli/result_codes.h"
#include "flashlink/C_SndHex.h"

#include <new>
#include <type_traits>

namespace flashcli {

// The progress pointer held in the argument records goes to the library unconverted, so the build
// stops here if the two callback types ever differ.
static_assert(std::is_same_v<progress_function, T_XLD_CALLBACK>,
              "the progress callbacks are handed to the library as they are");

uint16_t library_downloader::DrvInitCAN_ISA(int16_t baud_id, int16_t interrupt, uint16_t board_address)
{
    return C_SndHex::DrvInitCAN_ISA(baud_id, interrupt, board_address);
}

uint16_t library_downloader::DrvInitCANDon(int16_t baud_id, uint16_t parallel_port)
{
    return C_SndHex::DrvInitCANDon(baud_id, parallel_port);
}

uint16_t library_downloader::DrvInitCANPeak(int16_t baud_id, uint16_t port)
{
    return C_SndHex::DrvInitCANPeak(baud_id, port);
}

uint16_t library_downloader::DrvInitV24(int16_t port, int32_t baudrate_code)
{
    return C_SndHex::DrvInitV24(port, baudrate_code);
}

uint16_t library_downloader::DrvInitEthernet(const std::string& address)
{
    // The pointer stays valid only while the caller's string lives, which covers this call.
    return C_SndHex::DrvInitEthernet(address.c_str());
}

uint16_t library_downloader::DrvInitUsb(const std::string& product_pattern)
{
    return C_SndHex::DrvInitUsb(product_pattern.c_str());
}

uint16_t library_downloader::DrvCloseCAN() { return C_SndHex::DrvCloseCAN(); }
uint16_t library_downloader::DrvCloseV24() { return C_SndHex::DrvCloseV24(); }
uint16_t library_downloader::DrvCloseEthernet() { return C_SndHex::DrvCloseEthernet(); }

uint16_t library_downloader::construct(int32_t protocol, uint8_t no_timeout, uint8_t fast)
{
    // With nothrow, a failed allocation gives a null pointer, reported as result_wrong_parameters,
    // instead of an exception leaving the program.
    transfer_ = new (std::nothrow) C_SndHex(static_cast<T_PROTOCOL>(protocol), no_timeout, fast);
    return transfer_ ? 0 : result_wrong_parameters;
}

uint16_t library_downloader::HexDownload(const hex_download_args& a)
{
    if (!transfer_)
        return result_wrong_parameters;
    // The args object is passed as the library's record it derives from; its own field run_to_end
    // travels as the last argument.
    return transfer_->HexDownload(nullptr, a, a.run_to_end);
}

uint16_t library_downloader::BinDownload(const bin_download_args& a)
{
    if (!transfer_)
        return result_wrong_parameters;
    return transfer_->BinDownload(nullptr, a, a.run_to_end);
}

uint16_t library_downloader::BinUpload(const bin_upload_args& a)
{
    if (!transfer_)
        return result_wrong_parameters;
    return transfer_->BinUpload(nullptr, a.progress, a.node, a.file_name.c_str(), a.megabyte_slot, a.load_segment,
                                a.load_offset, a.byte_count, a.real_memory, a.stay_in_loader, a.option_flag,
                                a.connect_value, a.area_code, a.run_to_end);
}

unsigned long library_downloader::hex_error_line() const
{
    // Before construct there is no transfer to ask, so no line is named.
    return transfer_ ? transfer_->HexErrorLine() : 0;
}

}  // namespace flashcli
