// The receive thread: the only reader of the controller's HID interface. It hands every
// report to the GUI thread through the link's one-slot mailbox (the next report waits until
// the one before was taken, so none is lost), reports read errors and unplugging, and reopens
// the controller by itself after an unplug. It runs under a name of its own, so that it can be
// told apart among the process's threads (/proc/self/task/*/comm, a debugger, top -H).
#pragma once
#include <QThread>

// At most 15 bytes: the longest thread name Linux keeps.
constexpr const char* receive_thread_name = "hid receive";

class c_thrrcv : public QThread {
public:
    explicit c_thrrcv(QObject* parent = nullptr);
    // Stops the loop and waits for it, so the thread never outlives its object.
    ~c_thrrcv() override;
    // Ends the receive loop and waits for the thread; it may be started again afterwards.
    void stop_and_wait();

protected:
    void run() override;
};
