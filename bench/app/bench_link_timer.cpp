// Not a unit test: the main window connected to the tvxsim server (1 ms USB frames in each
// direction, as the controller's interrupt endpoint paces them), offscreen. It measures:
//  - the bare hand-off: CPU time of a loop that does only the exchange itself (status request
//    out, the receive thread's hand-off of the reply to the GUI thread, the frame taken, back
//    to back as the link timer polls), for the whole process and for the GUI thread alone;
//  - the idle program: CPU time of the whole program while it stays connected and idle, at
//    the exchange rate the link gives it, and its ratio to the bare hand-off's CPU per second
//    (goal: at most 1.5);
//  - the panel delay: from a changed position in the simulator to the status panel showing it
//    (goal: median under 50 ms);
//  - the window thread at rest: its own CPU time (the thread's clock, not the process's)
//    while connected and idle, while a Create Clone runs against the paced controller, while
//    its comment dialog is held open 2 s and while its "created" box is held open 2 s, each
//    per second of wall time and as a ratio to the bare hand-off's GUI thread (goal: each at
//    most 1.5);
//  - the window thread while a silent controller is counted down: the controller stops
//    answering and the link still counts as connected until its reply time-out (about 10 s);
//    its CPU over 8 s of that, as the figures above (goal at most 1.5). The controller answers
//    again afterwards and the bench waits until the link is connected again;
//  - beside each of the window thread's figures (the bare hand-off's too), the receive thread's
//    CPU over the same span, per second of wall time, and how often it was woken (its voluntary
//    context switches) per second: the thread that reads the HID reports and hands them to the
//    window thread, read on its own CPU clock. It is found by its name among the process's
//    threads (/proc/self/task/*/comm); a receive thread without a name (an earlier program's)
//    is given one before it starts.
// The source uses only what the program had before the window's thread learned to rest, so
// the same file built against an earlier commit gives the figures before the change.
// bench/app/link_timer_rounds.sh runs this five times (and the configuration transfer bench)
// for two builds in turn and prints the medians side by side.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "app/c_frm_main.h"
#include "app/c_sndhex.h"
#include "bench/app/answering_services.h"
#include "core/files/app_dirs.h"
#include "core/link/c_thrrcv.h"
#include "core/link/hid_link.h"
#include "core/protocol/device_frame.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "core/text/user_seam.h"
#include "sim/update_images.h"
#include "state/link_state.h"
#include "state/shell_state.h"
#include "tests/sim/tvxsim_process.h"
#if __has_include("core/device/controller_presence.h")
#include "core/device/controller_presence.h"
#define TARVIX_CONTROLLER_ANSWERS() controller_answers()
#else
#define TARVIX_CONTROLLER_ANSWERS() g_link().connected
#endif

namespace {

double cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The CPU time of the calling thread alone.
double thread_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The name the receive thread runs under (its comm: at most 15 bytes).
QByteArray g_receive_name;

// Names a receive thread that has no name of its own before it starts (Qt gives a thread its
// object's name when it starts), and remembers the name it runs under.
void name_receive_thread(QThread& receiver)
{
    if (receiver.objectName().isEmpty())
        receiver.setObjectName(QStringLiteral("hid receive"));
    g_receive_name = receiver.objectName().toLocal8Bit().left(15);
}

// The task id of the one thread of this process called `name`; 0 when none or several are.
pid_t thread_named(const QByteArray& name)
{
    pid_t found = 0;
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return 0;
    while (const dirent* t = readdir(tasks)) {
        const pid_t tid = pid_t(std::atoi(t->d_name));
        if (tid <= 0)
            continue;
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) {
            found = tid;
            ++count;
        }
    }
    closedir(tasks);
    return count == 1 ? found : 0;
}

