// The owner of the link: what each holder keeps away and the pace it gives the link timer,
// which holder counts when several hold at once, and every hold given back on every way out.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/device/link_owner.h"
#include "tests/core/core_fixture.h"

namespace {

using link_owner_test = core_test;

constexpr int up_ms = 0;  // the link's interval while the controller answers
constexpr int down_ms = 800;  // and while it does not

TEST_F(link_owner_test, each_holder_gives_its_owner_its_ticks_and_its_pace)
{
    struct row {
        const char* who;
        link_holder holder;
        bool tick_allowed;
    };
    const row rows[] = {
        {"none", link_holder::none, true},
        {"transfer", link_holder::transfer, true},
        {"long operation", link_holder::long_operation, true},
        {"block transfer", link_holder::block_transfer, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.who);
        link_hold hold(r.holder);
        const bool held = r.holder != link_holder::none;
        EXPECT_EQ(link_held(), held);
        EXPECT_EQ(link_held_by(r.holder), held);
        EXPECT_EQ(link_owner(), r.holder);
        EXPECT_EQ(link_tick_allowed(), r.tick_allowed);
        // Held, the timer rests however the last tick went; a slower interval stays.
        EXPECT_EQ(link_pace_interval(up_ms), held ? link_rest_interval_ms : up_ms);
        EXPECT_EQ(link_pace_interval(up_ms, false), link_rest_interval_ms);
        EXPECT_EQ(link_pace_interval(down_ms), down_ms);
        EXPECT_EQ(link_pace_interval(down_ms, false), down_ms);
    }
    EXPECT_FALSE(link_held());
}

// An update's event pass, a block transfer inside it, a pass inside that: the strongest holder
// counts, every other one still holds, and each end gives back exactly what was before.
TEST_F(link_owner_test, nested_holds_count_their_strongest_and_end_in_order)
{
    link_hold update(link_holder::long_operation);
    {
        link_hold pass(link_holder::transfer);
        EXPECT_EQ(link_owner(), link_holder::long_operation);
        EXPECT_TRUE(link_held_by(link_holder::transfer));
        {
            link_hold block(link_holder::block_transfer);
            link_hold again(link_holder::transfer);  // a pass inside the pass
            EXPECT_EQ(link_owner(), link_holder::block_transfer);
            EXPECT_FALSE(link_tick_allowed());
        }
        EXPECT_TRUE(link_held_by(link_holder::transfer));  // the inner pass gave back the outer's
        EXPECT_TRUE(link_tick_allowed());
    }
    EXPECT_FALSE(link_held_by(link_holder::transfer));
    EXPECT_EQ(link_owner(), link_holder::long_operation);
    EXPECT_EQ(link_pace_interval(up_ms), link_rest_interval_ms);
}

TEST_F(link_owner_test, every_way_out_gives_the_hold_back)
{
    // A throw through two holds.
    try {
        link_hold update(link_holder::long_operation);
        link_hold block(link_holder::block_transfer);
        throw std::runtime_error("cut");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(link_held());

    // A hold taken with no scope (the scanner configuration write) stays for its caller, and
    // the caller's hold around it gives it back; one taken outside any hold stays.
    {
        link_hold caller(link_holder::long_operation);
        {
            link_hold pass(link_holder::transfer);
            link_take(link_holder::long_operation);
        }
        EXPECT_TRUE(link_held_by(link_holder::long_operation));
    }
    EXPECT_FALSE(link_held());
    link_take(link_holder::long_operation);
    EXPECT_EQ(link_owner(), link_holder::long_operation);

    // An inactive hold (a box shown while no transfer runs) holds nothing and still gives back
    // what was before it, whatever was taken inside; the long operation taken above stays.
    {
        link_hold box(link_holder::transfer, false);
        EXPECT_FALSE(link_held_by(link_holder::transfer));
        link_take(link_holder::transfer);
    }
    EXPECT_FALSE(link_held_by(link_holder::transfer));
    EXPECT_EQ(link_owner(), link_holder::long_operation);
    link_owner_reset_for_tests();
    EXPECT_FALSE(link_held());
}

}  // namespace
