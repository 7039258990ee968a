// Device information against the simulated controller's profiles: the system-information
// read, the variant flags from parameter 28, the compatibility flags, the set-up values.
#include "core/device/device_info.h"
#include "tests/core/link_test_util.h"
#include "core/device/reply_dispatcher.h"
#include "tests/core/device_sim_fixture.h"
#include "tests/core/fast_clock.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <tuple>

namespace dp = device_protocol;

// A reply that never comes costs a fraction of its time-out.
class DeviceInfo : public device_sim_test {
protected:
    void SetUp() override
    {
        platform::set_clock(&clock_);
        device_sim_test::SetUp();
    }
    void TearDown() override
    {
        device_sim_test::TearDown();
        platform::set_clock(nullptr);
    }
    fast_clock clock_{20};
};

TEST_F(DeviceInfo, SystemInformationPerProfile)
{
    struct expect {
        const char* profile;
        uint8_t family;
        uint32_t article;
        bool extended;
        bool profinet;
        const char* suffix;
        const char* cu_serial;
        const char* scanner;  // article / serial: parameters 77 and 78, each its own
        uint8_t fw_minor;
        bool status_layout;
    } cases[] = {
        {"premium", 0x20, 5206252, false, false, " / C2", "0001234.567", "5206719 / 7654321", 16, true},
        {"premium-pm-x", 0x34, 5206252, true, true, " / C2", "0001234.567", "5206719 / 7654321", 16, true},
        {"basic-b", 0x60, 5206252, false, false, " / C2", "0001234.567", "5206719 / 7654321", 16, true},
        {"old-firmware", 0x20, 5206718, false, false, "", "-----", "----- / -----", 14, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        profile(c.profile);
        g_device_info().reset();
        // The variant of a Basic program open: the read of the controller leaves it alone.
        program_variant& program = g_program_variant();
        program.family_flag = 1;
        program.pm_capable = program.variant_bit2 = 0;
        program.variant_bit3 = 1;
        program.family_code = 0x60;
        forget();
        error_record e;
        ASSERT_TRUE(dev_read_system_info(e)) << e.type << "/" << e.code;
        const device_info_state& d = g_device_info();
        EXPECT_TRUE(d.valid);
        EXPECT_EQ(d.family_code, c.family);
        EXPECT_EQ(std::make_tuple(program.family_flag, program.pm_capable, program.variant_bit2, program.variant_bit3,
                                  program.family_code),
                  std::make_tuple(1, uint8_t(0), uint8_t(0), uint8_t(1), uint8_t(0x60)));
        EXPECT_EQ(d.article_number, c.article);
        EXPECT_EQ(d.extended_valid, c.extended);
        EXPECT_EQ(d.profinet_present, c.profinet);
        EXPECT_EQ(d.hw_config_suffix, c.suffix);
        EXPECT_EQ(d.cu_serial_text, c.cu_serial);
        EXPECT_EQ(d.scanner_article_text + " / " + d.scanner_serial_text, c.scanner);
        EXPECT_EQ(d.firmware.minor, c.fw_minor);
        EXPECT_EQ(d.status_layout, c.status_layout);
        EXPECT_EQ(d.loader.major, 1);
        EXPECT_EQ(d.loader.patch, 3);
        EXPECT_EQ(d.io_module_main, 2);
        EXPECT_EQ(d.io_module_text, "IO-Module-A");
        EXPECT_EQ(d.io_module_word, 0x10);
        EXPECT_EQ(d.firmware.hw_revision, 0x9121);
        // The order of the reads: 0x02, 0x0F, 109, 0x13, 28, 0x1E, 75..78 (until a refusal), 0x05.
        std::vector<std::pair<uint8_t, uint16_t>> order;
        for (const auto& f : sent)
            order.push_back({f.type(), f.type() == dp::req_info ? f[4] : f.u16(4)});
        std::vector<std::pair<uint8_t, uint16_t>> want = {{0x2A, 0x02}, {0x2A, 0x0F}, {0x23, 109}, {0x2A, 0x13},
                                                          {0x23, 28},   {0x2A, 0x1E}, {0x23, 75}};
        if (std::string(c.profile) != "old-firmware")
            want.insert(want.end(), {{0x23, 76}, {0x23, 77}, {0x23, 78}});
        want.push_back({0x2A, 0x05});
        EXPECT_EQ(order, want);
    }
    EXPECT_EQ(g_device_info().cu_article_text, "-----");
    EXPECT_EQ(g_device_info().cu_serial_value, 0);
}

TEST_F(DeviceInfo, LoaderOnlyAndAFailingFirstQuery)
{
    profile("loader");
    error_record e;
    EXPECT_FALSE(dev_read_system_info(e));
    EXPECT_EQ(e.type, err_type_device);
    EXPECT_EQ(e.code, 10);
    EXPECT_EQ(sent.size(), 1u);  // nothing more after the first block failed
    EXPECT_FALSE(g_device_info().valid);
    EXPECT_FALSE(fw_version_at_least(0, 0, 0));
}

TEST_F(DeviceInfo, RefusalsGiveThePlaceholdersOtherFailuresFailTheRead)
{
    // Parameters 109 and 28 answer first; skip=2 hits parameter 75, skip=4 parameter 77. A value
    // the controller refuses (its own error reply with device error 6 or 7; host error 6 or 7
    // for the identification words alone) stands for "none"; any other failure, a reply lost,
    // cut short, cut on the link or without its code, fails the read and leaves the last whole
    // read's values as they were.
    profile("premium-pm-x");
    struct row {
        const char* fault;
        const char* cu_article;  // nullptr: the read fails with `type`/`code`
        int16_t type, code;
        uint16_t info_word;  // of a read that succeeds
        bool profinet;       // of a read that succeeds
    } rows[] = {
        {"", "5206252", 0, 0, 0x0003, true},
        {"error type=0x23 skip=4 code=6 ttype=3", "-----", 0, 0, 0x0003, true},  // a refusal of parameter 77
        {"error type=0x23 skip=4 code=6 ttype=1", "-----", 0, 0, 0x0003, true},  // host error 6 there
        {"error type=0x23 skip=4 code=7 ttype=1", "-----", 0, 0, 0x0003, true},  // host error 7 there
        {"error type=0x23 skip=2 code=8 ttype=3", nullptr, err_type_device, 8, 0, false},  // a device error other than 6 or 7
        {"error type=0x23 skip=3 code=5 ttype=1", nullptr, err_type_host, 5, 0, false},    // a host error on parameter 76
        {"error type=0x23 skip=4 code=0 ttype=1", nullptr, err_type_host, 7, 0, false},    // parameter 77: an error without a code
        {"short type=0x23 skip=4 count=4", nullptr, err_type_host, 7, 0, false},           // parameter 77 short of its value
        {"error type=0x23 code=8 ttype=3", nullptr, err_type_device, 8, 0, false},         // parameter 109
        {"error type=0x23 code=7 ttype=3", "5206252", 0, 0, 0x0003, true},       // parameter 109 refused
        {"error type=0x23 code=7 ttype=1", nullptr, err_type_host, 7, 0, false},           // host error 7 is none there
        {"wrong-kind type=0x23 skip=2", nullptr, err_type_usb_host, 11, 0, false},         // another kind's reply: none
        {"drop type=0x2A index=0x0F", nullptr, err_type_usb_host, 11, 0, false},           // the info word's reply lost
        {"error type=0x2A index=0x0F code=6 ttype=3", "5206252", 0, 0, 0xFFFF, true},  // no info word
        {"error type=0x2A index=0x0F code=7 ttype=3", "5206252", 0, 0, 0xFFFF, true},
        {"error type=0x2A index=0x0F code=7 ttype=1", nullptr, err_type_host, 7, 0, false},
        {"error type=0x2A index=0x0F code=6 ttype=1", nullptr, err_type_host, 6, 0, false},
        {"error type=0x2A index=0x0F code=0 ttype=3", nullptr, err_type_host, 7, 0, false},  // an error without a code
        {"short type=0x2A index=0x0F count=2", nullptr, err_type_host, 7, 0, false},         // short of the word
        {"cut type=0x2A index=0x0F count=6", nullptr, -1, -1, 0, false},                     // cut on the link
        {"error type=0x2A index=0x13 code=8 ttype=3", nullptr, err_type_device, 8, 0, false},  // the I/O module
        {"error type=0x2A index=0x13 code=6 ttype=3", "5206252", 0, 0, 0x0003, true},
        {"short type=0x2A index=0x13 count=49", nullptr, err_type_host, 7, 0, false},
        {"drop type=0x23 index=28", nullptr, err_type_usb_host, 11, 0, false},               // the family
        {"error type=0x23 index=28 code=6 ttype=3", "5206252", 0, 0, 0x0003, false},  // no family, no block
        {"drop type=0x2A index=0x1E", nullptr, err_type_usb_host, 11, 0, false},             // the extended block
        {"error type=0x2A index=0x1E code=7 ttype=3", "5206252", 0, 0, 0x0003, false},  // no extended block
        {"short type=0x2A index=0x1E count=48", nullptr, err_type_host, 7, 0, false},
        {"error type=0x2A skip=4 code=8 ttype=3", nullptr, err_type_device, 8, 0, false},  // the loader block
        {"short type=0x2A index=0x05 count=9", nullptr, err_type_host, 7, 0, false},
        {"echo type=0x2A index=0x0F arg=0x10", nullptr, err_type_usb_host, 11, 0, false},  // answers another index: none
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.fault);
        dev_->faults().clear();
        error_record e;
        ASSERT_TRUE(dev_read_system_info(e));
        // A mark of the earlier read that this one would overwrite.
        g_device_info().cu_article_text = "earlier";
        g_device_info().info_word = 0x1234;
        if (*r.fault)
            arm(r.fault);
        e = {};
        const bool read = dev_read_system_info(e);
        const device_info_state& d = g_device_info();
        if (*r.fault) {
            EXPECT_EQ(dev_->faults().armed(), 0u);
        }
        if (r.cu_article) {
            EXPECT_TRUE(read) << e.type << "/" << e.code;
            EXPECT_EQ(e.code, 0);
            EXPECT_TRUE(d.valid);
            EXPECT_EQ(d.cu_article_text, r.cu_article);
            EXPECT_EQ(d.info_word, r.info_word);
            EXPECT_EQ(d.kind, hardware_kind::old_hardware);
            EXPECT_EQ(d.profinet_present, r.profinet);
            EXPECT_EQ(d.extended_valid, r.profinet);
            if (std::string(r.cu_article) == "-----") {
                EXPECT_EQ(d.scanner_serial_text, "-----");
                EXPECT_EQ(d.cu_serial_value, 0);
            }
            EXPECT_EQ(d.loader.major, 1);
        } else {
            EXPECT_FALSE(read);
            EXPECT_TRUE(e.failed());
            if (r.type >= 0) {
                EXPECT_EQ(std::make_pair(int(e.type), int(e.code)), std::make_pair(int(r.type), int(r.code)));
            }
            EXPECT_EQ(d.cu_article_text, "earlier");
            EXPECT_EQ(d.info_word, 0x1234);
        }
    }
}

