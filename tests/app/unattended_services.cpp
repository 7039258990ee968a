// The services of the program as the tests that start it run it (TarvixStudio-unattended):
// with TARVIX_AUTO_ANSWER set the quiet services answer every box with its default, else its
// lowest button, and log it, so that an unattended run never waits for a user; a value above 1
// keeps every box "open" that many milliseconds first. Without it: Qt's own, as TarvixStudio.
#include <QEventLoop>
#include <QTimer>

#include "app/run_services.h"
#include "core/device/link_owner.h"
#include "core/text/user_seam.h"
#include "widgets/qt_services.h"

namespace {

// A box stays open `ms` milliseconds, its event loop running as a shown box's would, before
// it gets the quiet services' answer. A box of a transfer keeps the link timer off the link
// meanwhile, as the program's own boxes do.
class delayed_answers final : public ui::services {
public:
    delayed_answers(ui::services& quiet, int ms) : quiet_(quiet), ms_(ms) {}
    int message(ui::box_kind kind, const QString& title, const QString& text, int buttons, int default_button) override
    {
        link_hold busy(link_holder::transfer, in_progress_);
        QEventLoop open;
        QTimer::singleShot(ms_, &open, &QEventLoop::quit);
        open.exec();
        return quiet_.message(kind, title, text, buttons, default_button);
    }
    void progress_begin(const QString& title) override
    {
        in_progress_ = true;
        quiet_.progress_begin(title);
    }
    void progress_set(int percent) override { quiet_.progress_set(percent); }
    int progress_value() const override { return quiet_.progress_value(); }
    void progress_end() override
    {
        in_progress_ = false;
        quiet_.progress_end();
    }
    void process_events() override { quiet_.process_events(); }
    QString open_file_name(QWidget* p, const QString& c, const QString& d, const QString& f) override
    {
        return quiet_.open_file_name(p, c, d, f);
    }
    QString save_file_name(QWidget* p, const QString& c, const QString& d, const QString& f) override
    {
        return quiet_.save_file_name(p, c, d, f);
    }
    QString existing_directory(QWidget* p, const QString& c, const QString& d) override
    {
        return quiet_.existing_directory(p, c, d);
    }
    int run_modal(QWidget* dialog) override { return quiet_.run_modal(dialog); }

private:
    ui::services& quiet_;
    int ms_;
    bool in_progress_ = false;
};

}  // namespace

void install_run_services(ui::qt_services& qt)
{
    if (qEnvironmentVariableIsEmpty("TARVIX_AUTO_ANSWER")) {
        ui::install(&qt);
        return;
    }
    const int answer_after_ms = qEnvironmentVariableIntValue("TARVIX_AUTO_ANSWER");
    static delayed_answers delayed(ui::current(), answer_after_ms);
    if (answer_after_ms > 1)
        ui::install(&delayed);
}
