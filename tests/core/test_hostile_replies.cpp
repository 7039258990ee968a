// Every reader of a controller's reply against the replies a faulty or hostile controller can
// give: cut short, a data count of 0 or 0xFF, every value 0xFF, error replies of every text
// type, and curve counts no memory card holds. Each ends at once in a clear error or in the
// value the controller meant; a reader added to the table is checked the same way.
#include <algorithm>
#include <chrono>
#include <functional>
#include <numeric>

#include "core/device/device_info.h"
#include "core/image/core_state.h"
#include "core/image/device_function_record.h"
#include "core/protocol/sd_card_layout.h"
#include "core/transfer/config_transfer.h"
#include "tests/core/device_sim_fixture.h"
#include "tests/core/link_test_util.h"

namespace dp = device_protocol;

namespace {

// Fills n bytes with seed + 7 * i + 1, wrapping at 256; seed 3 gives 4, 11, 18, 25. Neighbouring
// bytes always differ, so data taken one byte too early or too late never compares equal to the
// planted copy.
std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 7 + 1);
    return v;
}

// Also true for n == 0, since std::all_of holds on an empty range.
bool all_ff(const uint8_t* p, size_t n)
{
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0xFF; });
}

// Unlike all_ff, an empty container fails here, so a reader that hands back no values cannot pass
// as having read every value as -1.
template <class C>
bool all_minus_one(const C& values)
{
    return !values.empty() && std::all_of(values.begin(), values.end(), [](auto v) { return v == -1; });
}

// Upper bound on each read in these tests: a reader that waits out a long deadline fails even when
// its error is the right one.
constexpr auto within = std::chrono::seconds(1);

}  // namespace

// Plants known data in the simulated controller's world() and describes each reader with it. The
// tests aim faults at each reader's request through arm(), then check the outcome with good() or
// ff().
class HostileReplies : public device_sim_test {
protected:
    // One reader: the request its faults aim at, the data counts its first and last replies
    // need to carry their whole piece, where its data start in the reply, how it reads, and
    // whether what it read is the controller's data, or every byte of it 0xFF.
    struct reader {
        // Shown by SCOPED_TRACE, so a failing row names its reader.
        const char* name;
        // Request type that the armed faults match through their type= field.
        uint8_t type;
        int index;            // request byte 4 (info index, record number's low byte); -1 any
        uint8_t whole;        // data count of a first reply that carries its whole piece
        uint32_t last_skip;   // replies before the last one
        uint8_t last_whole;   // data count of a last reply that carries its whole piece
        uint8_t data_at;      // first frame byte of the data
        // Runs the reader into the fixture's result members. It returns true only when the call
        // succeeded and, for readers with a found flag, the item was also found.
        std::function<bool(error_record&)> read;
        // Compares what read() left with the data planted for this reader.
        std::function<bool()> good;
        std::function<bool()> ff;
    };

