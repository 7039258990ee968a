// A child program whose standard output is read through a pipe, started with posix_spawn: the
// child does not get a copy of the parent's address space, so the parent's pages stay
// writable. After a fork every page that the parent's threads write while the child is
// started is write-protected and costs a page fault at its first write, for each page the
// window thread lays out or paints while the child runs. Standard input reads end of file at
// once; standard error is dropped. Plain C++, no Qt.
#pragma once
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

class child_process {
public:
    using clock = std::chrono::steady_clock;

    child_process() = default;
    // A child still running is killed and reaped.
    ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    // Starts argv[0] with the arguments after it, searched in PATH when it holds no slash;
    // false with errno in `error` when it cannot be started (the program missing or not
    // executable, or no descriptor or process left). SIGPIPE is at its default in the child.
    bool start(const std::vector<std::string>& argv, int& error);

    enum class event {
        output,     // bytes were appended to the buffer
        ended,      // the child has ended and been reaped; what it wrote before is in the buffer
        timed_out,  // the deadline passed with the child still running
    };
    // Waits for output or for the child's end, up to `deadline`. Output is appended to `out`
    // as it comes; once the child has ended, what the pipe still holds is appended as well.
    event wait(std::string& out, clock::time_point deadline);
    // Appends what the pipe holds now (a process the child left behind may still write to it).
    void read_available(std::string& out);
    // Kills the child and reaps it, waiting up to `ms` for its end.
    void kill_and_reap(int ms);

    bool running() const { return pid_ > 0 && !ended_; }
    // After the end: a normal exit with its code, or the number of the signal that ended it.
    bool signalled() const { return signalled_; }
    int exit_code() const { return code_; }

private:
    // Reaps the child if it has ended (or blocks until it has, with `block`).
    bool reap(bool block);

    pid_t pid_ = -1;
    int out_ = -1;     // read end of the output pipe
    int pidfd_ = -1;   // readable once the child ended; -1 where the kernel has none
    bool ended_ = false;
    bool signalled_ = false;
    int code_ = 0;
};

}  // namespace platform
