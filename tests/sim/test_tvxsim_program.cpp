// The tvxsim server's program across its starts, through the wire as the program writes it: what
// the controller acknowledged comes back after a reset's restart, what it cannot store it refuses
// at once, the curves keep a store of their own, and what the control commands change reaches
// the memories a clone reads (device memory and the flash configuration at the address the
// loader's memory transfer uses for each controller type).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "core/device/device_exchange.h"
#include "core/image/device_function_record.h"
#include "core/image/byte_record.h"
#include "core/link/hid_link.h"
#include "core/link/hid_receive_thread.h"
#include "sim/profiles.h"
#include "sim/program_memory.h"
#include "support/test_support.h"
#include "tests/sim/tvxsim_process.h"
#include "tests/sim/program_requests.h"

namespace dp = device_protocol;
namespace pm = sim::program_memory;
namespace requests = testing_support::program_requests;

namespace {

// The flash configuration as Create and Program Clone move it: segment 0x8000 on the first
// controllers, 0xE000:0000 in the megabyte slot 0x80 on the redesign.
constexpr uint32_t flash_at_type0 = 0x80000;
constexpr uint32_t flash_at_type1 = 0x8E0000;
constexpr int deadline_ms = 30000;

class tvxsim_program : public ::testing::Test {
protected:
    void start(const char* profile)
    {
        hid_link_reset_for_tests();
        hid_settings().reopen_interval_ms = 20;
        sim_ = std::make_unique<testing_support::tvxsim_process>(std::vector<std::string>{"--profile", profile});
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        ask("mailbox 3 1 4500 -1");  // after a reset's restart the controller waits for "replug"
        error_record e;
        ASSERT_TRUE(hid_open(e)) << e.code;
        thread_.start();
    }
    void TearDown() override
    {
        thread_.stop_and_wait();
        sim_.reset();
        hid_link_reset_for_tests();
    }
    std::string ask(const std::string& line)
    {
        std::string result;
        EXPECT_TRUE(sim_->control().command(line, &result)) << line << ": " << result;
        return result;
    }
    // 0 acknowledged (the reply in `reply`), else the device error code (-1: no answer).
    int send(const device_frame& request, device_frame* reply = nullptr)
    {
        device_frame r;
        error_record e;
        if (dev_transact(request, r.data(), e)) {
            if (reply)
                *reply = r;
            return 0;
        }
        return e.type == err_type_device ? e.code : -1;
    }
    device_frame status()
    {
        device_frame r;
        EXPECT_EQ(send(make_status_request(), &r), 0);
        return r;
    }
    // The reset command's restart: acknowledged, off the bus, back (when told) with what its
    // memory holds.
    void restart()
    {
        device_frame reset = device_frame::make(dp::req_command, dp::count_command);
        reset[dp::command_offset] = dp::cmd_reset;
        reset[dp::command_offset + 1] = 3;
        // The acknowledgement may be lost with the link going down behind it.
        const int e = send(reset);
        ASSERT_TRUE(e == 0 || e == -1) << e;
        ASSERT_NE(sim_->control().counters().find("plugged=0"), std::string::npos);
        ask("replug");
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
        device_frame r;
        while (send(make_status_request(), &r) != 0)
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the controller never came back";
    }

