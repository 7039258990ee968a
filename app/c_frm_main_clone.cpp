// Create Clone and Program Clone: a controller read into a clone file, and a clone file
// written into a controller (also what waiting mode runs with the file of the command line).
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "app/c_dlg_createclone.h"
#include "app/c_frm_main.h"
#include "app/c_qfiledialog_clone.h"
#include "app/clone_file.h"
#include "app/clone_firmware_check.h"
#include "app/flashcli_command.h"
#include "core/device/command_mailbox.h"
#include "core/device/controller_presence.h"
#include "core/transfer/config_transfer.h"
#include "core/device/device_commands.h"
#include "core/device/device_exchange.h"
#include "core/device/device_info.h"
#include "core/device/link_owner.h"
#include "core/files/app_dirs.h"
#include "core/files/file_helpers.h"
#include "core/image/core_state.h"
#include "core/text/error_texts.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "core/text/user_seam.h"
#include "platform/regular_file.h"
#include "state/link_state.h"
#include "state/shell_state.h"
#include "ui_c_dlg_createclone.h"

namespace dp = device_protocol;

namespace {

using txt::label;
using txt::message;
QString clones_file(const char* name) { return data_file(QStringLiteral("tvx_clones/") + QLatin1String(name)); }
QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The article number a controller of a logic family carries when its device information
// holds none, by the family code's high nibble (0x1x .. 0x7x).
constexpr int32_t family_articles[7] = {5206250, 5206252, 5206253, 5206254, 5206255, 5206256, 5206257};

QByteArray article_text(uint8_t family_code)
{
    const std::string& text = g_device_info().cu_article_text;
    if (!text.empty() && text[0] != '-')
        return QByteArray(text.c_str());
    const int n = (family_code >> 4) - 1;
    return QByteArray::number(family_articles[n >= 0 && n < 7 ? n : 1]);
}

bool version_below(int major, int minor, int patch, int m, int n, int p)
{
    return major != m ? major < m : minor != n ? minor < n : patch < p;
}

void host_error(int code) { show_error_code(int16_t(code), err_severity_error, err_type_host, err_arg_none, 0); }

// Said when a controller stays in its boot loader after a transfer through it that failed.
QString controller_restart_advice()
{
    return QStringLiteral("\n\nThe Tarvix did not return from its boot loader and does not monitor.\nPlease "
                          "restart the Tarvix (switch it off and on again).");
}

}  // namespace

bool c_frm_main::upload_flashconfig(const QByteArray& settings)
{
    const QByteArray dir = native(g_app_dirs().data);
    return run_flashcli(flashcli_command_head() + "\"" + dir + "/tvx_clones/flashconfig\" N:\"" + dir +
                            "/tvx_clones/flashconfig.bin\" " + settings,
                        false);
}

bool c_frm_main::firmware_runs_after_upload()
{
    error_record e;
    if (dev_read_system_info(e))
        return true;
    // The boot loader starts the firmware at the end of an upload it was not told to stay
    // after: 16 bytes of the flash configuration into a file of their own.
    bool redesign = false;
    if (!hardware_kind_known(redesign))
        return false;
    const QString scratch = clones_file("loaderexit.bin");
    const QByteArray settings = redesign ? QByteArray("V:0 W:10 F:80 L:E000:0000")
                                                         : QByteArray("V:0 W:10 F:0  L:8000:0000");
    const QByteArray dir = native(g_app_dirs().data);
    const bool left = run_flashcli(flashcli_command_head() + "\"" + dir + "/tvx_clones/flashconfig\" N:\"" +
                                       native(scratch) + "\" " + settings,
                                   true);
    QFile::remove(scratch);
    return left && wait_device_progress();
}

// --- Create Clone --------------------------------------------------------------------------

