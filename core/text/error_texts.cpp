/*
 * Builds the text of an error record and shows it. error_record_text looks up the record's text
 * with txt_error. For the three parameter error kinds it fills the text's placeholder with a
 * parameter name, taken first from the shared parameter_error_state and then from the record's
 * argument; other records get the argument substituted as argument_kind asks. show_error_record
 * either hands the text back through `out` or shows it in a critical or warning box through
 * ui::current().
 */
#include "core/text/error_texts.h"

#include <QString>

#include "core/protocol/device_protocol.h"
#include "core/text/safe_format.h"
#include "core/text/text_tables.h"
#include "core/text/user_seam.h"

namespace {
constexpr int default_prefix = 1000;  // entry = 1000 + n: label_default ("Default ") followed by label n
}  // namespace

// Several positions share one label, so two positions can print the same name: 198, 199, 200, 233
// and 234 each appear twice, and 311 sits at positions 2 and 49.
const int settings_parameter_name_labels[78] = {
    94,   89,   311,  90,   104,  105,  106,  107,  108,  54,   96,   95,   1261, 1052, 1053, 1073,
    1246, 1057, 1058, 1059, 1062, 1063, 1064, 1065, 1066, 1067, 1068, 1069, 198,  198,  199,  199,
    200,  200,  203,  233,  233,  234,  234,  247,  253,  254,  274,  275,  304,  295,  296,  306,
    310,  311,  312,  313,  353,  354,  355,  417,  443,  496,  497,  498,  499,  501,  502,  451,
    462,  504,  505,  506,  507,  508,  509,  510,  513,  515,  516,  517,  519,  520,
};

// Fields 0 to 8 all name label 262.
const int function_field_name_labels[30] = {
    262, 262, 262, 262, 262, 262, 262, 262, 262, 52, 53,  73,  261, 55,  56,
    57,  58,  59,  241, 242, 62,  63,  64,  65,  66, 67,  68,  69,  141, 178,
};

std::string settings_parameter_name(long index)
{
    // The parameter table has one entry more than there are names: the last parameter,
    // and anything else outside, shows as not defined.
    if (index < 0 || size_t(index) >= std::size(settings_parameter_name_labels))
        return txt_label(label_not_defined_name, true);
    // Example: index 13 gives entry 1052. That is at least default_prefix, so the name is
    // label_default's text followed by label 52.
    const int entry = settings_parameter_name_labels[index];
    if (entry >= default_prefix)
        return txt_label(label_default, true) + txt_label(entry - default_prefix, true);
    return txt_label(entry, true);
}

std::string function_field_name(long field)
{
    if (field < 0 || size_t(field) >= std::size(function_field_name_labels))
        return txt_label(label_not_defined_name, true);
    return txt_label(function_field_name_labels[field], true);
}

void parameter_error_state::reset() { *this = parameter_error_state(); }

parameter_error_state& g_parameter_error()
{
    // Created on the first call. Every caller shares this one instance until reset() restores both
    // fields to -1.
    static parameter_error_state s;
    return s;
}

std::string error_record_text(const error_record& e)
{
    // A type or code outside the text tables yields the not-found fallback, which shows the raw
    // code and type.
    const std::optional<std::string> text = txt_error(e.type, e.code);
    if (!text)
        return safe_format("Text not found, Fehlercode: %d, FehlerTyp: %d", {e.code, int(e.type)});

    namespace dp = device_protocol;
    const bool parameter_error = (e.type == err_type_device && (e.code == dp::device_error_parameter_range ||
                                                                e.code == dp::device_error_parameter_inactive)) ||
                                 (e.type == err_type_host && e.code == host_error_changed_data_unsupported);
    if (parameter_error) {
        const parameter_error_state& pe = g_parameter_error();
        // When the global position is set, it wins over anything the record carries.
        if (pe.parameter_error_index != -1)
            return safe_format(*text, {settings_parameter_name(pe.parameter_error_index)});
        if (e.argument_kind == err_arg_none)
            return safe_format(*text, {txt_label(label_not_defined_name)});
        std::string name;
        if (e.type == err_type_device) {
            name = function_field_name(e.argument);
        } else {
            // Host parameter errors carry a label number in argument. A number outside the label
            // table gives an empty name, which is replaced by the not-defined label.
            name = txt_label(e.argument, true);
            if (name.empty())
                name = txt_label(label_not_defined_name, true);
        }
        std::string message = safe_format(*text, {name});
        // The function number is zero-padded to three digits. For example, function 7 appends the
        // label and then " 007 ".
        if (pe.parameter_error_function != -1)
            message += safe_format(" %s %03d ", {txt_label(label_func_no), pe.parameter_error_function});
        return message;
    }

    // Other records substitute their numeric argument once, twice or not at all, by argument_kind.
    switch (e.argument_kind) {
    case err_arg_once: return safe_format(*text, {e.argument});
    case err_arg_twice: return safe_format(*text, {e.argument, e.argument});
    default: return *text;
    }
}

void show_error_record(error_record e, std::string* out)
{
    const std::string message = error_record_text(e);
    if (out) {
        *out = message;
        return;
    }
    const QString text = QString::fromLatin1(message.data(), int(message.size()));
    // A code of 0 always gets a warning box, whatever the severity.
    if (e.code != 0 && e.severity != err_severity_warning)
        ui::current().message(ui::box_kind::critical, ui::title_error(), text, ui::ok);
    else
        ui::current().message(ui::box_kind::warning, ui::title_warning(), text, ui::ok);
}

void show_error_code(int16_t code, int32_t severity, int16_t type, int16_t argument_kind, int32_t argument)
{
    error_record e;
    e.set(type, code, severity, argument_kind, argument);
    show_error_record(e);
}

void show_busy_box(const QString& title, const QString& text) { ui::current().busy_show(title, text); }

void hide_busy_box() { ui::current().busy_hide(); }
