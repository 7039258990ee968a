// Every request builder against the simulated controller: the bytes it sends, the pieces it
// takes, the time-outs it waits, what it does with "no data" and with failures.
#include <functional>
#include <numeric>
#include <set>

#include "core/device/reply_dispatcher.h"
#include "tests/core/link_test_util.h"
#include "core/device/request_rules.h"
#include "core/text/text_tables.h"
#include "tests/core/device_sim_fixture.h"

namespace dp = device_protocol;

namespace {

// Copies n bytes of a frame starting at index from, so an expectation can compare a slice of the
// wire frame with a literal byte list.
std::vector<uint8_t> bytes(const device_frame& f, size_t from, size_t n)
{
    return std::vector<uint8_t>(f.data() + from, f.data() + from + n);
}
// Fills n bytes with seed + 7 × i, cut to a byte (seed 3 gives 3, 10, 17, ...); because 7 is odd,
// no value repeats within any 256-byte run, so a byte landing at the wrong offset shows as a
// mismatch.
std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 7);
    return v;
}
using B = std::vector<uint8_t>;

}  // namespace

using DeviceCommands = device_sim_test;

// Reads parameter 28 and writes parameter 3 through the simulator, checking the request bytes and
// the wait each exchange was given: 10000 for the read, 60000 for the write.
TEST_F(DeviceCommands, ParameterReadAndWrite)
{
    error_record e;
    uint8_t v[4] = {};
    ASSERT_TRUE(dev_read_param(28, 4, v, e)) << e.code;
    EXPECT_EQ(v[0], 0x20);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(bytes(sent[0], 1, 6), (B{0xBB, 0x23, 0x02, 28, 0, 0}));
    EXPECT_EQ(timeouts[0], 10000);

    // forget() starts a fresh record of sent frames and time-outs, so sent[0] and timeouts[0]
    // below refer to the write alone; without it they would still hold the read.
    forget();
    const uint8_t value[4] = {0x34, 0x12, 0, 0};
    // The value bytes 0x34, 0x12, 0, 0 go out in that order after the parameter number, and the
    // simulator stores 0x1234, so the value travels low byte first.
    ASSERT_TRUE(dev_write_param(3, 4, value, e)) << e.code;
    EXPECT_EQ(bytes(sent[0], 1, 10), (B{0xBB, 0x03, 0x06, 3, 0, 0x34, 0x12, 0, 0, 0}));
    EXPECT_EQ(timeouts[0], 60000);
    EXPECT_EQ(world().parameters[3], 0x1234);

    // A refusal carries no argument for the text.
    EXPECT_FALSE(dev_write_param(250, 4, value, e));
    // Parameter 250 is refused by the simulated controller: the error is typed as the device's,
    // with code 6 and no argument kind for building its message.
    EXPECT_EQ(e.type, err_type_device);
    EXPECT_EQ(e.code, 6);
    EXPECT_EQ(e.argument_kind, err_arg_none);
}