namespace {

// The user's go-ahead, and a controller whose firmware and loader can make a clone.
bool clone_can_be_made()
{
    if (ui::current().message(ui::box_kind::information, ui::title_information(), message(message_clone_create_intro),
                              ui::ok | ui::cancel) != ui::ok)
        return false;
    const device_info_state& d = g_device_info();
    error_record e;
    if (!dev_read_system_info(e)) {
        show_error_record(e);
        ui::critical(message(message_loader_unknown));
        return false;
    }
    if (version_below(d.firmware.major, d.firmware.minor, d.firmware.patch, 1, 17, 6)) {
        ui::critical(message(message_clone_needs_firmware));
        return false;
    }
    if (version_below(d.loader.major, d.loader.minor, d.loader.patch, 1, 5, 0)) {
        ui::critical(message(message_clone_unsupported));
        return false;
    }
    return true;
}

// The clone file to write, of the suffix of the controller's kind; empty when the user
// cancelled or the name has another suffix (that one shown).
QString chosen_new_clone_file(QWidget* parent)
{
    // The read before this one told the kind.
    bool redesign = false;
    if (!hardware_kind_known(redesign))
        return QString();
    const QString suffix = redesign ? QStringLiteral("clnsx") : QStringLiteral("clns");
    QString path;
    {
        QFileDialog files(parent);
        files.setWindowTitle(QStringLiteral("Save clone data to ..."));
        files.setOption(QFileDialog::DontUseNativeDialog);
        // An existing clone file is asked about by the program's own comment dialog, with its
        // comment offered: the file dialog does not ask a second time.
        files.setOption(QFileDialog::DontConfirmOverwrite);
        files.setViewMode(QFileDialog::Detail);
        files.setDefaultSuffix(suffix);
        files.setNameFilter(QStringLiteral("Tarvix Clonefiles (*.%1)").arg(suffix));
        files.setDirectory(data_file(QStringLiteral("tvx_clones")));
        files.setFileMode(QFileDialog::AnyFile);
        files.setAcceptMode(QFileDialog::AcceptSave);
        path = c_frm_main::chosen_file(files);
    }
    if (path.isEmpty())
        return path;
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + suffix;  // the dialog's default suffix
    dev_wait_idle();
    if (QFileInfo(path).suffix().toLower() != suffix) {
        host_error(host_error_not_clone_file);
        return QString();
    }
    return path;
}

// The comment line of the clone file that `path` replaces ("FI:" when it has none); false,
// with the error shown, when the file may not be replaced.
bool replaced_comment_line(const QString& path, QByteArray& comment_line)
{
    // Only a regular file that may be written is replaced: a FIFO would block the read
    // below, a device such as /dev/zero would never end the backup copy, and a file
    // nobody may write stays read-only even for root, as on Windows.
    int sys = writable_file_error(path);
    QFile old;
    const int fd = sys ? -1 : platform::open_regular_file(native(path).toStdString(), true);
    if (!sys && fd < 0)
        sys = errno == EINVAL ? ENODEV : errno ? errno : EACCES;
    if (!sys && !old.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        sys = EIO;
    }
    if (sys) {
        show_error_code(host_error_write_access, err_severity_error, err_type_host, err_arg_once, sys);
        return false;
    }
    uint8_t header[clone_header_size] = {};
    const qint64 got = old.read(reinterpret_cast<char*>(header), clone_header_size);
    comment_line = old_comment_line(header, got);
    return true;
}

// The comment of the new file, offered from the comment line of the file it replaces; false
// when the user cancelled.
bool asked_clone_comment(QWidget* parent, const QString& path, bool existing, const QByteArray& old_comment,
                         QString& comment)
{
    c_dlg_createclone dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Create Clone ..."));
    dialog.form()->eb_Comment->setText(old_comment.size() > 3 ? QString::fromLatin1(old_comment.mid(3)) : QString());
    dialog.form()->eb_Comment->selectAll();
    dialog.form()->l_Hint->setText(
        message(existing ? message_ask_clone_to_existing_file : message_ask_clone_to_new_file)
            .replace(QStringLiteral("%s"), QFileInfo(path).fileName()));
    const int answer = ui::current().run_modal(&dialog);
    dev_wait_idle();
    if (answer != QDialog::Accepted)
        return false;
    comment = dialog.form()->eb_Comment->text();
    return true;
}

// The file that a new clone file replaces is kept as tvx_clones/bupclonefile.bin first.
bool backed_up(const QString& path)
{
    const QString backup = clones_file("bupclonefile.bin");
    QFile::remove(backup);
    if (QFile::copy(path, backup))
        return true;
    host_error(host_error_file_write);
    return false;
}

}  // namespace