    int write_function(uint16_t n, uint8_t seed) { return send(requests::function_write(n, seed)); }
    int free_function(uint16_t n)
    {
        device_frame q = device_frame::make(dp::req_free_function, dp::count_free_function);
        q.set_u16(dp::function_number_offset, n);
        return send(q);
    }
    // The record's 52 bytes, or empty when the function is free.
    std::vector<uint8_t> read_function(uint16_t n)
    {
        device_frame q = device_frame::make(dp::req_read_function, 2);
        q.set_u16(dp::function_number_offset, n);
        device_frame r;
        EXPECT_EQ(send(q, &r), 0);
        if (r.type() != dp::req_read_function)
            return {};
        return std::vector<uint8_t>(r.data() + dp::function_data_offset,
                                    r.data() + dp::function_data_offset + sim::world::function_size);
    }
    int write_tool_type(uint16_t n, uint8_t seed) { return send_all(requests::tool_type_write(n, seed)); }
    std::vector<uint8_t> read_tool_type(uint16_t n)
    {
        std::vector<uint8_t> out;
        for (uint8_t piece = 0; out.size() < dp::record179_size; ++piece) {
            device_frame q = device_frame::make(dp::req_read_record179, dp::count_block);
            q.set_u16(dp::record_number_offset, n);
            q[dp::record179_piece_offset] = piece;
            device_frame r;
            if (send(q, &r) != 0 || r.type() != dp::req_read_record179)
                return {};
            const size_t take = std::min(dp::record179_piece, dp::record179_size - out.size());
            out.insert(out.end(), r.data() + dp::record179_data_offset, r.data() + dp::record179_data_offset + take);
        }
        return out;
    }
    int write_tool(uint16_t n, uint8_t seed) { return send_all(requests::tool_write(n, seed)); }
    std::vector<uint8_t> read_tool(uint16_t n)
    {
        std::vector<uint8_t> out;
        for (uint32_t piece = 0; out.size() < dp::record222_size; ++piece) {
            device_frame q = device_frame::make(dp::req_read_record222, dp::count_block);
            q.set_u16(dp::record_number_offset, n);
            q.set_u32(dp::record222_piece_offset, piece);
            device_frame r;
            if (send(q, &r) != 0 || r.type() != dp::req_read_record222)
                return {};
            const size_t take = std::min(dp::record222_piece, dp::record222_size - out.size());
            out.insert(out.end(), r.data() + dp::record222_data_offset, r.data() + dp::record222_data_offset + take);
        }
        return out;
    }
    static constexpr size_t per_piece = dp::record222_piece / 2;
    int write_curve(uint16_t n, const std::vector<int16_t>& curve)
    {
        for (uint32_t piece = 0; piece * per_piece < curve.size(); ++piece) {
            device_frame q = device_frame::make(dp::req_write_record222, dp::count_block);
            q.set_u16(dp::record_number_offset, n);
            q.set_u32(dp::record222_piece_offset, piece | dp::value_list_piece_flag);
            for (size_t i = 0; i < per_piece && piece * per_piece + i < curve.size(); ++i)
                q.set_u16(dp::record222_data_offset + 2 * i, uint16_t(curve[piece * per_piece + i]));
            if (int e = send(q))
                return e;
        }
        return 0;
    }
    // The first `count` values of the tool's curve; empty when it has none.
    std::vector<int16_t> read_curve(uint16_t n, size_t count)
    {
        std::vector<int16_t> out;
        for (uint32_t piece = 0; out.size() < count; ++piece) {
            device_frame q = device_frame::make(dp::req_read_record222, dp::count_block);
            q.set_u16(dp::record_number_offset, n);
            q.set_u32(dp::record222_piece_offset, piece | dp::value_list_piece_flag);
            device_frame r;
            if (send(q, &r) != 0 || r.type() != dp::req_read_record222)
                return {};
            for (size_t i = 0; i < per_piece && out.size() < count; ++i)
                out.push_back(int16_t(r.u16(dp::record222_data_offset + 2 * i)));
        }
        return out;
    }
    int write_user_set(uint8_t set, uint8_t seed) { return send_all(requests::user_set_write(set, seed)); }
    int send_all(const std::vector<device_frame>& frames)
    {
        return requests::send_all(frames, [this](const device_frame& f) { return send(f); });
    }