// Writes and reads back clone-area blocks at lengths around multiples of 49, then checks the split
// offsets, the zero fill, a refused area and how the waits between pieces were guarded.
TEST_F(DeviceCommands, MemoryBlocksTravelInPiecesOf49)
{
    struct {
        uint32_t length;
        size_t frames;
    } cases[] = {{0, 0}, {1, 1}, {49, 1}, {50, 2}, {98, 2}, {99, 3}};
    for (auto c : cases) {
        SCOPED_TRACE(c.length);
        // The seed is the length itself, so each case writes different bytes, and a read that
        // returned an earlier case's data would fail.
        auto data = pattern(c.length, uint8_t(c.length));
        error_record e;
        forget();
        ASSERT_TRUE(dev_write_block(dp::memory_area_clone, data.data(), 0x100, c.length, e)) << e.code;
        // A run of writes ends with a status round trip.
        EXPECT_EQ(sent.size(), c.frames);
        // The closing status round trip is counted apart from sent, and it is skipped when no
        // piece went out.
        EXPECT_EQ(status_requests, c.frames ? 1 : 0);
        std::vector<uint8_t> back(c.length);
        forget();
        ASSERT_TRUE(dev_read_block(dp::memory_area_clone, back.data(), 0x100, c.length, e)) << e.code;
        EXPECT_EQ(sent.size(), c.frames);
        EXPECT_EQ(back, data);
        EXPECT_FALSE(link_held());  // the link is free again after every transfer
    }
    // 50 bytes: 49 from the offset, then 1 more.
    std::vector<uint8_t> back(50);
    error_record e;
    forget();
    ASSERT_TRUE(dev_read_block(dp::memory_area_clone, back.data(), 0x1000, 50, e));
    ASSERT_EQ(sent.size(), 2u);
    // In the second piece, the offset bytes 0x31, 0x10 are 0x1031 = 0x1000 + 49, and its length
    // byte is the remaining 1.
    EXPECT_EQ(bytes(sent[0], 1, 9), (B{0xBB, 0x25, 0x06, 3, 0x00, 0x10, 0, 0, 49}));
    EXPECT_EQ(bytes(sent[1], 1, 9), (B{0xBB, 0x25, 0x06, 3, 0x31, 0x10, 0, 0, 1}));
    forget();
    // The zero fill splits into the same 49-byte pieces as a data write; only its first piece is
    // checked here.
    ASSERT_TRUE(dev_write_zero_block(dp::memory_area_clone, 0x1000, 50, e));
    EXPECT_EQ(bytes(sent[0], 1, 9), (B{0xBB, 0x05, 0x3B, 3, 0x00, 0x10, 0, 0, 49}));
    EXPECT_EQ(world().clone_area[0x1000], 0);

    // A bad area ends at the first piece with the controller's error.
    forget();
    // Area 7 is rejected on the first piece with device code 24, so the second piece is never
    // sent, and the link hold is still released on this failure path.
    EXPECT_FALSE(dev_read_block(7, back.data(), 0, 50, e));
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(e.type, err_type_device);
    EXPECT_EQ(e.code, 24);
    EXPECT_FALSE(link_held());
    // Every event pass between pieces ran with the link timer kept out, no tick at all.
    EXPECT_GT(ui_.passes, 0);
    EXPECT_EQ(ui_.passes_unguarded, 0);
    EXPECT_EQ(ui_.passes_outside_block, 0);
}

// A 222-byte record goes out and comes back in five pieces, with the piece number in each header;
// a reply carrying 0x40 answers for a missing or free record.
TEST_F(DeviceCommands, Record222InFivePiecesAndNotFound)
{
    auto rec = pattern(222, 3);
    error_record e;
    ASSERT_TRUE(dev_write_record222(5, true, rec.data(), e)) << e.code;
    ASSERT_EQ(sent.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(bytes(sent[i], 1, 9), (B{0xBB, 0x0C, 0x3B, 5, 0, uint8_t(i), 0, 0, 0})) << i;
    // With 208 = 4 × 52 bytes in the first four pieces, the fifth carries the last 14 bytes at
    // frame offsets 11 to 24.
    EXPECT_EQ(bytes(sent[4], 11, 14), B(rec.begin() + 208, rec.end()));
    EXPECT_EQ(sent[4][25], 0);  // nothing past the last 14 bytes

    forget();
    std::vector<uint8_t> back(222);
    bool found = false;
    ASSERT_TRUE(dev_read_record222(false, 5, found, back.data(), e)) << e.code;
    EXPECT_TRUE(found);
    EXPECT_EQ(back, rec);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(bytes(sent[3], 1, 9), (B{0xBB, 0x2C, 0x3B, 5, 0, 3, 0, 0, 0}));

    // No such record: 0x40 in the first reply, no error, one frame.
    forget();
    found = true;
    // Record 6 was never written, so the first reply carries 0x40: the call still succeeds, found
    // turns false, e.code stays 0, and no further piece is sent.
    ASSERT_TRUE(dev_read_record222(false, 6, found, back.data(), e));
    EXPECT_FALSE(found);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(sent.size(), 1u);

    // A free record: the first reply has 0x40 and ends the write.
    forget();
    // With the used flag false, the request type is 0x4C instead of 0x0C, and the 0x40 in the
    // first reply ends the write after one frame, leaving tool 5 unused.
    ASSERT_TRUE(dev_write_record222(5, false, rec.data(), e));
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][2], 0x4C);
    EXPECT_FALSE(world().tool_used[5]);

    // The record of the last cycle, in the second store.
    world().last_cycle_valid = true;
    // The second store is filled directly in the simulator; the request addresses it with the
    // bytes 0x00, 0x80 after the type 0x2D.
    std::copy(rec.begin(), rec.end(), world().last_cycle.begin());
    forget();
    ASSERT_TRUE(dev_read_record222_8000(found, back.data(), e));
    EXPECT_TRUE(found);
    EXPECT_EQ(back, rec);
    EXPECT_EQ(bytes(sent[0], 1, 5), (B{0xBB, 0x2D, 0x3B, 0x00, 0x80}));
}

