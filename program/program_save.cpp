// Saving and closing: Save, Save As, the questions before the page is left and the write of
// changed settings when the user comes back to the function settings tab. A save that fails
// or is cancelled while the page stays keeps the user's edits in the image and the widgets.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <vector>

#include "core/device/device_info.h"
#include "core/files/app_dirs.h"
#include "core/image/core_state.h"
#include "core/image/function_rows.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "core/text/user_seam.h"
#include "core/transfer/config_transfer.h"
#include "page_common/c_dlg_plotter.h"
#include "page_common/c_dlg_srcauswahl.h"
#include "procmon/pm_csv.h"
#include "program/c_dlgw_program.h"
#include "program_dialogs/program_state.h"
#include "state/shell_state.h"
#include "ui_c_dlgw_program.h"

namespace {

using txt::label;

bool images_equal() { return g_config_image() == g_reference_image(); }

bool scanner_changed()
{
    return g_config_image().header().field(hdr::scanner) != g_reference_image().header().field(hdr::scanner);
}

bool fieldbus_changed()
{
    const const_settings_header a = g_config_image().header(), b = g_reference_image().header();
    for (uint32_t off : {uint32_t(hdr::profibus_addr), uint32_t(hdr::devicenet_options), uint32_t(hdr::mac_id),
                         uint32_t(hdr::dn_baudrate), uint32_t(hdr::pb_cmd_options)})
        if (a.field(off) != b.field(off))
            return true;
    return ((a.field(hdr::profibus_options) ^ b.field(hdr::profibus_options)) & 0x0F00) != 0;
}

// The load and write failure marks go; the status panel redraws everything.
void clear_failure_flags()
{
    g_device().change_flags &= ~uint32_t(compat_host_too_old | compat_fw_too_old);
    g_device().status_full_refresh = true;
}

// The tools in use of a process-monitor program whose curve file is not beside the file
// `name`, after the user agreed that they are left out of it; false when the user cancelled.
bool tools_left_out_of_file(const config_image& img, const QString& name, std::vector<uint32_t>& dropped)
{
    dropped.clear();
    if (!device_has_pm())
        return true;
    bool folder = false;
    bool present[image_layout::tool_count] = {};
    pm_csv_file_name(name, img, folder, present);
    QStringList numbers;
    for (uint32_t n = 0; n < image_layout::tool_count; ++n)
        if (img.tool(n).in_use() && !present[n]) {
            dropped.push_back(n);
            numbers << QString::number(n);
        }
    if (dropped.empty())
        return true;
    const QString text =
        txt::message(message_ask_tools_not_exported).replace(QLatin1String("%s"), numbers.join(QLatin1Char(',')));
    return ui::current().message(ui::box_kind::warning, ui::title_warning(), text, ui::ok | ui::cancel) == ui::ok;
}

enum class write_end { written, failed, cancelled };

// Writes the program where the document says. `reboot`: the write ends with the reboot question
// (a changed scanner or fieldbus); the request is made here, for this write only; a question
// answered without a write makes none. A file must be one that a save to the controller can take
// back, and that save sends each tool in use with its curve from beside the file: so, whatever the
// program came from and whichever save writes it, tools whose curve file is not beside the file
// are left out of the file only (the user agrees first; Cancel writes nothing), and the open
// program keeps them, whichever way the write ends.
write_end write_program_to(bool full, bool settings_only, const QString& name, bool reboot,
                           const tool_data_context* tools = nullptr)
{
    config_image& img = g_config_image();
    std::vector<uint32_t> dropped;
    if (g_program_document().source == source_file && !tools_left_out_of_file(img, name, dropped))
        return write_end::cancelled;
    std::vector<int32_t> in_use;
    for (uint32_t n : dropped) {
        in_use.push_back(img.tool(n).in_use_flag());
        img.tool(n).set_in_use(0);
    }
    g_transfer().reboot_asked = reboot;
    error_record e;
    const bool written = send_configuration_to_device(full, settings_only, tools, name, e);
    // Given back by tool number: the dropped tools need not be the first ones.
    for (size_t i = 0; i < dropped.size(); ++i)
        img.tool(dropped[i]).set_in_use(in_use[i]);
    return written ? write_end::written : write_end::failed;
}

bool write_program(bool full, bool settings_only, const QString& name, bool reboot,
                   const tool_data_context* tools = nullptr)
{
    return write_program_to(full, settings_only, name, reboot, tools) == write_end::written;
}

}  // namespace