    // Each call plants every reader's data again and returns a fresh table. All read lambdas write
    // into the same fixture members, so good() and ff() can only check the most recent read.
    std::vector<reader> readers()
    {
        std::vector<reader> r;
        // Builds a reader for list 5 in the tool store or list 6 in the second store, and plants
        // sixty values first. last_skip 2 means the list arrives in three replies.
        auto list = [this](bool second) {
            const uint16_t id = second ? 6 : 5;
            std::vector<int16_t> planted(60);
            // Values -30 to 29, so the planted list holds negatives, zero and -1 itself; the ff
            // check still needs all sixty values to be -1.
            std::iota(planted.begin(), planted.end(), int16_t(-30));
            (second ? world().pm_lists : world().tool_lists)[id] = planted;
            return reader{second ? "value list, second store" : "value list",
                          second ? dp::req_read_record222_second : dp::req_read_record222,
                          id,
                          59,
                          2,
                          7 + 16,
                          dp::record222_data_offset,
                          [this, second, id](error_record& e) {
                              dev_progress p{120, 0};
                              bool found = false;
                              // A call that succeeds but does not report the list as found counts
                              // as a failed read.
                              return dev_read_value_list(second, id, 60, p, found, values_, e) && found;
                          },
                          [this, planted] { return values_ == planted; },
                          [this] { return values_.size() == 60 && all_minus_one(values_); }};
        };
        r.push_back(list(false));
        r.push_back(list(true));

        // One pattern is planted in the tool store, the second store and the last-cycle slot, for
        // the three record readers below.
        const auto rec222 = pattern(dp::record222_size, 3);
        // Request byte 4 carries only the low byte of the record number, so the reader's index is
        // number & 0xFF; record 9 gives 9.
        auto record = [this, rec222](const char* name, uint8_t type, uint16_t number,
                                     std::function<bool(bool&, uint8_t*, error_record&)> read) {
            return reader{name,
                          type,
                          number & 0xFF,
                          59,
                          4,
                          7 + 14,
                          dp::record222_data_offset,
                          [this, read](error_record& e) {
                              bool found = false;
                              // Zeroed before each read, so good() and ff() see only the bytes
                              // this read wrote.
                              buffer_.assign(dp::record222_size, 0);
                              return read(found, buffer_.data(), e) && found;
                          },
                          [this, rec222] { return buffer_ == rec222; },
                          [this] { return all_ff(buffer_.data(), buffer_.size()); }};
        };
        std::copy(rec222.begin(), rec222.end(), world().tools[9].begin());
        // The planted record is marked used; the read must also come back with found set.
        world().tool_used[9] = true;
        r.push_back(record("tool record", dp::req_read_record222, 9, [](bool& f, uint8_t* d, error_record& e) {
            return dev_read_record222(false, 9, f, d, e);
        }));
        // Grown to twelve entries so that record 11 exists before the pattern is copied into it.
        world().pm_records.resize(12);
        std::copy(rec222.begin(), rec222.end(), world().pm_records[11].begin());
        r.push_back(record("process-monitor record", dp::req_read_record222_second, 11,
                           [](bool& f, uint8_t* d, error_record& e) { return dev_read_record222(true, 11, f, d, e); }));
        std::copy(rec222.begin(), rec222.end(), world().last_cycle.begin());
        world().last_cycle_valid = true;
        r.push_back(record("last-cycle record", dp::req_read_record222_second, dp::last_cycle_record,
                           [](bool& f, uint8_t* d, error_record& e) { return dev_read_record222_8000(f, d, e); }));

        // A 179-byte pattern for tool type 200. last_skip 3 means four replies, and the last one
        // needs a data count of 3 + 11.
        const auto rec179 = pattern(dp::record179_size, 9);
        std::copy(rec179.begin(), rec179.end(), world().tool_types[200].begin());
        world().tool_type_used[200] = true;
        r.push_back({"tool type record", dp::req_read_record179, 200, 59, 3, 3 + 11, dp::record179_data_offset,
                     [this](error_record& e) {
                         bool found = false;
                         buffer_.assign(dp::record179_size, 0);
                         return dev_read_record179(200, found, buffer_.data(), e) && found;
                     },
                     [this, rec179] { return buffer_ == rec179; },
                     [this] { return all_ff(buffer_.data(), buffer_.size()); }});

        // Stored under 128 + 1, the 0x81 that the reader asks for. The reader reads block 2, and
        // good() compares it with the set from byte 2 * 56 on.
        const auto set = pattern(dp::scanner_set_size, 5);
        world().scanner_sets[128 + 1] = set;
        // last_skip 0: the block comes in one reply, so its first and last reply are the same and
        // both need 2 + 56.
        r.push_back({"scanner block", dp::req_read_scanner, 0x81, 2 + 56, 0, 2 + 56, dp::scanner_data_offset,
                     [this](error_record& e) {
                         bool exists = false;
                         buffer_.assign(dp::scanner_block, 0);
                         return dev_read_scanner_block(0x81, 2, buffer_.data(), exists, e) && exists;
                     },
                     [this, set] { return std::equal(buffer_.begin(), buffer_.end(), set.begin() + 2 * 56); },
                     [this] { return all_ff(buffer_.data(), buffer_.size()); }});

        // Sixty bytes at 0x100 of the clone area. The counts trace the split: the first reply
        // carries 6 + 49, the second 6 + 11, and 49 + 11 = 60. The 6 ahead of the data is the same
        // 6 the test takes as least for memory reads.
        const auto memory = pattern(60, 11);
        std::copy(memory.begin(), memory.end(), world().clone_area.begin() + 0x100);
        r.push_back({"memory block", dp::req_read_memory, dp::memory_area_clone, 6 + 49, 1, 6 + 11,
                     dp::memory_data_offset,
                     [this](error_record& e) {
                         buffer_.assign(60, 0);
                         return dev_read_block(dp::memory_area_clone, buffer_.data(), 0x100, 60, e);
                     },
                     [this, memory] { return buffer_ == memory; },
                     [this] { return all_ff(buffer_.data(), buffer_.size()); }});

        // 58 bytes of fieldbus status; a whole reply's data count is one more, 59.
        const auto fieldbus = pattern(58, 13);
        std::copy(fieldbus.begin(), fieldbus.end(), world().info[dp::info_fieldbus].data.begin());
        r.push_back({"fieldbus status (info 0x14)", dp::req_info, dp::info_fieldbus, 59, 0, 59, dp::info_data_offset,
                     [](error_record& e) { return dev_query_info_14(e); },
                     [fieldbus] {
                         return std::equal(fieldbus.begin(), fieldbus.end(), g_dev_commands().fieldbus_status.begin());
                     },
                     [] { return all_ff(g_dev_commands().fieldbus_status.data(), 58); }});

        // One planted block feeds three info readers. Each fills its own slice of process_data,
        // starting at offset p.at.
        const auto process = pattern(dp::process_block_size, 17);
        std::copy(process.begin(), process.end(), world().process_data.begin());
        struct piece {
            int type;
            uint8_t index;
            size_t at;
        };
        for (const piece& p : {piece{0, dp::info_process_data, dp::process_piece_07},
                               piece{1, dp::info_start_result, dp::process_piece_1c},
                               piece{2, dp::info_teach_result, dp::process_piece_1d}}) {
            // A piece holds at most process_piece_max bytes and stops at the block's end, so the
            // last piece can be shorter.
            const size_t n = std::min(dp::process_piece_max, dp::process_block_size - p.at);
            // One more than the piece's data, like the whole counts of the fieldbus, error detail
            // and info block readers.
            const uint8_t whole = uint8_t(n + 1);
            const char* name = p.type == 0 ? "process data (info 0x07)" : p.type == 1 ? "start result (info 0x1C)"
                                                                                       : "teach result (info 0x1D)";
            r.push_back({name, dp::req_info, p.index, whole, 0, whole, dp::info_data_offset,
                         [p](error_record& e) {
                             // Cleared first, so good() and ff(), which look only at this piece's
                             // slice, see nothing left from an earlier read.
                             g_dev_commands().process_data.fill(0);
                             return dev_query_info_typed(p.type, e);
                         },
                         [p, n, process] {
                             return std::equal(process.begin() + p.at, process.begin() + p.at + n,
                                               g_dev_commands().process_data.begin() + p.at);
                         },
                         [p, n] { return all_ff(g_dev_commands().process_data.data() + p.at, n); }});
        }

        // Nothing is planted for the ring, so good() always passes. The row still checks every
        // fault and the all-0xFF fill.
        r.push_back({"process-monitor ring (info 0x1B)", dp::req_info, dp::info_pm_ring, 59, 0, 59,
                     dp::info_data_offset, [](error_record& e) { return dev_query_info_1b(e); }, [] { return true; },
                     [] { return all_ff(g_dev_commands().pm_ring.data(), g_dev_commands().pm_ring.size()); }});

        // The whole counts come from field positions, counted from data_offset. A first reply is
        // whole when its data reach 4 bytes past self_test_operation, and a last one when they
        // reach 2 bytes past self_test_factor. last_skip 1 means two replies.
        r.push_back({"self test (info 0x28)", dp::req_info, dp::info_self_test,
                     uint8_t(dp::self_test_operation + 4 - dp::data_offset), 1,
                     uint8_t(dp::self_test_factor + 2 - dp::data_offset), dp::info_data_offset,
                     [this](error_record& e) { return dev_query_info_28(self_, false, e); },
                     [this] {
                         // Six values that the simulator answers with; none of them is planted
                         // here.
                         return std::vector<int32_t>(self_, self_ + 6) ==
                                std::vector<int32_t>{1234567, 98765, 12, 450, 1200, 100};
                     },
                     [this] { return all_minus_one(std::vector<int32_t>(self_, self_ + 6)); }});

        auto& detail = world().info[dp::info_error_detail].data;
        detail.fill(0);
        // The little-endian bytes 78 56 34 12 become 0x12345678 in detail_[0], and the 9 in byte 4
        // becomes detail_[1]. Whole count 9 is one byte plus these two 32-bit values.
        detail[0] = 0x78, detail[1] = 0x56, detail[2] = 0x34, detail[3] = 0x12, detail[4] = 9;
        r.push_back({"error detail (info 0x19)", dp::req_info, dp::info_error_detail, 9, 0, 9, dp::info_data_offset,
                     [this](error_record& e) { return dev_query_info_19(detail_, e); },
                     [this] { return detail_[0] == 0x12345678u && detail_[1] == 9u; },
                     [this] { return detail_[0] == 0xFFFFFFFFu && detail_[1] == 0xFFFFFFFFu; }});

        // A whole reply needs a data count of only 1. A first reply cut to 0 therefore falls below
        // least and is expected as no reply.
        r.push_back({"info block (info 0x1F)", dp::req_info, dp::info_device_text, 1, 0, 1, dp::info_data_offset,
                     [this](error_record& e) {
                         buffer_.assign(dp::info_block_size, 0);
                         return dev_query_info(dp::info_device_text, buffer_.data(), e);
                     },
                     [this] {
                         // Byte 0 must echo the requested info index, and the text after it must
                         // match the simulator's device text.
                         return buffer_[0] == dp::info_device_text &&
                                std::string(reinterpret_cast<const char*>(buffer_.data() + 1)) ==
                                    "Tarvix simulated controller";
                     },
                     [this] { return all_ff(buffer_.data() + 1, buffer_.size() - 1); }});

        // The record is planted packed, while the image keeps it unpacked. good() compares with
        // device_record_unpack of the planted bytes, and ff() with the unpacking of all-0xFF
        // bytes.
        const auto packed = pattern(sim::world::function_size, 7);
        std::copy(packed.begin(), packed.end(), world().functions[0].begin());
        world().function_used[0] = true;
        const auto unpacked = [](const std::vector<uint8_t>& bytes) {
            const function_record_bytes r = device_record_unpack(const_byte_view(bytes.data(), bytes.size()));
            return std::vector<uint8_t>(r.begin(), r.end());
        };
        // Copies function 0 out of the config image that read_functions filled.
        const auto taken = [] {
            const const_function_record r = g_config_image().function(0);
            return std::vector<uint8_t>(r.data(), r.data() + image_layout::function_size);
        };
        r.push_back({"function record", dp::req_read_function, 0, dp::reply_count_function, 0,
                     dp::reply_count_function, dp::function_data_offset,
                     [](error_record& e) { return read_functions(g_config_image(), 1, e); },
                     [=] { return taken() == unpacked(packed); },
                     [=] { return taken() == unpacked(std::vector<uint8_t>(sim::world::function_size, 0xFF)); }});

        world().parameters[dp::param_hw_config] = 0x1234567;
        r.push_back({"parameter", dp::req_read_parameter, dp::param_hw_config, 6, 0, 6, dp::parameter_value_offset,
                     [this](error_record& e) { return dev_read_param_u32(dp::param_hw_config, param_, e); },
                     [this] { return param_ == 0x1234567u; }, [this] { return param_ == 0xFFFFFFFFu; }});

        r.push_back({"system information (info 0x02)", dp::req_info, dp::info_firmware, 15, 0, 15,
                     dp::info_data_offset,
                     [](error_record& e) {
                         // Reset first, so valid can only be true if this read set it.
                         g_device_info().reset();
                         return dev_read_system_info(e);
                     },
                     [] {
                         const device_info_state& d = g_device_info();
                         // Firmware 1.16 and logic 3 are the simulator's answer.
                         return d.valid && d.firmware.major == 1 && d.firmware.minor == 16 && d.logic_major == 3;
                     },
                     [] {
                         // An all-0xFF reply is still taken as valid, with every field all ones.
                         const device_info_state& d = g_device_info();
                         return d.valid && d.firmware.major == 0xFF && d.firmware.build == 0xFFFF &&
                                d.logic_minor == 0xFF && d.article_number == 0xFFFFFFFFu;
                     }});
        return r;
    }

