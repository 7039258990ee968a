/*
 * Follows the controller's process cycles through its sample ring. advance, called once per status
 * reply with the parsed block, moves idle to waiting, waiting to recording on a start marker, and
 * recording back to waiting on an end marker. read_ring takes the new entries, adds gap markers
 * for skipped sampling periods, and appends each value to the bounded online curve and to a
 * 10000-slot local ring. curve_restarted and curve_cut_now describe only the last read.
 */
#include "manual/pm_monitor.h"

#include <cstring>

namespace pm {

// The 58 bytes hold head, n, a little-endian 32-bit time in bytes 2 to 5, then 26 little-endian
// 16-bit slots from byte 6.
ring_block ring_block::parse(const uint8_t* d)
{
    ring_block b;
    b.head = d[0];
    b.n = d[1];
    b.time = int32_t(uint32_t(d[2]) | uint32_t(d[3]) << 8 | uint32_t(d[4]) << 16 | uint32_t(d[5]) << 24);
    for (int i = 0; i < ring_slots; ++i)
        b.ring[size_t(i)] = int16_t(uint16_t(d[6 + 2 * i] | d[7 + 2 * i] << 8));
    return b;
}

// Resets the state machine and the counters; the online curve, the local ring's contents and
// block_ended are left as they are.
void monitor::reset()
{
    cycle_state = idle;
    sample_count = 0;
    next_sample_time = 0;
    local_ring_index = 0;
    curve_restarted = false;
    curve_cut = false;
    curve_cut_now = false;
}

// The local ring wraps at local_ring_size and overwrites its oldest value. curve_cut_now is set
// only by the first refusal in a cycle.
bool monitor::append(int16_t v)
{
    // A controller whose block times keep running ahead would otherwise add gaps without end.
    if (online.size() >= max_online_samples) {
        if (!curve_cut) {
            curve_cut = true;
            curve_cut_now = true;
        }
        return false;
    }
    online.push_back(v);
    local_ring[size_t(local_ring_index)] = v;
    local_ring_index = (local_ring_index + 1) % local_ring_size;
    ++sample_count;
    return true;
}

// next_sample_time is kept, so gap counting carries on across the cycle start.
void monitor::start_curve()
{
    sample_count = 0;
    local_ring_index = 0;
    online.clear();
    curve_restarted = true;
    curve_cut = false;
}

bool monitor::read_ring(const ring_block& b, int32_t period, bool recording, bool& flag)
{
    curve_restarted = false;
    curve_cut_now = false;
    if (!b.valid() || b.n == 0)
        return false;
    const int n = b.n;
    int start = -1, end = -1;
    // Only the first start marker and the first end marker count.
    for (int k = 0; k < n; ++k) {
        const int16_t v = b.entry(k);
        if (v == marker_start && start < 0)
            start = k;
        else if (v == marker_end && end < 0)
            end = k;
    }
    block_ended = false;
    // While waiting with no start marker, the block's samples belong to no cycle and are dropped.
    // The early return also leaves next_sample_time unchanged.
    if (!recording && start < 0) {
        flag = false;
        return true;
    }
    // While recording, an end marker before the start marker goes to the other branch. That branch
    // ends the cycle at the end marker, and what follows it, the start marker included, is not
    // taken.
    if (start >= 0 && (!recording || end < 0 || start < end)) {
        // A new cycle (while recording: its end marker got lost): only what follows the
        // marker is drawn, up to an end marker of its own.
        start_curve();
        for (int k = start + 1; k < n; ++k) {
            const int16_t v = b.entry(k);
            if (v == marker_end) {
                block_ended = true;
                break;
            }
            append(v);
        }
        flag = recording ? !block_ended : true;
    } else {
        // Gaps: every sampling period the controller skipped before this block.
        if (period > 0) {
            // The unsigned difference keeps a wrapping time counter giving a small delay. Example:
            // period 10, expected time 1000 and block time 1035 give 35 late, and ceil(35/10) = 4
            // gap markers.
            const int32_t late = int32_t(uint32_t(b.time) - uint32_t(next_sample_time));
            if (late > 0) {
                const int64_t gaps = (int64_t(late) + period - 1) / period;
                // At most max_gaps_per_block markers are added per block, and the markers also
                // stop at the curve bound.
                const int64_t drawn = gaps < max_gaps_per_block ? gaps : max_gaps_per_block;
                for (int64_t g = 0; g < drawn; ++g)
                    if (!append(marker_gap))
                        break;
                next_sample_time = gaps <= max_gaps_per_block
                                       ? int32_t(uint32_t(next_sample_time) + uint32_t(gaps * period))
                                       : b.time;
            }
        }
        const int stop = end >= 0 ? end : n;
        for (int k = 0; k < stop; ++k)
            append(b.entry(k));
        flag = end < 0;
    }
    // The next block is expected n periods after this block's time: 1035 with 3 entries and period
    // 10 gives 1065.
    next_sample_time = int32_t(uint32_t(b.time) + uint32_t(n) * uint32_t(period));
    return true;
}

// A null or unusable block leaves the state as it is and returns none. Idle becomes waiting
// without reading the block.
monitor::step monitor::advance(const ring_block* b, int32_t period)
{
    curve_cut_now = false;
    switch (cycle_state) {
    case idle:
        cycle_state = waiting;
        return step::none;
    case waiting: {
        bool started = false;
        if (b && read_ring(*b, period, false, started) && started) {
            // A cycle short enough to start and end in one block ends right away.
            cycle_state = block_ended ? waiting : recording;
            return block_ended ? step::ended : step::started;
        }
        return step::none;
    }
    default: {
        bool running = true;
        if (b && read_ring(*b, period, true, running) && !running) {
            cycle_state = waiting;
            return step::ended;
        }
        return step::none;
    }
    }
}

}  // namespace pm
