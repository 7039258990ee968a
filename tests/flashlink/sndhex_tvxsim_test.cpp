// The exported download sequences over USB against the tvxsim process: a generated
// Intel-HEX image into flash, a binary image with erased runs, uploads of what was written,
// and a start from the application, which restarts into its loader on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "flashlink/C_SndHex.h"
#include "flashlink/fl_results.h"
#include "sim/test_image.h"
#include "tests/sim/tvxsim_process.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector, so the size
// checks after it fail instead of comparing garbage.
bytes read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own simulator process. SetUp stops the test with the process's error text
// when it did not start. Written and saved files go into a "files" folder under the simulator's
// folder.
struct sndhex_sim : public ::testing::Test {
    testing_support::tvxsim_process sim;
    fs::path dir;

    void SetUp() override
    {
        ASSERT_TRUE(sim.ok()) << sim.error();
        dir = fs::path(sim.folder()) / "files";
        fs::create_directories(dir);
    }
    // Closing the USB driver here also covers a test that stopped partway through a row loop with
    // the driver still open.
    void TearDown() override { C_SndHex::DrvCloseUsb(); }
    // Sends a simulator control command and records a non-fatal failure that carries the command
    // and its reply. The reply is returned either way, so the caller goes on.
    std::string ask(const std::string& command)
    {
        std::string r;
        EXPECT_TRUE(sim.control().command(command, &r)) << command << ": " << r;
        return r;
    }
    // Has the simulator save n bytes from address into memory.bin, then reads that file back. Each
    // call overwrites the previous dump.
    bytes memory(uint32_t address, uint32_t n)
    {
        fs::path f = dir / "memory.bin";
        ask("memory-save " + std::to_string(address) + " " + std::to_string(n) + " " + f.string());
        return read_file(f);
    }
    // The personality once the device has settled (a restart takes D1 + D2).
    std::string settled_personality()
    {
        EXPECT_TRUE(sim.wait_settled());
        return ask("personality");
    }
};