// The 179-byte record goes in four pieces; 3 × 56 = 168, so the last one carries the final 11
// bytes from frame offset 7. Record 200 is accepted, record 5 is refused, and a read of unwritten
// record 201 stops after one frame.
TEST_F(DeviceCommands, Record179InFourPiecesVendorTypesReadOnly)
{
    auto rec = pattern(179, 9);
    error_record e;
    ASSERT_TRUE(dev_write_record179(200, true, rec.data(), e)) << e.code;
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(bytes(sent[3], 1, 6), (B{0xBB, 0x08, 0x3B, 200, 0, 3}));
    EXPECT_EQ(bytes(sent[3], 7, 11), B(rec.begin() + 168, rec.end()));

    forget();
    std::vector<uint8_t> back(179);
    bool found = false;
    ASSERT_TRUE(dev_read_record179(200, found, back.data(), e));
    EXPECT_TRUE(found);
    EXPECT_EQ(back, rec);
    EXPECT_EQ(sent.size(), 4u);

    forget();
    ASSERT_TRUE(dev_read_record179(201, found, back.data(), e));
    EXPECT_FALSE(found);
    EXPECT_EQ(sent.size(), 1u);

    forget();
    EXPECT_FALSE(dev_write_record179(5, true, rec.data(), e));
    EXPECT_EQ(e.code, 7);
    EXPECT_EQ(sent.size(), 1u);  // a failed piece is never repeated
}

TEST_F(DeviceCommands, FirstFailureEndsARecordRead)
{
    auto rec = pattern(222, 1);
    error_record e;
    ASSERT_TRUE(dev_write_record222(7, true, rec.data(), e));
    forget();
    // The fault armed on type 0x2C makes the third read piece fail with code 19 and argument 4, so
    // exactly three frames go out.
    arm("error type=0x2C skip=2 code=19 count=3 arg=4");
    std::vector<uint8_t> back(222);
    // found starts true so the test shows that the failed read clears it.
    bool found = true;
    EXPECT_FALSE(dev_read_record222(false, 7, found, back.data(), e));
    EXPECT_FALSE(found);
    EXPECT_EQ(e.code, 19);
    EXPECT_EQ(e.argument, 4);
    EXPECT_EQ(sent.size(), 3u);
}