void c_frm_main::on_ac_CreateClone_triggered()
{
    if (!link_idle_or_said())
        return;
    link_hold updating(link_holder::long_operation);
    if (!clone_can_be_made())
        return;
    const QString path = chosen_new_clone_file(this);
    if (path.isEmpty())
        return;
    const bool existing = QFileInfo::exists(path);
    QByteArray old_comment("FI:");
    if (existing && !replaced_comment_line(path, old_comment))
        return;
    QString comment;
    if (!asked_clone_comment(this, path, existing, old_comment, comment))
        return;
    if (existing && !backed_up(path))
        return;
    write_clone_file(path, comment);
}

void c_frm_main::write_clone_file(const QString& path, const QString& comment)
{
    // The new file is written under a temporary name beside the clone file (the target of a
    // link, the link kept) and takes its place only once it is complete and checks as a
    // clone file; until then the old file is not touched.
    error_record e;
    QString failed_part, advice;
    replacement_file out;
    if (!out.open(path)) {
        e.set(err_type_host, host_error_file_write);
    } else {
        QFile file;
        if (!file.open(out.handle(), QIODevice::ReadWrite, QFileDevice::DontCloseHandle)) {
            e.set(err_type_host, host_error_file_write);
        } else {
            create_clone_body(file, comment, e, failed_part, advice);
            if (!e.failed() && !finish_clone_file(file))
                e.set(err_type_host, host_error_file_write);
            file.close();
        }
        if (!e.failed() && !out.finish())
            e.set(err_type_host, host_error_file_write);
    }

    // A file is announced only once it checks as a clone file.
    if (!e.failed()) {
        uint8_t header[clone_header_size];
        if (!check_clone_file(out.temporary_path(), header))
            e.set(err_type_host, host_error_clone_invalid);
        else if (out.commit()) {
            ui::information(label(label_clone_file_created));
            return;
        } else {
            e.set(err_type_host, host_error_file_write);
        }
    }
    // The failed file is kept as corruptedclonefile.bin when there is one; the old clone
    // file was never changed.
    QString text = QString::fromLatin1(error_record_text(e).c_str()) + failed_part + advice;
    if (out.has_file()) {
        const QString corrupted = clones_file("corruptedclonefile.bin");
        QFile::remove(corrupted);
        if (!out.keep_as(corrupted))
            text += QStringLiteral("\n\nThe failed clone file could not be kept as %1 (%2).\nThe old clone file is unchanged.")
                        .arg(corrupted, out.result().error_text);
    }
    ui::critical(text);
}

