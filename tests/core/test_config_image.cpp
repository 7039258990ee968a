/*
 * Tests the little-endian byte views and the fixed layout of the configuration image: bounded text
 * fields, field tables that must match the typed accessors, the defaults `reset_config_image`
 * writes, the parameter step table, cluster numbering, default function records, reserved-word
 * checks and the variant flags. Most tests build a local `config_image`, reset it, change a few
 * fields and read them back through a second path, so a wrong offset or width shows as a mismatch.
 * The working-image tests use global state, so they call `core_reset_for_tests` before and after.
 */
#include <gtest/gtest.h>

#include "core/image/config_image.h"
#include "core/image/working_image.h"

namespace {

using namespace image_layout;

TEST(ByteRecord, LittleEndianAccessorsSignExtendAndTruncate)
{
    // Bytes 0-1 give u16 0x1234; bytes 2-3 give 0xFFFE, read signed as -2; bytes 4-7 give
    // 0x80000080, read both unsigned and signed.
    uint8_t raw[8] = {0x34, 0x12, 0xFE, 0xFF, 0x80, 0x00, 0x00, 0x80};
    const_byte_view v(raw, sizeof raw);
    EXPECT_EQ(v.u16(0), 0x1234);
    EXPECT_EQ(v.i16(2), -2);
    EXPECT_EQ(v.i8(4), -128);
    EXPECT_EQ(v.u8(4), 0x80);
    EXPECT_EQ(v.u32(4), 0x80000080u);
    EXPECT_EQ(v.i32(4), int32_t(0x80000080u));
    // unaligned access
    EXPECT_EQ(v.u16(1), 0xFE12);

    byte_view w(raw, sizeof raw);
    const field_desc s16{"s", 1, 2, field_kind::signed_int};
    const field_desc u8f{"u", 0, 1, field_kind::unsigned_int};
    // 40000 is 0x9C40; kept to 16 bits and read back signed, that is 40000 - 65536 = -25536.
    w.set(s16, 40000);  // kept to 16 bits, as the device does
    EXPECT_EQ(w.get(s16), -25536);
    // A negative value written to a one-byte unsigned field keeps its low byte, so -1 becomes 255.
    w.set(u8f, -1);
    EXPECT_EQ(w.get(u8f), 255);
    // s16 covers bytes 1-2 only, so byte 3 keeps its 0xFF.
    EXPECT_EQ(raw[3], 0xFF);  // neighbours untouched
}

TEST(ByteRecord, TextFieldsStayTerminatedAndBounded)
{
    uint8_t raw[6];
    std::memset(raw, 'x', sizeof raw);
    byte_view w(raw, sizeof raw);
    // The field is bytes 1-4: three characters fit, byte 4 takes the terminator and the rest of
    // the input is cut off.
    w.set_text(1, 4, "abcdefgh");
    EXPECT_EQ(w.text(1, 4), "abc");
    EXPECT_EQ(raw[4], 0);
    EXPECT_EQ(raw[5], 'x');
    // a field without terminator reads to its end and no further
    std::memset(raw, 'y', sizeof raw);
    EXPECT_EQ(w.text(0, 3), "yyy");
}

TEST(ConfigImage, LayoutTablesCoverEveryByte)
{
    EXPECT_TRUE(field_table_well_formed(settings_header_fields(), true));
    EXPECT_TRUE(field_table_well_formed(function_record_fields(), true));
    EXPECT_TRUE(field_table_well_formed(tool_type_slot_fields(), true));
    EXPECT_TRUE(field_table_well_formed(tool_slot_fields(), true));
    EXPECT_EQ(settings_header_fields().count, 77u);
    config_image img;
    // Function records start at byte 552 and are 184 bytes each, so record 1 starts at 736.
    EXPECT_EQ(img.function(1).data() - img.data(), 552 + 184);
    // 552 + 512 × 184 = 94760: the tool-type slots, 208 bytes each, begin right after 512 function
    // records.
    EXPECT_EQ(img.tool_type(255).data() - img.data(), 94760 + 255 * 208);
    // Tool slots are 252 bytes; slot 499 ends at byte 274008.
    EXPECT_EQ(img.tool(499).data() - img.data() + 252, 274008);
}

TEST(ConfigImage, FieldTablesAgreeWithTheAccessors)
{
    // header: one signed 32-bit entry per settings field, in the order of the defaults table
    const field_table& h = settings_header_fields();
    const auto& infos = settings_field_infos();
    // Every header entry is a 4-byte signed word, and the table must list them at the same offsets
    // as `settings_field_infos`.
    for (size_t i = 0; i < header_field_count; ++i) {
        EXPECT_EQ(h[i].offset, infos[i].offset);
        EXPECT_EQ(h[i].width, 4u);
        EXPECT_EQ(h[i].kind, field_kind::signed_int);
    }
    EXPECT_EQ(h.find("mac_id")->offset, uint32_t(hdr::mac_id));
    EXPECT_EQ(h.find("pb_cmd_options")->offset, uint32_t(hdr::pb_cmd_options));

    // function record: a value written through the table reads back through the accessor
    config_image img;
    function_record r = img.function(511);
    int32_t v = -1000;
    // Each integer field gets a different value, 77 apart, so a field written over a neighbour
    // reads back wrong.
    for (const field_desc& f : function_record_fields()) {
        if (!f.is_integer())
            continue;
        r.set(f, v);
        EXPECT_EQ(r.field(f.offset), v) << f.name;
        v += 77;
    }
    // Eighteen characters go into a 16-byte name field.
    r.set_text(*function_record_fields().find("Name"), "0123456789ABCDEFGH");
    EXPECT_EQ(r.name(), "0123456789ABCDE");  // 15 characters and the terminator
    // `fr::mode` still holds the second value written, -923, so the name field did not overwrite
    // it.
    EXPECT_EQ(r.field(fr::mode), -1000 + 77);  // the name never spills
    // Record 511 is the last function record; its writes must stop before the first tool-type
    // slot.
    EXPECT_EQ(img.tool_type(0).u8(0), 0);      // nor does the last record
}

TEST(ConfigImage, ResetSetsEveryTabledDefault)
{
    // Rows of the settings table as documented: offset, default, parameter, high-byte
    // parameter (-1: none).
    struct row {
        uint32_t offset;
        int32_t def;
        int16_t param, high;
    };
    // Each row is checked against `settings_field_infos()[offset / 4]`, since header fields are 4
    // bytes each and indexed in offset order.
    const row samples[] = {
        {0, 0x344B, -1, -1},  // the format code travels to no parameter
        {48, 50, 35, -1},
        {72, 27000, 40, -1},
        {116, 0, -1, -1},  // nor do the variant bits
        {120, 0, 22, 23},  // 16-bit values travel as two parameters
        {136, 4000, 7, 8},
        {140, 13000, 9, 10},
        {200, 63, 80, -1},
        {248, 10, 92, -1},
        {280, 0x10111111, 107, -1},
        {288, 5000, 106, -1},
        {300, 0, 110, -1},
    };
    for (const row& r : samples) {
        const settings_field_info& f = settings_field_infos()[r.offset / 4];
        EXPECT_EQ(f.offset, r.offset);
        EXPECT_EQ(f.default_value, r.def) << "field " << r.offset;
        EXPECT_EQ(f.param, r.param) << "field " << r.offset;
        EXPECT_EQ(f.param_high, r.high) << "field " << r.offset;
    }

    config_image img;
    // 0x5A marks the bytes reset must not touch, so any byte still 0x5A was left alone.
    std::memset(img.data(), 0x5A, img.size());  // a dirty image
    reset_config_image(img);
    const_settings_header h = img.header();
    for (const settings_field_info& f : settings_field_infos()) {
        EXPECT_EQ(h.field(f.offset), f.default_value) << f.name;
        EXPECT_EQ(settings_default(f.offset), f.default_value) << f.name;
    }
    // Header bytes 304 to 551 are all set to 0xFF.
    for (uint32_t i = 304; i < 552; ++i)
        ASSERT_EQ(img.data()[i], 0xFF) << i;
    for (uint32_t n = 0; n < function_count; ++n) {
        const_function_record r = img.function(n);
        ASSERT_FALSE(r.in_use());
        // In each function record reset clears the in-use mark, sets bytes 104-183 to 0xFF and
        // leaves the rest, for example byte 20, as it was.
        for (uint32_t i = 104; i < 184; ++i)
            ASSERT_EQ(r.u8(i), 0xFF);
        ASSERT_EQ(r.u8(20), 0x5A);  // free records keep their other bytes
    }
    for (uint32_t n = 0; n < tool_type_count; ++n) {
        const_tool_type_slot s = img.tool_type(n);
        ASSERT_EQ(s.in_use_flag(), 0);
        ASSERT_EQ(s.u8(182), 0x5A);
        // Tool-type slots: in-use flag 0, bytes 183-207 set to 0xFF, byte 182 kept.
        for (uint32_t i = 183; i < 208; ++i)
            ASSERT_EQ(s.u8(i), 0xFF);
    }
    for (uint32_t n = 0; n < tool_count; ++n) {
        const_tool_slot s = img.tool(n);
        ASSERT_EQ(s.in_use_flag(), 0);
        // Tool slots: in-use flag 0, bytes 226-250 set to 0xFF, bytes 225 and 251 kept.
        for (uint32_t i = 226; i < 251; ++i)
            ASSERT_EQ(s.u8(i), 0xFF);
        ASSERT_EQ(s.u8(251), 0x5A);  // the last byte is left alone
        ASSERT_EQ(s.u8(225), 0x5A);
    }
}

TEST(ConfigImage, ParameterStepsFollowTheHeaderTable)
{
    const auto& steps = parameter_steps();
    // The steps must carry the parameter numbers of `parameter_number_table` in the same order.
    for (size_t k = 0; k < parameter_step_count; ++k)
        EXPECT_EQ(steps[k].param, parameter_number_table[k]) << k;
    EXPECT_EQ(steps[18].field_offset, 76u);
    EXPECT_EQ(steps[19].field_offset, 80u);
    EXPECT_EQ(steps[19].param, 0);
    // A 16-bit header value takes two steps, low byte then high byte: offset 120 gives steps 28
    // and 29, matching parameters 22 and 23 in the sample table.
    EXPECT_EQ(steps[28].field_offset, 120u);
    EXPECT_EQ(steps[28].part, value_part::low_byte);
    EXPECT_EQ(steps[29].part, value_part::high_byte);
    EXPECT_EQ(steps[34].field_offset, 132u);
    EXPECT_EQ(steps[38].field_offset, 140u);
    EXPECT_EQ(steps[38].part, value_part::high_byte);
    EXPECT_EQ(steps[39].field_offset, 144u);
    EXPECT_EQ(steps[78].field_offset, 300u);
    EXPECT_EQ(steps[65].param, 92);
    EXPECT_EQ(steps[69].param, 96);
}

TEST(ConfigImage, ClusterMembersByNumber)
{
    // A start or teach of an end commands the whole cluster through its right and left side.
    struct row {
        uint32_t n, member;
        bool end;
        uint32_t right, left;
    };
    // Records form groups of four: member is n mod 4, members 0 and 3 are ends, and right and left
    // are the group base plus 1 and 2; for 510 that is member 2, base 508, sides 509 and 510.
    const row rows[] = {
        {0, 0, true, 1, 2},        {1, 1, false, 1, 2},      {2, 2, false, 1, 2}, {3, 3, true, 1, 2},
        {4, 0, true, 5, 6},        {6, 2, false, 5, 6},      {7, 3, true, 5, 6},  {509, 1, false, 509, 510},
        {510, 2, false, 509, 510}, {511, 3, true, 509, 510},
    };
    for (const row& r : rows) {
        EXPECT_EQ(fr::cluster_member(r.n), r.member) << r.n;
        EXPECT_EQ(fr::cluster_end(r.n), r.end) << r.n;
        EXPECT_EQ(fr::cluster_right(r.n), r.right) << r.n;
        EXPECT_EQ(fr::cluster_left(r.n), r.left) << r.n;
    }
}

TEST(ConfigImage, DefaultFunctionRecordFollowsTheHeader)
{
    config_image img;
    reset_config_image(img);
    // The cleared record is built from the header handed in, not read from the image's records.
    function_record_bytes bytes = function_record_clear(img.header());
    const_function_record r(bytes.data());
    EXPECT_FALSE(r.in_use());
    EXPECT_EQ(r.name(), "");
    EXPECT_EQ(r.field(fr::mode), 1);
    EXPECT_EQ(r.field(fr::back_mode), 0);
    EXPECT_EQ(r.field(fr::teach_limit), 27000);
    EXPECT_EQ(r.field(fr::tolerance), 300);
    EXPECT_EQ(r.field(fr::out1), 1);
    EXPECT_EQ(r.field(fr::out2), 2);
    EXPECT_EQ(r.field(fr::out3), 2);
    EXPECT_EQ(r.field(fr::out4), 1);
    EXPECT_EQ(r.field(fr::next_func), -1);
    EXPECT_EQ(r.field(fr::ko_func), -1);
    EXPECT_EQ(r.field(fr::object_pos), 0);
    EXPECT_EQ(r.field(fr::counter), 0);
    // Bytes 104-183 of a cleared record are 0xFF, as reset leaves them in free records.
    for (uint32_t i = 104; i < 184; ++i)
        ASSERT_EQ(r.u8(i), 0xFF);

    // the defaults follow the header handed in
    settings_header h = img.header();
    const std::pair<uint32_t, uint32_t> follow[] = {
        {hdr::def_mode, fr::mode},           {hdr::def_back_angle, fr::back_angle},
        {hdr::def_area_rel, fr::flags},      {hdr::def_intensity, fr::intensity},
        {hdr::def_warn_min, fr::warn_min},   {hdr::def_warn_max, fr::warn_max},
        {hdr::def_err_min, fr::err_min},     {hdr::def_err_max, fr::err_max},
        {hdr::def_back_mode, fr::ko_back_mode},
    };
    int32_t v = 11;
    for (const auto& f : follow)
        h.set_field(f.first, v++);
    // `r` was made on the storage of `bytes`, so after this assignment it shows the record cleared
    // under the changed header.
    bytes = function_record_clear(img.header());
    v = 11;
    for (const auto& f : follow)
        EXPECT_EQ(r.field(f.second), v++) << f.second;
}

TEST(ConfigImage, ReservedWordsAreCheckedOnlyInRecordsInUse)
{
    config_image img;
    reset_config_image(img);
    EXPECT_TRUE(reserved_words_valid(img));  // 0xFFFFFFFF words are -1
    // Value 5 is written into a reserved word of record 7 while the record is still free.
    img.function(7).set_field(fr::reserved + 8, 5);
    EXPECT_TRUE(reserved_words_valid(img));  // free: never inspected
    img.function(7).set_in_use(true);
    EXPECT_FALSE(reserved_words_valid(img));
    img.function(7).set_field(fr::reserved + 8, 0);
    EXPECT_TRUE(reserved_words_valid(img));
    // 0 and -1 pass in a record in use; 0x00FF does not.
    img.function(7).set_field(fr::reserved + 76, 0x00FF);
    EXPECT_FALSE(reserved_words_valid(img));
}

TEST(WorkingImage, ResetShowsNoDeviceYet)
{
    core_reset_for_tests();
    // Set beforehand so the test can show that `reset_working_image` clears it.
    g_images().no_file_loaded = true;
    reset_working_image();
    EXPECT_EQ(g_config_image().header().field(hdr::format_code), 0x344B);
    EXPECT_EQ(g_device().info_text, "----------");
    EXPECT_FALSE(g_images().no_file_loaded);
    EXPECT_NE(g_config_image(), g_reference_image());  // the reference is left alone
    core_reset_for_tests();
    // `core_reset_for_tests` puts back a default-constructed image.
    EXPECT_EQ(g_config_image(), config_image());
}

TEST(WorkingImage, VariantBitsSetTheFlags)
{
    struct row {
        int32_t bits, stored;
        int family, pm, vb2, vb3;
    };
    // Bit 0 sets the family flag, bit 1 `pm_capable`, bit 2 and bit 3 the two variant bits; 9
    // (binary 1001) gives family and bit 3. A stored -1 becomes 0 and sets none.
    const row rows[] = {
        {-1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0}, {2, 2, 0, 1, 0, 0},
        {6, 6, 0, 1, 1, 0},  {9, 9, 1, 0, 0, 1}, {15, 15, 1, 1, 1, 1},
    };
    for (const auto& r : rows) {
        config_image img;
        reset_config_image(img);
        img.header().set_field(hdr::variant_bits, r.bits);
        program_variant d;
        // Starting at 1 shows that a 0 bit clears the flag rather than leaving it.
        d.pm_capable = 1;  // every flag is set afresh
        apply_variant_bits(img, d);
        EXPECT_EQ(img.header().field(hdr::variant_bits), r.stored) << r.bits;
        EXPECT_EQ(d.family_flag, r.family) << r.bits;
        EXPECT_EQ(d.pm_capable, r.pm) << r.bits;
        EXPECT_EQ(d.variant_bit2, r.vb2) << r.bits;
        EXPECT_EQ(d.variant_bit3, r.vb3) << r.bits;
        // Function 0 is in use exactly when the family flag is set.
        EXPECT_EQ(img.function(0).in_use(), r.family == 1) << r.bits;
    }
}

TEST(WorkingImage, BasicSidesFollowFunctionZero)
{
    config_image img;
    reset_config_image(img);
    img.header().set_field(hdr::variant_bits, 1);
    function_record r0 = img.function(0);
    r0.set_field(fr::teach_limit, 12000);
    r0.set_field(fr::tolerance, 150);
    r0.set_field(fr::intensity, 2);
    program_variant d;
    apply_variant_bits(img, d);
    // With the family bit, function 0 is marked in use and its teach limit, tolerance and
    // intensity are copied to 1 and 2, with function 2 taking the negated teach limit.
    EXPECT_TRUE(img.function(0).in_use());  // marked even though the file had it free
    EXPECT_EQ(img.function(1).field(fr::teach_limit), 12000);
    EXPECT_EQ(img.function(2).field(fr::teach_limit), -12000);
    for (uint32_t n : {1u, 2u}) {
        EXPECT_EQ(img.function(n).field(fr::tolerance), 150);
        EXPECT_EQ(img.function(n).field(fr::intensity), 2);
    }

    // the cluster form keeps its sides
    img.function(0).set_field(fr::flags, fr::flag_cluster);
    img.function(0).set_field(fr::teach_limit, 500);
    apply_variant_bits(img, d);
    EXPECT_EQ(img.function(1).field(fr::teach_limit), 12000);

    // the global form works on the working image
    core_reset_for_tests();
    reset_working_image();
    // Bit 1 alone turns on `pm_capable` in the global program variant.
    g_config_image().header().set_field(hdr::variant_bits, 2);
    variant_from_image();
    EXPECT_EQ(g_program_variant().pm_capable, 1);
    core_reset_for_tests();
}

}  // namespace
