/*
 * Keeps the link timer's session and the last status reply as function-local statics reached
 * through g_link() and g_status(), and tracks one teach at a time in status_state. start_teach
 * records the newest queued command, teach_waits ends the teach once that command is refused,
 * dropped or overtaken, and a teach_run ends its own run's teach when destroyed.
 */
#include "state/link_state.h"

link_timer_state& g_link()
{
    static link_timer_state s;
    return s;
}

status_state& g_status()
{
    static status_state s;
    return s;
}

void link_reset_for_tests()
{
    g_link().reset();
    g_status().reset();
    g_link_settings() = link_timer_settings();
}

namespace {

uint32_t g_last_teach_run = 0;

}  // namespace

// Ids count up from 1, so run 0 stays free for teaches that belong to no window run.
teach_run::teach_run() : id_(++g_last_teach_run) {}

teach_run::~teach_run() { end_teach_of_run(id_); }

void start_teach(int32_t code, uint32_t run)
{
    status_state& S = g_status();
    S.teach_command = queue_watch_newest();
    S.teach_code = S.teach_command.empty() ? teach_none : code;
    S.teach_run = run;
    S.teach_cycle_seen = false;
}

void end_teach()
{
    status_state& S = g_status();
    S.teach_code = teach_none;
    S.teach_command.reset();
    S.teach_run = 0;
    S.teach_cycle_seen = false;
}

bool teach_waits()
{
    status_state& S = g_status();
    if (S.teach_code == teach_none)
        return false;
    if (S.teach_command.empty())
        return true;  // set by itself: nothing to follow
    const command_fate fate = S.teach_command.fate();
    if (fate == command_fate::refused || fate == command_fate::dropped || queue_cycle_taken_over(S.teach_command)) {
        end_teach();
        return false;
    }
    return true;
}

void end_teach_of_run(uint32_t run)
{
    if (g_status().teach_code != teach_none && g_status().teach_run == run)
        end_teach();
}