TEST_F(DeviceInfo, AMalformedInfoWordNeverPassesForTheOldHardware)
{
    // A redesigned controller whose info word comes cut short or without its code: the read
    // fails and nothing says "old hardware"; only its refusal gives the old hardware's road.
    profile("premium-24");
    g_device_info().reset();
    forget();
    error_record e;
    auto& word = world().info[dp::info_word];
    word.data[0] = uint8_t(dp::info_word_redesign_bit | 0x03);
    word.data[1] = uint8_t((dp::info_word_redesign_bit | 0x03) >> 8);
    ASSERT_TRUE(dev_read_system_info(e));
    ASSERT_EQ(g_device_info().kind, hardware_kind::redesigned);
    // An error reply whose data count does not carry its code and text type is malformed,
    // whatever its bytes 4 and 5 hold: never the refusal that would say "no info word".
    const char* faults[] = {"short type=0x2A index=0x0F count=2", "error type=0x2A index=0x0F code=0 ttype=3",
                            "short type=0x2A index=0x0F count=1",
                            "error type=0x2A index=0x0F code=6 ttype=3 count=0",
                            "error type=0x2A index=0x0F code=7 ttype=3 count=1",
                            "error type=0x2A index=0x0F code=6 ttype=3 count=1"};
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        arm(fault);
        EXPECT_FALSE(dev_read_system_info(e));
        EXPECT_EQ(std::make_pair(int(e.type), int(e.code)), std::make_pair(int(err_type_host), 7));
        EXPECT_EQ(g_device_info().kind, hardware_kind::redesigned);
        // As after a connect: nothing of an earlier read is known, and the failed read tells
        // no kind.
        g_device_info().reset();
        arm(fault);
        EXPECT_FALSE(dev_read_system_info(e));
        bool redesigned = true;
        EXPECT_FALSE(hardware_kind_known(redesigned));
        ASSERT_TRUE(dev_read_system_info(e));
    }
    // The refusal with its code and text type is the controller's word: no info word, the
    // old hardware.
    arm("error type=0x2A index=0x0F code=6 ttype=3 count=2");
    ASSERT_TRUE(dev_read_system_info(e)) << e.code;
    EXPECT_EQ(g_device_info().info_word, 0xFFFF);
    EXPECT_EQ(g_device_info().kind, hardware_kind::old_hardware);
}

