// tvxupdates lays out the update images of both hardware kinds in an application directory:
// every file it names is there, with the images the simulated controller learns its versions
// from, the redesigned hardware's firmware at its own flash address.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "sim/update_images.h"
#include "support/test_support.h"

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs tvxsim's installer on `dir`: its exit status and the lines it printed.
int run_installer(const std::string& dir, std::vector<std::string>& lines)
{
    const char* app = std::getenv("TARVIX_APP_DIR");
    const std::string command = std::string(app ? app : ".") + "/tvxupdates '" + dir + "'";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out)
        return -1;
    std::string line;
    for (int c; (c = std::fgetc(out)) != EOF;) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    const int status = ::pclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string bytes(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

TEST(tvxupdates, lays_out_the_old_and_the_redesigned_hardwares_images)
{
    testing_support::temp_dir dir;
    std::vector<std::string> written;
    ASSERT_EQ(run_installer(dir.path(), written), 0);
    const update_images::version firmware{1, 17, 6, 12}, loader{1, 6, 2, 0};
    const std::vector<std::string> expected = {
        update_images::firmware_name(firmware),          update_images::loader_name(loader),
        update_images::redesign_firmware_name(firmware), update_images::redesign_loader_name(loader),
        "tvx_logic/Logic_0330.bin",                      update_images::profinet_name({2, 1, 1, 0}),
    };
    EXPECT_EQ(written, expected);
    EXPECT_EQ(expected[2], "tvx_fsw/F355_117.06.012.hexx");
    EXPECT_EQ(expected[3], "tvx_firmloadx/F356_10602.binx");

    // Both kinds of hardware get the same versions; the old hardware's firmware starts at flash
    // sector 1 (0x10000), the redesigned hardware's at sector 4 (0x40000).
    const struct {
        std::string name, content;
    } files[] = {
        {expected[0], update_images::firmware_hex(firmware)},
        {expected[1], bytes(update_images::loader_image(loader))},
        {expected[2], update_images::firmware_hex(firmware, 16 * 1024, 1, 0x40000)},
        {expected[3], bytes(update_images::loader_image(loader))},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(read_file(dir.file(f.name)) == f.content);
    }
    // The programming hook the redesigned loader exchange ends with.
    EXPECT_FALSE(read_file(dir.file("tvx_firmloadx/PrgFld.hexx")).empty());
}

}  // namespace
