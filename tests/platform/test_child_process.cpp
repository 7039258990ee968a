// A child program through platform::child_process: what it writes and how it ends, its input
// and error streams, SIGPIPE, a program that cannot start, and the deadline.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "platform/child_process.h"

using platform::child_process;

namespace {

struct ending {
    std::string output;
    bool signalled = false;
    int code = -1;
};

// Runs the shell line to its end; the deadline only bounds a child that would hang.
ending run_shell(const std::string& line)
{
    child_process c;
    int error = 0;
    EXPECT_TRUE(c.start({"/bin/sh", "-c", line}, error)) << error;
    ending e;
    const auto deadline = child_process::clock::now() + std::chrono::seconds(30);
    child_process::event ev;
    while ((ev = c.wait(e.output, deadline)) == child_process::event::output) {
    }
    EXPECT_EQ(ev, child_process::event::ended);
    EXPECT_FALSE(c.running());
    e.signalled = c.signalled();
    e.code = c.exit_code();
    return e;
}

}  // namespace

TEST(child_process, ends_as_its_program_ends)
{
    std::string lines_of_dump;
    for (int i = 0; i < 4000; ++i)
        lines_of_dump += "0123456789abcdef0123456789abcdef\n";
    struct run_case {
        const char* name;
        const char* line;
        std::string output;
        bool signalled;
        int code;
    };
    const run_case cases[] = {
        {"output in order, and the exit code", "printf one; sleep 0.05; printf two; exit 3", "onetwo", false, 3},
        {"standard input reads end of file at once", "read line; echo $?", "1\n", false, 0},
        {"standard error is dropped", "echo lost >&2; echo kept", "kept\n", false, 0},
        {"a signal ends it with the signal's number", "printf going; kill -SEGV $$", "going", true, SIGSEGV},
        {"output closed before the end, which comes later", "exec >&-; sleep 0.2; exit 4", "", false, 4},
        {"more output than the pipe holds",
         "i=0; while [ $i -lt 4000 ]; do echo 0123456789abcdef0123456789abcdef; i=$((i+1)); done", lines_of_dump, false,
         0},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.name);
        const ending e = run_shell(c.line);
        EXPECT_EQ(e.output, c.output);
        EXPECT_EQ(e.signalled, c.signalled);
        EXPECT_EQ(e.code, c.code);
    }
}

// The program's SIGPIPE is at its default even where the parent ignores it (as Qt does), so a
// child whose reader has gone ends instead of writing on into nothing.
TEST(child_process, sigpipe_is_at_its_default_in_the_child)
{
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &old), 0);
    const ending e = run_shell("sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status");
    sigaction(SIGPIPE, &old, nullptr);
    ASSERT_FALSE(e.output.empty());
    const unsigned long long ignored = std::stoull(e.output, nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << e.output;
}

TEST(child_process, a_program_that_cannot_start_fails_with_its_error)
{
    struct start_case {
        const char* name;
        std::vector<std::string> argv;
        int error;
    };
    const start_case cases[] = {
        {"a path that names nothing", {"/nonexistent/flashcli"}, ENOENT},
        {"a name found nowhere in PATH", {"no-such-program-of-tarvix"}, ENOENT},
        {"a file that is not executable", {"/etc/passwd"}, EACCES},
        {"no program at all", {}, EINVAL},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.name);
        child_process p;
        int error = 0;
        EXPECT_FALSE(p.start(c.argv, error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(p.running());
    }
}

// A child still running at the deadline is reported so, then killed and reaped; one still
// running when its object goes is killed and reaped too.
TEST(child_process, a_child_past_its_deadline_is_killed_and_reaped)
{
    for (const bool by_destructor : {false, true}) {
        SCOPED_TRACE(by_destructor ? "by the destructor" : "by kill_and_reap");
        std::string out;
        pid_t pid = 0;
        {
            child_process c;
            int error = 0;
            ASSERT_TRUE(c.start({"/bin/sh", "-c", "echo $$; exec sleep 30"}, error));
            const auto deadline = child_process::clock::now() + std::chrono::milliseconds(300);
            child_process::event ev;
            while ((ev = c.wait(out, deadline)) == child_process::event::output) {
            }
            EXPECT_EQ(ev, child_process::event::timed_out);
            EXPECT_TRUE(c.running());
            pid = pid_t(std::stol(out));
            if (!by_destructor) {
                c.kill_and_reap(5000);
                EXPECT_FALSE(c.running());
                EXPECT_TRUE(c.signalled());
                EXPECT_EQ(c.exit_code(), SIGKILL);
            }
        }
        // Reaped: no process of that number is left.
        EXPECT_NE(::kill(pid, 0), 0);
        EXPECT_EQ(errno, ESRCH);
    }
}
