#include "app/c_frm_main.h"

#include <QCloseEvent>
#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include "app/c_dlg_language.h"
#include "app/c_dlg_systeminfo.h"
#include "app/c_sndhex.h"
#include "app/host_version.h"
#include "core/device/command_mailbox.h"
#include "core/device/device_calls.h"
#include "core/device/device_commands.h"
#include "core/device/device_exchange.h"
#include "core/device/device_info.h"
#include "core/device/link_timer.h"
#include "core/files/app_dirs.h"
#include "core/files/konfig_cfg.h"
#include "core/files/scanner_lists.h"
#include "core/image/core_state.h"
#include "core/link/c_thrrcv.h"
#include "core/protocol/device_frame.h"
#include "core/text/error_texts.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "core/text/user_seam.h"
#include "core/transfer/config_transfer.h"
#include "manual/c_dlgw_manualx.h"
#include "manual/manual_state.h"
#include "page_common/c_dlg_plotter.h"
#include "page_common/c_dlg_srcauswahl.h"
#include "page_common/scanner_finder_file.h"
#include "platform/clock.h"
#include "procmon/windows/c_dlgw_procmon.h"
#include "program/c_dlgw_program.h"
#include "resources/resources_init.h"
#include "scanner/c_dlg_scanparausw.h"
#include "scanner/c_dlgw_scannerfull.h"
#include "state/link_state.h"
#include "state/shell_state.h"
#include "ui_c_dlg_systeminfo.h"
#include "ui_c_frm_main.h"
#include "widgets/c_dlg_message.h"
#include "widgets/c_dlg_progressbar.h"
#include "widgets/c_qtableview_functab.h"

namespace {

// The message box stays up until the link timer sees the controller answer after its reset.
void show_reset_message()
{
    c_dlg_message* m = g_objects().message_dialog;
    if (!m)
        return;
    m->l_Message()->setText(txt::message(message_reset_wait));
    m->show();
}

// Said when a reset was sent, its reply never came and the controller did not come back.
QString reset_not_done_text(uint32_t waited_ms)
{
    return QStringLiteral("Tarvix did not confirm the reset and has not come back from a restart within %1 "
                          "seconds.\nThe reset may not have been done. Please check the Tarvix and repeat the "
                          "command.")
        .arg((waited_ms + 999) / 1000);
}

// Said when a reset never went out: replaced by a later command, or gone with the link.
QString reset_not_sent_text()
{
    return QStringLiteral("The reset command did not reach the Tarvix: the reset was not done.\nPlease check the "
                          "Tarvix and repeat the command.");
}

// The downloader's output reaches the pane at most once in this period.
constexpr int output_period_ms = 100;
const Qt::WindowFlags fixed_box_flags = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;

}  // namespace

// Outside any namespace, as Qt's macro requires; the library is static, so its pictures
// are registered by hand.
static void init_shell_resources() { Q_INIT_RESOURCE(app_resources); }

c_frm_main::c_frm_main(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::c_frm_main)
{
    init_shell_resources();
    tarvix_resources_init();
    g_objects().main_window = this;
    ui->setupUi(this);

    read_scanner_list();
    // The pages ask where the open document comes from.
    g_host_context().data_source = [] { return g_program_document().source; };
    // The reset after a write's reboot question: the message until the controller is back,
    // as after Reset.
    g_host_context().reset_message = [] { await_reset(); };

    programPage_ = new c_dlgw_program(this);
    manualPage_ = new c_dlgw_manualx(this);
    scannerPage_ = new c_dlgw_scannerfull(this);
    procmonPage_ = new c_dlgw_procmon(this);
    ui->stackedWidget->addWidget(programPage_);
    ui->stackedWidget->addWidget(manualPage_);
    ui->stackedWidget->addWidget(scannerPage_);
    ui->stackedWidget->addWidget(procmonPage_);
    ui->stackedWidget->setCurrentIndex(page_start);

    create_long_lived_dialogs();

    connect(programPage_, &c_dlgw_program::sig_Return, this, &c_frm_main::on_sig_Return);
    connect(procmonPage_, &c_dlgw_procmon::sig_Return, this, &c_frm_main::on_sig_Return);
    connect(scannerPage_, &c_dlgw_scannerfull::sig_Return, this, &c_frm_main::on_sig_Return);
    connect(this, &c_frm_main::sig_CloseRequest, this, &c_frm_main::on_sig_CloseRequest);
    connect_status_road();

    finish_start_up(arguments);
}