TEST_F(DeviceInfo, IoModuleTextReadAsNumberDotWord)
{
    struct row {
        const char* bytes;  // the 16 bytes from frame byte 7, no terminator needed
        int32_t main;
        const char* text;
    } rows[] = {
        {"2.IO-Module-A", 2, "IO-Module-A"},
        {"2.IO-Module A", 2, "IO-Module"},  // the text ends at the first blank
        {"  12. DP-Slave x", 12, "DP-Slave"},
        {"-3.Neg", -3, "Neg"},
        {"+7.Plus", 7, "Plus"},
        {"4 .Gap", 4, ""},  // no dot right after the number: no text
        {"Module", 0, ""},
        {"9.ABCDEFGHIJKLMN", 9, "ABCDEFGHIJKLMN"},
        {"1.ABCDEFGHIJKLMNOPQ", 1, "ABCDEFGHIJKLMN"},  // only 16 bytes travel
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.bytes);
        auto& blk = world().info[dp::info_io_module].data;
        std::fill(blk.begin() + (dp::io_module_text - 5), blk.begin() + (dp::io_module_text - 5 + 16), 0);
        std::memcpy(blk.data() + (dp::io_module_text - 5), r.bytes, std::min<size_t>(16, std::strlen(r.bytes)));
        error_record e;
        ASSERT_TRUE(dev_read_system_info(e));
        EXPECT_EQ(g_device_info().io_module_main, r.main);
        EXPECT_EQ(g_device_info().io_module_text, r.text);
        EXPECT_EQ(g_device_info().io_module_above9, r.main > 9);
    }
}

