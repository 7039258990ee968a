// How the copy-at-every-request tests disturb one request: its reply sent twice, the copy at
// once or after the next request, with the next reply kept or lost.
#pragma once

enum class copy_mode { at_once, late, at_once_next_lost, late_next_lost };

inline constexpr copy_mode every_mode[] = {copy_mode::at_once, copy_mode::late, copy_mode::at_once_next_lost,
                                           copy_mode::late_next_lost};

inline const char* mode_name(copy_mode m)
{
    switch (m) {
    case copy_mode::at_once: return "copy at once";
    case copy_mode::late: return "copy after the next request";
    case copy_mode::at_once_next_lost: return "copy at once, next reply lost";
    case copy_mode::late_next_lost: return "copy after the next request, next reply lost";
    }
    return "";
}
inline bool late(copy_mode m) { return m == copy_mode::late || m == copy_mode::late_next_lost; }
inline bool next_lost(copy_mode m) { return m == copy_mode::at_once_next_lost || m == copy_mode::late_next_lost; }