// The program never destroys its window; tests do, and then take everything the window made
// without a parent with it.
c_frm_main::~c_frm_main()
{
    c_dlg_plotter::set_page_views(wm_program, nullptr);
    shell_objects& o = g_objects();
    if (o.main_window == this) {
        delete o.progress_dialog;
        delete o.plotter;
        delete o.output_pane;
        delete o.spare_process;
        delete o.runner;
        delete o.message_dialog;
        o.reset();
    }
    delete waitingBox_;
    delete receiveThread_;
    delete ui;
}

void c_frm_main::create_long_lived_dialogs()
{
    shell_objects& o = g_objects();
    o.source_dialog = new c_dlg_srcauswahl(this);
    o.scanner_selection = new c_dlg_scanparausw(this);
    o.progress_dialog = new c_dlg_progressbar(nullptr);
    o.progress_dialog->setWindowFlags(fixed_box_flags);
    o.progress_dialog->l_FileInfo()->hide();
    o.plotter = new c_dlg_plotter(nullptr);
    // The program page's Refresh Plotter takes the tools of its PM Tools view.
    c_dlg_plotter::set_page_views(wm_program,
                                  [] { return c_dlg_plotter::page_views{program_tool_view(), nullptr}; });
    // The downloader runner joins here with the update flows; its output arrives in
    // on_sndHexOutput(), at most ten times a second: a dump comes in hundreds of pieces a
    // second, and laying out and painting the pane for each kept the window's thread busy.
    o.output_pane = new QPlainTextEdit(nullptr);
    o.output_pane->setFixedSize(800, 600);
    o.output_pane->hide();
    o.spare_process = new QProcess(nullptr);
    o.runner = new c_sndhex(nullptr);
    auto* output_due = new QTimer(this);
    output_due->setSingleShot(true);
    output_due->setInterval(output_period_ms);
    connect(output_due, &QTimer::timeout, this, &c_frm_main::on_sndHexOutput);
    connect(o.runner, &c_sndhex::sndHexOutput, output_due, [output_due] {
        if (!output_due->isActive())
            output_due->start();
    });
    o.message_dialog = new c_dlg_message(nullptr);
    o.message_dialog->setWindowTitle(QStringLiteral("Information"));
    o.message_dialog->setWindowFlags(fixed_box_flags);
    // A message still shown does not keep the program running once its window has closed.
    o.message_dialog->setAttribute(Qt::WA_QuitOnClose, false);
}

void c_frm_main::finish_start_up(const QStringList& arguments)
{
    build_status_panel();
    ui->stackedWidget->setCurrentIndex(page_start);
    qDebug("AktuellerPfad: %s", qPrintable(g_app_dirs().application));
    setWindowTitle(QStringLiteral("Tarvix"));

    // The host state joins here with the link timer; the device data is not usable until a
    // controller has answered.
    ui->menu_Tarvix->setEnabled(false);
    read_konfig_cfg();

    ui->ac_Scanner->setEnabled(false);
    ui->ac_ClearEEPROM->setVisible(false);

    receiveThread_ = new c_thrrcv(nullptr);

    clear_status_panel();

    linkTimer_ = new QTimer(this);
    connect(linkTimer_, &QTimer::timeout, this, &c_frm_main::on_Timer_timeout);
    // Started by start_link() once the program may run: a refused second instance must not
    // reach the controller while its warning is shown.
    set_link_base_interval(false);
    ledTimer_.invalidate();

    if (arguments.size() > 1) {
        g_shell().clone_file = arguments.at(1);
        g_shell().waiting_state = waiting_start;
        menuBar()->hide();
        statusBar()->hide();
        ui->graphicsView->hide();
    }

    ui->ac_Tests->setVisible(false);
    ui->ac_ProcessMonitor->setVisible(false);
}

void c_frm_main::start_link()
{
    set_link_base_interval(false);
    linkTimer_->start();
}

void c_frm_main::stop_link()
{
    linkTimer_->stop();
    if (receiveThread_)
        receiveThread_->stop_and_wait();
}

void c_frm_main::enter_page(int index, const QString& title)
{
    menuBar()->hide();
    setWindowTitle(title);
    ui->stackedWidget->setCurrentIndex(index);
}

