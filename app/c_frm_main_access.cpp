// The Support entry: the password dialog, the access levels and what they show, and the
// customer configurations that a name prepares.
#include <QAction>
#include <QDir>
#include <QPushButton>

#include "app/access_level.h"
#include "app/c_dlg_password.h"
#include "app/c_frm_main.h"
#include "core/device/device_info.h"
#include "core/files/app_dirs.h"
#include "core/files/file_helpers.h"
#include "core/files/parameter_files.h"
#include "core/text/error_texts.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "core/text/user_seam.h"
#include "manual/c_dlgw_manualx.h"
#include "program/c_dlgw_program.h"
#include "program_dialogs/program_state.h"
#include "ui_c_dlg_password.h"
#include "ui_c_frm_main.h"
#include "widgets/c_qtabwidget_ext.h"

// The maker's article numbers of the two customer configurations.
const customer_config_record customer_configs[2] = {
    {5206252, "5207101", "WUPT"},
    {5206254, "5207102", "PRUF_QMX"},
};

namespace {

// Shows or hides the "Custom Settings" tab of the program page's settings.
void show_custom_settings(QWidget* program_page, bool show)
{
    if (auto* tabs = program_page->findChild<c_qtabwidget_ext*>(QStringLiteral("tab_Settings")))
        tabs->set_tab_visible(c_dlgw_program::tab_custom_settings, show);
}

void host_error(int code) { show_error_code(int16_t(code), err_severity_error, err_type_host, err_arg_none, 0); }
using txt::message;

}  // namespace

// Runs the password dialog and maps the text typed to a result: the level 1 code is compared
// first, then the level 2 code, then the customer configuration names; a dialog that is not
// accepted returns access_cancelled before anything is cleared.
int16_t ask_access_level(const QString& code1, const QString& code2)
{
    c_dlg_password dialog(nullptr);
    if (ui::current().run_modal(&dialog) != QDialog::Accepted)
        return access_cancelled;
    // A configuration prepared earlier is dropped as soon as a new entry is accepted, whatever
    // that entry turns out to be.
    g_customer_config().pending = false;
    const QString entry = dialog.form()->eb_Password->text();
    if (entry == code1)
        return access_level1;
    if (entry == code2)
        return access_level2;
    return custom_config_unlock(entry) ? access_customer : access_wrong;
}

// Returns true whenever the entry is a customer configuration name, even when the user declines or
// a later step fails, so that the caller never reports a known name as a wrong password; only the
// full path sets `pending`.
bool custom_config_unlock(const QString& entry)
{
    customer_config_state& c = g_customer_config();
    c.pending = false;
    const device_info_state& d = g_device_info();

    const QByteArray typed = entry.toUtf8();
    const customer_config_record* named = nullptr;
    for (const customer_config_record& r : customer_configs)
        if (typed == r.name) {
            named = &r;
            break;
        }
    if (!named)
        return false;

    // No and Cancel both end here, still as a recognised name.
    if (ui::question(message(message_ask_configuration_update), ui::yes | ui::no | ui::cancel) != ui::yes)
        return true;
    // The file is chosen by the controller's model: the last whole read's, or one made now when
    // nothing of this controller is known; a read that fails says why and prepares nothing.
    error_record e;
    if (!d.valid && !dev_read_system_info(e)) {
        show_error_record(e);
        return true;
    }
    // The article text is read as a decimal number; text that does not parse gives 0, which
    // matches no record and so leads to the configuration-number check below.
    const long article = QByteArray(d.cu_article_text.c_str()).toLong();

    const customer_config_record* meant = nullptr;
    for (const customer_config_record& r : customer_configs)
        if (r.device_article == article) {
            meant = &r;
            break;
        }
    if (meant) {
        // For example, a controller of article 5206252 with "PRUF_QMX" typed gives the
        // password/article error.
        if (typed != meant->name) {
            host_error(host_error_password_article);
            return true;
        }
    } else {
        // A controller whose article is none of the listed ones may already carry a customer
        // configuration: a configuration_number of 5207101 or 5207102 gives the "present" message
        // instead of an error.
        for (const customer_config_record& r : customer_configs)
            if (QByteArray(r.customer_article).toLong() == d.configuration_number) {
                ui::information(message(message_customer_configuration_present));
                return true;
            }
        host_error(host_error_configuration_unknown);
        return true;
    }

    QString base;
    // Looks for the newest file in tvx_config matching the customer article, for example
    // "5207101*.bin"; `base` receives the name that the path below completes with ".bin".
    if (!find_newest_file(app_file(QStringLiteral("tvx_config")), QLatin1String(meant->customer_article) + QStringLiteral("*.bin"),
                          base)) {
        host_error(host_error_input_missing);
        return true;
    }
    c.path = QStringLiteral("./tvx_Config/%1.bin").arg(base);
    c.name = QString::fromLatin1(meant->name);
    // `pending` is set last, only after the path and name are filled.
    c.pending = true;
    ui::current().message(ui::box_kind::question, ui::title_information(),
                          txt::message(message_customer_configuration_prepared)
                              .replace(QStringLiteral("%s"), c.path),
                          ui::ok);
    return true;
}

// Works as a toggle: while any level is active, one click drops back to level 0 without asking,
// hiding both the Diagnostic button and the Custom Settings tab.
void c_frm_main::on_ac_Support_triggered()
{
    program_page_state& p = g_program_page();
    if (p.access_level != 0) {
        p.access_level = 0;
        manualPage_->bn_Diagnostic()->hide();
        show_custom_settings(programPage_, false);
        ui->ac_Support->setChecked(false);
        return;
    }
    switch (ask_access_level(QLatin1String(access_code_level1), QLatin1String(access_code_level2))) {
    case access_level1:
        ui::information(txt::label(label_support_functions_activated));
        ui->ac_Support->setChecked(true);
        manualPage_->bn_Diagnostic()->show();
        p.access_level = 1;
        return;
    case access_level2:
        ui::information(txt::label(label_custom_settings_activated));
        ui->ac_Support->setChecked(true);
        show_custom_settings(programPage_, true);
        p.access_level = 2;
        return;
    case access_wrong:
        host_error(host_error_wrong_password);
        break;
    default:
        break;
    }
    // Reached after a wrong password, a cancel, or a customer name; the level stays 0 and any
    // prepared configuration stays pending.
    ui->ac_Support->setChecked(false);
}
