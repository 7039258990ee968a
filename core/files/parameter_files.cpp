/*
 * Keeps the scanner parameter state and the customer configuration state in function-local
 * statics, and moves the scanner record between a parameter file, the controller and memory.
 * check_configuration_file_size loads the file into the user record. send_scanner_parameters
 * writes that record to the controller in four blocks, or to the file, depending on the state's
 * source. Afterwards s.device_copy holds the record, and device_copy_is_target_state says whether
 * it matches what the target now holds. The rest sends the customer file as one block of records,
 * loads whole files into a bounded buffer and shows file error boxes.
 */
#include "core/files/parameter_files.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

#include "core/device/device_calls.h"
#include "core/device/device_commands.h"
#include "core/device/device_exchange.h"
#include "core/files/app_dirs.h"
#include "core/files/file_helpers.h"
#include "core/files/file_paths.h"
#include "core/files/scanner_params.h"
#include "core/text/text_tables.h"
#include "core/text/user_seam.h"

scanner_param_state& g_scanner_params()
{
    static scanner_param_state s;
    return s;
}
customer_config_state& g_customer_config()
{
    static customer_config_state s;
    return s;
}

namespace {
// 36 records of 56 bytes: 2016 bytes read from the customer file.
constexpr int records36_size = 36 * 56;

struct scanner_params_init {
    // Built at static initialisation, so the state already has its default file name and title
    // before anything reads it.
    scanner_params_init() { reset_scanner_params(); }
} init_scanner_params;
}  // namespace

QString default_scanner_title()
{
    return QStringLiteral("123456789012345");
}

void reset_scanner_params()
{
    g_scanner_params() = scanner_param_state{};
    g_scanner_params().file_name = app_file(QStringLiteral("cd_data\\123456789012345.sp"));
    g_scanner_params().title = default_scanner_title();
}

void file_error_message(const QString& file_name, bool writing, int code, const QString& message)
{
    const QString text = QStringLiteral("Host: Error %1 file\n\"%2\"!\nCode: %3; Message: \"%4\" ")
                             .arg(writing ? QStringLiteral("writing") : QStringLiteral("reading"), file_name)
                             .arg(code)
                             .arg(message);
    ui::critical(text);
}

void file_error_message(const QFile& file, bool writing)
{
    file_error_message(file.fileName(), writing, static_cast<int>(file.error()), file.errorString());
}

bool update_current_file_base_name()
{
    const QFileInfo fi(resolve_path(g_scanner_params().file_name));
    if (fi.isFile()) {
        g_scanner_params().title = fi.completeBaseName();
        return true;
    }
    g_scanner_params().title = default_scanner_title();
    return false;
}

bool rename_current_scanner_file()
{
    const QFileInfo fi(resolve_path(g_scanner_params().file_name));
    if (!fi.isFile())
        return false;
    // Only the complete base name changes: "/d/a.b.sp" with title "x" becomes "/d/x.sp".
    g_scanner_params().file_name = fi.absolutePath() + QLatin1Char('/') + g_scanner_params().title + QLatin1Char('.') +
                                 fi.suffix();
    return true;
}

bool check_configuration_file_size(int& error_code)
{
    scanner_param_state& s = g_scanner_params();
    // Cleared first, so a missing file leaves a zero record.
    s.user.clear();
    error_code = 0;
    bool ok = true;
    const QString path = resolve_path(s.file_name);
    QFile f;
    if (!QFileInfo::exists(path)) {
        s.no_file = true;
    } else if (open_regular_file(f, path) && f.size() == scanner_record::size &&
               f.read(reinterpret_cast<char*>(s.user.bytes.data()), scanner_record::size) == scanner_record::size) {
        s.no_file = false;
    } else {
        s.user.clear();
        error_code = host_error_parameter_file;
        ui::current().message(ui::box_kind::warning, QStringLiteral("Warning"),
                              QStringLiteral("Konfig-File has illegal size!"));
        ok = false;
    }
    update_current_file_base_name();
    // The device copy takes the loaded record, or the cleared one after a failure, and counts as
    // the target's state either way.
    s.device_copy = s.user;
    s.device_copy_is_target_state = true;
    return ok;
}

