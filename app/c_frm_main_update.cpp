// "FW Update": the loader exchange when the installed loader is newer, the firmware the user
// picks, a prepared customer configuration, the logic and the PROFINET firmware, each
// transfer followed by a wait for the controller to answer again; and the firmware download
// that clone programming uses.
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressBar>
#include <QProgressDialog>
#include <QThread>
#include <cstdio>

#include "app/c_frm_main.h"
#include "app/flashcli_command.h"
#include "app/update_files.h"
#include "core/device/controller_presence.h"
#include "core/device/device_commands.h"
#include "core/device/device_exchange.h"
#include "core/device/device_info.h"
#include "core/device/link_owner.h"
#include "core/files/parameter_files.h"
#include "core/image/core_state.h"
#include "core/image/function_rows.h"
#include "core/link/hid_link.h"
#include "core/text/error_texts.h"
#include "core/text/safe_format.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "core/text/user_seam.h"

namespace {

using txt::label;
using txt::message;
QString filled(long n, std::initializer_list<format_arg> args)
{
    return QString::fromLatin1(safe_format(txt_message(n), args).c_str());
}

void host_error(int code, int32_t argument = 0, int16_t kind = err_arg_none)
{
    show_error_code(int16_t(code), err_severity_error, err_type_host, kind, argument);
}

int compare3(int a, int b, int c, int d, int e, int f)
{
    const uint8_t x[3] = {uint8_t(a), uint8_t(b), uint8_t(c)};
    const uint8_t y[3] = {uint8_t(d), uint8_t(e), uint8_t(f)};
    return compare_version_triples(x, y);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text after the first `separator` of a base name.
QByteArray after_first(const QString& base, char separator)
{
    const int at = base.indexOf(QLatin1Char(separator));
    return at < 0 ? QByteArray() : base.mid(at + 1).toLatin1();
}

}  // namespace

bool c_frm_main::version_at_least(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f) const
{
    if (!g_device_info().valid)
        return false;
    return compare3(a, b, c, d, e, f) >= 0;
}

int c_frm_main::ask_warning()
{
    return ::ui::current().message(::ui::box_kind::warning, ::ui::title_warning(),
                                   message(message_update_may_harm) + message(message_update_answers),
                                   ::ui::yes | ::ui::cancel);
}

bool c_frm_main::check_firmware_file_name(const QByteArray& base)
{
    const device_info_state& d = g_device_info();
    if (!d.valid || controller_in_loader() || d.firmware.hw_revision == 0x9120)
        return true;
    if (base.size() >= 8 && base[0] == 'F' && is_digit(base[1]) && is_digit(base[2]) && is_digit(base[3]) &&
        base[4] == '_') {
        int a = 0, b = 0, c = 0;
        const char* v = base.constData() + 5;
        const bool readable = (base.size() > 9 && is_digit(base[9])) ? std::sscanf(v, "%1d%2d.%2d", &a, &b, &c) == 3
                                                                       : std::sscanf(v, "%1d%2d", &a, &b) == 2;
        if (!readable) {
            ::ui::critical(QStringLiteral("The fileversion could not be extracted from the filename!"));
            return true;
        }
        if (version_at_least(uint8_t(a), uint8_t(b), uint8_t(c), 1, 17, 6) || compare3(a, b, c, 1, 15, 50) == 0 ||
            compare3(a, b, c, 1, 16, 50) == 0)
            return true;
        ::ui::critical(QStringLiteral("The selected firmware-file is not compatible with new Tarvix controller, revision H"));
        return false;
    }
    return ask_warning() == ::ui::yes;
}

QString c_frm_main::chosen_file(QFileDialog& files)
{
    if (::ui::current().run_modal(&files) != QDialog::Accepted || files.selectedFiles().isEmpty())
        return QString();
    return files.selectedFiles().first();
}

bool c_frm_main::select_download_firmware(bool& cancelled)
{
    cancelled = true;
    bool x = false;
    if (!hardware_kind_known(x)) {
        // No answer of this controller told which firmware it takes: nothing is offered.
        cancelled = false;
        host_error(host_error_tarvix_read);
        return false;
    }
    QString path;
    {
        QFileDialog files(this);
        files.setWindowTitle(QStringLiteral("Select Tarvix firmware file ..."));
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setAcceptMode(QFileDialog::AcceptOpen);
        files.setFileMode(QFileDialog::ExistingFile);
        files.setDefaultSuffix(QStringLiteral("hex"));
        files.setDirectory(installed_dir(QStringLiteral("tvx_fsw")));
        files.setNameFilter(x ? QStringLiteral("Tarvix redesign firmware files (*.hexx)")
                              : QStringLiteral("Tarvix firmware files (*.hex)"));
        path = chosen_file(files);
    }
    if (path.isEmpty())
        return true;
    const QByteArray line = flashcli_command_head() + (x ? "\"./tvx_fsw/dl_hex\" A:4 E:10 N:\"" : "\"./tvx_fsw/dl_hex\" A:1 E:7 N:\"") +
                            path.toUtf8() + "\"";
    if (!check_firmware_file_name(QFileInfo(path).completeBaseName().toLatin1()))
        return false;
    if (::ui::current().message(::ui::box_kind::question, ::ui::title_confirm(),
                                filled(message_ask_hex_file, {path.toUtf8().toStdString()}),
                                ::ui::yes | ::ui::cancel) != ::ui::yes)
        return true;
    cancelled = false;
    return run_flashcli(line, true);
}

bool c_frm_main::wait_device_progress()
{
    QProgressDialog dialog(nullptr);
    dialog.setWindowTitle(::ui::title_information());
    dialog.setLabelText(message(message_programming_wait));
    dialog.setRange(0, 10);
    dialog.setValue(0);
    dialog.setCancelButton(nullptr);
    dialog.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    dialog.setMinimumDuration(0);
    if (auto* bar = dialog.findChild<QProgressBar*>())
        bar->setFormat(QStringLiteral("%v sec"));
    dialog.show();
    hid_drop_report();
    bool answered = false;
    for (int poll = 1; poll <= waitPolls && !answered; ++poll) {
        QThread::msleep(100);
        error_record e;
        answered = dev_read_system_info(e);
        if (poll == 1 || poll % 10 == 0) {
            dialog.setValue(std::min(poll / 10, 10));
            dev_event_pass();
        }
    }
    dialog.hide();
    return answered;
}

namespace {

// After a transfer: the controller answers again, or the timeout is shown.
bool answers_again(c_frm_main& w)
{
    if (w.wait_device_progress())
        return true;
    host_error(host_error_timeout);
    return false;
}

// One run of FW Update on the main window. The steps run in the order of their declaration;
// each returns false when the update ends there, having shown why.
class firmware_update_run {
public:
    explicit firmware_update_run(c_frm_main& w) : w_(w), d_(g_device_info()), loader_only_(controller_in_loader()) {}