TEST_F(DeviceInfo, VariantFlagsFromParameter28)
{
    struct {
        uint8_t code;
        int32_t family_flag;
        uint8_t pm, bit2, bit3;
    } cases[] = {
        {0x10, 1, 1, 1, 0},  // Basic: pm and bit 2 keep their earlier values (set to 1 below)
        {0x20, 0, 0, 0, 1},  // Premium: bit 3 keeps its value
        {0x30, 0, 1, 1, 1},  {0x34, 0, 1, 1, 1}, {0x40, 0, 0, 1, 1}, {0x50, 0, 0, 0, 1},
        {0x60, 1, 1, 1, 1},  {0x21, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        program_variant& d = g_program_variant();
        d.pm_capable = d.variant_bit2 = d.variant_bit3 = 1;
        d.family_flag = 7;
        world().parameters[28] = c.code;
        error_record e;
        uint8_t family = 0;
        EXPECT_TRUE(read_device_variant(family, e));
        EXPECT_EQ(family, c.code);
        EXPECT_EQ(d.family_flag, c.family_flag);
        EXPECT_EQ(d.pm_capable, c.pm);
        EXPECT_EQ(d.variant_bit2, c.bit2);
        EXPECT_EQ(d.variant_bit3, c.bit3);
        EXPECT_EQ(device_has_pm(), c.pm != 0);
    }
    struct {
        uint8_t code;
        int out;
    } family[] = {{0x20, 0}, {0x30, 2}, {0x34, 2}, {0x40, 4}, {0x10, 1}, {0x60, 1}};
    for (auto f : family) {
        world().parameters[28] = f.code;
        int out = -1;
        EXPECT_TRUE(read_device_family_code(out));
        EXPECT_EQ(out, f.out) << int(f.code);
    }
    // Failure: no family, the values and flags unchanged.
    profile("loader");
    g_program_variant().pm_capable = 1;
    error_record e;
    uint8_t family_code = 0x77;
    EXPECT_FALSE(read_device_variant(family_code, e));
    EXPECT_TRUE(e.failed());
    EXPECT_EQ(family_code, 0x77);
    EXPECT_EQ(g_program_variant().pm_capable, 1);
    int out = -1;
    EXPECT_FALSE(read_device_family_code(out));
    EXPECT_EQ(out, -1);
}

TEST(DeviceFlags, FamilyCodeFromFlags)
{
    struct {
        int32_t basic;
        uint8_t pm, bit2, bit3, code;
    } cases[] = {{1, 0, 0, 0, 0x10}, {1, 1, 1, 1, 0x60}, {0, 1, 1, 0, 0x30},
                 {0, 0, 1, 0, 0x40}, {0, 0, 0, 0, 0x20}, {0, 0, 0, 1, 0x20}};
    for (auto c : cases) {
        core_reset_for_tests();
        g_program_variant().family_flag = c.basic;
        g_program_variant().pm_capable = c.pm;
        g_program_variant().variant_bit2 = c.bit2;
        g_program_variant().variant_bit3 = c.bit3;
        EXPECT_EQ(family_code_from_flags(), c.code);
    }
}

// Family 4 and the PROFINET fieldbus are the low nibble 4 of their codes, whole: a low nibble
// of 12 (4 with bit 3 set) is another family.
const struct family_row {
    uint8_t code;
    bool extended;
} family_rows[] = {
    {0x04, true},  {0x14, true},  {0x24, true},  {0x34, true},  {0xF4, true},  {0x20, false},
    {0x23, false}, {0x30, false}, {0x28, false}, {0x2B, false}, {0x1C, false}, {0x2C, false},
    {0x3C, false}, {0x0C, false}, {0x2D, false}, {0x2F, false}, {0x45, false}, {0x60, false},
};

// A status reply's word names a loader and its hardware kind: the old hardware's loader, the
// redesigned hardware's, or no loader at all (no kind).
TEST(DeviceFlags, TheLoaderWordNamesTheHardwareKind)
{
    const struct {
        uint32_t word;
        bool loader;
        hardware_kind kind;
    } rows[] = {
        {dp::loader_status_word, true, hardware_kind::old_hardware},
        {dp::loader_status_word_redesign, true, hardware_kind::redesigned},
        {dp::status_request_word, false, hardware_kind::unknown},
        {0, false, hardware_kind::unknown},
        {dp::loader_status_word - 1, false, hardware_kind::unknown},
        {dp::loader_status_word_redesign + 1, false, hardware_kind::unknown},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.word);
        EXPECT_EQ(dp::is_loader_status_word(r.word), r.loader);
        g_device_info().kind = hardware_kind::redesigned;
        take_loader_hardware_kind(r.word);
        EXPECT_EQ(g_device_info().kind, r.kind);
        bool redesigned = !(r.kind == hardware_kind::redesigned);
        EXPECT_EQ(hardware_kind_known(redesigned), r.kind != hardware_kind::unknown);
        EXPECT_EQ(redesigned, r.kind == hardware_kind::redesigned);
    }
    g_device_info().reset();
}

