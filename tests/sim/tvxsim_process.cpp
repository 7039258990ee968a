/*
 * Starts tvxsim as a child process on a fresh temporary folder, waits for its "ready" line on a
 * pipe, then connects the control client to that folder and exports it as TARVIX_HID_SIM. Any
 * setup failure leaves ok_ false with the reason in error_, and the destructor still undoes
 * whatever was done. The other methods read the running simulator through control_: wait_settled
 * polls its counters and commands_since filters its wire log.
 */
#include "tests/sim/tvxsim_process.h"

#include "core/protocol/device_protocol.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {
namespace {

// Generous: a loaded CI machine may take long to start a process.
constexpr int ready_deadline_ms = 30000;

}  // namespace

std::string tvxsim_path()
{
    // The environment variable wins; otherwise app/tvxsim is looked for near the running
    // executable, and a bare name is the last resort.
    if (const char* d = std::getenv("TARVIX_APP_DIR"))
        return std::string(d) + "/tvxsim";
    // Run by hand: test programs lie two folders below the build folder, benchmarks one.
    std::error_code ec;
    auto dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    // up 0 is the executable's own folder, then its parent and grandparent.
    for (int up = 0; up < 3; ++up, dir = dir.parent_path())
        if (std::filesystem::exists(dir / "app" / "tvxsim", ec))
            return (dir / "app" / "tvxsim").string();
    return "tvxsim";
}

tvxsim_process::tvxsim_process(const std::vector<std::string>& args)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "tvxsim-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so tmpl then names the created folder.
    if (!mkdtemp(tmpl.data())) {
        error_ = "mkdtemp failed";
        return;
    }
    folder_ = tmpl;
    int out[2], in[2];
    // O_CLOEXEC keeps these pipe ends out of the child except the two dup2'd onto its stdin and
    // stdout.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    std::vector<std::string> argv_s = {tvxsim_path(), "--dir", folder_, "--exit-with-stdin"};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(in[0]);
    // The write end of the child's stdin stays open until the destructor closes it.
    stdin_fd_ = in[1];
    if (rc != 0) {
        error_ = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        pid_ = -1;
        ::close(out[0]);
        return;
    }
    std::string got;
    // Each poll waits up to the deadline, so a slowly printing child can take longer in all;
    // timeout, EOF or a read error ends the loop.
    while (got.find("ready\n") == std::string::npos) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, ready_deadline_ms) != 1)
            break;
        char buf[256];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, size_t(n));
    }
    ::close(out[0]);
    if (got.find("ready\n") == std::string::npos) {
        error_ = "tvxsim did not become ready";
        return;
    }
    if (!control_.connect(folder_, error_))
        return;
    ::setenv("TARVIX_HID_SIM", folder_.c_str(), 1);
    ok_ = true;
}

tvxsim_process::~tvxsim_process()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // Retries waitpid on EINTR so the terminated child is reaped.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (stdin_fd_ >= 0)
        ::close(stdin_fd_);
    if (!folder_.empty()) {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::remove_all(folder_, ec);
    }
    ::unsetenv("TARVIX_HID_SIM");
}

bool tvxsim_process::wait_settled(int timeout_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Polled every 5 ms; false only once a check after the deadline still misses "settled=1".
    while (control_.counters().find("settled=1") == std::string::npos) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        ::usleep(5000);
    }
    return true;
}

std::vector<sim::wire_entry> tvxsim_process::commands_since(uint64_t seq)
{
    namespace dp = device_protocol;
    std::vector<sim::wire_entry> out;
    // Keeps inbound entries whose frame byte 2 has the command kind in its type bits, moved out of
    // the log's copy.
    for (sim::wire_entry& e : control_.wire_log(seq))
        if (e.direction == sim::wire_direction::in && (e.frame(2) & dp::type_kind_mask) == dp::kind_command)
            out.push_back(std::move(e));
    return out;
}

}  // namespace testing_support