    // The program a memory holds, taken into a world of the profile (a clone's view of it).
    std::vector<uint8_t> saved(const std::string& command_head, const std::string& name)
    {
        const std::string file = dir_.file(name);
        ask(command_head + " " + file);
        std::ifstream f(file, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    bool device_memory_program(sim::world& w)
    {
        return pm::load_device_part(w, saved("area-save 3", "area3.bin"));
    }
    bool flash_program(sim::world& w, uint32_t at)
    {
        uint32_t store = 0;
        return pm::load_flash_part(w, saved("memory-save " + std::to_string(at) + " 32768", "flash.bin"), store);
    }

    testing_support::temp_dir dir_;
    std::unique_ptr<testing_support::tvxsim_process> sim_;
    hid_receive_thread thread_;
};

std::vector<int16_t> long_curve(uint32_t n, int seed)
{
    std::vector<int16_t> c(n);
    for (uint32_t k = 0; k < n; ++k)
        c[k] = int16_t((k * 7 + uint32_t(seed) * 1000) % 30000 - 15000);
    return c;
}

// A process-monitor program as the PM Tools page sends it: eight tools with curves of 20,000
// samples, and a tool type. All of it is taken, and all of it is there after a restart.
TEST_F(tvxsim_program, a_process_monitor_program_with_long_curves_comes_back_after_a_restart)
{
    start("premium-pm-tools");
    ASSERT_EQ(write_tool_type(200, 5), 0);
    for (uint16_t t = 10; t < 18; ++t) {
        ASSERT_EQ(write_tool(t, uint8_t(t)), 0) << t;
        ASSERT_EQ(write_curve(t, long_curve(20000, t)), 0) << t;
    }
    const std::vector<uint8_t> type_before = read_tool_type(200);
    const std::vector<int16_t> factory_curve = read_curve(3, 500);
    ASSERT_EQ(factory_curve.size(), 500u);

    restart();
    EXPECT_EQ(read_tool_type(200), type_before);
    for (uint16_t t = 10; t < 18; ++t) {
        SCOPED_TRACE(t);
        const std::vector<uint8_t> tool = read_tool(t);
        ASSERT_EQ(tool.size(), dp::record222_size);
        for (size_t i = 0; i < tool.size(); ++i)
            ASSERT_EQ(tool[i], uint8_t(t + i / dp::record222_piece + i % dp::record222_piece)) << i;
        EXPECT_EQ(read_curve(t, 20000), long_curve(20000, t));
    }
    EXPECT_EQ(read_curve(3, 500), factory_curve);
}

// With the flash configuration full, a further tool is refused at once with the data-count
// error; edits of what it holds (after a taught curve of 20,000 samples) are taken and kept.
TEST_F(tvxsim_program, with_the_flash_configuration_full_a_new_tool_is_refused_and_every_acknowledged_edit_is_kept)
{
    start("premium-pm-tools");
    uint16_t n = 10;
    int e = 0;
    while (n < 500 && (e = write_tool(n, uint8_t(n))) == 0)
        ++n;
    ASSERT_LT(n, 500) << "500 tools fit";
    EXPECT_EQ(e, dp::device_error_data_count);
    EXPECT_TRUE(read_tool(n).empty());

    ask("pm-cycle samples=20000 rate=20000 teach=1 tool=0");
    status();
    status();  // the cycle ends, its curve taught
    ASSERT_EQ(read_curve(0, 20000).size(), 20000u);
    ASSERT_EQ(write_tool(10, 99), 0);
    ASSERT_EQ(write_tool_type(128, 42), 0);
    ASSERT_EQ(write_curve(7, long_curve(3000, 7)), 0);
    const std::vector<uint8_t> tool10 = read_tool(10), type128 = read_tool_type(128);
    const std::vector<int16_t> taught = read_curve(0, 20000);

    restart();
    EXPECT_EQ(read_tool(10), tool10);
    EXPECT_EQ(read_tool(10).at(0), 99);
    EXPECT_EQ(read_tool_type(128), type128);
    EXPECT_EQ(read_curve(0, 20000), taught);
    EXPECT_EQ(read_curve(7, 3000), long_curve(3000, 7));
    EXPECT_TRUE(read_tool(n - 1).size() == dp::record222_size);
    EXPECT_TRUE(read_tool(n).empty());
}

// `program demo` reaches the memories a clone reads at once, with its cycle flag; after a
// restart the status names no function and shows no result until a cycle has run, and Start
// runs one.
// A reset is acknowledged before the controller leaves the bus, paced as unpaced: the
// acknowledge goes out, then the restart.
TEST_F(tvxsim_program, a_reset_is_acknowledged_before_its_restart_paced_or_not)
{
    start("premium");
    for (const char* pace : {"pace off", "pace on"}) {
        SCOPED_TRACE(pace);
        ask(pace);
        const uint64_t seq = sim_->control().log_next_seq();
        restart();
        bool acknowledged = false;
        for (const sim::wire_entry& e : sim_->control().wire_log(seq))
            acknowledged |= e.direction == sim::wire_direction::out && e.frame(2) == dp::req_command;
        EXPECT_TRUE(acknowledged);
    }
}

TEST_F(tvxsim_program, the_demo_program_reaches_the_memories_and_runs_its_cycles_after_a_restart)
{
    start("premium-pm");
    ask("program demo");
    sim::world clone;
    sim::load_profile(clone, "premium-pm");
    ASSERT_TRUE(device_memory_program(clone));
    EXPECT_TRUE(clone.function_used[9]);
    EXPECT_STREQ(reinterpret_cast<const char*>(clone.functions[9].data() + dfr::name), "Mill 9");
    EXPECT_TRUE(clone.program_loaded);
    ASSERT_TRUE(flash_program(clone, flash_at_type0));
    EXPECT_TRUE(clone.tool_used[0] && clone.tool_used[3] && clone.tool_type_used[128]);

    // A cycle before the restart: the status names its function.
    device_frame start = device_frame::make(dp::req_command, dp::count_command);
    start[dp::command_offset] = dp::cmd_start;
    start.set_u16(5, 1);
    ASSERT_EQ(send(start), 0);
    for (int i = 0; i < 3; ++i)
        status();
    constexpr uint8_t ok_or_ko = 0x08 | 0x10;  // status data byte 0
    device_frame s = status();
    ASSERT_EQ(s.u16(dp::data_offset + dp::status_report_function), 1);
    ASSERT_NE(s[dp::data_offset] & ok_or_ko, 0);

    // After it no result either: no OK or KO, nothing measured.
    restart();
    s = status();
    EXPECT_EQ(s.u16(dp::data_offset + dp::status_report_function), 0xFFFF);
    EXPECT_EQ(s.u32(dp::data_offset + dp::status_report_counter), 0u);
    EXPECT_EQ(s[dp::data_offset] & ok_or_ko, 0);
    EXPECT_EQ(s.u32(dp::data_offset + dp::status_measured), 0u);
    start.set_u16(5, 9);
    ASSERT_EQ(send(start), 0);
    for (int i = 0; i < 3; ++i)
        s = status();
    EXPECT_EQ(s.u16(dp::data_offset + dp::status_report_function), 9);
    EXPECT_EQ(s.u32(dp::data_offset + dp::status_report_counter), 28u);
    EXPECT_EQ(s.u32(dp::data_offset + dp::status_report_position), 27000u);
}

// Device memory written directly (as Program Clone writes it), then a reset: the controller
// runs what the memory holds.
TEST_F(tvxsim_program, a_reset_restarts_with_the_program_the_device_memory_holds)
{
    start("premium");
    ASSERT_EQ(write_function(20, 3), 0);
    const std::vector<uint8_t> written = read_function(20);
    ASSERT_EQ(written.size(), sim::world::function_size);
    const std::string file = dir_.file("with20.bin");
    ask("area-save 3 " + file);
    ASSERT_EQ(free_function(20), 0);
    ASSERT_TRUE(read_function(20).empty());
    ask("area-load 3 " + file);

    restart();
    EXPECT_EQ(read_function(20), written);
}

// The flash configuration at the address the loader's memory transfer uses for each controller
// type: another controller given it holds the first one's tools and tool types.
TEST_F(tvxsim_program, the_flash_configuration_moves_at_each_controller_types_address)
{
    start("premium-pm-tools");
    struct row {
        const char* redesign;
        uint32_t at;
    };
    for (const row& r : {row{"0", flash_at_type0}, row{"1", flash_at_type1}}) {
        SCOPED_TRACE(r.redesign);
        ask(std::string("version redesign ") + r.redesign);
        ASSERT_EQ(write_tool(20, 21), 0);
        ASSERT_EQ(write_tool_type(201, 31), 0);
        const std::vector<uint8_t> tool = read_tool(20), type = read_tool_type(201);
        const std::string file = dir_.file("flash.bin");
        ask("memory-save " + std::to_string(r.at) + " 32768 " + file);

        // A fresh controller of the same type takes the configuration and restarts.
        ask("profile premium-pm-tools");
        ask(std::string("version redesign ") + r.redesign);
        ASSERT_TRUE(read_tool(20).empty());
        ask("memory-load " + std::to_string(r.at) + " " + file);
        restart();
        EXPECT_EQ(read_tool(20), tool);
        EXPECT_EQ(read_tool_type(201), type);
        // The curves stayed on the first controller's card.
        EXPECT_TRUE(read_curve(3, 1).empty());
        ask("profile premium-pm-tools");
    }
}

// A user scanner set cleared stays cleared: in the memory a clone reads, and after a restart.
TEST_F(tvxsim_program, a_cleared_user_scanner_set_stays_cleared)
{
    start("premium");
    ASSERT_EQ(write_user_set(0x81, 9), 0);
    EXPECT_NE(ask("scanner-set 0x81"), "missing");
    device_frame clear = device_frame::make(dp::req_clear_scanner, dp::count_clear_scanner);
    clear[dp::scanner_set_offset] = 0x81;
    ASSERT_EQ(send(clear), 0);

    sim::world clone;
    sim::load_profile(clone, "premium");
    clone.scanner_sets[129].assign(dp::scanner_set_size, 1);
    ASSERT_TRUE(device_memory_program(clone));
    EXPECT_TRUE(clone.scanner_sets[129].empty());
    restart();
    EXPECT_EQ(ask("scanner-set 0x81"), "missing");
}

}  // namespace
