/*
 * Keeps the controller's presence as four flags in one process-wide struct. An unplug sets both
 * gone and unplug_unseen. A later answer clears only gone, so the link step still sees an unplug
 * it has not taken until it calls presence_unplug_taken.
 */
#include "core/device/controller_presence.h"

#include "core/link/hid_link.h"

namespace {

struct presence_state {
    bool answers = false;
    bool in_loader = false;
    bool gone = false;           // it left and has not answered since
    bool unplug_unseen = false;  // it left, and the link step has not taken it yet
};

presence_state& P()
{
    static presence_state s;
    return s;
}

}  // namespace

bool controller_answers() { return P().answers; }
bool controller_in_loader() { return P().in_loader; }
// Also reads gone while the link has no device open, so a link that never came up counts as gone
// without any unplug being met.
bool controller_gone() { return P().gone || !hid_link_up(); }
bool controller_unplug_unseen() { return P().unplug_unseen; }

void presence_set_answers(bool answers) { P().answers = answers; }

bool presence_set_loader(bool in_loader)
{
    const bool changed = P().in_loader != in_loader;
    P().in_loader = in_loader;
    return changed;
}

void presence_unplugged()
{
    P().gone = true;
    P().unplug_unseen = true;
}

void presence_answered() { P().gone = false; }

void presence_unplug_taken() { P().unplug_unseen = false; }

void presence_reset_for_tests() { P() = presence_state{}; }