    // A status round trip: every reply the controller still sends of what was asked before comes
    // ahead of its answer, and is dropped as a stray.
    void settle()
    {
        // EXPECT rather than ASSERT, so a failed round trip reports the row and the loops go on.
        device_frame reply;
        error_record e;
        EXPECT_TRUE(dev_transact(make_status_request(), reply.data(), e)) << e.type << "/" << e.code;
    }

    // Result members that the read lambdas write and good() and ff() read.
    std::vector<int16_t> values_;
    std::vector<uint8_t> buffer_;
    int32_t self_[6] = {};
    uint32_t detail_[2] = {};
    uint32_t param_ = 0;
};

// Every reader meets every row: nine fixed rows and one per listed text type.
TEST_F(HostileReplies, EveryReaderEndsAtOnceInAClearErrorOrInTheControllersValue)
{
    // no_reply: a reply without the numbers that would make it the reader's answers nothing;
    // cut: a frame that cannot carry its data count is the link's malformed report.
    enum class outcome { good, all_ff, wrong_reply, device_error, no_reply, cut };
    // One row: a fault to arm against each reader and the outcome it must lead to.
    struct hostile {
        std::string what;
        std::function<std::string(const reader&)> fault;  // empty: a whole, sound reply
        outcome want;
        // Error type expected in e.type for device_error rows.
        int16_t text_type = 0;
        // Argument expected in e.argument for device_error rows.
        int32_t argument = 0;
        bool every = false;  // the fault stays for every reply (so it is not used up)
    };
    // Suffix that aims a fault at the reader's request by type and, when index is not negative, by
    // index.
    auto aim = [](const reader& r) {
        return " type=" + std::to_string(r.type) + (r.index >= 0 ? " index=" + std::to_string(r.index) : "");
    };
    // Short-reply rows use the reader's whole count minus one, so each reply is exactly one byte
    // short. The cut row ends the frame at data_offset + whole - 1, one byte before its data
    // count's end.
    std::vector<hostile> cases = {
        {"a whole reply", nullptr, outcome::good},
        {"the first reply one byte short",
         [&](const reader& r) { return "short" + aim(r) + " count=" + std::to_string(r.whole - 1); },
         outcome::wrong_reply},
        {"the last reply one byte short",
         [&](const reader& r) {
             // skip passes over last_skip replies, so the fault reaches only the last one.
             return "short" + aim(r) + " skip=" + std::to_string(r.last_skip) +
                    " count=" + std::to_string(r.last_whole - 1);
         },
         outcome::wrong_reply},
        {"data count 0", [&](const reader& r) { return "short" + aim(r) + " count=0"; }, outcome::no_reply},
        // A data count past the frame's end: the frame cannot carry it.
        {"every reply with data count 0xFF",
         [&](const reader& r) { return "short" + aim(r) + " times=100 count=0xFF"; }, outcome::cut, 0, 0, true},
        {"the first frame cut before its data count's end",
         [&](const reader& r) { return "cut" + aim(r) + " count=" + std::to_string(dp::data_offset + r.whole - 1); },
         outcome::cut},

        {"every value -1 (0xFF bytes)",
         [&](const reader& r) { return "fill" + aim(r) + " times=100 arg=0xFF at=" + std::to_string(r.data_at); },
         outcome::all_ff, 0, 0, true},
        {"an error reply without an error code", [&](const reader& r) { return "error" + aim(r) + " code=0"; },
         outcome::wrong_reply},
        {"an error reply with its argument",
         [&](const reader& r) { return "error" + aim(r) + " code=10 ttype=3 count=3 arg=0xFF"; },
         outcome::device_error, 3, 0xFF},
    };
    // Each text type must come back unchanged in e.type. With count=2 the expected argument is 0,
    // while the count=3 row above expects the 0xFF it sends.
    for (int t : {0, 1, 2, 3, 4, 0x7F, 0xFF})
        cases.push_back({"an error reply of text type " + std::to_string(t),
                         [t, &aim](const reader& r) {
                             return "error" + aim(r) + " code=10 count=2 arg=9 ttype=" + std::to_string(t);
                         },
                         outcome::device_error, int16_t(t), 0});

    for (const reader& r : readers()) {
        for (const hostile& h : cases) {
            SCOPED_TRACE(std::string(r.name) + ": " + h.what);
            // Cleared each row, so a fault that stayed armed for every reply cannot reach the next
            // row.
            dev_->faults().clear();
            if (h.fault)
                arm(h.fault(r));
            // A reply too short to carry the numbers the reader's request names answers nothing.
            const uint8_t least = r.type == dp::req_info ? 1 : r.type == dp::req_read_memory ? 6 : 2;
            outcome want = h.want;
            if (want == outcome::wrong_reply && h.what.find("short") != std::string::npos &&
                (h.what.find("first") != std::string::npos ? r.whole : r.last_whole) - 1 < least)
                want = outcome::no_reply;
            error_record e;
            const auto start = std::chrono::steady_clock::now();
            bool ok = false;
            // For no_reply rows the guard lets the stray reply end the wait, so the one-second
            // bound holds without waiting out the deadline.
            if (want == outcome::no_reply) {
                link_test::strays_end_waits strays;
                ok = r.read(e);
            } else {
                ok = r.read(e);
            }
            // Every row, whether it succeeds or fails, must end within one second.
            EXPECT_LT(std::chrono::steady_clock::now() - start, within);
            switch (want) {
            case outcome::good:
                EXPECT_TRUE(ok) << e.type << "/" << e.code;
                EXPECT_EQ(e.code, 0);
                EXPECT_TRUE(r.good());
                break;
            case outcome::all_ff:
                EXPECT_TRUE(ok) << e.type << "/" << e.code;
                EXPECT_TRUE(r.ff());
                break;
            case outcome::wrong_reply:
                EXPECT_FALSE(ok);
                EXPECT_EQ(e.type, err_type_host);
                EXPECT_EQ(e.code, host_error_wrong_reply);
                break;
            case outcome::device_error:
                EXPECT_FALSE(ok);
                EXPECT_EQ(e.type, h.text_type);
                EXPECT_EQ(e.code, 10);
                EXPECT_EQ(e.argument_kind, err_arg_once);
                EXPECT_EQ(e.argument, h.argument);
                break;
            case outcome::no_reply:
                EXPECT_FALSE(ok);
                EXPECT_EQ(e.type, err_type_usb_host);
                EXPECT_EQ(e.code, hid_code_no_reply);
                break;
            case outcome::cut:
                EXPECT_FALSE(ok);
                EXPECT_EQ(e.type, err_type_usb_host);
                EXPECT_EQ(e.code, hid_code_bad_report);
                break;
            }
            // What the controller still sends of this row (a copy, a late piece) comes before the
            // answer to a status request: it cannot reach the next row's reader.
            settle();
            // A one-shot fault that is still armed means no reply matched its type and index, so
            // the row would have tested only a whole reply.
            if (h.fault && !h.every) {
                EXPECT_EQ(dev_->faults().armed(), 0u) << "the fault missed the reader's request";
            }
        }
    }
}

