// The state of the connection that the main window's link timer keeps, the last status
// reply and where a teach result goes. The pages and dialogs hear of the status replies
// through the main window's signals, not from here. Tests start from a clean slate with
// link_reset_for_tests().
#pragma once
#include <QString>
#include <cstdint>

#include "core/device/command_mailbox.h"
#include "core/device/link_timer.h"
#include "core/protocol/device_frame.h"

// Reboot state: nothing; a reset was sent and the message box waits for the controller to
// answer again; a reboot is advisable after a changed scanner type or fieldbus protocol.
enum reboot_state_value : int16_t { reboot_none = 0, reboot_waiting = 1, reboot_advisable = 2 };

// The link step's session (its request awaited) and what the window adds to it.
struct link_timer_state : link_session {
    bool link_open = false;           // the link was opened and the receive thread started
    bool device_data_usable = false;  // enables the device-dependent actions
    bool device_answered = false;     // a status reply was decoded since the start
    bool blink = false;               // phase of the online LED
    int16_t reboot_state = reboot_none;
    // The reset command the reset message waits for (empty: none; a later ask of a reset
    // replaces it). The reboot state and the factory-defaults count (kept by the transfers,
    // which read it) as the first of a run of asks found them: a run ends when the controller
    // takes a reset; until then a reset refused, dropped before it went out, or given up
    // without the controller coming back restores them.
    command_watch reset_command;
    int16_t reboot_state_before = reboot_none;
    int32_t reset_count_before = 0;
    // A reset sent whose reply never came: since when the controller may be restarting, and
    // how long it has to answer again before the reset counts as not done.
    bool reset_given_up = false;
    uint32_t reset_given_up_at_ms = 0;
    uint32_t reset_return_ms = 30000;
    // The last load marked the configuration incompatible / failed; the data source
    // dialog's device and file buttons follow them.
    bool load_incompatible = false;
    bool load_failed = false;
    // The program shown was read from the controller (forgotten when it is unplugged).
    bool program_from_device = false;
    uint64_t ticks = 0;  // ticks run since the start (diagnostics)

    void reset() { *this = link_timer_state(); }
};

// What the status replies told last, and who waits for a teach value.
struct status_state {
    // -1 nothing waits; 0..0xFFF function n (flag 0x10000: no refresh of the program view);
    // 0x1000 + n the function dialog; 0x2001..0x2006 a set-up field; 0x4000 + base + side a
    // cluster; 0x8000 the manual page.
    int32_t teach_code = -1;
    // The command that carries the teach (empty: none known, the code was set by itself);
    // only a status after its acknowledge can finish the teach, and its refusal or loss ends
    // it, as does a later start, teach, stop or reset that the controller took.
    command_watch teach_command;
    // The window run that started the teach (teach_run); its value goes there only.
    uint32_t teach_run = 0;
    // A status after the teach's acknowledge showed its cycle running.
    bool teach_cycle_seen = false;
    // The controller is ready for a teach: firmware before 1.14.3, or the teach-permitted bit
    // of the output-state word (data 38-39).
    bool teach_permitted = false;
    // While the program page's set-up activation runs, the position labels show data 2-9.
    bool setup_activation = false;
    bool last_valid = false;
    device_frame last_reply;    // the whole frame of the last decoded status reply
    bool ko_marked = false;     // "Clear KO" is red since the first KO
    command_watch ko_clear_command;  // the reset-KO command "Clear KO" waits for (empty: none)
    uint16_t output_word = 0;   // data 38-39 of the last decoded reply
    QString output_state_text = QStringLiteral("--------");  // "Active", "Plugged" or dashes
    device_frame last_raw;      // the last status reply as it came, to see whether it changed
    bool last_raw_valid = false;
    bool reconnected = false;   // the next decode redraws everything

    void reset() { *this = status_state(); }
};

constexpr int32_t teach_none = -1;
constexpr int32_t teach_function_dialog = 0x1000;
constexpr int32_t teach_setup = 0x2000;
constexpr int32_t teach_cluster = 0x4000;
constexpr int32_t teach_manual = 0x8000;
constexpr int32_t teach_no_refresh = 0x10000;
// The set-up page's teach fields, added to teach_setup: 1 to 3 the three-tool wizard's, the
// page's own test scan, then the two one-tool wizards'.
constexpr int32_t setup_field_test_scan = 4;
constexpr int32_t setup_field_m1 = 5;
constexpr int32_t setup_field_m2 = 6;

// One run of a window that starts teaches: a dialog shown, a page entered. A teach started
// for the run ends, without a value, when the run does: a closed dialog or a page left takes
// no value that comes later.
class teach_run {
public:
    teach_run();
    ~teach_run();
    teach_run(const teach_run&) = delete;
    teach_run& operator=(const teach_run&) = delete;
    uint32_t id() const { return id_; }

private:
    uint32_t id_;
};

// Starts a teach for the command just queued (the newest), for the window run `run` (0:
// none, the program page): its teach value goes where `code` says once a status of its own
// cycle comes. Nothing queued: no teach.
void start_teach(int32_t code, uint32_t run = 0);
// Ends a teach that waits, without a value (its command refused or lost, the link gone).
void end_teach();
// True while a teach waits: one whose command was refused or dropped, or whose cycle a later
// start, teach, stop or reset that the controller took has taken over, is ended here.
bool teach_waits();
// Ends the teach of that window run, if one waits.
void end_teach_of_run(uint32_t run);

link_timer_state& g_link();
status_state& g_status();

void link_reset_for_tests();
