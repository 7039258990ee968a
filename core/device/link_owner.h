// Who owns the link, and the pace of the window's link timer that follows from it. Whatever
// keeps the link timer's ticks off the link holds it here for a scope (link_hold): a long
// operation, a transfer's event pass or a box in the middle of a transfer, a memory block
// transfer. (A box a tick opened holds nothing: the window runs no tick inside another tick.)
// Holds nest, and each gives back what was before it on every way out. The window's timer
// takes its interval from link_pace_interval() and asks link_tick_allowed() whether a tick may
// run at all; the link step asks link_held(). GUI thread only.
#pragma once
#include <cstdint>

// The holders, weakest first: of those holding at once the strongest counts (link_owner()),
// and a stronger one keeps more of a tick away.
enum class link_holder : uint8_t {
    none,
    // A transfer's event pass, or a box shown in the middle of a transfer: a tick runs, but
    // its link step neither sends nor polls.
    transfer,
    // An update, a clone, a scanner write: a tick keeps the window's actions and the waiting
    // mode up to date and leaves the link alone.
    long_operation,
    // A memory block read or write: no tick runs until it ends.
    block_transfer,
};

// While the link is held, or after a tick that could not run its step, the link timer fires no
// faster than this: its ticks would return at once, and fired back to back they would keep the
// window's thread busy for nothing. The step runs again within this long after the link is free.
constexpr int link_rest_interval_ms = 50;

// Holds the link for `who` for its lifetime and gives back on every way out whether `who` held
// it before. With `active` false it holds nothing, and still gives back what was before.
class link_hold {
public:
    explicit link_hold(link_holder who, bool active = true);
    ~link_hold();
    link_hold(const link_hold&) = delete;
    link_hold& operator=(const link_hold&) = delete;

private:
    link_holder who_;
    bool before_;
};

// Holds the link for `who` with no scope of its own: it stays held until a link_hold of the same
// holder around the call ends (the scanner configuration write leaves its hold to its caller).
void link_take(link_holder who);

// Whether anyone holds the link.
bool link_held();
// Whether `who` holds it, whoever else holds it too.
bool link_held_by(link_holder who);
// The strongest holder, none when the link is free.
link_holder link_owner();
// Whether a tick of the link timer may run at all: not while a block transfer owns the link.
bool link_tick_allowed();

// The interval the link timer runs at, from the link's own interval (`base_ms`: back to back
// while the controller answers, slow while it does not): the link's own while the link is free
// and the last tick ran its step (`stepped`), else no faster than link_rest_interval_ms.
int link_pace_interval(int base_ms, bool stepped = true);

// Tests: the link free again.
void link_owner_reset_for_tests();