TEST(DeviceFlags, FamilyFourIsTheWholeLowNibble)
{
    for (const family_row& r : family_rows) {
        SCOPED_TRACE(::testing::Message() << "family code 0x" << std::hex << int(r.code));
        EXPECT_EQ(dp::is_extended_family(r.code), r.extended);
        EXPECT_EQ(dp::is_profinet_fieldbus(char(r.code)), r.extended);
    }
}

// The system information read takes the extended block as valid, and PROFINET as present, for
// family 4 alone; the controller names its fieldbus by its family code.
TEST_F(DeviceInfo, ExtendedBlockAndProfinetOnlyForFamilyFour)
{
    for (const family_row& r : family_rows) {
        SCOPED_TRACE(::testing::Message() << "family code 0x" << std::hex << int(r.code));
        world().parameters[dp::param_variant] = r.code;
        world().info[dp::info_extended].data[dp::extended_fieldbus_kind] = r.code;
        error_record e;
        ASSERT_TRUE(dev_read_system_info(e)) << e.type << "/" << e.code;
        const device_info_state& d = g_device_info();
        EXPECT_EQ(d.family_code, r.code);
        EXPECT_EQ(d.extended_valid, r.extended);
        EXPECT_EQ(d.profinet_present, r.extended);
    }
}

