// Opening a serial port on a pseudo terminal the test holds: the settings handed to the
// driver, and the settings given back at close. A pty keeps no parity (its driver clears
// PARENB), so what the port asked for is read where it is handed over: this program's own
// tcsetattr() notes every call and passes it on to the C library's.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <map>

#include "platform/serial.h"

namespace {

// The settings last handed to tcsetattr() for each descriptor.
std::map<int, termios>& handed()
{
    static std::map<int, termios> m;
    return m;
}

}  // namespace

extern "C" int tcsetattr(int fd, int actions, const termios* t) noexcept
{
    using fn = int (*)(int, int, const termios*);
    static const fn next = reinterpret_cast<fn>(::dlsym(RTLD_NEXT, "tcsetattr"));
    if (t)
        handed()[fd] = *t;
    return next(fd, actions, t);
}

namespace {

constexpr int test_port = 7;

// A pseudo terminal whose slave is COM7.
struct pty_port {
    int master = -1;
    pty_port()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::grantpt(master);
        ::unlockpt(master);
        ::setenv("TARVIX_COM7", ::ptsname(master), 1);
    }
    ~pty_port()
    {
        ::unsetenv("TARVIX_COM7");
        ::close(master);
    }
};

TEST(SerialPort, OpensRaw8E1WithoutFlowControlAndGivesTheSettingsBackAtClose)
{
    pty_port pty;
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.master, &before), 0);
    platform::serial_port port;
    int error = 0;
    ASSERT_EQ(platform::serial_open(test_port, 19200, port, error), platform::serial_open_result::ok) << error;
    ASSERT_EQ(handed().count(port.fd), 1u);
    const termios t = handed()[port.fd];
    // 8 data bits, even parity checked on input, one stop bit.
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD), tcflag_t(PARENB));
    EXPECT_NE(t.c_iflag & INPCK, 0u);
    EXPECT_EQ(t.c_iflag & (IGNPAR | PARMRK), 0u);
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
    // No flow control of either kind; reads return at once.
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(::cfgetispeed(&t), speed_t(B19200));
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B19200));

    const int fd = port.fd;
    platform::serial_close(port);
    ASSERT_EQ(handed().count(fd), 1u);
    const termios back = handed()[fd];
    EXPECT_EQ(back.c_cflag, before.c_cflag);
    EXPECT_EQ(back.c_iflag, before.c_iflag);
    EXPECT_EQ(back.c_lflag, before.c_lflag);
    EXPECT_EQ(::cfgetospeed(&back), ::cfgetospeed(&before));
}

}  // namespace
