// The program window's speed on a full program:
// 1. show_program of an image with all 512 functions in use, against a plain QTableWidget
//    given the same 512 x 20 texts in the same run (goal: at most 1.5 times);
// 2. Open of that program from tvxsim with its 1 ms USB pacing, up to the shown page, against
//    the bound of its exchanges at 2 ms each (goal: at most 1.15 times).
//   build/release/bench/bench_program_show [rounds]
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/c_frm_main.h"
#include "core/device/controller_presence.h"
#include "core/files/app_dirs.h"
#include "core/image/config_image.h"
#include "core/image/core_state.h"
#include "core/image/function_rows.h"
#include "core/text/user_seam.h"
#include "core/transfer/config_transfer.h"
#include "page_common/c_dlg_srcauswahl.h"
#include "program/c_dlgw_program.h"
#include "state/link_state.h"
#include "state/shell_state.h"
#include "tests/sim/tvxsim_process.h"
#include "ui_c_frm_main.h"

namespace {

// Clears the image, then marks each of the function_count functions in use with distinct texts.
// For n = 3 that is "Function 3", object_pos 111 and counter_limit 3, so no two rows are the same.
void full_program(config_image& img)
{
    reset_config_image(img);
    for (uint32_t n = 0; n < image_layout::function_count; ++n) {
        function_record r = img.function(n);
        r.set_in_use(true);
        r.set_name("Function " + std::to_string(n));
        r.set_field(fr::object_pos, int32_t(n * 37));
        r.set_field(fr::counter_limit, int32_t(n));
    }
}

// Takes its own copy and sorts it. The middle element is the median; for the default 5 rounds that
// is index 2, and an even count takes the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Answers the data source dialog with the controller, every box with its default.
class bench_ui final : public ui::services {
public:
    // Any message box is answered with its default button, so no dialog blocks the run.
    int message(ui::box_kind, const QString&, const QString&, int buttons, int default_button) override
    {
        return ui::default_answer(buttons, default_button);
    }
    void progress_begin(const QString&) override {}
    void progress_set(int v) override { value_ = v; }
    int progress_value() const override { return value_; }
    void progress_end() override {}
    void process_events() override { QApplication::processEvents(); }
    QString open_file_name(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString save_file_name(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existing_directory(QWidget*, const QString&, const QString&) override { return {}; }
    // The source chooser is answered as if the controller had been picked. Any other modal dialog
    // is rejected.
    int run_modal(QWidget* w) override
    {
        if (auto* chooser = qobject_cast<c_dlg_srcauswahl*>(w)) {
            g_program_document().source = source_controller;
            g_program_document().file_name.clear();
            g_program_document().chosen = 1;
            chooser->accept();
            return QDialog::Accepted;
        }
        return QDialog::Rejected;
    }

private:
    int value_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    // Must be set before the QApplication exists, since the platform is chosen when it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    if (qEnvironmentVariableIsEmpty("TARVIX_APP_DIR"))
        qputenv("TARVIX_APP_DIR", TARVIX_APP_DIR);
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    // Defaults to 5 rounds. A count of 0, negative or unparsable becomes 1.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir data;
    init_app_dirs(QStringLiteral(TARVIX_APP_DIR), data.path());
    bench_ui answers;
    ui::install(&answers);

    // 1. show_program against a plain table of the same texts.
    {
        QWidget main;
        c_dlgw_program page(&main);
        // Marks the program as coming from a file, so show_program is timed without the
        // controller.
        g_program_document().source = source_file;
        g_program_document().file_name = QStringLiteral("/bench/full.cdx");
        full_program(g_config_image());
        QTableWidget plain;
        plain.setColumnCount(function_row_columns);
        std::vector<double> shown, table;
        // Each round times show_program first, then rebuilds the plain table from empty.
        // setRowCount(0) drops the previous round's items so every round creates all of them
        // again.
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            page.show_program(&main);
            shown.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            plain.setRowCount(0);
            plain.setRowCount(int(image_layout::function_count));
            for (uint32_t n = 0; n < image_layout::function_count; ++n) {
                // The same formatting call supplies both sides, so both show identical texts.
                const QStringList texts = format_manual_row(int(n), g_config_image().function(n));
                for (int c = 0; c < texts.size(); ++c)
                    plain.setItem(int(n), c, new QTableWidgetItem(texts[c]));
            }
            table.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const double a = median(shown), b = median(table);
        std::printf("show_program, 512 functions: %.1f ms; plain QTableWidget, same 512 x 20 texts: %.1f ms; "
                    "ratio %.2f (goal <= 1.5)\n",
                    a, b, a / b);
    }

    // 2. Open from the paced controller.
    testing_support::tvxsim_process sim;
    if (!sim.ok()) {
        std::fprintf(stderr, "tvxsim: %s\n", sim.error().c_str());
        return 1;
    }
    // The controller holds the full program: written once, unpaced.
    auto* window = new c_frm_main(QStringList{QStringLiteral("TarvixStudio")});
    window->start_link();
    window->show();
    QElapsedTimer wait;
    wait.start();
    // Polls events in 10 ms steps for up to 30 s, until the controller answers and the link
    // records a device reply.
    while (!(controller_answers() && g_link().device_answered) && wait.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!controller_answers()) {
        std::fprintf(stderr, "never connected\n");
        return 1;
    }
    g_program_document().source = source_controller;
    full_program(g_config_image());
    g_reference_image() = config_image();
    error_record e;
    // Stores the full program while pacing is still off, so only the later Opens run at the paced
    // speed.
    if (!send_configuration_to_device(true, false, nullptr, QString(), e)) {
        std::fprintf(stderr, "could not store the program in the controller\n");
        return 1;
    }
    sim.control().set_pacing(true);
    std::vector<double> ratios;
    for (int r = 0; r < std::min(rounds, 3); ++r) {
        // Each round starts from the start page, so Open walks the whole path to the program page
        // again.
        window->return_to_start();
        const uint64_t before = sim.control().log_next_seq();
        QElapsedTimer t;
        t.start();
        window->on_ac_Open_triggered();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (window->form()->stackedWidget->currentIndex() != c_frm_main::page_program) {
            std::fprintf(stderr, "Open failed\n");
            return 1;
        }
        size_t requests = 0;
        // Counts the inbound wire entries logged since this round began, one per exchange Open
        // made.
        for (const sim::wire_entry& w : sim.control().wire_log(before))
            requests += w.direction == sim::wire_direction::in;
        // Allows 2 ms per exchange. For example, 600 exchanges give a bound of 1,200 ms.
        const double bound = 2.0 * double(requests);
        std::printf("Open from the paced controller: %.0f ms for %zu exchanges, bound %.0f ms: ratio %.2f "
                    "(goal <= 1.15)\n",
                    ms, requests, bound, ms / bound);
        ratios.push_back(ms / bound);
    }
    window->stop_link();
    // Removes the answering services before main returns and they go out of scope.
    ui::install(nullptr);
    return 0;
}