void c_frm_main::create_clone_body(QFile& file, const QString& comment, error_record& e, QString& failed_part,
                                   QString& advice)
{
    // The header.
    device_info_state& d = g_device_info();
    if (!dev_read_system_info(e))
        return;
    uint32_t va = 0;
    if (!dev_read_param_u32(dp::param_variant, va, e))
        return;
    // The header's DA line is the family's: a family that could not be read ends the clone.
    uint8_t family = 0;
    if (!read_device_variant(family, e))
        return;
    bool redesign = false;
    if (!hardware_kind_known(redesign)) {
        e.set(err_type_host, host_error_tarvix_read);
        return;
    }
    clone_header_source s;
    // Only the DA line takes the family's article number when the controller has none.
    s.article = QByteArray(d.cu_article_text.c_str());
    s.da = article_text(family);
    s.fw_major = d.firmware.major, s.fw_minor = d.firmware.minor, s.fw_patch = d.firmware.patch;
    s.fw_build = d.firmware.build;
    s.redesign = redesign;
    s.comment = comment;
    s.fld_major = d.loader.major, s.fld_minor = d.loader.minor, s.fld_patch = d.loader.patch;
    s.va = va;
    s.logic_major = d.logic_major, s.logic_minor = d.logic_minor;
    const QByteArray header = build_clone_header(s);
    if (file.write(header) != header.size()) {
        e.set(err_type_host, host_error_file_write);
        return;
    }
    const QString firmware = g_app_dirs().application + QStringLiteral("/tvx_fsw/") + QString::fromLatin1(clone_firmware_name(s));
    const QString loader = app_file(clone_loader_name(s));

    // The device memory, block by block.
    ui::current().progress_begin(label(label_reading_from_tarvix));
    uint8_t block[clone_layout::block_size];
    for (int b = 0; b < clone_layout::block_count && !e.failed(); ++b) {
        ui::current().progress_set(b * 100 / clone_layout::block_count);
        dev_event_pass();
        if (!dev_read_block(dp::memory_area_clone, block, uint32_t(b * clone_layout::block_size),
                            uint32_t(clone_layout::block_size), e))
            break;
        if (file.write(reinterpret_cast<const char*>(block), sizeof block) != qint64(sizeof block))
            e.set(err_type_host, host_error_file_write);
    }
    ui::current().progress_end();
    if (e.failed())
        return;

    // The flash configuration, through the boot loader.
    if (!upload_flashconfig(redesign ? QByteArray("V:0 F:80 L:E000:0000") : QByteArray("V:0 F:0  L:8000:0000"))) {
        e.set(err_type_host, host_error_flash_bank_read);
        // An upload cut part-way leaves the controller in its boot loader, where it monitors
        // nothing.
        if (!firmware_runs_after_upload())
            advice = controller_restart_advice();
        return;
    }
    // The parts the controller's versions name.
    for (const QString& part : {clones_file("flashconfig.bin"), loader, firmware}) {
        if (!append_clone_part(file, part)) {
            e.set(err_type_host, host_error_clone_part_missing);
            failed_part = part;
            return;
        }
    }
}

// --- Program Clone -------------------------------------------------------------------------

void c_frm_main::on_ac_ProgramClone_triggered()
{
    const bool waiting = g_shell().waiting_state != waiting_off;
    {
        link_hold updating(link_holder::long_operation);
        program_clone(waiting);
    }
    // Waiting mode has done its one job, whatever came of it.
    if (waiting)
        close();
}

void c_frm_main::program_clone(bool waiting)
{
    g_clone_header().reset();
    if (!link_idle_or_said())
        return;
    if (controller_in_loader()) {
        ui::critical(message(message_no_firmware));
        return;
    }
    const QString info = waiting
                             ? message(message_clone_program_file).replace(QStringLiteral("%s"), g_shell().clone_file)
                             : message(message_clone_program_intro);
    if (ui::current().message(ui::box_kind::information, ui::title_information(), info, ui::ok | ui::cancel) != ui::ok)
        return;
    if (ui::current().message(ui::box_kind::warning, ui::title_warning(), message(message_update_keep_power),
                              ui::ok | ui::cancel) != ui::ok)
        return;

    // The hardware kind decides the clone files offered: the last whole read's, or one made now
    // when the controller's information is not known; a read that failed ends the command.
    error_record read_error;
    if (!g_device_info().valid && !dev_read_system_info(read_error)) {
        show_error_record(read_error);
        host_error(host_error_tarvix_read);
        return;
    }
    bool redesign = false;
    if (!hardware_kind_known(redesign)) {
        host_error(host_error_tarvix_read);
        return;
    }
    QString path = g_shell().clone_file;
    if (!waiting) {
        c_qfiledialog_clone dialog(this);
        dialog.set_preview(clone_preview, 100);
        dialog.setWindowTitle(QStringLiteral("Program clone data from file ..."));
        dialog.setDefaultSuffix(redesign ? QStringLiteral("clnsx") : QStringLiteral("clns"));
        dialog.setNameFilter(redesign ? QStringLiteral("Tarvix Clonefiles (*.clnsx)") : QStringLiteral("Tarvix Clonefiles (*.clns)"));
        dialog.setDirectory(data_file(QStringLiteral("tvx_clones")));
        dialog.setFileMode(QFileDialog::ExistingFile);
        const int answer = ui::current().run_modal(&dialog);
        dev_wait_idle();
        if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        path = dialog.selectedFiles().first();
    }
    const int code = program_clone_file(path);
    if (code > 0)
        host_error(code);
}

