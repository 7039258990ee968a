// Every write run against a controller that answers one request twice, the copy coming after
// the next request went out (as a paced link delivers it), and then refuses a later write: the
// run never ends as done. What the controller refused, or a copy that answered a write in its
// place, fails the run with a clear error.
#include <numeric>
#include <type_traits>

#include "core/device/device_commands.h"
#include "core/device/device_exchange.h"
#include "core/device/reply_dispatcher.h"
#include "core/device/reply_proof.h"
#include "tests/core/device_sim_fixture.h"

namespace dp = device_protocol;

namespace {

std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), seed);
    return v;
}

// An operation is opened only through dev_in_operation, which ends it on every path: no holder
// can make one, nor leave one to its destructor.
static_assert(!std::is_default_constructible_v<dev_operation> && !std::is_destructible_v<dev_operation>);

class ReplyOnce : public device_sim_test {};

TEST_F(ReplyOnce, AWriteRunWithAReplyGivenTwiceNeverEndsAsDone)
{
    struct row {
        const char* name;
        std::vector<const char*> faults;
        std::function<bool(error_record&)> run;
        std::function<bool(sim::world&)> refused_left_alone;  // what the controller refused is not there
        bool every_fault_met = true;  // false: the run ends before the refusal's request
    };
    const auto block = pattern(dp::scanner_block, 40);
    const auto memory = pattern(60, 90);
    const auto stream = pattern(3 * dp::stream_piece, 7);
    const auto records = pattern(dp::records36_count * dp::records36_record, 3);
    const row rows[] = {
        {"parameter 76 after 75, whose reply came twice",
         {"duplicate type=0x03 index=75 late=1", "error type=0x03 index=76 code=12"},
         [](error_record& e) {
             const uint32_t a = 11, b = 22;
             return dev_in_operation(e, [&] { return dev_write_param(75, 4, &a, e) && dev_write_param(76, 4, &b, e); });
         },
         [](sim::world& w) { return w.parameters[76] != 22; }},
        {"scanner block (0x80,1) after (0x80,0), whose acknowledge came twice",
         {"duplicate type=0x09 late=1", "error type=0x09 code=12"},
         [&block](error_record& e) {
             return dev_write_scanner_block(0x80, 0, block.data(), e) &&
                    dev_write_scanner_block(0x80, 1, block.data(), e);
         },
         [](sim::world& w) {
             const auto& set = w.scanner_sets[128];
             return set.size() < 2 * dp::scanner_block || set[dp::scanner_block] != 40;
         },
         false},
        {"a two-piece clone-area block, the first piece's acknowledge twice, the second refused",
         {"duplicate type=0x05 late=1", "error type=0x05 code=12"},
         [&memory](error_record& e) {
             return dev_write_block(dp::memory_area_clone, memory.data(), 0x100, uint32_t(memory.size()), e);
         },
         [](sim::world& w) { return w.clone_area[0x100 + 49] != 90 + 49; }},
        {"a three-piece stream, the first piece's acknowledge twice, the last refused",
         {"duplicate type=0x0E late=1", "error type=0x0E skip=1 code=12"},
         [&stream](error_record& e) { return dev_write_stream(stream.data(), uint32_t(stream.size()), e); },
         [](sim::world& w) { return !w.stream_complete; }},
        {"the scanner configuration, record 34's acknowledge twice, record 35 refused",
         {"duplicate type=0x0A skip=34 late=1", "error type=0x0A skip=34 code=12"},
         [&records](error_record& e) { return dev_write_records36(records.data(), "x", e); },
         [](sim::world& w) { return !w.records36_complete; }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        dev_->faults().clear();
        for (const char* f : r.faults)
            arm(f);
        error_record e;
        EXPECT_FALSE(r.run(e));
        EXPECT_TRUE(e.failed());
        EXPECT_TRUE(r.refused_left_alone(world()));
        if (r.every_fault_met) {
            EXPECT_EQ(dev_->faults().armed(), 0u) << "a fault missed its request";
        }
        // The link is in step again: a read right after takes its own reply.
        uint32_t value = 0;
        world().parameters[dp::param_hw_config] = 0x515;
        EXPECT_TRUE(dev_read_param_u32(dp::param_hw_config, value, e)) << e.type << "/" << e.code;
        EXPECT_EQ(value, 0x515u);
    }
}

// A run of writes ends with a status round trip: every reply the controller still sends of
// the run comes before its answer. A copy of a write's reply shows that the order is not what
// the link assumed, so the run says so rather than "done", though the controller took it whole;
// a round trip that is refused or cut short proves nothing, and the run fails with its error.
// Without a fault the same run is done, with that one status round trip.
TEST_F(ReplyOnce, ARunIsDoneOnlyWhenItsClosingStatusRoundTripProvesIt)
{
    struct row {
        const char* name;
        const char* fault;
        int16_t type;  // 0: done
        int32_t code;
    };
    const row rows[] = {
        {"every reply once", "", 0, 0},
        {"the last acknowledge twice", "duplicate type=0x05 skip=1 late=1", err_type_host, host_error_wrong_reply},
        {"the closing round trip refused", "error type=0x21 code=12", err_type_device, 12},
        {"the closing round trip's reply cut short", "cut type=0x21 count=10", err_type_usb_host,
         hid_code_bad_report},
    };
    const auto memory = pattern(60, 90);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        dev_->faults().clear();
        if (*r.fault)
            arm(r.fault);
        forget();
        error_record e;
        EXPECT_EQ(dev_write_block(dp::memory_area_clone, memory.data(), 0x100, uint32_t(memory.size()), e),
                  r.type == 0);
        EXPECT_EQ(e.type, r.type);
        EXPECT_EQ(e.code, r.code);
        EXPECT_EQ(sent.size(), 2u);
        EXPECT_EQ(status_requests, 1);
        EXPECT_EQ(reply_operation_depth(), 0);
        EXPECT_EQ(dev_->faults().armed(), 0u);
        // The link is in step again: a read right after takes its own reply.
        uint32_t value = 0;
        world().parameters[dp::param_hw_config] = 0x515;
        EXPECT_TRUE(dev_read_param_u32(dp::param_hw_config, value, e)) << e.type << "/" << e.code;
        EXPECT_EQ(value, 0x515u);
    }
}

// A refusal carries no number of its request: the controller lacks parameter 1 and sends its
// refusal twice, at once or after the next request went out. The next read of a parameter
// waits for a status round trip, so the copy meets that and parameter 2 reads its own value.
TEST_F(ReplyOnce, ACopyOfARefusalNeverAnswersTheNextRead)
{
    world().parameters.erase(1);
    world().parameters[2] = 0x2222;
    for (const char* fault : {"duplicate type=0x23 index=1 late=1", "duplicate type=0x23 index=1"}) {
        SCOPED_TRACE(fault);
        arm(fault);
        uint32_t value = 0;
        error_record e;
        EXPECT_FALSE(dev_read_param_u32(1, value, e));
        EXPECT_EQ(e.type, err_type_device);
        EXPECT_EQ(e.code, dp::device_error_unknown_parameter);
        EXPECT_TRUE(dev_read_param_u32(2, value, e)) << e.type << "/" << e.code;
        EXPECT_EQ(value, 0x2222u);
        EXPECT_EQ(dev_->faults().armed(), 0u);
    }
}

}  // namespace
