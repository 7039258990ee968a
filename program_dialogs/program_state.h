// The program window's own state, shared by its slots and by the pages and dialogs that
// work with it. Tests start from a clean slate with program_reset_for_tests().
#pragma once
#include <array>
#include <cstdint>

#include "core/image/config_image.h"
#include "core/image/tool_records.h"

struct program_page_state {
    bool loading = false;        // a fill of the page runs (program_page_fill): reactions write nothing
    bool shown = false;          // a program has been shown since the start
    int last_tab = 0;            // the settings tab the user left last
    bool new_program_zp9lin = false;  // a new program for the linear ZP9LIN scanner
    std::array<uint8_t, tool_record_size> current_tool{};  // the custom tool-type row
    std::array<uint8_t, image_layout::tool_count> tool_checked{};
    std::array<uint8_t, image_layout::tool_count> curve_present{};  // a curve file lies beside the program
    // The user's access level: 0 normal, 1 support functions, 2 custom settings.
    int32_t access_level = 0;
    void reset() { *this = program_page_state(); }
};

program_page_state& g_program_page();
void program_reset_for_tests();

// While one lives, the program page's widgets are set from the working image, not by the
// user: the page shown, its settings shown again, its scanner lists rebuilt, the scanner the
// finder chose selected. Their change reactions follow what is shown but write nothing into
// the image; only the user's own change does. Fills nest.
class program_page_fill {
public:
    program_page_fill() : outer_(g_program_page().loading) { g_program_page().loading = true; }
    ~program_page_fill() { g_program_page().loading = outer_; }
    program_page_fill(const program_page_fill&) = delete;
    program_page_fill& operator=(const program_page_fill&) = delete;

private:
    bool outer_;
};

// A change reaction of the page runs for a change the user made (no fill runs): only then may
// it write the working image.
inline bool program_change_by_user() { return !g_program_page().loading; }
