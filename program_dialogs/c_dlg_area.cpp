/*
 * Edits the area record of a monitoring element and shows example limit values for the current
 * mode. init_dialog copies the record into the form and sets the record's order entry from the
 * header. The relative/absolute combo box and the object angle handler redraw the examples.
 * form_differs and take_over compare and copy the record's first six entries in form order.
 */
#include "program_dialogs/c_dlg_area.h"


#include "core/image/core_state.h"
#include "core/text/text_strings.h"
#include "core/text/text_tables.h"
#include "program_dialogs/dialog_support.h"
#include "program_dialogs/element_buffers.h"
#include "program_dialogs/program_state.h"
#include "resources/resources_init.h"
#include "ui_c_dlg_area.h"

namespace {
c_dlg_area* g_area_dialog = nullptr;
}

c_dlg_area* area_dialog() { return g_area_dialog; }

// Relative areas always show 10, 5, 5, 10. In mode 7 the examples follow the object angle in
// hundredths: 4500 gives x = 45 and, with order 1, the values 15, 25, 65, 75. Order 0 lists them
// reversed.
std::array<double, 4> area_example_values(int mode, int relative, int order, int32_t object_angle)
{
    if (relative == 1)
        return {10, 5, 5, 10};
    if (mode != 7)
        return order == 1 ? std::array<double, 4>{70, 80, 120, 130} : std::array<double, 4>{130, 120, 80, 70};
    const double x = object_angle / 100.0;
    if (x >= 30)
        return order == 1 ? std::array<double, 4>{x - 30, x - 20, x + 20, x + 30}
                          : std::array<double, 4>{x + 30, x + 20, x - 20, x - 30};
    // Below 30 degrees the limits before the object shrink with it instead of going negative.
    const double third = double(long(x / 3)), two_thirds = double(long(2 * x / 3));
    return order == 1 ? std::array<double, 4>{third, two_thirds, x + 20, x + 30}
                      : std::array<double, 4>{x + 30, x + 20, two_thirds, third};
}

bool area_length_order()
{
    // Order 1 needs bit 0 of the header's area flag and a program that is not marked
    // new_program_zp9lin.
    return (g_config_image().header().field(hdr::area_flag) & 1) != 0 && !g_program_page().new_program_zp9lin;
}

c_dlg_area::c_dlg_area(QWidget* parent) : c_dlg_element(parent), ui(new Ui::c_dlg_area)
{
    // Only the latest constructed dialog is registered. The destructor clears the pointer only
    // while it still points here.
    g_area_dialog = this;
    tarvix_resources_init();
    ui->setupUi(this);
    prepare_dialog_window(this, false);
    ui->cb_AreaRel->addItems({txt::label(label_absolute), txt::label(label_relative)});
    ui->ebx_ObjectAngle->setRange(0, 10000, 2);
    for (c_qlineedit_extend* e : {ui->ebx_Area_1a, ui->ebx_Area_1b, ui->ebx_Area_2a, ui->ebx_Area_2b})
        e->setRange(0, 327.67, 2);
    building_ = false;
}

c_dlg_area::~c_dlg_area()
{
    if (g_area_dialog == this)
        g_area_dialog = nullptr;
    delete ui;
}

void c_dlg_area::init_dialog(int mode)
{
    // building_ keeps the combo handler quiet while the form is filled. The handler is then called
    // once by hand, so the examples and images match the loaded record.
    building_ = true;
    mode_ = mode;
    setWindowTitle(txt::label(mode == 4 ? label_mode_monitor_object : label_monitor_position) +
                   QStringLiteral(" Configuration"));
    area_record& a = g_area_record();
    ui->ebx_Area_1a->setValue(a.v[area_record::warn_min]);
    ui->ebx_Area_1b->setValue(a.v[area_record::warn_max]);
    ui->ebx_Area_2a->setValue(a.v[area_record::err_min]);
    ui->ebx_Area_2b->setValue(a.v[area_record::err_max]);
    ui->ebx_ObjectAngle->setValue(a.v[area_record::object_angle]);
    ui->cb_AreaRel->setCurrentIndex(a.v[area_record::relative] == 1 ? 1 : 0);
    // The order entry is rewritten from the header at each opening.
    a.v[area_record::order] = area_length_order() ? 1 : 0;
    ui->ebx_ObjectAngle->setVisible(mode != 4);
    ui->l_ObjectAngle->setVisible(mode != 4);
    building_ = false;
    on_cb_AreaRel_currentIndexChanged(ui->cb_AreaRel->currentIndex());
    reset_close_code();
}

void c_dlg_area::on_cb_AreaRel_currentIndexChanged(int index)
{
    if (building_)
        return;
    show_examples();
    // Image 1 shows only for absolute areas in mode 4.
    const bool first = index == 0 && mode_ == 4;
    ui->image1->setVisible(first);
    ui->image2->setVisible(!first);
}

void c_dlg_area::on_ebx_ObjectAngle_editingFinished() { show_examples(); }

void c_dlg_area::show_examples()
{
    const std::array<double, 4> x = area_example_values(mode_, ui->cb_AreaRel->currentIndex(),
                                                        g_area_record().v[area_record::order], ui->ebx_ObjectAngle->value());
    // x[0] goes to the 2b label and x[3] to the 2a label.
    QLabel* labels[4] = {ui->l_Abs_2b, ui->l_Abs_1b, ui->l_Abs_1a, ui->l_Abs_2a};
    for (int i = 0; i < 4; ++i)
        labels[i]->setText(QString::number(x[size_t(i)], 'g', 6));
}

std::array<int32_t, 6> c_dlg_area::form_values()
{
    // The order must match the first six area_record entries, because form_differs and take_over
    // work on v from its start.
    return {ui->ebx_ObjectAngle->value(), ui->ebx_Area_1a->value(), ui->ebx_Area_1b->value(),
            ui->ebx_Area_2a->value(),     ui->ebx_Area_2b->value(), ui->cb_AreaRel->currentIndex()};
}

bool c_dlg_area::form_differs()
{
    const std::array<int32_t, 6> form = form_values();
    return !std::equal(form.begin(), form.end(), g_area_record().v.begin());
}

void c_dlg_area::take_over()
{
    const std::array<int32_t, 6> form = form_values();
    std::copy(form.begin(), form.end(), g_area_record().v.begin());
}
