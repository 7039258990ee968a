// TarvixStudio's entry point: the two directories, the main window, the one-instance guard,
// the style and the event loop.
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QStyleFactory>
#include <clocale>

#include "app/app_directories.h"
#include "app/c_frm_main.h"
#include "app/run_guard.h"
#include "app/run_services.h"
#include "core/files/app_dirs.h"
#include "core/text/global_tables.h"
#include "core/text/user_seam.h"
#include "procmon/procmon_seams.h"
#include "state/shell_state.h"
#include "widgets/qt_services.h"
#include "widgets/screenshot.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Qt takes the user's locale; every number the program reads or writes with C functions
    // uses the point.
    std::setlocale(LC_NUMERIC, "C");

    static ui::qt_services services;
    install_run_services(services);

    const QString appDir = QCoreApplication::applicationDirPath();
    QDir::setCurrent(appDir);
    const QString dataDir = default_data_directory();
    if (!init_app_dirs(appDir, dataDir))
        qWarning("The data directory %s or one of its folders could not be made", qPrintable(dataDir));
    if (!directory_names_fit(appDir, dataDir)) {
        ui::critical(QStringLiteral("Error: The program directory or the data directory cannot be used "
                                    "(longer than %1 bytes):\n%2\n%3")
                         .arg(max_directory_name_bytes)
                         .arg(appDir, dataDir));
        return 1;
    }

    // The constant tables and the one memory-card search of the start-up.
    install_procmon_seams();
    build_global_tables();

    // Never deleted: the window, its pages and dialogs live until the process ends.
    auto* mainWindow = new c_frm_main(QCoreApplication::arguments());
    services.set_progress_dialog(g_objects().progress_dialog);

    c_run_guard guard(QStringLiteral("TARVIX_HOST_QT"));
    qDebug("Running a release build");
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));

    // An unattended run (screenshot and run time from the environment) also ends when it is
    // refused, instead of waiting for ever on the refusal's box.
    ui::schedule_screenshot_from_environment();
    if (!guard.try_to_run()) {
        ui::current().message(ui::box_kind::warning, ui::title_warning(),
                              QStringLiteral("Error: The program is already running! Only 1 instance is allowed!"),
                              ui::ok, ui::no_button);
        mainWindow->stop_link();
        return 1;
    }
    mainWindow->start_link();
    mainWindow->show();
    const int result = app.exec();
    // The receive thread must not outlive the objects it uses while the exit handlers run.
    mainWindow->stop_link();
    guard.release();
    return result;
}
