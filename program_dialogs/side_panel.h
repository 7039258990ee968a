// One side of a right/left function as the Basic page and the cluster dialog show it: the
// widgets of its panel and the record fields they stand for.
#pragma once
#include <array>
#include <cstdint>

#include "core/image/config_image.h"

class QComboBox;
class c_qlineedit_extend;

struct side_panel {
    c_qlineedit_extend* object;       // object position
    c_qlineedit_extend* teach_limit;  // teach angle
    c_qlineedit_extend* tolerance;
    c_qlineedit_extend* counter;
    c_qlineedit_extend* alarm;  // counter limit
    QComboBox* intensity;
};

// The right (0) and left (1) panels of a form: the right side's widgets are ebx_TS_ObjectAngle,
// ebx_TS_Angle, ebx_TS_Tolerance, ebx_TS_Counter, ebx_TS_AlarmCounter and cb_TS_Intensity, the
// left side's the same names with "X".
template <class Form>
std::array<side_panel, 2> side_panels(const Form& f)
{
    return {{{f.ebx_TS_ObjectAngle, f.ebx_TS_Angle, f.ebx_TS_Tolerance, f.ebx_TS_Counter, f.ebx_TS_AlarmCounter,
              f.cb_TS_Intensity},
             {f.ebx_TS_ObjectAngleX, f.ebx_TS_AngleX, f.ebx_TS_ToleranceX, f.ebx_TS_CounterX, f.ebx_TS_AlarmCounterX,
              f.cb_TS_IntensityX}}};
}

// The side's fields of `rec` into the panel; an intensity the list cannot show leaves it
// without a selection, keeping the value.
void show_side(const side_panel& panel, const_function_record rec);
// The panel into the side's fields of `rec`. An intensity list without a selection writes the
// value it keeps, or `intensity_fallback` when it keeps none.
void store_side(const side_panel& panel, function_record rec, int32_t intensity_fallback);