void c_frm_main::return_to_start()
{
    switch (ui->stackedWidget->currentIndex()) {
    case page_start:
        return;
    case page_program:
        if (!programPage_->close_request())
            return;
        // A teach of the page's own takes no value once the page is left.
        end_teach_of_run(0);
        break;
    case page_manual:
        manualPage_->hide_plotter();
        manualPage_->end_teach_run();
        bn_STB_KO_ResetF->hide();
        break;
    case page_scanner:
        if (!scannerPage_->confirm_return())
            return;
        break;
    default:
        break;
    }
    ui->stackedWidget->setCurrentIndex(page_start);
    menuBar()->show();
    setWindowTitle(QStringLiteral("Tarvix"));
    g_shell().window_mode = wm_start;
}

void c_frm_main::closeEvent(QCloseEvent* event)
{
    if (ui->stackedWidget->currentIndex() == page_start) {
        event->accept();
        return;
    }
    event->ignore();
    return_to_start();
}

void c_frm_main::waiting_mode_step(bool status_decoded)
{
    shell_state& s = g_shell();
    if (s.waiting_state == waiting_start) {
        delete waitingBox_;
        waitingBox_ = new QMessageBox(nullptr);
        waitingBox_->setText(txt::message(message_waiting_for_tarvix));
        waitingBox_->setWindowTitle(QStringLiteral("Information"));
        waitingBox_->setModal(false);
        waitingBox_->setWindowFlags(Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
        waitingBox_->setStandardButtons(QMessageBox::Cancel);
        waitingBox_->show();
        s.waiting_state = waiting_box_shown;
    } else if (s.waiting_state == waiting_box_shown) {
        if (!waitingBox_ || !waitingBox_->isVisible()) {
            s.waiting_state = waiting_ending;
            emit sig_CloseRequest();
        } else if (status_decoded) {
            waitingBox_->close();
            // Marked before programming: its boxes run event loops in which ticks go on, and
            // a tick that saw the box state with the box closed would end the program midway.
            s.waiting_state = waiting_programming;
            on_ac_ProgramClone_triggered();
        }
    }
}

// --- menu commands: the device and file commands join with the link timer and the loaders ---

void c_frm_main::on_ac_Scanner_triggered() { run_user_scanner_set_command(*g_objects().scanner_selection); }

void c_frm_main::on_ac_ProcessMonitor_triggered()
{
    if (!procmonPage_->openMonitor(this))
        return;
    enter_page(page_procmon, tr("Process Monitor") + tr(" / ") + tr("SdCard"));
}

void c_frm_main::on_ac_Quit_triggered() { close(); }
void c_frm_main::on_ac_ManualMode_triggered()
{
    // The configuration and the scanner lists from the controller; a failure leaves the
    // start page as it was. The loaders say their own errors.
    g_program_document().source = source_controller;
    error_record e;
    if (!read_configuration_from_device(e))
        return;  // the read has shown why
    if (!rebuild_scanner_lists(nullptr, nullptr, e)) {
        if (e.failed())
            show_error_record(e);
        return;
    }
    // The manual window mode with fresh function caches; "Clear KO" shown, not red.
    g_shell().window_mode = wm_manual;
    g_device_info().self_check_available = false;
    g_manual_panel().clear_caches();
    g_status().ko_marked = false;
    bn_STB_KO_ResetF->setStyleSheet(QString());
    bn_STB_KO_ResetF->show();
    menuBar()->hide();
    // The page takes over the configuration; the next status reply redraws everything.
    manualPage_->init_from_device(this);
    ui->stackedWidget->setCurrentIndex(page_manual);
    g_device().change_flags &= ~uint32_t(compat_host_too_old | compat_fw_too_old);
    g_device().status_full_refresh = true;
}
void c_frm_main::send_reset(uint8_t sub)
{
    device_frame f = device_frame::make(device_protocol::req_command, device_protocol::count_command);
    f[device_protocol::command_offset] = device_protocol::cmd_reset;
    f[device_protocol::reset_kind_offset] = sub;
    queue_set_single(f);
    await_reset();
}

void c_frm_main::await_reset()
{
    // The reset just queued. Asked again before the controller took an earlier one, the state
    // to go back to is still the one before the first ask.
    link_timer_state& L = g_link();
    const bool run_open = !L.reset_command.empty() && L.reset_command.fate() != command_fate::acknowledged;
    if (!run_open) {
        L.reboot_state_before = L.reboot_state;
        L.reset_count_before = g_transfer().factory_reset_count;
    }
    L.reset_command = queue_watch_newest();
    L.reset_given_up = false;
    L.reboot_state = reboot_waiting;
    show_reset_message();
}

void c_frm_main::settle_reset()
{
    link_timer_state& L = g_link();
    if (L.reset_command.empty())
        return;
    // The state before the run of asks comes back and the message goes, unless an earlier
    // reset the controller took is still awaited.
    const auto undo = [&L] {
        L.reboot_state = L.reboot_state_before;
        g_transfer().factory_reset_count = L.reset_count_before;
        c_dlg_message* m = g_objects().message_dialog;
        if (m && L.reboot_state != reboot_waiting)
            m->close();
        L.reset_command.reset();
        L.reset_given_up = false;
    };
    switch (L.reset_command.fate()) {
    case command_fate::pending:
        return;
    case command_fate::acknowledged:
        // Taken: the message waits for the controller to answer after its restart.
        L.reset_command.reset();
        return;
    case command_fate::refused:
        // The controller answers on as before: no reset to wait for.
        undo();
        return;
    case command_fate::dropped:
        break;
    }
    if (!L.reset_command.sent()) {
        // Replaced by a later command, or gone with the link, before it went out: the
        // controller was never asked, and the user hears so.
        undo();
        warn_between_ticks(reset_not_sent_text());
        return;
    }
    // Sent, and its reply never came: the controller may be restarting. Once it answers
    // again, the tick has closed the message as after a reset it took.
    if (!L.reset_given_up) {
        L.reset_given_up = true;
        L.reset_given_up_at_ms = platform::tick_count_ms();
        return;
    }
    if (L.reboot_state != reboot_waiting) {
        L.reset_command.reset();
        L.reset_given_up = false;
        return;
    }
    if (uint32_t(platform::tick_count_ms() - L.reset_given_up_at_ms) < L.reset_return_ms)
        return;
    undo();
    warn_between_ticks(reset_not_done_text(L.reset_return_ms));
}

bool c_frm_main::link_idle_or_said()
{
    error_record busy;
    if (dev_wait_idle_or_error(busy))
        return true;
    show_error_record(busy);
    return false;
}

void c_frm_main::on_ac_FactoryDefaults_triggered()
{
    if (::ui::current().message(::ui::box_kind::warning, ::ui::title_warning(),
                                txt::message(message_ask_factory_defaults),
                                ::ui::yes | ::ui::cancel, ::ui::no_button) != ::ui::yes)
        return;
    send_reset(device_protocol::reset_factory_defaults);
    g_transfer().factory_reset_count = 2;
}

void c_frm_main::on_ac_Reset_triggered()
{
    if (::ui::question(txt::message(message_ask_reboot), ::ui::yes | ::ui::no) != ::ui::yes)
        return;
    send_reset(device_protocol::reset_reboot);
}

void c_frm_main::on_ac_Language_triggered()
{
    // Made anew for each use and never given a parent, so it is deleted here.
    c_dlg_language dialog(nullptr);
    dialog.select_current();
    ::ui::current().run_modal(&dialog);
}

void c_frm_main::on_ac_Help_triggered()
{
    // Only German has a help file of its own; the other languages read the English one.
    const int language = g_konfig().language;
    const QString file = language == 1 ? QStringLiteral("TarvixManualHelpDt.chm") : QStringLiteral("TarvixManualHelpEn.chm");
    const QString documents = g_app_dirs().application + QStringLiteral("/documents");
    const QString help = documents + QStringLiteral("/") + file;
    // The viewer starts in the documents folder on the help file; without them there is
    // nothing to show, and the user is told that a file of the installation is missing.
    if (!QFileInfo(documents).isDir() || !QFileInfo(help).isFile()) {
        if (!QFileInfo(documents).isDir())
            qWarning("Help: the folder %s does not exist, so the help viewer is not started", qPrintable(documents));
        else
            qWarning("Help: the file %s does not exist, so the help viewer is not started", qPrintable(help));
        show_error_code(host_error_file_not_found, err_severity_error, err_type_host, err_arg_none, 0);
        return;
    }
    // The viewer runs on by itself: its output goes nowhere and its end is not awaited. While a
    // viewer started before is still open, the next one gets a process of its own that goes
    // when it ends.
    QProcess* p = g_objects().spare_process;
    if (p->state() != QProcess::NotRunning) {
        p = new QProcess(g_objects().spare_process);
        connect(p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), p, &QObject::deleteLater);
        connect(p, &QProcess::errorOccurred, p, [p](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                p->deleteLater();
        });
    }
    // A viewer that cannot be started leaves the help file unopened, and says so (once for
    // this start: the process is used again by the next one).
    disconnect(p, &QProcess::errorOccurred, this, nullptr);
    connect(p, &QProcess::errorOccurred, this, [](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            show_error_code(host_error_file_open, err_severity_error, err_type_host, err_arg_none, 0);
    });
    p->setWorkingDirectory(documents);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start(QStringLiteral("hh.exe"), {help});
}

