#include "widgets/plot_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

void PlotSettings::snap_axis(int& min, int& max, int& ticks)
{
    // An empty or reversed range has no tick step (log10 of 0); give it a span of one.
    if (max <= min) {
        if (min == std::numeric_limits<int>::max())
            --min;
        max = min + 1;
    }
    const double gross = (double(max) - double(min)) / 4.0;
    double step = std::pow(10.0, std::floor(std::log10(gross)));
    if (gross > 5 * step)
        step = 5 * step;
    else if (gross > 2 * step)
        step = 2 * step;
    const double lo = std::floor(min / step);
    const double hi = std::ceil(max / step);
    ticks = int(hi - lo);
    if (ticks < 4)
        ticks = 4;
    // A whole step beyond a range near the ends of int stops at the end instead of wrapping.
    const double lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
    min = int(std::clamp(lo * step, lowest, highest));
    max = int(std::clamp(hi * step, lowest, highest));
}

void PlotSettings::snap()
{
    snap_axis(xMin, xMax, xTicks);
    snap_axis(yMin, yMax, yTicks);
}

namespace {

// Moves min..max by d ticks; a move that would carry it past the ends of int is not made.
void scroll_axis(int& min, int& max, int ticks, int d)
{
    const int64_t step = ticks > 0 ? (int64_t(max) - min) / ticks : 0;
    const int64_t lo = min + d * step, hi = max + d * step;
    if (lo < std::numeric_limits<int>::min() || hi > std::numeric_limits<int>::max())
        return;
    min = int(lo);
    max = int(hi);
}

}  // namespace

void PlotSettings::scroll_ticks(int dx, int dy)
{
    scroll_axis(xMin, xMax, xTicks, dx);
    scroll_axis(yMin, yMax, yTicks, dy);
}
