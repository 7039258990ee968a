// A box or dialog held open as a user leaves it, with the link timer's fires counted meanwhile:
// the event loop runs as the box's own does until the time is up. A timer at rest fires now and
// then; one whose handler returns at once and fires back to back fires thousands of times.
#pragma once
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "widgets/testing/scripted_ui.h"

namespace testing_support {

struct held_open {
    int fires = 0;
    qint64 ms = 0;
    // At most one fire per 10 ms of holding on average (and a few to spare): far above any
    // resting interval, far below a timer that fires back to back, however loaded the machine.
    bool at_rest() const { return fires <= ms / 10 + 3; }
};

inline held_open hold_open(QTimer* timer, int ms)
{
    held_open h;
    QObject counter;
    QObject::connect(timer, &QTimer::timeout, &counter, [&h] { ++h.fires; });
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    h.ms = clock.elapsed();
    return h;
}

// The scripted prompts, of which those named by hold() (a box's text, a dialog's window title)
// are held open before their answer.
class holding_ui : public ui_testing::scripted_ui {
public:
    void hold(const QString& prompt, QTimer* timer, int ms) { holds_[prompt] = {timer, ms, {}, false}; }
    // What holding `prompt` counted; false when it was never shown.
    bool held(const QString& prompt, held_open& out) const
    {
        const auto it = holds_.find(prompt);
        if (it == holds_.end() || !it->done)
            return false;
        out = it->result;
        return true;
    }

    int message(ui::box_kind kind, const QString& title, const QString& text, int buttons,
                int default_button) override
    {
        hold_if_named(text);
        return scripted_ui::message(kind, title, text, buttons, default_button);
    }
    int run_modal(QWidget* dialog) override
    {
        if (dialog)
            hold_if_named(dialog->windowTitle());
        return scripted_ui::run_modal(dialog);
    }

private:
    struct one_hold {
        QTimer* timer = nullptr;
        int ms = 0;
        held_open result;
        bool done = false;
    };
    void hold_if_named(const QString& prompt)
    {
        const auto it = holds_.find(prompt);
        if (it == holds_.end() || it->done)
            return;
        it->result = hold_open(it->timer, it->ms);
        it->done = true;
    }
    QMap<QString, one_hold> holds_;
};

}  // namespace testing_support