void c_frm_main::on_ac_SystemInfo_triggered()
{
    // Made for one showing without a parent, so it is deleted on return.
    c_dlg_systeminfo dialog(nullptr);
    dialog.setWindowFlags(Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    if (!link_idle_or_said())
        return;
    fill_system_info(dialog);
    ::ui::current().run_modal(&dialog);
}

void c_frm_main::fill_system_info(c_dlg_systeminfo& dialog)
{
    Ui::c_dlg_systeminfo* f = dialog.form();
    // Only what this read brought is shown: after a read that failed, nothing of an earlier one.
    const device_info_state& d = g_device_info();
    error_record e;
    const bool read = dev_read_system_info(e);
    // A read that failed is shown with its error before the dialog comes up with empty fields.
    if (!read)
        show_error_record(e);
    auto text = [](const std::string& s) { return QString::fromLatin1(s.c_str()); };
    if (read) {
        f->L_FirmSoftwareVersion->setText(QString::asprintf("%d.%02d.%02d.%03d", d.firmware.major, d.firmware.minor,
                                                            d.firmware.patch, d.firmware.build));
        f->L_FirmLoaderVersion->setText(
            QString::asprintf("%d.%02d.%02d", d.loader.major, d.loader.minor, d.loader.patch));
        f->L_TVX_ArticleNr->setText(QStringLiteral("%1 / %2 / %3 / L%4.%5")
                                        .arg(text(d.cu_article_text), text(d.cu_serial_text), text(d.io_module_text))
                                        .arg(d.logic_major)
                                        .arg(int(d.logic_minor) * 10, 2, 10, QLatin1Char('0')));
        f->L_Configuration->setText(QString::asprintf("%07d.%03d", d.configuration_number, d.configuration_index) +
                                    text(d.hw_config_suffix));
        f->L_Scanner_ArticleNr->setText(
            QStringLiteral("%1 / %2 ").arg(text(d.scanner_article_text), text(d.scanner_serial_text)));
    } else {
        f->L_FirmSoftwareVersion->clear();
        f->L_FirmLoaderVersion->clear();
        f->L_TVX_ArticleNr->clear();
        f->L_Scanner_ArticleNr->clear();
    }
    f->L_IO_Module->setText(g_status().output_state_text);
    uint8_t block[device_protocol::info_block_size] = {};
    if (dev_query_info(device_protocol::info_control_unit, block, e)) {
        // The controller's text need not end in a zero within the block.
        constexpr size_t family_text = device_protocol::control_unit_family_text - device_protocol::data_offset;
        const char* p = reinterpret_cast<const char*>(block + family_text);
        f->L_TVX_Family->setText(QString::fromLatin1(p, int(qstrnlen(p, sizeof block - family_text))));
    } else {
        f->L_TVX_Family->setText(QStringLiteral("----------"));
    }
    if (read && d.profinet_present)
        f->L_TPS1_Version->setText(QStringLiteral("%1%2.%3.%4.%5")
                                       .arg(QChar::fromLatin1(d.profinet_letter))
                                       .arg(d.profinet_version[0])
                                       .arg(d.profinet_version[1])
                                       .arg(d.profinet_version[2])
                                       .arg(d.profinet_version[3]));
    else
        f->L_TPS1_Version->setText(QStringLiteral("----------"));
}

void c_frm_main::on_ac_About_triggered()
{
    const QString text = QStringLiteral(
                             "<p><b><font size=\"+2\">%1</font></b></p>"
                             "<p>Version:  %2<br>Date:  %3<br>Scanner-Finder: %4</p>"
                             "<p>Configuration and firmware updates for Tarvix tool-monitoring controllers.</p>")
                             .arg(QStringLiteral("System Setup Tarvix"), QLatin1String(host_version_text),
                                  QLatin1String(host_version_date), scanner_finder_version().toHtmlEscaped());
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("Info"));
    box.setTextFormat(Qt::RichText);
    box.setText(text);
    box.setIconPixmap(windowIcon().pixmap(64, 64));
    box.setStandardButtons(QMessageBox::Ok);
    ::ui::current().run_modal(&box);
}

void c_frm_main::on_ac_Tests_triggered() {}


void c_frm_main::on_sig_CloseRequest() { close(); }
void c_frm_main::on_sig_Return() { return_to_start(); }
