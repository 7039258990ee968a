// The wait the window tests take after a Start or a Teach: the controller counts as idle only
// when the status the program decoded last is the one it sent last, and no cycle runs.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/device/link_timer.h"
#include "core/image/core_state.h"
#include "core/link/hid_link.h"
#include "core/link/hid_receive_thread.h"
#include "tests/sim/controller_idle.h"

namespace {

namespace dp = device_protocol;

class controller_idle_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        core_reset_for_tests();
        g_status().reset();
        sim_ = std::make_unique<testing_support::tvxsim_process>();
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        error_record e;
        ASSERT_TRUE(hid_open(e)) << e.code;
        thread_.start();
    }
    void TearDown() override
    {
        thread_.stop_and_wait();
        core_reset_for_tests();
        g_status().reset();
        sim_.reset();
    }
    void ask(const std::string& line)
    {
        std::string result;
        EXPECT_TRUE(sim_->control().command(line, &result)) << line << ": " << result;
    }
    // The next status reply, taken by the link timer's step; `decoded`: kept as the window
    // keeps the replies it decodes.
    void status_reply(bool decoded)
    {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        link_step_result r;
        do
            r = link_step(session_);
        while (r.event != link_event::status_frame && std::chrono::steady_clock::now() < give_up);
        ASSERT_EQ(r.event, link_event::status_frame);
        if (decoded) {
            g_status().last_raw = r.frame;
            g_status().last_raw_valid = true;
        }
    }

    std::unique_ptr<testing_support::tvxsim_process> sim_;
    hid_receive_thread thread_;
    link_session session_;
};

TEST_F(controller_idle_test, only_the_last_status_decoded_without_a_cycle_is_idle)
{
    const uint64_t seq = sim_->control().log_next_seq();
    ASSERT_NO_FATAL_FAILURE(status_reply(true));
    EXPECT_TRUE(testing_support::controller_idle(*sim_, seq));

    // The controller's status changed; the program has not decoded its new reply.
    const std::string changed = "status " + std::to_string(dp::data_offset + 12) + " 0x5a";
    ask(changed);
    ASSERT_NO_FATAL_FAILURE(status_reply(false));
    EXPECT_FALSE(testing_support::controller_idle(*sim_, seq)) << "a status that differs from the decoded one";
    ASSERT_NO_FATAL_FAILURE(status_reply(true));
    EXPECT_TRUE(testing_support::controller_idle(*sim_, seq));

    // Decoded, but a cycle runs (the Scanning bit).
    ask("status " + std::to_string(dp::data_offset) + " 0x02");
    ASSERT_NO_FATAL_FAILURE(status_reply(true));
    EXPECT_FALSE(testing_support::controller_idle(*sim_, seq)) << "a cycle runs";
}

}  // namespace