TEST_F(DeviceCommands, ValueListsOf100Values)
{
    std::vector<int16_t> values(100);
    // Values run from -50 to 49, so negative values travel too; at two bytes each, 100 values make
    // the 200-byte total given in p.
    std::iota(values.begin(), values.end(), int16_t(-50));
    values[10] = -32767;  // a gap mark travels like any value
    dev_progress p{200, 0};
    error_record e;
    ASSERT_TRUE(dev_write_value_list(12, values, p, e)) << e.code;
    ASSERT_EQ(sent.size(), 4u);  // 26 + 26 + 26 + 22 values
    EXPECT_EQ(bytes(sent[3], 1, 9), (B{0xBB, 0x0C, 0x3B, 12, 0, 3, 0, 0, 0x80}));
    // p.done ends exactly at the 200-byte total.
    EXPECT_EQ(p.done, 200u);

    forget();
    ui_.values.clear();
    ui_.value = 0;
    dev_progress r{200, 0};
    // back starts with three unrelated values to show that the read replaces the vector's contents
    // and size instead of appending.
    std::vector<int16_t> back{1, 2, 3};
    bool found = false;
    ASSERT_TRUE(dev_read_value_list(false, 12, 100, r, found, back, e)) << e.code;
    EXPECT_TRUE(found);
    EXPECT_EQ(back, values);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(bytes(sent[0], 1, 9), (B{0xBB, 0x2C, 0x3B, 12, 0, 0, 0, 0, 0x80}));
    // done x 100 / (total + 1), only forward.
    EXPECT_EQ(ui_.values, (std::vector<int>{25, 51, 77, 99}));
    EXPECT_EQ(ui_.passes_unguarded, 0);

    // No data: true, found false, the vector emptied.
    forget();
    // With the first argument true, the type is 0x2D; list 3 has no data, so one frame goes out
    // and the call returns true with found false and back emptied.
    ASSERT_TRUE(dev_read_value_list(true, 3, 100, r, found, back, e));
    EXPECT_FALSE(found);
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][2], 0x2D);
}

TEST_F(DeviceCommands, ValueListWaitsForAStatusReplyInFlight)
{
    // The link timer's status request is out when the transfer starts: its reply must not
    // be taken as the first piece's.
    error_record e;
    // The status request goes out raw through hid_send_frame and is registered as awaited under
    // link_status, as the link timer would leave it.
    device_frame status = make_status_request();
    ASSERT_TRUE(hid_send_frame(status.data(), dp::frame_size, e));
    link_test::expect_request(request_class::link_status, status);
    std::vector<int16_t> values(30, 7);
    dev_progress p{60, 0};
    ASSERT_TRUE(dev_write_value_list(4, values, p, e)) << e.type << "/" << e.code;
    // After the write, the status class is neither waiting nor unanswered, so its reply was routed
    // to it instead of being consumed as the value list's first piece.
    EXPECT_FALSE(reply_waiting(request_class::link_status));
    EXPECT_TRUE(reply_answered(request_class::link_status));
}

TEST_F(DeviceCommands, Records36WaitsLongForTheLast)
{
    auto data = pattern(2016, 5);
    // The first four bytes are 0x2A, 0, 0, 0, and the simulator's configuration number is expected
    // to read 0x2A afterwards.
    data[0] = 0x2A;
    data[1] = data[2] = data[3] = 0;
    error_record e;
    ASSERT_TRUE(dev_write_records36(data.data(), "CUST-7", e)) << e.code;
    // The 2016 bytes are 36 records of 56, one frame each; the last frame's data from offset 7 is
    // bytes 35 × 56 = 1960 to 2015.
    ASSERT_EQ(sent.size(), 36u);
    EXPECT_EQ(bytes(sent[35], 1, 6), (B{0xBB, 0x0A, 0x3B, 0x16, 35, 0x23}));
    EXPECT_EQ(bytes(sent[35], 7, 56), B(data.begin() + 35 * 56, data.end()));
    for (size_t i = 0; i < 35; ++i)
        EXPECT_EQ(timeouts[i], 10000);
    // Every frame but the last waits 10000; only the last waits 60000.
    EXPECT_EQ(timeouts[35], 60000);
    EXPECT_TRUE(world().records36_complete);
    EXPECT_EQ(world().configuration_number, 0x2A);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), world().records36.begin()));
    // Left held for the caller.
    EXPECT_TRUE(link_held_by(link_holder::long_operation));
    // The given text "CUST-7" appears in the single progress title, the progress is not left
    // shown, and its last value is 100.
    ASSERT_EQ(ui_.titles.size(), 1u);
    EXPECT_TRUE(ui_.titles[0].contains("CUST-7"));
    EXPECT_FALSE(ui_.shown);
    EXPECT_EQ(ui_.values.back(), 100);
}

