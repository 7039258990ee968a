#include "platform/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

// Closes the descriptor and marks it closed.
void close_fd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A descriptor that becomes readable when the process ends; -1 where the kernel has none.
int open_pidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Milliseconds left until the deadline, rounded up so that a wait never ends before it.
int ms_until(child_process::clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - child_process::clock::now());
    return int(std::clamp<int64_t>(left.count(), 0, 1 << 30));
}

}  // namespace

child_process::~child_process()
{
    if (running())
        kill_and_reap(5000);
    close_fd(out_);
    close_fd(pidfd_);
}

bool child_process::start(const std::vector<std::string>& argv, int& error)
{
    error = 0;
    if (argv.empty() || argv[0].empty() || pid_ > 0) {
        error = EINVAL;
        return false;
    }
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        error = errno;
        return false;
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // Failing to run the program (missing, not executable) is reported here, not by the child.
    const int r = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe_fds[1]);
    if (r != 0) {
        ::close(pipe_fds[0]);
        error = r;
        return false;
    }
    pid_ = pid;
    out_ = pipe_fds[0];
    ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
    pidfd_ = open_pidfd(pid_);
    ended_ = signalled_ = false;
    code_ = 0;
    return true;
}

bool child_process::reap(bool block)
{
    if (ended_ || pid_ <= 0)
        return ended_;
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r != pid_)
        return false;
    ended_ = true;
    signalled_ = WIFSIGNALED(status);
    code_ = signalled_ ? WTERMSIG(status) : WEXITSTATUS(status);
    close_fd(pidfd_);
    return true;
}

void child_process::read_available(std::string& out)
{
    char buffer[65536];
    while (out_ >= 0) {
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)  // every writer has closed it
            close_fd(out_);
        return;
    }
}

child_process::event child_process::wait(std::string& out, clock::time_point deadline)
{
    for (;;) {
        if (ended_ || reap(false)) {
            read_available(out);
            return event::ended;
        }
        if (out_ < 0 && pidfd_ < 0) {
            // No pipe left to wait on and no descriptor for the end: the end is waited for.
            reap(true);
            continue;
        }
        pollfd p[2] = {{out_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
        const int r = ::poll(p, 2, ms_until(deadline));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            // Nothing left to wait with: the end is waited for.
            reap(true);
            continue;
        }
        if (r == 0)
            return event::timed_out;
        if (p[0].revents != 0) {
            const size_t before = out.size();
            read_available(out);
            if (out.size() > before)
                return event::output;
        }
        // The child's end (the pidfd readable) is taken at the top of the loop.
    }
}

void child_process::kill_and_reap(int ms)
{
    if (!running())
        return;
    ::kill(pid_, SIGKILL);
    if (pidfd_ >= 0) {
        pollfd p{pidfd_, POLLIN, 0};
        const auto deadline = clock::now() + std::chrono::milliseconds(ms);
        while (::poll(&p, 1, ms_until(deadline)) < 0 && errno == EINTR) {
        }
        reap(false);
    } else {
        reap(true);
    }
}

}  // namespace platform