// A reply sent twice (at once, or after the next request went out), or one that names another
// record, piece, list, set, block, area or index, answers no request the reader waits for: the
// reader takes the controller's own reply or none, never another's. The self test's two replies
// echo the same index: a status round trip between them keeps a copy of the first from
// answering the second.
TEST_F(HostileReplies, ARepeatedOrForeignReplyIsNeverTakenAsTheReadersOwn)
{
    for (const reader& r : readers()) {
        // A copy of each reply sent at once, a copy sent after the next request, and an echo that
        // puts 0x77 in place of the request's first byte.
        for (const char* how : {"duplicate times=100", "duplicate times=100 late=1", "echo arg=0x77"}) {
            SCOPED_TRACE(std::string(r.name) + ": " + how);
            // Only the two duplicate faults start with 'd'.
            const bool repeated = how[0] == 'd';
            // The copies of the row before come before the answer to a status request.
            settle();
            dev_->faults().clear();
            const std::string aim =
                " type=" + std::to_string(r.type) + (r.index >= 0 ? " index=" + std::to_string(r.index) : "");
            // The echo fault puts another number where the reply repeats the request's first byte.
            arm(how + aim);
            error_record e;
            // The copies must be ignored: the reader still ends with the planted data.
            if (repeated) {
                EXPECT_TRUE(r.read(e)) << e.type << "/" << e.code;
                EXPECT_TRUE(r.good());
            } else {
                // The stray ends the wait at once; the reader's own reply never comes.
                link_test::strays_end_waits strays;
                EXPECT_FALSE(r.read(e));
                EXPECT_EQ(e.type, err_type_usb_host);
                EXPECT_EQ(e.code, hid_code_no_reply);
            }
        }
    }
}

