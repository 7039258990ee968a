/*
 * Keeps in one static byte which holders hold the link, one bit each. link_hold sets a holder's
 * bit for its scope and puts back the earlier state when it ends, while link_take sets it with no
 * scope. The queries read only that byte.
 */
#include "core/device/link_owner.h"

#include <algorithm>

namespace {

// One bit for each holder but none.
uint8_t& held_bits()
{
    static uint8_t bits = 0;
    return bits;
}

uint8_t bit(link_holder who)
{
    if (who == link_holder::none)
        return 0;
    // none is 0, so transfer maps to bit 1, long_operation to 2 and block_transfer to 4.
    return static_cast<uint8_t>(1u << (static_cast<unsigned>(who) - 1u));
}

void set_held(link_holder who, bool held)
{
    if (held)
        held_bits() |= bit(who);
    else
        held_bits() = static_cast<uint8_t>(held_bits() & ~bit(who));
}

}  // namespace

// before_ is read before the bit is set, so a nested hold of the same holder restores "held"
// rather than clearing it.
link_hold::link_hold(link_holder who, bool active) : who_(who), before_(link_held_by(who))
{
    if (active)
        set_held(who, true);
}

link_hold::~link_hold() { set_held(who_, before_); }

void link_take(link_holder who) { set_held(who, true); }

bool link_held() { return held_bits() != 0; }

bool link_held_by(link_holder who) { return who != link_holder::none && (held_bits() & bit(who)) != 0; }

link_holder link_owner()
{
    for (link_holder who : {link_holder::block_transfer, link_holder::long_operation, link_holder::transfer})
        if (link_held_by(who))
            return who;
    return link_holder::none;
}

// Compares by enum order, so none, transfer and long_operation let a tick run.
bool link_tick_allowed() { return link_owner() < link_holder::block_transfer; }

int link_pace_interval(int base_ms, bool stepped)
{
    if (stepped && !link_held())
        return base_ms;
    // A base of 0 ms while held, or after a tick that skipped its step, becomes 50 ms.
    return std::max(base_ms, link_rest_interval_ms);
}

void link_owner_reset_for_tests() { held_bits() = 0; }