TEST_F(DeviceCommands, StreamPiecesFlagsAndTimeouts)
{
    // Lengths up to 54 fit one piece, while 55 and 108 need two; in every case, only the last
    // piece's index has bit 31 set and waits 60000, and earlier pieces wait 10000.
    struct {
        uint32_t length;
        std::vector<uint32_t> indexes;
        std::vector<uint16_t> waits;
    } cases[] = {
        {20, {0x80000000u}, {60000}},
        {53, {0x80000000u}, {60000}},
        {54, {0x80000000u}, {60000}},
        {55, {0, 0x80000001u}, {10000, 60000}},
        {108, {0, 0x80000001u}, {10000, 60000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        auto data = pattern(c.length, 1);
        forget();
        error_record e;
        ASSERT_TRUE(dev_write_stream(data.data(), c.length, e)) << e.code;
        ASSERT_EQ(sent.size(), c.indexes.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(bytes(sent[i], 1, 4), (B{0xBB, 0x0E, 0x3B, 1}));
            EXPECT_EQ(sent[i].u32(5), c.indexes[i]);
        }
        EXPECT_EQ(timeouts, c.waits);
        EXPECT_TRUE(world().stream_complete);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), world().stream.begin()));
        // Unless the caller holds the link itself, the stream leaves no long_operation hold
        // behind, unlike dev_write_records36.
        EXPECT_FALSE(link_held_by(link_holder::long_operation));
    }
    // A flow that holds the link itself keeps it across the stream.
    {
        forget();
        // The hold taken here lasts until updating leaves scope; the stream must not release it
        // early.
        link_hold updating(link_holder::long_operation);
        auto data = pattern(20, 1);
        error_record e;
        ASSERT_TRUE(dev_write_stream(data.data(), 20, e)) << e.code;
        EXPECT_TRUE(link_held_by(link_holder::long_operation));
    }
    // Nothing to send is refused before anything goes out.
    forget();
    error_record e;
    // A null pointer with length 0 is refused with code 31 before any frame is sent.
    EXPECT_FALSE(dev_write_stream(nullptr, 0, e));
    EXPECT_EQ(e.code, 31);
    EXPECT_TRUE(sent.empty());
}

TEST_F(DeviceCommands, ClearingRecordsAndTheErrorBuffer)
{
    world().pm_records.resize(4);
    error_record e;
    // Clearing with true and 0xFFFF sends the selector as bytes 0xFF, 0xFF and empties the four
    // simulated records.
    ASSERT_TRUE(dev_clear_records(true, 0xFFFF, e)) << e.code;
    EXPECT_EQ(bytes(sent[0], 1, 5), (B{0xBB, 0x4D, 0x3B, 0xFF, 0xFF}));
    EXPECT_TRUE(world().pm_records.empty());
    // No forget() runs between the two calls, so the error-buffer request is sent[1].
    ASSERT_TRUE(dev_clear_error_buffer(e));
    EXPECT_EQ(bytes(sent[1], 1, 5), (B{0xBB, 0x4A, 0x02, 0x18, 0x00}));
    EXPECT_TRUE(world().error_buffer.empty());
}