c_dlgw_program::scanner_answer c_dlgw_program::scanner_question()
{
    const int answer = ask_scanner_correct();
    if (answer == ui::no) {
        ui->tab_Settings->set_current_logical(tab_global_settings);
        return scanner_answer::refused;
    }
    return answer == ui::yes ? scanner_answer::write : scanner_answer::stop;
}

void c_dlgw_program::on_bn_Save_clicked()
{
    const program_document& doc = g_program_document();
    if (doc.source == source_file && doc.file_name == QLatin1String("NEWFILE")) {
        on_bn_SaveAs_clicked();
        return;
    }
    window_to_image(g_config_image());
    clear_failure_flags();
    // Unchanged is nothing to do only while the reference is what the controller holds: after
    // a write that failed part-way, or a lost link, Save puts the page's program on it.
    if (images_equal() && (doc.source != source_controller || g_transfer().reference_is_device_state))
        return;
    const bool reboot = doc.source == source_controller && scanner_changed();
    if (reboot && scanner_question() != scanner_answer::write)
        return;
    if (write_program(false, false, doc.file_name, reboot))
        g_reference_image() = g_config_image();
}

void c_dlgw_program::on_bn_SaveAs_clicked()
{
    config_image& img = g_config_image();
    window_to_image(img);
    g_shell().source_save_mode = true;
    const program_document backup = g_program_document();
    c_dlg_srcauswahl* chooser = g_objects().source_dialog;
    if (!chooser) {
        update_table_buttons();
        return;
    }
    chooser->prepareFileDialog();
    if (ui::current().run_modal(chooser) != QDialog::Accepted || !g_program_document().chosen) {
        g_program_document() = backup;
        update_table_buttons();
        return;
    }
    program_document& doc = g_program_document();
    auto give_up = [&] {
        doc = backup;
        update_table_buttons();
    };
    const bool reboot = doc.source == source_controller && (backup.source == source_file || scanner_changed());
    if (reboot) {
        if (scanner_question() != scanner_answer::write) {
            give_up();
            return;
        }
    }
    tool_data_context tools{backup.file_name};
    const write_end end = write_program_to(true, false, doc.file_name, reboot, &tools);
    if (end != write_end::cancelled && doc.source != source_controller)
        g_transfer().reference_is_device_state = false;
    if (end != write_end::written) {
        give_up();
        return;
    }
    // The reference is the program as it stays open, tools and all: a later save to the
    // controller must not take them for freed.
    g_reference_image() = img;
    show_program(nullptr);
    const uint32_t attribute = scanner_attribute(img.header().field(hdr::scanner));
    if (doc.source == source_controller && img.header().field(hdr::area_flag) != 0 && !(attribute & 1))
        read_back_setup(backup);
    if (mainWindow_)
        mainWindow_->setWindowTitle(
            QStringLiteral("Tarvix-Config / Settings") +
            QString::fromStdString(connection_title_suffix(doc.source == source_controller, doc.file_name.toStdString())));
    update_table_buttons();
}

bool c_dlgw_program::read_back_setup(const program_document& backup)
{
    error_record e;
    if (read_setup_values(e, true) && g_setup_values().vertical_distance != 0) {
        const setup_values& s = g_setup_values();
        ui->ebx_VertDistance->setValue(s.vertical_distance);
        ui->ebx_RefAngle90->setValue(s.reference_angle);
        ui->ebx_RefToolLength->setValue(s.reference_length);
        return true;
    }
    if (e.failed()) {
        g_program_document() = backup;
        return false;
    }
    ui::current().message(ui::box_kind::warning, ui::title_warning(), label(label_setup_length_missing));
    ui->tab_Settings->set_current_logical(tab_setup);
    return true;
}

