// How widgets of the program window follow one another while the user edits: default
// settings, scanner, PROFIBUS protocol, fieldbus page and the Basic page's R/L widgets.
#include "core/device/device_info.h"
#include "core/files/scanner_lists.h"
#include "core/image/core_state.h"
#include "core/protocol/device_protocol.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "program/c_dlgw_program.h"
#include "program_dialogs/program_state.h"
#include "ui_c_dlgw_program.h"

namespace dp = device_protocol;

// The angle widgets are enabled only when back mode is at index 4. The index is read from the
// combo rather than from the argument, so the mode handler can call this to re-check.
void c_dlgw_program::on_cb_DS_BackMode_currentIndexChanged(int)
{
    const bool position = ui->cb_DS_BackMode->currentIndex() == 4;
    ui->ebx_DS_BackAngle->setEnabled(position);
    ui->l_DS_BackAngle->setEnabled(position);
}

void c_dlgw_program::on_cb_DS_Mode_currentIndexChanged(int)
{
    // Back mode can be chosen only for modes 0, 1 and 4. The back-mode reaction then runs again so
    // that the angle widgets follow the back-mode index the combo holds now.
    const int mode = ui->cb_DS_Mode->currentIndex();
    const bool back = mode == 0 || mode == 1 || mode == 4;
    ui->cb_DS_BackMode->setEnabled(back);
    ui->l_DS_BackMode->setEnabled(back);
    on_cb_DS_BackMode_currentIndexChanged(ui->cb_DS_BackMode->currentIndex());
}

void c_dlgw_program::on_cb_GS_Scanner_currentIndexChanged(int index)
{
    // An index of -1 means nothing is selected: keptScanner_ then keeps the scanner it held
    // before.
    if (index >= 0)
        keptScanner_ = combo_current_data();
    const uint32_t attribute = current_scanner_attribute();
    // A scanner picked by hand has no set-up from the finder.
    if (program_change_by_user())
        g_config_image().header().set_field(hdr::setting_300, 0);
    // The label shows the scanner's name for index 1 and up, the auto-detect text for index 0, and
    // the not-defined text for -1.
    if (index >= 1)
        ui->l_TS_Scanner->setText(ui->cb_GS_Scanner->currentText());
    else if (index == 0)
        ui->l_TS_Scanner->setText(g_scanner_lists().auto_detect_text);
    else
        ui->l_TS_Scanner->setText(txt::label(label_not_defined));
    const int32_t area = g_config_image().header().field(hdr::area_flag);
    ui->l_ScanUnit->setText(scanner_unit_text(area, attribute));
    // When attribute bit 0 is set, the rotation direction is forced to index 1 and the user cannot
    // change it.
    if (attribute & 1) {
        ui->rbg_GS_RotDir->setEnabled(false);
        ui->rbg_GS_RotDir->setIndex(1);
    } else {
        ui->rbg_GS_RotDir->setEnabled(true);
    }
    // The setup tab is shown only when the variant's family_flag is 0, attribute bit 0 is clear
    // and the area flag is nonzero (lengths). For example, area 0 (angles) always hides it.
    ui->tab_Settings->set_tab_visible(tab_setup, g_program_variant().family_flag == 0 && !(attribute & 1) && area != 0);
}

void c_dlgw_program::on_cb_PB_Protocol_currentIndexChanged(int)
{
    // Protocol index 0 hides the user-data widgets; any later index shows them.
    const bool user = ui->cb_PB_Protocol->currentIndex() > 0;
    ui->l_PB_UserData->setVisible(user);
    ui->cb_PB_UserData->setVisible(user);
}

void c_dlgw_program::on_rbg_Fieldbus_clicked()
{
    // qBound maps index -1 to page 0 and any index above 1 to page 1.
    ui->stw_Fieldbus->setCurrentIndex(qBound(0, ui->rbg_Fieldbus->index(), 1));
    const device_info_state& d = g_device_info();
    // The PROFINET details are shown only when both the device information and its extended block
    // are valid; otherwise the PROFIBUS page is shown.
    if (d.valid && d.extended_valid && dp::is_profinet_fieldbus(d.fieldbus_kind)) {
        ui->stw_ProfibusNet_Settings->setCurrentWidget(ui->stwp_Profinet);
        const uint8_t* b = d.extended.data();
        // The name ends at its terminator or at the end of its field.
        const char* name = reinterpret_cast<const char*>(b + dp::extended_station_name);
        // qstrnlen stops at the field size, so a name without a terminator does not run past its
        // field.
        const QString station = QString::fromLatin1(name, int(qstrnlen(name, dp::extended_station_name_size)));
        ui->l_PN_NameOfStation->setText(station);
        ui->l_PN_NameOfStation->setToolTip(station);
        auto address = [b](size_t off) {
            const uint32_t v = le::u32(b + off);
            return QString::asprintf("%u.%u.%u.%u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        };
        ui->l_PN_IP_Address->setText(address(dp::extended_ip_address));
        ui->l_PN_SubnetMask->setText(address(dp::extended_subnet_mask));
        ui->l_PN_Gateway->setText(address(dp::extended_gateway));
    } else {
        ui->stw_ProfibusNet_Settings->setCurrentWidget(ui->stwp_Profibus);
    }
}

void c_dlgw_program::on_chb_TS_RL_Mode_stateChanged(int)
{
    // The check box shows or hides all eight Basic R/L widgets together.
    const bool rl = ui->chb_TS_RL_Mode->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(ui->pn_TS_BASIC_RL), static_cast<QWidget*>(ui->rbg_BasicInput),
                       static_cast<QWidget*>(ui->bn_Start_R), static_cast<QWidget*>(ui->bn_Start_L),
                       static_cast<QWidget*>(ui->bn_Teach_R), static_cast<QWidget*>(ui->bn_Teach_L),
                       static_cast<QWidget*>(ui->L_R_FuncBasic), static_cast<QWidget*>(ui->L_L_FuncBasic)})
        w->setVisible(rl);
}