TEST_F(DeviceCommands, InfoQueries)
{
    // Byte i of the simulator's process data is set to i, so a piece stored at the wrong place in
    // the assembled block shows as a mismatch.
    for (size_t i = 0; i < world().process_data.size(); ++i)
        world().process_data[i] = uint8_t(i);
    error_record e;
    // The three typed queries each fetch part of the block; only all three together fill
    // process_data up to process_block_size.
    for (int type : {0, 1, 2})
        ASSERT_TRUE(dev_query_info_typed(type, e)) << type;
    EXPECT_EQ(bytes(sent[1], 1, 4), (B{0xBB, 0x2A, 0x01, 0x1C}));
    for (size_t i = 0; i < dp::process_block_size; ++i)
        ASSERT_EQ(g_dev_commands().process_data[i], uint8_t(i)) << i;

    int32_t self[6] = {};
    forget();
    // Two frames go out, told apart by 0x06 and 0x0D after 0x28, and together they fill the six
    // values.
    ASSERT_TRUE(dev_query_info_28(self, true, e));
    EXPECT_EQ(bytes(sent[0], 1, 5), (B{0xBB, 0x2A, 0x02, 0x28, 0x06}));
    EXPECT_EQ(bytes(sent[1], 1, 5), (B{0xBB, 0x2A, 0x02, 0x28, 0x0D}));
    EXPECT_EQ(std::vector<int32_t>(self, self + 6), (std::vector<int32_t>{1234567, 98765, 12, 450, 1200, 100}));

    uint8_t block[59] = {};
    // The block's first byte echoes the info type, and a NUL-ended text follows it.
    ASSERT_TRUE(dev_query_info(dp::info_device_text, block, e));
    EXPECT_EQ(block[0], dp::info_device_text);
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 1), "Tarvix simulated controller");
    ASSERT_TRUE(dev_query_info_14(e));
    ASSERT_TRUE(dev_query_info_1b(e));
    uint32_t detail[2] = {1, 1};
    // detail starts at 1 so the check shows that the query overwrote it with 0.
    ASSERT_TRUE(dev_query_info_19(detail, e));
    EXPECT_EQ(detail[0], 0u);
}

TEST_F(DeviceCommands, ScannerBlocksOfUserSets)
{
    auto block = pattern(56, 2);
    error_record e;
    bool exists = true;
    uint8_t back[56] = {};
    // No block of user set 0x81 has been written yet, so the read succeeds with exists false.
    ASSERT_TRUE(dev_read_scanner_block(0x81, 0, back, exists, e));
    EXPECT_FALSE(exists);
    ASSERT_TRUE(dev_write_scanner_block(0x81, 2, block.data(), e)) << e.code;
    EXPECT_EQ(bytes(sent[1], 1, 5), (B{0xBB, 0x09, 0x3A, 0x81, 2}));
    ASSERT_TRUE(dev_read_scanner_block(0x81, 2, back, exists, e));
    EXPECT_TRUE(exists);
    EXPECT_EQ(B(back, back + 56), block);
    // Standard sets are the controller's own.
    EXPECT_FALSE(dev_write_scanner_block(3, 0, block.data(), e));
    // Set 3 is a standard set, and the write is refused with code 15.
    EXPECT_EQ(e.code, 15);
    ASSERT_TRUE(dev_clear_scanner_set(0x81, e));
    EXPECT_EQ(bytes(sent.back(), 1, 4), (B{0xBB, 0x49, 0x01, 0x81}));
    ASSERT_TRUE(dev_read_scanner_block(0x81, 0, back, exists, e));
    EXPECT_FALSE(exists);
}

TEST_F(DeviceCommands, ReducedControllerAnswersHighFunctionsAsFree)
{
    // Under the reduced profile, function reads for numbers 64 and 511 both get reply type 0x64,
    // with the number echoed at offset 4; the frame goes through dev_transact directly.
    profile("reduced");
    device_frame f = device_frame::make(dp::req_read_function, 2);
    f.set_u16(dp::function_number_offset, 64);
    device_frame reply;
    error_record e;
    ASSERT_TRUE(dev_transact(f, reply.data(), e)) << e.code;
    EXPECT_EQ(reply.type(), 0x64);
    EXPECT_EQ(reply.u16(4), 64);
    f.set_u16(dp::function_number_offset, 511);
    ASSERT_TRUE(dev_transact(f, reply.data(), e));
    EXPECT_EQ(reply.type(), 0x64);
}