bool send_scanner_parameters(bool clear, error_record& err)
{
    scanner_param_state& s = g_scanner_params();
    err.clear();
    if (s.source == source_controller) {
        // A failed wait replaces whatever wait_idle put in err with a timeout.
        if (!g_device_calls().wait_idle(err)) {
            err.set(err_type_host, host_error_timeout);
        } else {
            ui::current().progress_begin(QStringLiteral("Sending data to Tarvix. Please wait ..."));
            ui::current().progress_set(0);
            // Bit 7 set over the low seven bits of the user set: user set 3 gives 0x83.
            const uint8_t set = static_cast<uint8_t>(0x80 | (s.user_set & 0x7F));
            // From here the controller may take part of the record and refuse the rest.
            s.device_copy_is_target_state = false;
            if (clear) {
                g_device_calls().clear_scanner_set(set, err);
            } else {
                // The four blocks are one run of writes: "successfull" only when each was
                // answered once, by its own reply.
                const bool sent = dev_in_operation(err, [&] {
                    for (int block = 0; block < 4; ++block) {
                        // Progress goes 0, 20, 40, 60 over the four blocks.
                        ui::current().progress_set(block * 20);
                        if (!g_device_calls().write_scanner_block(
                                set, static_cast<uint8_t>(block),
                                s.user.bytes.data() + block * scanner_record::block_size, err))
                            return false;
                        dev_event_pass();
                    }
                    return true;
                });
                // A run that stopped without a code in err is reported as a wrong reply.
                if (!sent && !err.failed())
                    err.set(err_type_host, host_error_wrong_reply);
            }
            ui::current().progress_end();
        }
        if (err.failed())
            g_host_context().show_error(err);
        else
            ui::information(QStringLiteral("Save Data to Tarvix successfull!"));
    } else {
        const QByteArray data(reinterpret_cast<const char*>(s.user.bytes.data()), scanner_record::size);
        const file_write_result r = replace_file(resolve_path(s.file_name), data);
        if (!r.ok) {
            // A file that could not be opened reports write access with the system errno; a
            // failure after opening reports a write error.
            if (!r.opened)
                err.set(err_type_host, host_error_write_access, err_severity_error, err_arg_once, r.sys_errno);
            else
                err.set(err_type_host, host_error_file_write);
            g_host_context().show_error(err);
        } else {
            ui::information(QStringLiteral("File save successfull!"));
        }
    }
    // Bits 0x02 and 0x08 of the change flags are cleared whether the send succeeded or not.
    g_host_context().change_flags() &= ~uint32_t{0x0A};
    if (!err.failed()) {
        // Only on success; after a failed controller write the flag stays false from the point
        // where the blocks began.
        s.device_copy = s.user;
        // A cleared set holds nothing of the record.
        s.device_copy_is_target_state = !(clear && s.source == source_controller);
    }
    return !err.failed();
}

QString customer_config_path(const QString& name)
{
    return app_file(QStringLiteral("tvx_Config/") + name + QStringLiteral(".bin"));
}

bool send_scanner_configuration_file()
{
    error_record err;
    QFile f;
    if (!open_regular_file(f, resolve_path(g_customer_config().path))) {
        err.set(err_type_host, host_error_input_missing);
        g_host_context().show_error(err);
        return false;
    }
    // Only the first 2016 bytes are read, so a longer file is accepted and a shorter one is
    // refused.
    const QByteArray block = f.read(records36_size);
    if (block.size() != records36_size) {
        err.set(err_type_host, host_error_customer_file_read);
        g_host_context().show_error(err);
        return false;
    }
    if (!g_device_calls().write_records36(reinterpret_cast<const uint8_t*>(block.constData()), g_customer_config().name,
                                        err)) {
        // A failure that left no code in err is reported as a controller write error.
        if (!err.failed())
            err.set(err_type_host, host_error_tarvix_write);
        g_host_context().show_error(err);
        return false;
    }
    return true;
}

bool load_file_buffer(const QString& path, file_buffer& buf, error_record* err)
{
    if (path.isEmpty())
        return false;
    QFile f;
    if (!open_regular_file(f, resolve_path(path)))
        return false;
    // A file of exactly max_size is still accepted; only a larger one is refused.
    if (f.size() > file_buffer::max_size) {
        if (err)
            err->set(err_type_host, host_error_file_size);
        return false;
    }
    buf.data = f.read(file_buffer::max_size);
    // length mirrors the bytes actually read, and position restarts at 0 for the reader.
    buf.length = static_cast<uint32_t>(buf.data.size());
    buf.position = 0;
    return true;
}

qint64 file_size(const QFile& file)
{
    return file.size();
}
