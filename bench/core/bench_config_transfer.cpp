// The full write and the full read of a process-monitor configuration against tvxsim with
// its 1 ms USB pacing on: each as a ratio of its wall time to what the link itself needs
// (request/reply exchanges x 2 ms), and the process's CPU time as a share of wall time.
// Run from the build folder: TARVIX_APP_DIR=app bench/bench_core_config_transfer [rounds [profile]]
// With another profile than premium-pm (old-firmware, say) only the read is measured.
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sched.h>
#include <sys/resource.h>

#include "core/device/device_calls.h"
#include "core/device/device_exchange.h"
#include "core/image/core_state.h"
#include "core/image/tool_records.h"
#include "core/link/c_thrrcv.h"
#include "core/link/hid_link.h"
#include "core/transfer/config_transfer.h"
#include "procmon/pm_csv.h"
#include "procmon/procmon_seams.h"
#include "tests/core/transfer_fixture_image.h"
#include "tests/sim/tvxsim_process.h"

namespace {

using clk = std::chrono::steady_clock;

// Sums user and system CPU time of the whole process, so the receive thread's work counts too;
// seconds and microseconds are added separately, then combined.
double cpu_seconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Frames sent since the last measure call: the send_observer set in main adds one per frame, and
// measure sets it back to zero.
uint64_t exchanges = 0;

// ratio divides wall time by the link's own bound of 2 ms per exchange: 500 exchanges give a bound
// of 1.0 s, so a wall of 1.05 s gives 1.05; with no exchanges the divisor is zero.
struct figures {
    uint64_t exchanges = 0;
    double wall = 0, cpu = 0;
    double ratio() const { return wall / (double(exchanges) * 0.002); }
};

// Zeroes the frame counter, then times run by wall clock and by process CPU; f is filled even when
// run fails, and run's result is passed back.
template <typename F>
bool measure(F&& run, figures& f)
{
    exchanges = 0;
    const double c0 = cpu_seconds();
    const auto t0 = clk::now();
    const bool ok = run();
    f.wall = std::chrono::duration<double>(clk::now() - t0).count();
    f.cpu = cpu_seconds() - c0;
    f.exchanges = exchanges;
    return ok;
}

// Prints the bound (exchanges × 2 ms) next to the wall time, and CPU as a percentage of wall.
void print(const char* what, const figures& f)
{
    std::printf("%s: %llu exchanges in %.3f s, bound %.3f s, ratio %.3f (goal <= 1.1), CPU %.3f s = %.1f %% of wall "
                "(goal < 10 %%)\n",
                what, static_cast<unsigned long long>(f.exchanges), f.wall, double(f.exchanges) * 0.002, f.ratio(),
                f.cpu, 100 * f.cpu / f.wall);
}

}  // namespace

int main(int argc, char** argv)
{
    // A non-numeric rounds argument gives 0 rounds, and the best figures are then printed still at
    // their zero defaults.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::string profile = argc > 2 ? argv[2] : "premium-pm";
    // Only the premium-pm profile is written to; any other profile is only read.
    const bool writes = profile == "premium-pm";
    testing_support::tvxsim_process sim;
    if (!sim.ok()) {
        std::fprintf(stderr, "%s (set TARVIX_APP_DIR to the folder that holds tvxsim)\n", sim.error().c_str());
        return 1;
    }
    if (!sim.control().load_profile(profile)) {
        std::fprintf(stderr, "no %s profile\n", profile.c_str());
        return 1;
    }
    // Core state and recorded device calls are reset before the link opens, so nothing from an
    // earlier state leaks into the counts.
    core_reset_for_tests();
    reset_device_calls();
    g_host_context().data_source = [] { return source_controller; };
    error_record e;
    if (!hid_open(e)) {
        std::fprintf(stderr, "cannot open the simulated controller\n");
        return 1;
    }
    c_thrrcv thread;
    thread.start();
    // Set only after setup, so each frame sent from here on adds one to exchanges.
    dev_exchange().send_observer = [](const device_frame&, uint16_t) { ++exchanges; };
    // The curves come from the program's curve folder, as the program window exports them.
    const config_image written = premium_pm_image();
    QTemporaryDir folder;
    const tool_data_context tools{folder.filePath(QStringLiteral("bench.cdx"))};
    QDir().mkpath(curve_folder_for(tools.program_file));
    // Each tool slot in use gets its curve as a CSV file in the program's curve folder, named from
    // its record; the write needs these files.
    for (uint32_t n = 0; n < image_layout::tool_count; ++n) {
        const const_tool_slot s = written.tool(n);
        if (s.in_use() && !write_curve_csv(curve_of(n), s.record().data(),
                                           curve_folder_for(tools.program_file) + "/" +
                                               pm_record_file_name(false, s.record().data()))) {
            std::fprintf(stderr, "cannot write the curve folder\n");
            return 1;
        }
    }
    install_procmon_seams();
    // Pacing is switched on only now, so opening the link and the setup above run unpaced.
    sim.control().set_pacing(true);

    figures best_write, best_read;
    for (int r = 0; r < rounds; ++r) {
        figures w, rd;
        // Each round writes the same image, against a reset reference image.
        g_config_image() = written;
        reset_config_image(g_reference_image());
        if (writes && !measure([&] { return send_configuration_to_device(false, false, &tools, {}, e); }, w)) {
            std::fprintf(stderr, "write failed: type %d code %d\n", e.type, e.code);
            return 1;
        }
        // The image is cleared before the read, so what the read fills in comes only from the
        // device.
        g_config_image() = config_image();
        reset_config_image(g_config_image());
        if (!measure([&] { return read_configuration_from_device(e); }, rd)) {
            std::fprintf(stderr, "read failed: type %d code %d\n", e.type, e.code);
            return 1;
        }
        std::printf("round %d\n", r + 1);
        if (writes)
            print("  full write", w);
        print("  full read ", rd);
        // The round with the lowest ratio is kept; round 1 sets the first best.
        if (r == 0 || w.ratio() < best_write.ratio())
            best_write = w;
        if (r == 0 || rd.ratio() < best_read.ratio())
            best_read = rd;
    }
    std::printf("best of %d rounds, 1 ms USB pacing on, profile %s\n", rounds, profile.c_str());
    if (writes)
        print("full write", best_write);
    print("full read ", best_read);
    // The receive thread is stopped before the process exits.
    thread.stop_and_wait();
    return 0;
}
