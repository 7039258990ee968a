/*
 * Copies one side's six values between a function record and its panel widgets, pairing each
 * widget with the same field in both directions. The intensity list goes through the kept-value
 * helpers, so a value it cannot offer is still kept and written back.
 */
#include "program_dialogs/side_panel.h"

#include "page_common/kept_values.h"
#include "widgets/c_qlineedit_extend.h"

void show_side(const side_panel& panel, const_function_record rec)
{
    panel.object->setValue(rec.field(fr::object_pos));
    panel.teach_limit->setValue(rec.field(fr::teach_limit));
    panel.tolerance->setValue(rec.field(fr::tolerance));
    combo_show_kept(panel.intensity, rec.field(fr::intensity), rec.field(fr::intensity));
    panel.counter->setValue(rec.field(fr::counter));
    panel.alarm->setValue(rec.field(fr::counter_limit));
}

void store_side(const side_panel& panel, function_record rec, int32_t intensity_fallback)
{
    rec.set_field(fr::object_pos, panel.object->value());
    rec.set_field(fr::teach_limit, panel.teach_limit->value());
    rec.set_field(fr::tolerance, panel.tolerance->value());
    rec.set_field(fr::intensity, combo_kept_value(panel.intensity, intensity_fallback));
    rec.set_field(fr::counter, panel.counter->value());
    rec.set_field(fr::counter_limit, panel.alarm->value());
}