TEST_F(DeviceInfo, FirmwareVersionComparisons)
{
    struct {
        uint8_t major, minor, patch;
        bool at_least_1_15_13;
    } cases[] = {{1, 15, 12, false}, {1, 15, 13, true}, {1, 16, 0, true}, {2, 0, 0, true}, {1, 14, 99, false}};
    for (auto c : cases) {
        auto& blk = world().info[dp::info_firmware].data;
        blk[0] = c.major;
        blk[1] = c.minor;
        blk[2] = c.patch;
        error_record e;
        ASSERT_TRUE(dev_read_system_info(e));
        EXPECT_EQ(fw_version_at_least(1, 15, 13), c.at_least_1_15_13) << int(c.minor) << "." << int(c.patch);
        EXPECT_EQ(g_device_info().status_layout, c.at_least_1_15_13);
    }
    EXPECT_TRUE(fw_version_at_least4(1, 14, 99, 45));
    EXPECT_FALSE(fw_version_at_least4(1, 14, 99, 46));
}

TEST_F(DeviceInfo, CompatibilityFlagsAgainstTheHost)
{
    const uint32_t host = dp::host_revision;
    struct {
        const char* profile;
        int64_t revision;  // -1: parameter 66 unknown
        uint32_t flags;
        int fw_text, host_text;
    } cases[] = {
        {"premium", host + 1, 0x31, 15, 20},   // firmware newer than TarvixStudio
        {"premium", host, 0x30, 15, 19},       // equal
        {"premium", host - 1, 0x34, 16, 19},   // older
        {"old-firmware", host, 0x34, 16, 19},  // equal word, firmware before 1.14.20
        {"old-firmware", -1, 0x34, 16, 19},    // no revision word
        {"premium", host, 0x30, 15, 19},       // after a newer one: "host older" is gone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.revision));
        profile(c.profile);
        if (c.revision >= 0)
            world().parameters[66] = int32_t(uint32_t(c.revision));
        g_device_info().reset();
        refresh_device_info(true);
        EXPECT_EQ(g_device().change_flags & 0x3F, c.flags);
        EXPECT_EQ(compatibility_text(true), c.fw_text);
        EXPECT_EQ(compatibility_text(false), c.host_text);
        EXPECT_TRUE(g_device().status_full_refresh);
        // The system information is read only after parameter 66 was.
        EXPECT_EQ(g_device_info().valid, c.revision >= 0);
    }
    EXPECT_EQ(g_device().revision_word, host);
    // The flags share their word with the change flags the files use.
    EXPECT_EQ(&g_host_context().change_flags(), &g_device().change_flags);

    // ")" as the first byte is kept as "+"; an unreadable word is the fixed one.
    world().parameters[66] = int32_t(0x32333429);
    refresh_device_info(true);
    EXPECT_EQ(g_device().revision_word, 0x3233342Bu);
    world().parameters.erase(66);
    refresh_device_info(true);
    EXPECT_EQ(g_device().revision_word, dp::revision_unreadable);
    // A word that got no answer is not taken for an old firmware: the compatibility is unknown.
    world().parameters[66] = int32_t(host);
    arm("drop type=0x23");
    refresh_device_info(true);
    EXPECT_NE(g_device().revision_word, dp::revision_unreadable);
    EXPECT_EQ(compatibility_text(true), 58);
    dev_->faults().clear();

    // Not connected, or in the loader: firmware compatibility unknown.
    refresh_device_info(false);
    EXPECT_EQ(g_device().change_flags & 0x20, 0u);
    EXPECT_EQ(compatibility_text(true), 58);
    g_device().change_flags = 0;
    EXPECT_EQ(compatibility_text(false), 59);
    g_device().change_flags = 0x13;
    EXPECT_EQ(compatibility_text(false), 21);
    g_device().change_flags = 0x2C;
    EXPECT_EQ(compatibility_text(true), 17);
}

