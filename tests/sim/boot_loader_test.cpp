// The simulated boot loader's objects: control records, erase, the HEX record stream, the
// binary sink, the upload source, the flash rules, the stay rule and the application's
// restart; and the test-image generator they are checked with.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "sim/boot_loader.h"
#include "sim/boot_sdo_server.h"
#include "sim/test_image.h"

namespace {

using bytes = std::vector<uint8_t>;

// Splits a value into four bytes, least significant first: 0x80 gives {0x80, 0, 0, 0}, and
// 0xC0000003 gives {0x03, 0, 0, 0xC0}.
bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// Each test gets a new boot_loader, so no record, erase or memory content carries over between
// tests.
struct loader_fixture : public ::testing::Test {
    boot_loader loader;

    uint8_t write(uint16_t index, uint8_t sub, const bytes& v)
    {
        // The confirmation value is dropped. Callers compare only the returned reason, where 0
        // means accepted.
        uint32_t confirm = 0;
        return loader.write(index, sub, v.data(), uint32_t(v.size()), &confirm);
    }
    uint8_t append(const bytes& v) { return loader.append_download(v.data(), uint32_t(v.size())); }
    // A HEX record piece as the download sequence passes it: mark, n, address, type, payload.
    static bytes piece(uint8_t type, uint16_t address, const bytes& payload)
    {
        // The address goes low byte first: piece(0, 0x4000, {0x55}) gives {':', 1, 0x00, 0x40, 0,
        // 0x55}, with the payload after the five header bytes.
        bytes p = {':', uint8_t(payload.size()), uint8_t(address), uint8_t(address >> 8), type};
        p.resize(5 + payload.size());
        std::copy(payload.begin(), payload.end(), p.begin() + 5);
        return p;
    }
    // Flash of type 1 (megabyte slot 0x80), sectors first..last.
    void hex_control(uint8_t first, uint8_t last, uint8_t control = 0x01)
    {
        ASSERT_EQ(write(boot_index::hex_control, 0, {control, 1, first, last}), 0);
        ASSERT_EQ(write(boot_index::high_part, 0, le32(0x80)), 0);
    }
};

TEST_F(loader_fixture, value_objects_refuse_what_does_not_fit)
{
    struct row {
        const char* name;
        uint16_t index;
        uint8_t sub;
        bytes value;
        uint8_t reason;
    };
    // The rows fix what each index takes. 0x30F0 wants bit 0 set and 0x30F4 wants it clear. Flash
    // code 7 and 3-byte controls are refused. Subindex 1 is valid on 0x30F0 but not on 0x30F8. The
    // high part takes 2 bytes where the length does not.
    const row rows[] = {
        {"HEX control into flash", 0x30F0, 0, {0x01, 1, 1, 2}, 0},
        {"HEX control into RAM", 0x30F0, 1, {0x41, 0, 0, 0}, 0},
        {"HEX control without bit 0", 0x30F0, 0, {0x00, 1, 1, 2}, boot_reason::wrong_parameters},
        {"binary control with bit 0", 0x30F4, 0, {0x01, 1, 1, 2}, boot_reason::wrong_parameters},
        {"flash code of no controller", 0x30F4, 0, {0x00, 7, 1, 2}, boot_reason::wrong_parameters},
        {"control subindex 2", 0x30F0, 2, {0x01, 1, 1, 2}, boot_reason::illegal_subindex},
        {"control of 3 bytes", 0x30F0, 0, {0x01, 1, 1}, boot_reason::wrong_parameters},
        {"upload control into RAM subindex", 0x30F8, 1, {0x01, 0, 0, 0}, boot_reason::illegal_subindex},
        {"high part of 2 bytes", 0x30FB, 0, {0x80, 0}, 0},
        {"length of 2 bytes", 0x30F5, 0, {0x10, 0}, boot_reason::wrong_parameters},
        {"address subindex 1", 0x30F6, 1, le32(0), boot_reason::illegal_subindex},
        {"a domain written as a value", 0x30F1, 0, le32(0), boot_reason::wrong_parameters},
        {"unknown index", 0x3000, 0, le32(0), boot_reason::illegal_index},
        {"connect value", 0x30FC, 0, le32(0x12345678), 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(write(r.index, r.sub, r.value), r.reason) << r.name;
}

TEST_F(loader_fixture, domains_open_only_after_their_records)
{
    // Nothing opens before a control record. After a binary control, the binary domain still needs
    // both length and address, and the HEX domain stays closed because the control was binary.
    EXPECT_EQ(loader.open_download(boot_index::hex_domain, 0, 0), boot_reason::not_started);
    ASSERT_EQ(write(boot_index::bin_control, 1, {0x40, 0, 0, 0}), 0);
    EXPECT_EQ(loader.open_download(boot_index::bin_domain, 0, 0), boot_reason::not_started) << "no length, no address";
    EXPECT_EQ(loader.open_download(boot_index::hex_domain, 0, 0), boot_reason::not_started) << "binary control";
    ASSERT_EQ(write(boot_index::length, 0, le32(4)), 0);
    ASSERT_EQ(write(boot_index::address, 0, le32(0)), 0);
    // A known index that is not a domain is refused as wrong parameters, and an unknown index as
    // illegal. The upload domain without an upload control is refused as not started.
    EXPECT_EQ(loader.open_download(boot_index::length, 0, 0), boot_reason::wrong_parameters);
    EXPECT_EQ(loader.open_download(0x3001, 0, 0), boot_reason::illegal_index);
    std::vector<uint8_t> content;
    EXPECT_EQ(loader.open_upload(boot_index::upload_domain, 0, &content), boot_reason::not_started);
}

TEST_F(loader_fixture, hex_stream_in_any_cut_writes_the_generators_bytes_and_erases_at_the_opening)
{
    test_image::hex_options o;
    o.seed = 7;
    o.data_bytes = 20000;
    o.base = 0x4000;  // sector 1 of type 1, behind the slot
    test_image::hex_image img = test_image::make_hex(o);
    // The pieces from the file's lines (test-local conversion: the byte order of the piece).
    bytes stream;
    // Each text line becomes a piece: the count at hex pair 0, the address at pairs 1 and 2, the
    // type at pair 3, and the payload after it.
    std::istringstream in(img.text);
    std::string line;
    while (std::getline(in, line)) {
        auto byte = [&](size_t i) { return uint8_t(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16)); };
        uint8_t n = byte(0), type = byte(3);
        bytes payload;
        for (uint8_t i = 0; i < n; ++i)
            payload.push_back(byte(4 + i));
        // Types 2 to 5 carry 16-bit values that the text writes high byte first, so each pair is
        // swapped to low byte first.
        if (type == 2 || type == 4 || type == 3 || type == 5)
            for (size_t i = 0; i + 1 < payload.size(); i += 2)
                std::swap(payload[i], payload[i + 1]);  // 16-bit values little-endian
        // Type 5 holds one 32-bit value, so after the pair swaps the two halves trade places too.
        // Text AA BB CC DD becomes BB AA DD CC, then DD CC BB AA: the full value low byte first.
        if (type == 5)
            payload = {payload[2], payload[3], payload[0], payload[1]};
        // byte(1) and byte(2) form the address high byte first, and piece() stores it low byte
        // first.
        bytes p = piece(type, uint16_t(byte(1) << 8 | byte(2)), payload);
        stream.insert(stream.end(), p.begin(), p.end());
    }
    // At 25 ms per sector, erasing sectors 1 to 4 at the opening gives the 4 × 25 = 100 ms reply
    // delay checked below.
    loader.set_erase_delay(25);
    // Zeros at 0x08004000, the image base inside flash. The flash rule refuses bytes that are not
    // erased, so the stream's writes there succeed only if the opening erased them.
    loader.memory().write(0x08004000, bytes(16, 0x00).data(), 16);  // old firmware, erased by the opening
    hex_control(1, 4);
    ASSERT_EQ(loader.open_download(boot_index::hex_domain, 0, 0), 0);
    EXPECT_EQ(loader.take_reply_delay_ms(), 4u * 25);
    // Cut lengths from 0 to 70, drawn with a fixed seed, split pieces at arbitrary points and
    // include empty appends. The loader has to carry partial pieces from one call to the next.
    std::mt19937 g(3);
    for (size_t pos = 0; pos < stream.size();) {
        size_t n = std::min<size_t>(stream.size() - pos, std::uniform_int_distribution<size_t>(0, 70)(g));
        ASSERT_EQ(append(bytes(stream.begin() + long(pos), stream.begin() + long(pos + n))), 0) << "at " << pos;
        pos += n;
    }
    ASSERT_EQ(loader.finish_download(), 0);
    // Runs are read back at 0x08000000 plus their address. The log must hold exactly the control
    // record, one erase of sectors 1 to 4, and the start.
    for (const auto& r : img.runs)
        ASSERT_EQ(loader.memory().read(0x08000000 + r.address, uint32_t(r.bytes.size())), r.bytes) << std::hex << r.address;
    EXPECT_EQ(loader.start_address(), o.base);
    EXPECT_EQ(loader.take_event(), boot_loader::event::start_application);
    EXPECT_EQ(loader.log(), (std::vector<std::string>{"control 30F0 0 01 01 01 04", "erase 1-4", "start application"}));
}

TEST_F(loader_fixture, flash_accepts_erased_bytes_of_erased_sectors_only)
{
    struct row {
        const char* name;
        uint16_t address;  // within the slot
        uint8_t reason;
    };
    // Only sector 1 is erased at the opening.
    hex_control(1, 1);
    ASSERT_EQ(loader.open_download(boot_index::hex_domain, 0, 0), 0);
    const row rows[] = {
        {"erased sector", 0x4000, 0},
        {"same byte again", 0x4000, boot_reason::not_erased},
        {"sector not erased", 0x8000, boot_reason::not_erased},
        {"boot sector", 0x0010, boot_reason::boot_sector},
    };
    // Each row appends one byte and then reopens the domain, so every row starts on an open domain
    // whatever the row before returned. The second row shows that reopening leaves the written
    // byte in place.
    for (const auto& r : rows) {
        EXPECT_EQ(append(piece(0, r.address, {0x55})), r.reason) << r.name;
        loader.open_download(boot_index::hex_domain, 0, 0);
    }
    // A type 4 piece with {0x10, 0x00} is the 16-bit value 0x0010. Under Intel HEX rules that is
    // an extended linear address of 0x00100000, so the next data byte falls past the flash.
    EXPECT_EQ(append(piece(4, 0, {0x10, 0x00})), 0);
    EXPECT_EQ(append(piece(0, 0, {0x55})), boot_reason::too_large) << "beyond the flash";
    // Sectors 0 to 1 pass as a value. The refusal comes only at the opening, whose erase would
    // include the boot sector.
    EXPECT_EQ(write(boot_index::hex_control, 0, {0x01, 1, 0, 1}), 0);
    EXPECT_EQ(loader.open_download(boot_index::hex_domain, 0, 0), boot_reason::boot_sector) << "erase of sector 0";
}

TEST_F(loader_fixture, binary_ranges_write_from_their_address_and_keep_their_length)
{
    // RAM of the first controllers at 0xC0000: segment 0xC000.
    ASSERT_EQ(write(boot_index::bin_control, 1, {0x40, 0, 0, 0}), 0);
    ASSERT_EQ(write(boot_index::length, 0, le32(5)), 0);
    ASSERT_EQ(write(boot_index::address, 0, le32(0xC0000000u | 3)), 0);
    // The address's upper 16 bits are a segment and the lower 16 an offset: 0xC000 × 16 + 3 =
    // 0xC0003, where the bytes land.
    ASSERT_EQ(loader.open_download(boot_index::bin_domain, 0, 0), 0);
    EXPECT_EQ(append({1, 2, 3}), 0);
    // With 3 of 5 bytes written, three more would make 6, and they are refused whole. The single
    // byte after them is still taken, which brings the count to 4.
    EXPECT_EQ(append({4, 5, 6}), boot_reason::too_large);
    EXPECT_EQ(append({4}), 0);
    // Finishing with 4 of 5 bytes fails, and the range is then written again from a fresh opening.
    EXPECT_EQ(loader.finish_download(), boot_reason::wrong_parameters) << "one byte short";
    ASSERT_EQ(loader.open_download(boot_index::bin_domain, 0, 0), 0);
    EXPECT_EQ(append({9, 8, 7, 6, 5}), 0);
    EXPECT_EQ(loader.finish_download(), 0);
    // The sixth byte reads 0xFF, so nothing is written past the declared length.
    EXPECT_EQ(loader.memory().read(0xC0003, 6), (bytes{9, 8, 7, 6, 5, 0xFF}));
    EXPECT_EQ(loader.take_event(), boot_loader::event::none) << "bit 6 set: stays";
    EXPECT_EQ(loader.log().back(), "range C0003 5");
    // Outside every RAM window.
    ASSERT_EQ(write(boot_index::bin_control, 1, {0x40, 0, 0, 0}), 0);
    ASSERT_EQ(write(boot_index::length, 0, le32(1)), 0);
    // Segment 0x1000 gives 0x10000. The opening still succeeds; the range is refused only when
    // bytes arrive.
    ASSERT_EQ(write(boot_index::address, 0, le32(0x10000000)), 0);
    ASSERT_EQ(loader.open_download(boot_index::bin_domain, 0, 0), 0);
    EXPECT_EQ(append({1}), boot_reason::too_large);
}

// The redesign's flash configuration comes with the type code of the first controllers (the
// settings file both share) and the megabyte slot 0x80: it is erased and written in the
// redesign's sector 11 at 0x80E0000, and the first controllers' sector 11 keeps its bytes.
TEST_F(loader_fixture, a_binary_image_goes_to_the_flash_its_megabyte_slot_reaches)
{
    loader.memory().write(0xB0000, bytes{1, 2, 3, 4}.data(), 4);
    loader.memory().write(0x80E0000, bytes{5, 5, 5, 5}.data(), 4);
    // A binary control with type code 0 for sectors 11 to 11. With slot 0x80, the address 0xE0000
    // (segment 0xE000) lies at 0x80 × 0x100000 + 0xE0000 = 0x80E0000.
    ASSERT_EQ(write(boot_index::bin_control, 0, {0x00, 0, 11, 11}), 0);
    ASSERT_EQ(write(boot_index::high_part, 0, le32(0x80)), 0);
    ASSERT_EQ(write(boot_index::length, 0, le32(4)), 0);
    ASSERT_EQ(write(boot_index::address, 0, le32(0xE0000000u)), 0);
    ASSERT_EQ(loader.open_download(boot_index::bin_domain, 0, 0), 0);
    EXPECT_EQ(append({9, 8, 7, 6}), 0);
    EXPECT_EQ(loader.finish_download(), 0);
    // The fifth byte reads 0xFF, so sector 11 was erased before the four new bytes replaced the
    // old 5s.
    EXPECT_EQ(loader.memory().read(0x80E0000, 5), (bytes{9, 8, 7, 6, 0xFF}));
    EXPECT_EQ(loader.memory().read(0xB0000, 4), (bytes{1, 2, 3, 4}));
}

TEST_F(loader_fixture, upload_serves_memory_and_starts_the_application_unless_told_to_stay)
{
    loader.memory().write(0x80010, bytes{1, 2, 3}.data(), 3);
    // Control 0x41 has bit 6 set and the loader stays; 0x01 lacks it, and the finished upload
    // starts the application. Every record is written again in each pass.
    for (uint8_t control : {0x41, 0x01}) {
        ASSERT_EQ(write(boot_index::upload_control, 0, {control, 0, 0, 0}), 0);
        ASSERT_EQ(write(boot_index::high_part, 0, {0, 0}), 0);
        ASSERT_EQ(write(boot_index::length, 0, le32(4)), 0);
        // Segment 0x8000 and offset 0x10 give 0x80010. The fourth byte was never written and reads
        // 0xFF.
        ASSERT_EQ(write(boot_index::address, 0, le32(0x80000000u | 0x0010)), 0);
        std::vector<uint8_t> content;
        ASSERT_EQ(loader.open_upload(boot_index::upload_domain, 0, &content), 0);
        EXPECT_EQ(content, (bytes{1, 2, 3, 0xFF}));
        loader.finish_upload();
        EXPECT_EQ(loader.take_event(),
                  control & 0x40 ? boot_loader::event::none : boot_loader::event::start_application);
    }
}

TEST_F(loader_fixture, without_firmware_the_loader_stays)
{
    loader.set_firmware_present(false);
    // The control goes to subindex 1, the RAM form, as in the RAM rows above.
    ASSERT_EQ(write(boot_index::hex_control, 1, {0x01, 0, 0, 0}), 0);
    ASSERT_EQ(loader.open_download(boot_index::hex_domain, 0, 0), 0);
    // A type 2 piece is an extended segment address: 0xC000 × 16 = 0xC0000, so the data byte at
    // offset 0 lands at 0xC0000.
    ASSERT_EQ(append(piece(2, 0, {0x00, 0xC0})), 0);
    ASSERT_EQ(append(piece(0, 0, {1})), 0);
    ASSERT_EQ(loader.finish_download(), 0);
    EXPECT_EQ(loader.take_event(), boot_loader::event::none) << "a RAM transfer brings no firmware";
    EXPECT_EQ(loader.memory().get(0xC0000), 1);
}

TEST_F(loader_fixture, application_answers_the_connect_value_by_restarting_and_nothing_else)
{
    loader.set_application(true);
    uint32_t confirm = 0;
    bytes v = le32(0x55);
    // The connect write succeeds with the restart confirmation and a restart event. After it,
    // control records and openings are refused as not started.
    EXPECT_EQ(loader.write(boot_index::connect, 0, v.data(), 4, &confirm), 0);
    EXPECT_EQ(confirm, boot_restart_confirm);
    EXPECT_EQ(loader.take_event(), boot_loader::event::restart_into_loader);
    EXPECT_EQ(write(boot_index::hex_control, 0, {0x01, 1, 1, 1}), boot_reason::not_started);
    EXPECT_EQ(loader.open_download(boot_index::hex_domain, 0, 0), boot_reason::not_started);
}

TEST_F(loader_fixture, through_the_transfer_server_an_empty_last_segment_ends_the_stream)
{
    boot_sdo_server server(loader, boot_session::usb());
    ASSERT_EQ(write(boot_index::hex_control, 1, {0x41, 0, 0, 0}), 0);
    auto send = [&](const bytes& f) { return server.handle(f.data(), f.size()); };
    // The server speaks CANopen SDO. 0x20 starts a segmented download to index 0x30F1, sent as
    // bytes F1 30, and 0x60 acknowledges it.
    ASSERT_EQ(send({0x20, 0xF1, 0x30, 0, 0, 9, 0, 0}).at(0)[0], 0x60);
    // Segment command 0x00 means toggle 0, more to follow. The 15-byte frame carries both 7-byte
    // pieces and is answered with 0x20.
    bytes seg = {0x00};
    for (uint8_t b : piece(2, 0, {0x00, 0xC0}))
        seg.push_back(b);
    for (uint8_t b : piece(0, 0x20, {7, 8}))
        seg.push_back(b);
    ASSERT_EQ(send(seg).at(0)[0], 0x20);
    // 0x11 sets the toggle bit and the last-segment bit and carries no data. Its answer 0x30 is
    // the toggled segment acknowledgment, and the data byte pair then sits at 0xC0000 + 0x20.
    ASSERT_EQ(send({0x11}).at(0)[0], 0x30) << "no end record: an empty last segment";
    EXPECT_EQ(loader.memory().read(0xC0020, 2), (bytes{7, 8}));
}

TEST(test_image, hex_lines_are_valid_and_use_every_record_kind_asked_for)
{
    struct row {
        const char* name;
        bool crlf, lower;
    };
    // Two forms are generated: LF with upper-case digits, and CR LF with lower-case digits.
    for (const row& r : {row{"LF upper", false, false}, row{"CR LF lower", true, true}}) {
        test_image::hex_options o;
        o.seed = 11;
        o.data_bytes = 64 * 1024;
        o.base = 0x10000;
        o.crlf = r.crlf;
        o.lower_case = r.lower;
        auto img = test_image::make_hex(o);
        std::set<int> types;
        size_t lines = 0, data = 0;
        std::istringstream in(img.text);
        std::string line;
        while (std::getline(in, line)) {
            ++lines;
            // getline splits at LF only, so a CR LF line keeps its CR, which is removed before the
            // fields are read.
            ASSERT_EQ(!line.empty() && line.back() == '\r', r.crlf) << r.name;
            if (r.crlf)
                line.pop_back();
            ASSERT_EQ(line[0], ':');
            ASSERT_EQ(line.size() % 2, 1u);
            if (r.lower) {
                EXPECT_FALSE(std::any_of(line.begin(), line.end(), [](char c) { return c >= 'A' && c <= 'F'; })) << line;
            }
            // By the Intel HEX checksum rule, all byte pairs after the colon, checksum included,
            // sum to 0 modulo 256.
            uint8_t sum = 0;
            for (size_t i = 1; i < line.size(); i += 2)
                sum = uint8_t(sum + std::stoul(line.substr(i, 2), nullptr, 16));
            EXPECT_EQ(sum, 0) << line;
            // Characters 7 and 8 hold the record type, and characters 1 and 2 the data count,
            // which type 0 records add to the data total.
            int type = int(std::stoul(line.substr(7, 2), nullptr, 16));
            types.insert(type);
            if (type == 0)
                data += std::stoul(line.substr(1, 2), nullptr, 16);
        }
        EXPECT_EQ(lines, img.records);
        EXPECT_EQ(data, o.data_bytes);
        EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4, 5})) << r.name;
        size_t placed = 0;
        for (size_t i = 0; i < img.runs.size(); ++i) {
            placed += img.runs[i].bytes.size();
            // Each run must start beyond the end of the one before, leaving at least one byte of
            // gap. The run sizes must add up to the requested data bytes.
            if (i > 0) {
                EXPECT_GT(img.runs[i].address, img.runs[i - 1].address + img.runs[i - 1].bytes.size()) << "a gap";
            }
        }
        EXPECT_EQ(placed, o.data_bytes);
        EXPECT_GT(img.runs.size(), 10u) << "gaps";
    }
}

TEST(test_image, binary_has_0xff_only_in_the_runs_asked_for)
{
    // Runs {10, 255} and {400, 256} cover indexes 10 to 264 and 400 to 655. Every other byte must
    // be something other than 0xFF.
    auto b = test_image::make_binary(5, 1000, {{10, 255}, {400, 256}});
    for (size_t i = 0; i < b.size(); ++i)
        ASSERT_EQ(b[i] == 0xFF, (i >= 10 && i < 265) || (i >= 400 && i < 656)) << i;
}

}  // namespace