// The CPU seconds of another thread of this process on its own clock (the clock that
// pthread_getcpuclockid gives for it, made from the task id as the kernel defines thread CPU
// clocks); utime + stime of its stat file where that clock cannot be read. -1 when the thread
// is gone.
double thread_cpu_seconds(pid_t tid)
{
    if (tid <= 0)
        return -1;
    const clockid_t clock = clockid_t((~uint32_t(tid) << 3) | 6u);  // per thread (4), scheduler time (2)
    timespec t{};
    if (clock_gettime(clock, &t) == 0)
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the name, which is in parentheses and may hold blanks: state is the
    // third field, utime and stime the 14th and 15th.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13)
        return -1;
    return double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// How often a thread of this process has blocked and been woken since it started (the
// voluntary context switches of its status file); -1 when the thread is gone.
double thread_wakes(pid_t tid)
{
    if (tid <= 0)
        return -1;
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(tid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toDouble();
    return -1;
}

// The calling thread's CPU seconds per wall second from its start to the reading, and the
// receive thread's CPU and wakes over the same span (negative when it was not found, or ended
// meanwhile).
class thread_meter {
public:
    // The receive thread is looked up first, so that the look-up is not counted.
    thread_meter()
        : receive_tid_(thread_named(g_receive_name)), receive0_(thread_cpu_seconds(receive_tid_)),
          wakes0_(thread_wakes(receive_tid_)), cpu0_(thread_cpu_seconds())
    {
        wall_.start();
    }
    double per_second() const { return cpu() / seconds(); }
    double cpu() const { return thread_cpu_seconds() - cpu0_; }
    double seconds() const { return double(wall_.nsecsElapsed()) / 1e9; }
    double receive_per_second() const
    {
        const double c = receive_cpu();
        return c < 0 ? -1 : c / seconds();
    }
    double receive_cpu() const
    {
        const double now = thread_cpu_seconds(receive_tid_);
        return receive0_ < 0 || now < 0 ? -1 : now - receive0_;
    }
    double receive_wakes() const
    {
        const double now = thread_wakes(receive_tid_);
        return wakes0_ < 0 || now < 0 ? -1 : now - wakes0_;
    }

private:
    pid_t receive_tid_;
    double receive0_;
    double wakes0_;
    double cpu0_;
    QElapsedTimer wall_;
};

void run_for(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename F>
bool pump_until(F condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct load {
    double cpu_per_second = 0;           // CPU seconds per wall second, the whole process
    double thread_cpu_per_second = 0;    // the same, the GUI thread alone
    double receive_cpu_per_second = -1;  // the same, the receive thread alone
    double receive_wakes_per_second = -1;
    double exchanges_per_second = 0;
};

// The floor of the link: what the hand-off from the receive thread to the GUI thread costs
// with nothing done with the replies. Same timer, same waits as the link timer's tick.
load bare_handoff(int seconds)
{
    error_record err;
    if (!hid_open(err)) {
        std::fprintf(stderr, "bare loop: no controller (code %d)\n", int(err.code));
        return {};
    }
    c_thrrcv receiver;
    name_receive_thread(receiver);
    receiver.start();
    bool in_flight = false;
    uint64_t exchanges = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        error_record e;
        bool sent = false;
        if (!in_flight) {
            const device_frame request = make_status_request();
            in_flight = sent = hid_send_frame(request.data(), device_protocol::frame_size, e);
        }
        bool got = hid_poll(e);
        if (!got && hid_wait(sent ? 4 : 1))
            got = hid_poll(e);
        if (got && e.code == 0) {
            device_frame reply;
            uint16_t length = 0;
            if (hid_take_frame(reply.data(), length, e)) {
                in_flight = false;
                ++exchanges;
            }
        }
    });
    tick.start();
    run_for(1000);
    const double c0 = cpu_seconds();
    const uint64_t e0 = exchanges;
    QElapsedTimer wall;
    wall.start();
    const thread_meter gui;
    run_for(seconds * 1000);
    load l;
    l.thread_cpu_per_second = gui.per_second();
    l.receive_cpu_per_second = gui.receive_per_second();
    const double wakes = gui.receive_wakes();
    l.receive_wakes_per_second = wakes < 0 ? -1 : wakes / gui.seconds();
    const double elapsed = double(wall.elapsed()) / 1000.0;
    l.cpu_per_second = (cpu_seconds() - c0) / elapsed;
    l.exchanges_per_second = double(exchanges - e0) / elapsed;
    tick.stop();
    receiver.stop_and_wait();
    hid_link_reset_for_tests();
    return l;
}

// An application directory of the bench's own for Create Clone: flashcli, the settings files,
// the hook images, and the loader and firmware that the controller's versions name.
bool lay_out_application(const QString& dir)
{
    QString installed = QString::fromLocal8Bit(qgetenv("TARVIX_APP_DIR"));
    if (installed.isEmpty())
        installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../app");
    if (!QFile::link(installed + QStringLiteral("/flashcli"), dir + QStringLiteral("/flashcli")))
        return false;
    for (const char* sub : {"tvx_clones", "tvx_fsw", "tvx_firmload", "tvx_firmloadx", "tvx_logic"}) {
        const QString from = installed + QLatin1Char('/') + QLatin1String(sub);
        const QString to = dir + QLatin1Char('/') + QLatin1String(sub);
        QDir().mkpath(to);
        for (const QString& f : QDir(from).entryList(QDir::Files))
            QFile::copy(from + QLatin1Char('/') + f, to + QLatin1Char('/') + f);
    }
    for (const char* f : {"scannerx.lst", "scanners.cscan", "KONFIG.CFG"})
        QFile::copy(installed + QLatin1Char('/') + QLatin1String(f), dir + QLatin1Char('/') + QLatin1String(f));
    if (!update_images::write_installed(dir.toStdString(), update_images::installed_set{}))
        return false;
    const std::vector<uint8_t> loader = update_images::loader_image({1, 5, 3});
    const std::string firmware = update_images::firmware_hex({1, 17, 6, 12});
    return update_images::write_file((dir + QStringLiteral("/tvx_firmload/F251_10503.bin")).toStdString(),
                                     loader.data(), loader.size()) &&
           update_images::write_file((dir + QStringLiteral("/tvx_fsw/F252_117.06.012.hex")).toStdString(),
                                     firmware.data(), firmware.size());
}

// Create Clone's prompts answered as a user answers them, its comment dialog and its "created"
// box each held open `hold_ms` as the user reads them; the window thread's CPU per second is
// taken over each hold and over the clone's work between them, that work also split into the
// reading of the controller before the first flashcli run and the flashcli runs themselves.
// Each span's figure is the window thread's CPU per second; the receive thread's over the same
// span is its `receive` figure.
struct span_load {
    double window = -1, receive = -1, receive_wakes = -1;  // the last two per second
    static span_load of(const thread_meter& m)
    {
        const double wakes = m.receive_wakes();
        return {m.per_second(), m.receive_per_second(), wakes < 0 ? -1 : wakes / m.seconds()};
    }
};

class clone_services : public answering_services {
public:
    int hold_ms = 2000;
    span_load dialog_held, box_held, running, reading, flashcli;
    double running_seconds = 0, reading_seconds = 0, flashcli_seconds = 0;

    int message(ui::box_kind kind, const QString& title, const QString& text, int buttons, int d) override
    {
        if (text == txt::label(label_clone_file_created)) {
            if (work_) {
                running = span_load::of(*work_);
                running_seconds = work_->seconds();
                work_.reset();
            }
            if (flashcli_seconds > 0)
                flashcli = {flashcli_cpu_ / flashcli_seconds,
                            flashcli_receive_cpu_ < 0 ? -1 : flashcli_receive_cpu_ / flashcli_seconds,
                            flashcli_receive_wakes_ < 0 ? -1 : flashcli_receive_wakes_ / flashcli_seconds};
            box_held = held();
        }
        return answering_services::message(kind, title, text, buttons, d);
    }
    int run_modal(QWidget* dialog) override
    {
        const int answer = answering_services::run_modal(dialog);
        if (dialog && dialog->windowTitle() == QStringLiteral("Create Clone ...")) {
            dialog_held = held();
            work_ = std::make_unique<thread_meter>();
        }
        return answer;
    }
    // The downloader runner's thread started and ended (told in the window's thread).
    void flashcli_started()
    {
        if (work_ && reading.window < 0) {
            reading = span_load::of(*work_);
            reading_seconds = work_->seconds();
        }
        run_ = std::make_unique<thread_meter>();
    }
    void flashcli_ended()
    {
        if (!run_)
            return;
        flashcli_cpu_ += run_->cpu();
        const double receive = run_->receive_cpu(), wakes = run_->receive_wakes();
        flashcli_receive_cpu_ = receive < 0 || flashcli_receive_cpu_ < 0 ? -1 : flashcli_receive_cpu_ + receive;
        flashcli_receive_wakes_ = wakes < 0 || flashcli_receive_wakes_ < 0 ? -1 : flashcli_receive_wakes_ + wakes;
        flashcli_seconds += run_->seconds();
        run_.reset();
    }

private:
    span_load held() const
    {
        const thread_meter m;
        run_for(hold_ms);
        return span_load::of(m);
    }
    std::unique_ptr<thread_meter> work_, run_;
    double flashcli_cpu_ = 0, flashcli_receive_cpu_ = 0, flashcli_receive_wakes_ = 0;
};

void print_thread_ratio(const char* what, span_load l, double bare,
                        const char* not_measured = "the clone did not get there")
{
    if (l.window < 0) {
        std::printf("window thread, %-34s not measured (%s)\n", what, not_measured);
        return;
    }
    std::printf("window thread, %-34s %6.2f %% of one core, %5.2f times the bare hand-off's thread  goal <= 1.5",
                what, 100.0 * l.window, l.window / bare);
    if (l.receive < 0)
        std::printf("; receive thread not found\n");
    else
        std::printf("; receive thread %6.2f %%, %4.0f wakes/s\n", 100.0 * l.receive, l.receive_wakes);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    QTemporaryDir application;
    const QString dir = application.path();
    if (!lay_out_application(dir)) {
        std::fprintf(stderr, "the application directory for Create Clone could not be laid out in %s\n",
                     qPrintable(dir));
        return 1;
    }
    QDir::setCurrent(dir);
    init_app_dirs(dir, dir + QStringLiteral("/data"));

    testing_support::tvxsim_process sim;
    if (!sim.ok()) {
        std::fprintf(stderr, "tvxsim: %s\n", sim.error().c_str());
        return 1;
    }
    sim.control().set_pacing(true);
    // Versions that can make a clone, whose loader and firmware files lie in the directory.
    sim.control().command("version firmware 1 17 6 12");
    sim.control().command("version loader 1 5 3");

    const load bare = bare_handoff(seconds);
    if (bare.exchanges_per_second <= 0) {
        std::fprintf(stderr, "bare loop: no exchanges\n");
        return 1;
    }
    const QByteArray bare_receive =
        bare.receive_cpu_per_second < 0
            ? QByteArrayLiteral("not found")
            : QByteArray::number(100.0 * bare.receive_cpu_per_second, 'f', 2) + " %, " +
                  QByteArray::number(bare.receive_wakes_per_second, 'f', 0) + " wakes/s";
    std::printf("bare hand-off loop: %.2f %% of one core (its GUI thread %.2f %%, its receive thread %s) at %.0f "
                "exchanges/s\n",
                100.0 * bare.cpu_per_second, 100.0 * bare.thread_cpu_per_second, bare_receive.constData(),
                bare.exchanges_per_second);

    auto* window = new c_frm_main(QStringList{QStringLiteral("TarvixStudio")});
    name_receive_thread(*window->receive_thread());
    window->start_link();
    window->show();
    if (!pump_until([] { return TARVIX_CONTROLLER_ANSWERS() && g_link().device_answered; }, 30000)) {
        std::fprintf(stderr, "never connected\n");
        return 1;
    }
    run_for(1000);  // settle: the first full redraw, the LED

    const double c0 = cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    const uint64_t before = sim.control().log_next_seq();
    const uint64_t ticks_before = g_link().ticks;
    const thread_meter idle_thread;
    run_for(seconds * 1000);
    const span_load idle_thread_cpu = span_load::of(idle_thread);
    const double cpu = cpu_seconds() - c0;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const uint64_t frames = sim.control().log_next_seq() - before;
    std::printf("idle connected program: %.2f %% of one core (%.2f s CPU in %.1f s; %.0f wire reports/s, %.0f ticks/s)"
                "  goal < 2 %%\n",
                100.0 * cpu / elapsed, cpu, elapsed, double(frames) / elapsed,
                double(g_link().ticks - ticks_before) / elapsed);
    // Both at the exchange rate the paced link allows; the ratio is of CPU per second.
    std::printf("idle program / bare hand-off: %.2f  goal <= 1.5 (%.0f vs %.0f exchanges/s)\n",
                (cpu / elapsed) / bare.cpu_per_second, double(frames) / 2.0 / elapsed, bare.exchanges_per_second);

    // Status change -> panel: the current position (status data 30..33, frame bytes 34..37).
    std::vector<double> delays;
    for (int i = 1; i <= 40; ++i) {
        const int32_t v = i * 1111;
        std::vector<uint8_t> bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        const QString old = window->l_STB_CurPos->text();
        QElapsedTimer t;
        t.start();
        sim.control().set_status(34, bytes);
        if (!pump_until([&] { return window->l_STB_CurPos->text() != old; }, 5000)) {
            std::fprintf(stderr, "the panel did not change\n");
            return 1;
        }
        delays.push_back(double(t.nsecsElapsed()) / 1e6);
        run_for(20);
    }
    std::sort(delays.begin(), delays.end());
    std::printf("status change -> panel: median %.2f ms, max %.2f ms over %zu changes  goal: median < 50 ms\n",
                delays[delays.size() / 2], delays.back(), delays.size());

    // Create Clone of the paced controller, its dialog and its box held open.
    static clone_services answers;
    answers.path = data_file(QStringLiteral("tvx_clones/bench.clns"));
    QObject::connect(g_objects().runner, &QThread::started, window, [] { answers.flashcli_started(); },
                     Qt::QueuedConnection);
    QObject::connect(g_objects().runner, &QThread::finished, window, [] { answers.flashcli_ended(); },
                     Qt::QueuedConnection);
    ui::install(&answers);
    window->on_ac_CreateClone_triggered();
    ui::install(nullptr);
    const bool made = QFile::exists(answers.path);
    print_thread_ratio("connected and idle:", idle_thread_cpu, bare.thread_cpu_per_second);
    print_thread_ratio("while Create Clone runs:", answers.running, bare.thread_cpu_per_second);
    print_thread_ratio("  of it reading the controller:", answers.reading, bare.thread_cpu_per_second);
    print_thread_ratio("  of it flashcli's runs:", answers.flashcli, bare.thread_cpu_per_second);
    print_thread_ratio("its comment dialog held 2 s:", answers.dialog_held, bare.thread_cpu_per_second);
    print_thread_ratio("its \"created\" box held 2 s:", answers.box_held, bare.thread_cpu_per_second);
    std::printf("Create Clone %s in %.1f s between the dialog and the box (%.1f s reading, %.1f s flashcli)\n",
                made ? "made its file" : "FAILED", answers.running_seconds, answers.reading_seconds,
                answers.flashcli_seconds);

    // A controller that stops answering: the link counts as connected until the reply time-out
    // runs out, and the window thread is measured meanwhile.
    if (!pump_until([] { return TARVIX_CONTROLLER_ANSWERS() && g_link().device_answered; }, 30000)) {
        std::fprintf(stderr, "not connected after the clone\n");
        return 1;
    }
    run_for(1000);
    int replies = 0;
    QObject::connect(window, &c_frm_main::sig_StatusReply, window, [&replies](const device_frame&) { ++replies; });
    sim.control().command("fault drop times=1000000");
    const thread_meter silent_thread;
    run_for(8000);
    const span_load silent = TARVIX_CONTROLLER_ANSWERS() ? span_load::of(silent_thread) : span_load{};
    print_thread_ratio("a silent controller counted down:", silent, bare.thread_cpu_per_second,
                       "the link went down within 8 s");
    // It answers again; the bench ends once the link is connected on a new answer.
    sim.control().command("faults-clear");
    replies = 0;
    const bool back = pump_until([&replies] { return replies > 0 && TARVIX_CONTROLLER_ANSWERS(); }, 60000);
    if (!back)
        std::fprintf(stderr, "the controller's answers did not bring the link back\n");
    delete window;
    return made && back ? 0 : 1;
}