namespace {

// Each step of Program Clone returns 0 to go on, else the host error code to show (-1: the
// refusal has been shown).

// A clone file that holds every part, checked before anything is written; its header's
// values in g_clone_header().
int clone_file_whole(const QString& path)
{
    uint8_t header[clone_header_size];
    if (!check_clone_file(path, header))
        return host_error_not_clone_file;
    QStringList lines;
    file_text_header(header, lines);
    if (!clone_firmware_is_intel_hex(path))
        return host_error_file_size;
    return 0;
}

// The controller is of the clone's kind: its family, logic family and article number.
int controller_of_clone_kind(const clone_header_values& h)
{
    int family = 1;
    error_record e;
    if (!read_device_family_code(family))
        return host_error_tarvix_read;
    if (!dev_read_system_info(e)) {
        show_error_record(e);
        return host_error_tarvix_read;
    }
    program_variant& D = g_program_variant();
    D.family_flag = family == 1;
    D.pm_capable = (family & 2) != 0;
    D.variant_bit2 = (family & 4) != 0;
    const uint32_t va_family = h.va & 0xF0;
    if (D.family_flag) {
        if (va_family > 0x10)
            return host_error_clone_family_basic;
    } else if (!((family == 0 && va_family == 0x20) || (family == 2 && va_family == 0x30) ||
                 (family == 4 && va_family == 0x40))) {
        return host_error_clone_family;
    }
    uint8_t code = 0;
    if (!read_device_variant(code, e))
        return host_error_tarvix_read;
    if (article_text(code) != h.da)
        return host_error_clone_firmware_type;
    return 0;
}

// The clone's loader, when it is another than the controller's.
int clone_loader_written(c_frm_main& w, const QString& path, const clone_header_values& h)
{
    const version_record& loader = g_device_info().loader;
    if (h.vb_major == loader.major && h.vb_minor == loader.minor && h.vb_patch == loader.patch)
        return 0;
    if (!w.download_fld(path, true))
        return host_error_clone_failed;
    if (!w.wait_device_progress()) {
        host_error(host_error_timeout);
        return host_error_clone_failed;
    }
    return 0;
}

// The clone's firmware, when it is another than the controller's (the redesign always takes
// the clone's); a firmware too old for revision H hardware is refused.
int clone_firmware_written(c_frm_main& w, const QString& path, const clone_header_values& h, bool redesign)
{
    const version_record& fw = g_device_info().firmware;
    if (!redesign && h.vf_major == fw.major && h.vf_minor == fw.minor && h.vf_patch == fw.patch &&
        h.vf_build == fw.build)
        return 0;
    const bool exempt_release = (h.vf_major == 1 && h.vf_minor == 15 && h.vf_patch == 50) ||
                                (h.vf_major == 1 && h.vf_minor == 16 && h.vf_patch == 50);
    if (!redesign && fw.hw_revision != 0x9120 && version_below(h.vf_major, h.vf_minor, h.vf_patch, 1, 17, 6) &&
        !exempt_release) {
        ui::critical(QStringLiteral("The firmware in the selected clone-file is not compatible with new Tarvix "
                                    "controller, revision H"));
        return -1;
    }
    return w.download_clone_firmware(path) ? 0 : host_error_clone_failed;
}

// The clone's device memory, block by block, into the controller's memory area.
int clone_device_memory_written(const QString& path)
{
    QFile file;
    if (!open_regular_file(file, path) || !file.seek(clone_layout::device_memory))
        return host_error_file_size;
    ui::current().progress_begin(label(label_sending_to_tarvix));
    char block[clone_layout::block_size];
    bool cut = false;  // the file ended before the memory did
    error_record e;
    // One run of writes: the memory counts as written only when every block was answered once.
    const bool written = dev_in_operation(e, [&] {
        for (int b = 0; b < clone_layout::block_count; ++b) {
            ui::current().progress_set(b * 100 / clone_layout::block_count);
            dev_event_pass();
            if (file.read(block, sizeof block) != qint64(sizeof block)) {
                cut = true;
                return false;
            }
            if (!dev_write_block(dp::memory_area_clone, reinterpret_cast<const uint8_t*>(block),
                                 uint32_t(b * clone_layout::block_size), uint32_t(sizeof block), e))
                return false;
        }
        return true;
    });
    ui::current().progress_end();
    if (cut)
        return host_error_file_size;
    if (!written) {
        show_error_record(e);
        return host_error_clone_failed;
    }
    return 0;
}

// The value the controller's own flash configuration holds at byte 8 (0 when erased), read
// from its upload in tvx_clones/flashconfig.bin.
int own_flash_value(uint32_t& own)
{
    QFile current;
    if (!open_regular_file(current, clones_file("flashconfig.bin")))
        return host_error_file_missing;
    uint8_t v[4] = {};
    if (!current.seek(8) || current.read(reinterpret_cast<char*>(v), 4) != 4)
        return host_error_file_size;
    own = uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24;
    if (own == 0xFFFFFFFFu)
        own = 0;
    return 0;
}

// The clone's flash configuration with the controller's own value at 8 and 0x2008, into
// the controller's flash configuration bank.
int clone_flash_configuration_written(c_frm_main& w, const QString& path, bool redesign)
{
    if (!w.upload_flashconfig(redesign ? QByteArray("V:1 W:10 F:80 L:E000:0000") : QByteArray("V:1 W:10 F:0  L:8000:0000"))) {
        host_error(host_error_flash_bank_read);
        return host_error_clone_failed;
    }
    uint32_t own = 0;
    if (const int code = own_flash_value(own))
        return code;
    QByteArray config;
    {
        QFile file;
        if (!open_regular_file(file, path) || !file.seek(clone_layout::flash_configuration))
            return host_error_file_missing;
        config = file.read(clone_layout::flash_configuration_size);
        if (config.size() != clone_layout::flash_configuration_size)
            return host_error_file_size;
    }
    for (int at : {8, 0x2008})
        for (int i = 0; i < 4; ++i)
            config[at + i] = char((own >> (8 * i)) & 0xFF);
    const QString sent = clones_file("flashconfig1.bin");
    // Written like every other file, so that a FIFO or a device in its place is refused at
    // once instead of blocking the program after the device memory was written.
    if (!replace_file(sent, config).ok)
        return host_error_file_open;
    const QByteArray dir = native(g_app_dirs().data);
    const QByteArray line = flashcli_command_head() + "\"" + dir + "/tvx_clones/dl_config\" " +
                            (redesign ? "A:11 E:11 V:0 F:80 L:E000:0000" : "A:8 E:11 V:0  L:8000:0000") + " N:\"" +
                            native(sent) + "\"";
    return w.run_flashcli(line, false) ? 0 : host_error_clone_failed;
}

// The controller starts again with the clone's data: after a factory reset, or in waiting
// mode on its own.
int restarted_with_clone(c_frm_main& w)
{
    const bool answered = w.wait_device_progress();
    if (!answered)
        host_error(host_error_timeout);
    if (g_shell().waiting_state != waiting_off) {
        if (answered)
            ui::information(message(message_clone_programmed));
        return answered ? 0 : host_error_clone_failed;
    }
    c_frm_main::send_reset(dp::reset_reboot);
    g_transfer().factory_reset_count = 1;
    return answered ? 0 : host_error_clone_failed;
}

}  // namespace

int c_frm_main::program_clone_file(const QString& path)
{
    if (const int code = clone_file_whole(path))
        return code;
    const clone_header_values h = g_clone_header();
    if (const int code = controller_of_clone_kind(h))
        return code;
    // The firmware and flash steps follow the hardware kind of the read just made.
    bool redesign = false;
    if (!hardware_kind_known(redesign))
        return host_error_tarvix_read;
    if (const int code = clone_loader_written(*this, path, h))
        return code;
    if (const int code = clone_firmware_written(*this, path, h, redesign))
        return code;
    if (const int code = clone_device_memory_written(path))
        return code;
    if (const int code = clone_flash_configuration_written(*this, path, redesign))
        return code;
    return restarted_with_clone(*this);
}