TEST_F(HostileReplies, ACurveCountNoCardHoldsIsRefusedBeforeAnyRequest)
{
    // A hundred values of 7 in list 5, so a read that is let through has real pieces to fetch.
    world().tool_lists[5] = std::vector<int16_t>(100, 7);
    struct row {
        const char* what;
        uint32_t count;
        bool refused;
    } rows[] = {
        {"2^31-1", 0x7FFFFFFFu, true},
        {"-1", 0xFFFFFFFFu, true},
        {"one more than a card block holds", uint32_t(sd_card_layout::max_samples) + 1, true},
        {"as many as a card block holds", uint32_t(sd_card_layout::max_samples), false},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        forget();
        dev_->faults().clear();
        // A read that is not refused ends at its fourth piece.
        arm("error type=0x2C skip=3 code=19");
        // Emptied so the refused rows can show that nothing was reported to it.
        ui_.values.clear();
        dev_progress p{c.count, 0};
        // found and values start filled, so the test sees the read clear them.
        bool found = true;
        std::vector<int16_t> values{1, 2};
        error_record e;
        const auto start = std::chrono::steady_clock::now();
        // Every row fails: the first three by range, the last at its fourth piece through the
        // armed error.
        EXPECT_FALSE(dev_read_value_list(false, 5, c.count, p, found, values, e));
        EXPECT_LT(std::chrono::steady_clock::now() - start, within);
        EXPECT_FALSE(found);
        if (c.refused) {
            EXPECT_TRUE(values.empty());
            EXPECT_EQ(e.type, err_type_host);
            EXPECT_EQ(e.code, host_error_out_of_range);
            // The refusal comes before any request is sent.
            EXPECT_TRUE(sent.empty());
            EXPECT_TRUE(ui_.values.empty());
        } else {
            EXPECT_EQ(e.type, err_type_device);
            EXPECT_EQ(e.code, 19);
            // Three pieces were answered, then the fourth drew device error 19.
            EXPECT_EQ(sent.size(), 4u);
        }
    }
    // No values at all is a curve of none, read without a request.
    forget();
    dev_->faults().clear();
    dev_progress p;
    bool found = false;
    // Filled so that the read has to empty it.
    std::vector<int16_t> values{1};
    error_record e;
    EXPECT_TRUE(dev_read_value_list(false, 5, 0, p, found, values, e));
    EXPECT_TRUE(found);
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(sent.empty());
}