// Each row loads a profile, opens USB, downloads the same HEX file into slot 0x80, then checks the
// console text, the flash contents, the personality the device settles in, and, when it stays in
// the loader, an upload of the same span.
TEST_F(sndhex_sim, hex_download_fills_flash_with_the_generators_bytes_and_the_stay_flag_decides_the_end)
{
    test_image::hex_options o;
    o.seed = 25;
    o.data_bytes = 64 * 1024;
    o.base = 0x4000;  // behind the boot sector of the redesign's flash, slot 0x80
    test_image::hex_image img = test_image::make_hex(o);
    fs::path hex = dir / "firmware.hex";
    std::ofstream(hex, std::ios::binary) << img.text;
    // The span runs from o.base to the end of the last run. If the last run starts at 0x13FF0 and
    // holds 16 bytes, span = 0x14000 - 0x4000 = 0x10000.
    uint32_t span = uint32_t(img.runs.back().address + img.runs.back().bytes.size() - o.base);

    struct row {
        const char* name;
        const char* profile;
        int stay;
        uint32_t connect;
        const char* ends_in;
    };
    // A nonzero connect value makes the download start from the running application. The third row
    // begins in the "premium" profile with 0x1234, and its console text must show the start flag
    // and the reset.
    const row rows[] = {
        {"V 1 stays in the loader", "loader", 1, 0, "loader"},
        {"V 0 starts the application", "loader", 0, 0, "application premium"},
        {"from the application", "premium", 1, 0x1234, "loader"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(sim.control().load_profile(r.profile));
        // The pattern expands to "Tarvix 8" and "Tarvix 9", so either product name is accepted.
        ASSERT_EQ(C_SndHex::DrvInitUsb("Tarvix [8,9]"), 0);
        C_SndHex s(PROT_USB, 0, 1);
        ::testing::internal::CaptureStdout();
        uint16_t result = s.HexDownload(nullptr, nullptr, 1, (dir / "firmware").c_str() /* .HEX added, case found */,
                                        0, 1, 1, 5, 0x80, 0, r.stay, 0, r.connect, -1, 0, 0, 1);
        // The captured console text is compared exactly, including the leading "\r\n".
        std::string said = ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(result, 0) << said;
        if (r.connect) {
            EXPECT_EQ(said, "\r\nConnectRequest .... .. Application StartFlg is detected ..  Reset OK...\r\nDevice connected ....");
        } else {
            EXPECT_EQ(said, "\r\nConnectRequest ....\r\nDevice connected ....");
        }
        // Flash is read at its mapped address 0x08000000 plus the image base. Each run is compared
        // at its offset from o.base, and the bytes between runs are not checked here.
        bytes flash = memory(0x08000000 + o.base, span);
        ASSERT_EQ(flash.size(), span);
        for (const auto& run : img.runs)
            ASSERT_TRUE(std::equal(run.bytes.begin(), run.bytes.end(), flash.begin() + (run.address - o.base)))
                << "run at " << std::hex << run.address;
        EXPECT_EQ(settled_personality(), r.ends_in);
        // Read back through the loader: what the generator placed, 0xFF between.
        if (r.stay) {
            fs::path up = dir / "readback.bin";
            ASSERT_EQ(s.BinUpload(nullptr, nullptr, 1, up.c_str(), 0x80, 0x0400, 0, span, 0, 1, 0, 0, 0, 1), 0);
            EXPECT_EQ(read_file(up), flash);
        }
        // The driver is closed per row, so the next row's open meets the freshly loaded profile.
        C_SndHex::DrvCloseUsb();
    }
}

TEST_F(sndhex_sim, binary_download_sends_the_ranges_and_the_upload_gives_the_image_back)
{
    ASSERT_TRUE(sim.control().load_profile("loader"));
    // The 40000-byte image has 900 bytes starting at offset 100 that the download skips, leaving
    // the ranges checked below.
    bytes image = test_image::make_binary(40, 40000, {{100, 900}});
    fs::path bin = dir / "image.bin";
    std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
    ASSERT_EQ(C_SndHex::DrvInitUsb("Tarvix 9"), 0);
    C_SndHex s(PROT_USB, 0, 1);
    // The log is cleared first, so only this download's range lines are read back.
    ask("loader-log-clear");
    ASSERT_EQ(s.BinDownload(nullptr, nullptr, 1, (dir / "image").c_str(), 0, 0, 1, 1, 0, 0x1000, 0, 0, 0, 1, 0, 0, -1,
                            0, 0, 1),
              0);
    std::vector<std::string> log;
    ASSERT_TRUE(sim.control().command("loader-log", nullptr, &log));
    std::vector<std::string> ranges;
    // rfind at position 0 is a prefix test: only lines starting with "range" are kept.
    for (const auto& l : log)
        if (l.rfind("range", 0) == 0)
            ranges.push_back(l);
    // Block 0: 0-99 and 1000-32767; block 1: 0-7231.
    EXPECT_EQ(ranges, (std::vector<std::string>{"range 10000 100", "range 103E8 31768", "range 18000 7232"}));
    fs::path up = dir / "upload";
    ASSERT_EQ(s.BinUpload(nullptr, nullptr, 1, up.c_str(), 0, 0x1000, 0, 40000, 0, 1, 0, 0, 0, 1), 0);
    // The upload is given the name "upload" and the file appears as "upload.BIN".
    EXPECT_EQ(read_file(dir / "upload.BIN"), image);
}

TEST_F(sndhex_sim, loader_faults_end_the_sequence_with_their_codes)
{
    ASSERT_TRUE(sim.control().load_profile("loader"));
    fs::path hex = dir / "ram.hex";
    // An Intel HEX type 02 record sets the segment 0xC000, which is shifted left by 4 to 0xC0000.
    // The 3-byte data record at offset 0 therefore lands at 0xC0000, as the final memory check
    // reads. The file ends with the EOF record.
    std::ofstream(hex, std::ios::binary) << test_image::hex_line(2, 0, {0xC0, 0x00}) << "\n"
                                         << test_image::hex_line(0, 0, {1, 2, 3}) << "\n:00000001FF\n";
    struct row {
        const char* fault;  // on the first request, the connect value
        uint16_t result;
    };
    // Both abort rows come out as 0x2020 plus their reason: 0x2020 + 16 = 0x2030 and 0x2020 + 13 =
    // 0x202D.
    const row rows[] = {
        {"abort reason=16", 0x2030},
        {"index", fl_result::client_abort},
        {"confirm", fl_result::bad_confirm},
        {"abort reason=13 at=4", 0x202D},  // the first segment of the data domain
    };
    // The driver is opened once for all rows, and each row uses a fresh C_SndHex.
    ASSERT_EQ(C_SndHex::DrvInitUsb("Tarvix 9"), 0);
    for (const auto& r : rows) {
        // Earlier faults are cleared so that only this row's fault is armed.
        ask("loader-faults-clear");
        ask(std::string("loader-fault ") + r.fault);
        C_SndHex s(PROT_USB, 0, 1);
        EXPECT_EQ(s.HexDownload(nullptr, nullptr, 1, hex.c_str(), 0, 0, 0, 0, 0, 1, 1, 0, 7, -1, 0, 0, 1), r.result)
            << r.fault;
    }
    // With no fault armed, the same download must succeed after all the failures, and its three
    // bytes must be in memory.
    ask("loader-faults-clear");
    C_SndHex s(PROT_USB, 0, 1);
    EXPECT_EQ(s.HexDownload(nullptr, nullptr, 1, hex.c_str(), 0, 0, 0, 0, 0, 1, 1, 0, 7, -1, 0, 0, 1), 0);
    EXPECT_EQ(memory(0xC0000, 3), (bytes{1, 2, 3}));
}

}  // namespace