TEST_F(DeviceInfo, AConnectThatDoesNotReadWholeLeavesNothingOfTheEarlierController)
{
    // Controller A (PROFINET, its article known) is read; another controller comes in its place
    // and one of the connect reads fails: nothing of A stays known, whichever read it was.
    struct row {
        const char* profile;
        const char* fault;
        bool valid;  // this controller's information read whole
        int fw_text;
    } rows[] = {
        {"premium", "", true, 15},
        {"premium", "drop type=0x23 index=66", false, 58},                 // the revision word lost
        {"premium", "error type=0x23 index=66 code=12 ttype=3", false, 58},  // refused otherwise
        {"premium", "short type=0x23 index=66 count=4", false, 58},        // short of its value
        {"old-firmware", "", false, 16},                                   // it has no revision word
        {"premium", "drop type=0x2A index=0x0F", false, 15},               // the system information
        {"premium", "error type=0x2A index=0x05 code=8 ttype=3", false, 15},  // the loader block
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.profile) + " " + r.fault);
        profile("premium-pm-x");
        dev_->faults().clear();
        refresh_device_info(true);
        ASSERT_TRUE(g_device_info().valid);
        ASSERT_TRUE(g_device_info().profinet_present);
        profile(r.profile);
        world().parameters[dp::param_cu_article] = 4711;
        if (*r.fault)
            arm(r.fault);
        refresh_device_info(true);
        const device_info_state& d = g_device_info();
        EXPECT_EQ(d.valid, r.valid);
        EXPECT_FALSE(d.profinet_present);
        EXPECT_EQ(d.cu_article_text, r.valid ? "0004711" : "-----");
        EXPECT_FALSE(fw_version_at_least(0, 0, 0) && !r.valid);
        EXPECT_EQ(compatibility_text(true), r.fw_text);
        if (r.fw_text == 58) {
            EXPECT_EQ(compatibility_text(false), 59);
        }
    }
}

TEST_F(DeviceInfo, SetupValuesFromPairsOfParameters)
{
    const int pairs[][2] = {{22, 0x34}, {23, 0x12}, {24, 0x10}, {25, 0x27}, {26, 0xFF}, {27, 0x01}};
    for (auto p : pairs)
        world().parameters[uint16_t(p[0])] = p[1];
    error_record e;
    EXPECT_FALSE(read_setup_values(e, false));  // nothing read yet
    ASSERT_TRUE(read_setup_values(e, true)) << e.code;
    EXPECT_EQ(g_setup_values().vertical_distance, 0x1234);
    EXPECT_EQ(g_setup_values().reference_angle, 10000);
    EXPECT_EQ(g_setup_values().reference_length, 0x1FF);
    EXPECT_TRUE(read_setup_values(e, false));

    // The reference angle and the reference tool length are signed 16-bit values; the
    // vertical distance is not.
    const int negative[][2] = {{22, 0x50}, {23, 0xC3}, {24, 0xD8}, {25, 0xDC}, {26, 0x6A}, {27, 0xFF}};
    for (auto p : negative)
        world().parameters[uint16_t(p[0])] = p[1];
    ASSERT_TRUE(read_setup_values(e, true)) << e.code;
    EXPECT_EQ(g_setup_values().vertical_distance, 50000);
    EXPECT_EQ(g_setup_values().reference_angle, -9000);
    EXPECT_EQ(g_setup_values().reference_length, -150);

    world().parameters.erase(25);
    EXPECT_FALSE(read_setup_values(e, true));
    EXPECT_EQ(e.code, 6);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_TRUE(ui_.boxes[0].startsWith("ERROR"));
}

TEST_F(DeviceInfo, SetupValuesShowWhatEndsTheWaitForAStatusReply)
{
    // A status request of the link timer is in flight and its reply never comes; meanwhile
    // the link reports a read error or an unplug, or nothing at all.
    struct row {
        const char* what;
        int32_t code;
        int16_t type;
    } rows[] = {
        {"read error", hid_status_read_error, err_type_usb_host},
        {"unplug", hid_status_unplugged, err_type_usb_host},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        ui_.boxes.clear();
        link_test::expect_request(request_class::link_status, make_status_request());
        if (r.code == hid_status_read_error)
            fake_.push_read_error(31, dev_->path());
        else
            fake_.unplug(dev_->path());
        const auto t0 = std::chrono::steady_clock::now();
        error_record e;
        EXPECT_FALSE(read_setup_values(e, true));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
        EXPECT_EQ(e.code, r.code);
        EXPECT_EQ(e.type, r.type);
        ASSERT_EQ(ui_.boxes.size(), 1u);
        EXPECT_FALSE(reply_waiting(request_class::link_status));
    }
}