    // The user agrees to the update.
    bool confirmed() const;
    // The controller's loader version (through flashcli when the controller runs only its
    // loader), and its hardware kind; an old loader on an old host system ends the update.
    bool read_loader_version();
    // The installed loader goes in when it is newer than the controller's.
    bool update_loader();
    // A firmware file of the user's choice goes in when the user takes the offer.
    bool update_firmware();
    // The installed logic goes in when it is newer than the controller's (not on the
    // redesigned hardware); the logic file names the controller's family.
    bool update_logic();
    // A customer configuration prepared earlier goes in.
    bool send_customer_configuration();
    // The installed PROFINET firmware goes into a PROFINET controller when it is newer.
    bool update_profinet_firmware();
    // After any transfer: the user is told, and the device information is read again.
    void report() const;

private:
    // Whether a firmware file is offered: always to a controller that runs only its loader,
    // and when the installed firmware file is missing or its name carries no version (with
    // `error`, the host error shown after the download); else as the user answers to the
    // controller's version beside the installed one.
    bool firmware_offered(int& error) const;
    // Shows the host error `error` (none when 0), then that the loader exchange failed; false.
    bool loader_update_failed(int error) const;

    c_frm_main& w_;
    device_info_state& d_;
    const bool loader_only_;
    version_record loader_;
    bool redesign_ = false;
    bool transferred_ = false;
    uint8_t family_ = 0;
    bool family_known_ = false;
};

bool firmware_update_run::confirmed() const
{
    return ::ui::current().message(::ui::box_kind::warning, ::ui::title_warning(), message(message_update_keep_power),
                                   ::ui::ok | ::ui::cancel) == ::ui::ok;
}

bool firmware_update_run::read_loader_version()
{
    if (loader_only_) {
        // The loader's own word tells its hardware kind, which decides the loader, firmware and
        // sectors: without it nothing is read or erased.
        if (!hardware_kind_known(redesign_)) {
            host_error(host_error_tarvix_read);
            ::ui::critical(message(message_loader_unknown));
            return false;
        }
        if (!w_.read_loader_version(loader_)) {
            ::ui::critical(message(message_loader_unknown_flashcli));
            return false;
        }
        d_.loader.major = loader_.major;
        d_.loader.minor = loader_.minor;
        d_.loader.patch = loader_.patch;
    } else {
        // The read decides the loader and firmware files and the sectors: one that failed
        // (not only its first block: the info word too) ends the update with its error.
        error_record e;
        if (!dev_read_system_info(e)) {
            qDebug("system information: error %d type %d", e.code, e.type);
            show_error_record(e);
            ::ui::critical(message(message_loader_unknown));
            return false;
        }
        loader_ = d_.loader;
        // A whole read tells the hardware kind.
        if (!hardware_kind_known(redesign_)) {
            host_error(host_error_tarvix_read);
            ::ui::critical(message(message_loader_unknown));
            return false;
        }
        if (!redesign_ && compare3(loader_.major, loader_.minor, 0, 1, 2, 0) < 0 && windows_version_class() == 2) {
            ::ui::critical(message(message_old_loader) + message(message_old_loader_hint));
            return false;
        }
    }
    return true;
}

bool firmware_update_run::loader_update_failed(int error) const
{
    if (error)
        host_error(error);
    ::ui::critical(label(label_loader_update_failed));
    return false;
}

bool firmware_update_run::update_loader()
{
    QString base, path;
    int fmajor = 0, fminor = 0;
    const QString suffix = redesign_ ? QStringLiteral(".binx") : QStringLiteral(".bin");
    if (!find_installed_file(redesign_ ? QStringLiteral("tvx_firmLoadx") : QStringLiteral("tvx_firmLoad"),
                             redesign_ ? QStringLiteral("F356_*") : QStringLiteral("F251_*"), suffix, base, path))
        return loader_update_failed(host_error_file_not_found);
    if (std::sscanf(after_first(base, '_').constData(), "%1d%2d", &fmajor, &fminor) != 2)
        return loader_update_failed(host_error_file_name_format);
    if (compare3(loader_.major, loader_.minor, 0, fmajor, fminor, 0) >= 0)
        return true;
    if (!w_.download_fld(base + suffix, false))
        return loader_update_failed(0);
    transferred_ = true;
    return answers_again(w_);
}

bool firmware_update_run::firmware_offered(int& error) const
{
    if (loader_only_) {
        ::ui::current().message(::ui::box_kind::question, ::ui::title_confirm(), message(message_no_firmware_choose),
                                ::ui::ok);
        return true;
    }
    QString base, path;
    uint8_t a = 0, b = 0, c = 0;
    uint16_t build = 0;
    if (!find_installed_file(QStringLiteral("tvx_fsw"), redesign_ ? QStringLiteral("f355_*") : QStringLiteral("f252_*"),
                             redesign_ ? QStringLiteral(".hexx") : QStringLiteral(".hex"), base, path)) {
        error = host_error_file_not_found;
        return true;
    }
    if (!parse_version_string(after_first(base, '_'), a, b, c, build)) {
        error = host_error_file_name_format;
        return true;
    }
    const version_record& f = d_.firmware;
    QString text;
    if (fw_version_at_least4(a, b, c, build))
        text = filled(message_ask_other_firmware, {f.major, f.minor, f.patch, f.build});
    else
        text = filled(message_newer_firmware, {f.major, f.minor, f.patch, f.build, a, b, c, build}) +
               message(message_ask_update);
    return ::ui::current().message(::ui::box_kind::question, ::ui::title_confirm(), text, ::ui::yes | ::ui::no) ==
           ::ui::yes;
}

bool firmware_update_run::update_firmware()
{
    int error = 0;
    if (!firmware_offered(error))
        return true;
    bool cancelled = true;
    const bool ok = w_.select_download_firmware(cancelled);
    if (loader_only_ && cancelled) {
        ::ui::warning(message(message_firmware_cancelled));
        return false;
    }
    // A choice the user cancelled sent nothing: it is no update to report.
    if (!cancelled)
        transferred_ = true;
    if (ok && !answers_again(w_))
        return false;
    if (!ok || error) {
        if (ok)
            host_error(error);
        ::ui::critical(label(label_firmware_update_failed));
        return false;
    }
    return true;
}

bool firmware_update_run::update_logic()
{
    if (redesign_)
        return true;
    qDebug("Logic Update HW_Redesign: %d", 0);
    QString base, path;
    int code = 0;
    uint32_t position = 0, length = 0;
    uint8_t major = 0, minor = 0;
    if (!find_installed_file(QStringLiteral("tvx_logic"), QStringLiteral("Logic_*"), QStringLiteral(".bin"), base,
                             path)) {
        code = host_error_file_not_found;
    } else {
        qDebug("Logic File: %s", qPrintable(base));
        code = w_.check_logic_file(base + ".bin", position, length, major, minor, family_);
        family_known_ = true;
    }
    if (code) {
        // A failed read of the family has shown its own error already.
        if (code == host_error_logic_family)
            host_error(host_error_logic_family, family_, err_arg_once);
        else if (code == host_error_file_open || code == host_error_logic_size || code == host_error_logic_checksum ||
                 code == host_error_logic_format || code == host_error_file_not_found)
            host_error(code);
        ::ui::critical(label(label_logic_update_failed));
        return false;
    }
    if (compare3(d_.logic_major, d_.logic_minor * 10, 0, major, minor, 0) >= 0)
        return true;
    if (!w_.download_logic(base + ".bin", position, length)) {
        ::ui::critical(label(label_logic_update_failed));
        return false;
    }
    transferred_ = true;
    if (!answers_again(w_))
        return false;
    if (compare3(d_.logic_major, d_.logic_minor * 10, 0, major, minor, 0) != 0)
        ::ui::critical(filled(message_logic_power_fail, {major, minor, d_.logic_major, d_.logic_minor * 10}));
    return true;
}

bool firmware_update_run::send_customer_configuration()
{
    customer_config_state& customer = g_customer_config();
    if (!customer.pending)
        return true;
    customer.pending = false;
    if (!send_scanner_configuration_file())
        return false;
    transferred_ = true;
    return answers_again(w_);
}

bool firmware_update_run::update_profinet_firmware()
{
    // Without the logic step the family is read here; a read that failed (refused too: every
    // controller has its family) is no family, and the step fails rather than pass as one
    // without PROFINET.
    if (!family_known_) {
        error_record e;
        if (!read_device_variant(family_, e)) {
            show_error_record(e);
            ::ui::critical(label(label_profinet_update_failed));
            return false;
        }
        family_known_ = true;
    }
    if (!device_protocol::is_extended_family(family_))
        return true;
    // The chip's version comes from the extended block of the last system-information read.
    if (!d_.extended_valid) {
        host_error(host_error_tarvix_read);
        ::ui::critical(label(label_profinet_update_failed));
        return false;
    }
    QString base, path;
    int numbers[4] = {};
    int error = 0;
    if (!find_installed_file(QStringLiteral("tps_fsw"), QStringLiteral("4418062-*"), QStringLiteral(".img"), base, path))
        error = host_error_file_not_found;
    else if (!parse_logic_version(after_first(base, '-'), numbers))
        error = host_error_file_name_format;
    if (error) {
        host_error(error);
        ::ui::critical(label(label_profinet_update_failed));
        return false;
    }
    const auto& pn = d_.profinet_version;
    if (compare3(pn[0], pn[1], pn[2], numbers[0], numbers[1], numbers[2]) >= 0)
        return true;
    g_update().profinet_path = path;
    if (w_.write_profinet_image(path) != 0) {
        ::ui::critical(label(label_profinet_update_failed));
        return false;
    }
    transferred_ = true;
    return true;
}

void firmware_update_run::report() const
{
    if (!transferred_)
        return;
    ::ui::information(label(label_update_done));
    refresh_device_info(true);
}

}  // namespace

bool c_frm_main::download_clone_firmware(const QString& path)
{
    const QByteArray line =
        flashcli_command_head() + " \"./tvx_fsw/dl_hex\"  J:20100 W:FFFFFF N:\"" + path.toUtf8() + "\"";
    return run_flashcli(line, true) && answers_again(*this);
}

void c_frm_main::on_ac_FW_Update_triggered()
{
    // Nothing else on the link; the link timer neither sends nor polls until the end.
    if (!link_idle_or_said())
        return;
    link_hold updating(link_holder::long_operation);
    firmware_update_run run(*this);
    if (run.confirmed() && run.read_loader_version() && run.update_loader() && run.update_firmware() &&
        run.update_logic() && run.send_customer_configuration() && run.update_profinet_firmware())
        run.report();
}
