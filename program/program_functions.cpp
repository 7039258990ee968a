// The function table's buttons: New, New RL, Change (and the double click), Delete and
// Clear Counters, through the function and cluster dialogs and their shared edit buffer;
// the Basic page's two counter Clear buttons. Every change goes into the working image.
#include <QDebug>

#include "core/image/core_state.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "core/text/user_seam.h"
#include "program/c_dlgw_program.h"
#include "program_dialogs/c_dlg_prgcluster.h"
#include "program_dialogs/c_dlg_prgfunction.h"
#include "program_dialogs/element_buffers.h"
#include "state/link_state.h"
#include "state/shell_state.h"
#include "ui_c_dlgw_program.h"

namespace {

// Checks only the cluster flag; it does not check whether the record is in use.
bool is_cluster_member(const config_image& img, uint32_t n)
{
    return (img.function(n).field(fr::flags) & fr::flag_cluster) != 0;
}

// The buffer's records back into the image from its index on (one, or four for a cluster).
void copy_back(config_image& img, const cluster_edit_buffer& buffer, uint32_t count)
{
    // Stops at function_count, so a buffer index near the table's end copies fewer records instead
    // of writing past the image.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t n = uint32_t(buffer.index) + i;
        if (n >= image_layout::function_count)
            break;
        std::copy(buffer.records[i].begin(), buffer.records[i].end(), img.function(n).data());
    }
}

}  // namespace

// Edits the selected function through the shared buffer. A cluster member loads all
// fr::cluster_size records from its base, so the dialog always sees the whole cluster.
void c_dlgw_program::on_bn_Change_clicked()
{
    const int n = ui->tbwx_FuncTab->currentRowIndex();
    if (n < 0 || n >= int(image_layout::function_count)) {
        qDebug("ERROR: Es ist keine Zeile fokussiert");
        return;
    }
    config_image& img = g_config_image();
    cluster_edit_buffer& buffer = g_cluster_edit_buffer();
    const bool cluster = is_cluster_member(img, uint32_t(n));
    const uint32_t count = cluster ? fr::cluster_size : 1;
    buffer.index = cluster ? int(fr::cluster_base(uint32_t(n))) : n;
    for (uint32_t i = 0; i < count; ++i) {
        const const_function_record rec = img.function(uint32_t(buffer.index) + i);
        std::copy(rec.data(), rec.data() + image_layout::function_size, buffer.records[i].begin());
    }
    // If the dialog cannot be initialised it does not run, but the buffer still holds the image's
    // own bytes and is copied back unchanged.
    if (cluster) {
        if (cluster_dialog()->init_dialog())
            cluster_dialog()->run();
    } else if (function_dialog()->showFunction()) {
        function_dialog()->run();
    }
    // A dialog that sets buffer.index to -1 leaves the image and the table rows as they were.
    if (buffer.index != -1) {
        copy_back(img, buffer, count);
        ui->tbwx_FuncTab->updateRows(buffer.index, quint16(count));
    }
    update_table_buttons();
}

void c_dlgw_program::on_tbwx_FuncTab_doubleClicked(const QModelIndex&) { on_bn_Change_clicked(); }

// A new function starts as a cleared record derived from the header. The dialog itself chooses the
// slot by setting buffer.index; if it stays -1, nothing is stored.
void c_dlgw_program::on_bn_New_clicked()
{
    config_image& img = g_config_image();
    cluster_edit_buffer& buffer = g_cluster_edit_buffer();
    buffer.records[0] = function_record_clear(img.header());
    buffer.index = -1;
    if (!function_dialog()->showFunction())
        return;
    function_dialog()->run();
    if (buffer.index == -1)
        return;
    copy_back(img, buffer, 1);
    ui->tbwx_FuncTab->updateRows(buffer.index, 1);
    update_table_buttons();
}

void c_dlgw_program::on_bn_New_RL_clicked()
{
    config_image& img = g_config_image();
    // The overwrite question is asked only when functions 0 to 3 hold something other than a
    // cluster at 0. Replacing an existing cluster at 0 is not asked.
    const bool cluster_at_0 = img.function(0).in_use() && is_cluster_member(img, 0);
    if (!cluster_at_0) {
        bool used = false;
        for (uint32_t n = 0; n < 4; ++n)
            used = used || img.function(n).in_use();
        if (used && ui::current().message(ui::box_kind::warning, ui::title_warning(),
                                          txt::message(message_ask_rl_overwrite),
                                          ui::yes | ui::no) != ui::yes)
            return;
    }
    cluster_edit_buffer& buffer = g_cluster_edit_buffer();
    const function_record_bytes def = function_record_clear(img.header());
    // All four members start from the same cleared record.
    buffer.records = {def, def, def, def};
    buffer.index = -1;
    if (!cluster_dialog()->init_dialog())
        return;
    cluster_dialog()->run();
    if (buffer.index == -1)
        return;
    copy_back(img, buffer, fr::cluster_size);
    ui->tbwx_FuncTab->updateRows(buffer.index, int(fr::cluster_size));
    update_table_buttons();
    // The new cluster's base row is selected, and Teach follows the same rule as a table click.
    const int base = int(fr::cluster_base(uint32_t(buffer.index)));
    ui->tbwx_FuncTab->selectRowById(base);
    const bool cluster_ready = g_status().teach_permitted && img.function(0).in_use() && is_cluster_member(img, 0);
    // Teach only for a program that came from the controller, as the table's own rule says.
    ui->bn_Teach->setEnabled(g_program_document().source == source_controller && (base == 0 || cluster_ready));
}

// Deleting any member removes the whole cluster. Each member is also marked unused in the image,
// even if it has no row.
void c_dlgw_program::on_bn_Delete_clicked()
{
    const int n = ui->tbwx_FuncTab->currentRowIndex();
    if (n < 0 || n >= int(image_layout::function_count))
        return;
    config_image& img = g_config_image();
    const bool cluster = is_cluster_member(img, uint32_t(n));
    const uint32_t first = cluster ? fr::cluster_base(uint32_t(n)) : uint32_t(n);
    const uint32_t count = cluster ? fr::cluster_size : 1;
    // Row by row: a member that is not in use has no row to remove.
    for (uint32_t m = first; m < first + count; ++m) {
        if (ui->tbwx_FuncTab->rowOfId(int(m)) >= 0)
            ui->tbwx_FuncTab->removeCurrentRow(int(m), 1);
        img.function(m).set_in_use(false);
    }
    update_table_buttons();
}

// Zeroes the counter of every function in the image, not only the listed ones. The rows are then
// refilled from the current row, or from row 0 when none is current.
void c_dlgw_program::on_bn_ClearCounters_clicked()
{
    config_image& img = g_config_image();
    for (uint32_t n = 0; n < image_layout::function_count; ++n)
        img.function(n).set_field(fr::counter, 0);
    ui->tbwx_FuncTab->refillRows(qMax(0, ui->tbwx_FuncTab->currentRow()));
}

// Only the Basic page's counter fields change. The image gets the value when the window is written
// to an image.
void c_dlgw_program::on_bn_Clear_clicked() { ui->ebx_TS_Counter->setValue(0); }

void c_dlgw_program::on_bn_ClearX_clicked() { ui->ebx_TS_CounterX->setValue(0); }