// Every request a builder makes has its reply rule, and every rule belongs to a request some
// builder makes: a new request type without a rule would be refused before it is sent, and
// a rule without a builder is a rule nobody checks.
TEST_F(DeviceCommands, EveryBuilderSendsOnlyRequestTypesWithARule)
{
    error_record e;
    // One buffer sized for the 36-record write serves every builder.
    uint8_t buffer[dp::records36_count * dp::records36_record] = {};
    bool found = false;
    dev_progress progress;
    std::vector<int16_t> values(30, 7);
    int32_t self[6] = {};
    uint32_t value = 0;
    const std::function<bool()> builders[] = {
        [&] { return dev_read_param_u32(28, value, e); },
        [&] { return dev_write_param(3, 4, buffer, e); },
        [&] { return dev_read_block(3, buffer, 0, 60, e); },
        [&] { return dev_write_block(3, buffer, 0, 60, e); },
        [&] { return dev_clear_records(false, 0xFFFF, e); },
        [&] { return dev_clear_records(true, 0xFFFF, e); },
        [&] { return dev_clear_error_buffer(e); },
        [&] { return dev_query_info_typed(0, e); },
        [&] { return dev_query_info_28(self, true, e); },
        [&] { return dev_read_record222(false, 1, found, buffer, e); },
        [&] { return dev_read_record222(true, 1, found, buffer, e); },
        [&] { return dev_read_record179(1, found, buffer, e); },
        [&] { return dev_write_record222(1, true, buffer, e); },
        [&] { return dev_write_record222(2, false, buffer, e); },
        [&] { return dev_write_record179(200, true, buffer, e); },
        [&] { return dev_write_record179(200, false, buffer, e); },
        [&] { return dev_write_value_list(5, values, progress, e); },
        [&] { return dev_read_value_list(false, 5, 30, progress, found, values, e); },
        [&] { return dev_read_scanner_block(0x80, 0, buffer, found, e); },
        [&] { return dev_write_scanner_block(0x80, 0, buffer, e); },
        [&] { return dev_clear_scanner_set(0x80, e); },
        [&] { return dev_write_records36(buffer, QStringLiteral("rules"), e); },
        [&] { return dev_write_stream(buffer, 60, e); },
    };
    std::set<uint8_t> types;
    for (const auto& build : builders) {
        forget();
        // The builder's index is its offset from the start of the array.
        EXPECT_TRUE(build()) << "builder " << (&build - builders) << ": " << e.type << "/" << e.code;
        for (const device_frame& f : sent) {
            // A null result means the frame's type has no rule.
            EXPECT_NE(request_rule_of(f.data()), nullptr) << std::hex << int(f.type());
            types.insert(f.type());
        }
    }
    // The link step's status request and commands, and the configuration transfer's function
    // reads and writes, are made where they go out.
    for (uint8_t elsewhere : {dp::req_status, dp::req_command, dp::req_read_function, dp::req_write_function,
                              dp::req_free_function})
        types.insert(elsewhere);
    // Comparing the rule types with the types sent checks both directions: no type is sent without
    // a rule, and no rule goes unused.
    std::set<uint8_t> ruled;
    for (const request_rule& r : request_rules::table)
        ruled.insert(r.type);
    EXPECT_EQ(types, ruled);

    // A type no rule knows never reaches the wire.
    forget();
    // Type 0x2F has no rule, so dev_transact fails with host_error_wrong_reply and sent stays
    // empty.
    device_frame unknown = device_frame::make(0x2F, dp::count_block);
    device_frame reply;
    EXPECT_FALSE(dev_transact(unknown, reply.data(), e));
    EXPECT_EQ(e.code, host_error_wrong_reply);
    EXPECT_TRUE(sent.empty());
}