bool c_dlgw_program::ask_save_changes()
{
    window_to_image(g_config_image());
    const int answer = ui::current().message(ui::box_kind::question, ui::title_confirm(), label(label_ask_save_changes),
                                             ui::yes | ui::no | ui::cancel);
    if (answer == ui::no) {
        g_config_image() = g_reference_image();
        return true;
    }
    if (answer != ui::yes)
        return false;
    g_shell().source_save_mode = true;
    c_dlg_srcauswahl* chooser = g_objects().source_dialog;
    if (!chooser)
        return false;
    chooser->prepareFileDialog();
    QFileDialog* d = chooser->save_dialog();
    d->setDirectory(data_file(QStringLiteral("cd_data")));
    d->setNameFilter(QStringLiteral("TVX Files (*.cdx)"));
    d->setDefaultSuffix(QStringLiteral("cdx"));
    chooser->setWindowTitle(label(label_save_data_to));
    const program_document backup = g_program_document();
    chooser->on_bn_File_clicked();
    if (!g_program_document().chosen) {
        g_program_document() = backup;
        return false;  // the edits stay
    }
    if (!write_program(false, false, g_program_document().file_name, false)) {
        g_program_document() = backup;
        return false;  // the edits stay
    }
    g_reference_image() = g_config_image();
    return true;
}

bool c_dlgw_program::close_check()
{
    window_to_image(g_config_image());
    const bool changed = !images_equal();
    clear_failure_flags();
    if (changed) {
        const int answer = ui::current().message(ui::box_kind::question, ui::title_confirm(),
                                                 label(label_ask_save_changes), ui::yes | ui::no | ui::cancel);
        if (answer == ui::yes) {
            const program_document& doc = g_program_document();
            bool reboot = false;
            if (doc.source == source_controller) {
                if (scanner_changed()) {
                    if (scanner_question() != scanner_answer::write)
                        return false;
                    reboot = true;
                } else {
                    reboot = fieldbus_changed();
                }
            }
            if (!write_program(false, false, doc.file_name, reboot))
                return false;  // the edits stay
            g_reference_image() = g_config_image();
            const config_image& img = g_config_image();
            if (doc.source == source_controller && img.header().field(hdr::area_flag) != 0 &&
                !(scanner_attribute(img.header().field(hdr::scanner)) & 1)) {
                error_record e;
                if (!read_setup_values(e, true) || g_setup_values().vertical_distance == 0) {
                    if (e.failed())
                        return false;
                    ui::current().message(ui::box_kind::warning, ui::title_warning(),
                                          label(label_setup_length_missing));
                }
            }
        } else if (answer == ui::no) {
            g_config_image() = g_reference_image();
        } else {
            return false;
        }
    }
    if (c_dlg_plotter* plotter = g_objects().plotter) {
        plotter->hide();
        plotter->reset_plots();
    }
    return true;
}

bool c_dlgw_program::close_request()
{
    const program_document& doc = g_program_document();
    if (doc.source == source_file && doc.file_name == QLatin1String("NEWFILE"))
        return ask_save_changes();
    return close_check();
}

void c_dlgw_program::on_tab_Settings_currentChanged(int)
{
    program_page_state& P = g_program_page();
    const int now = ui->tab_Settings->current_logical_index();
    if (program_change_by_user() && now == tab_tool_settings && g_program_document().source == source_controller && settings_changed()) {
        std::string text;
        compose_message_text(text, 3, message_ask_save_global_settings, message_save_global_settings_yes_no,
                             message_save_global_settings_cancel);
        const int answer = ui::current().message(ui::box_kind::warning, ui::title_warning(),
                                                 QString::fromLatin1(text.c_str()), ui::yes | ui::no | ui::cancel);
        if (answer == ui::yes) {
            window_to_image(g_config_image());
            bool written = false;
            const bool reboot = scanner_changed();
            if (!reboot || scanner_question() == scanner_answer::write) {
                written = write_program(false, true, g_program_document().file_name, reboot);
                if (written)
                    std::copy(g_config_image().data(), g_config_image().data() + image_layout::header_reserved_offset,
                              g_reference_image().data());
            }
            // Not written: the edits stay in the image and the window, on the tab they came from.
            if (!written)
                ui->tab_Settings->set_current_logical(P.last_tab);
        } else if (answer == ui::no) {
            ui->tab_Settings->set_current_logical(P.last_tab);
        } else {
            ui->tab_Settings->set_current_logical(P.last_tab);
            image_to_settings();
        }
    }
    P.last_tab = ui->tab_Settings->current_logical_index();
}
