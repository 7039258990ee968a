// The tool-type and tool dialogs on their edit buffers: the number list of a new and of an
// edited tool type, the template's name, modes, clamping to the stored widths, the full list;
// the tool dialog's tool-type list by number (gaps and unknown numbers), its read-only values,
// the relative boxes of its monitoring groups, Clear, Apply without teach data, and the closes
// that announce themselves and those that do not.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/image/config_image.h"
#include "core/image/core_state.h"
#include "core/image/tool_records.h"
#include "page_common/c_dlg_plotter.h"
#include "program_dialogs/c_dlg_prgtool.h"
#include "program_dialogs/c_dlg_prgtooltype.h"
#include "program_dialogs/tool_edit_buffers.h"
#include "state/shell_state.h"
#include "ui_c_dlg_prgtool.h"
#include "ui_c_dlg_prgtooltype.h"
#include "widgets/c_qlineedit_extend.h"
#include "widgets/testing/scripted_ui.h"
#include "widgets/testing/test_app.h"

namespace {

// This is the question text the close box shows for an edited form, in both the tool-type dialog
// and the tool dialog.
const QString question = QStringLiteral("Save programmed data in function table?");

// Reads a named field through the tool-type field table; the find result is dereferenced without a
// check, so the name must exist in the table.
int64_t type_field(const uint8_t* r, const char* name)
{
    return const_byte_view(r, tool_type_record_size).get(*tool_type_record_fields().find(name));
}
// Reads a named field through the tool record's field table; the name must exist there.
int64_t tool_field(const uint8_t* r, const char* name)
{
    return const_byte_view(r, tool_record_size).get(*tool_record_fields().find(name));
}
// Writes a named field of a tool record in place, through the same table.
void set_tool_field(uint8_t* r, const char* name, int64_t v)
{
    byte_view(r, tool_record_size).set(*tool_record_fields().find(name), v);
}

// Tool types in use in the working image, named "Type <n>".
void use_tool_types(std::initializer_list<int> numbers)
{
    config_image& img = g_config_image();
    // Every tool type is cleared first, so only the numbers passed in are in use afterwards.
    for (uint32_t n = 0; n < image_layout::tool_type_count; ++n)
        img.tool_type(n).set_in_use(0);
    for (int n : numbers) {
        tool_type_slot s = img.tool_type(uint32_t(n));
        s.set_in_use(1);
        // The name "Type <n>" is what the tool dialog's tool-type list shows, for example "Type
        // 130".
        s.record().set_text(*tool_type_record_fields().find("Name"), "Type " + std::to_string(n));
    }
}

// app_first is listed before testing::Test, so it is constructed first. Each test starts from
// reset core and shell state, a reset image and empty edit buffers, so no buffer carries over from
// an earlier test.
struct dialogs_test : ui_testing::app_first, ::testing::Test {
    void SetUp() override
    {
        core_reset_for_tests();
        shell_reset_for_tests();
        reset_config_image(g_config_image());
        tool_type_edit_buffer() = tool_type_edit_record();
        tool_edit_buffer() = tool_edit_record();
    }
    void TearDown() override
    {
        core_reset_for_tests();
        shell_reset_for_tests();
    }
};

struct tool_type_test : dialogs_test {
    void SetUp() override
    {
        dialogs_test::SetUp();
        // Of the custom numbers 128 to 255, two are in use here (128 and 129), which leaves 126
        // free.
        use_tool_types({1, 2, 3, 4, 5, 128, 129});
        tool_type_edit_record& b = tool_type_edit_buffer();
        // An index of -1 marks the buffer as holding no chosen number yet.
        b.index = -1;
        byte_view r(b.record.data(), tool_type_record_size);
        r.set_text(*tool_type_record_fields().find("Name"), "Tap");
        r.set(*tool_type_record_fields().find("Number"), 2);
        r.set(*tool_type_record_fields().find("MissingMode"), 2);
        r.set(*tool_type_record_fields().find("MissingLimit"), -150);
        // Options 0xF1 set bit 0, which the form shows as "limit relative", plus high bits that
        // the form does not carry.
        r.set(*tool_type_record_fields().find("MissingOptions"), 0xF1);
        r.set(*tool_type_record_fields().find("BluntTime"), 70000);
    }
    // The dialog is a member, so it is built before SetUp fills the buffer; open() is what reads
    // the buffer.
    c_dlg_prgtooltype d;
    Ui::c_dlg_prgtooltype* f = d.form();
};

TEST_F(tool_type_test, a_new_tool_type_takes_the_first_free_custom_number_and_the_template_with_new)
{
    ui_testing::scripted_ui script;
    d.open(true);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("New Tooltype Settings"));
    // The free numbers run from 128 to 255 minus 128 and 129: that is 126 entries, the first 130
    // and the last 255 at index 125.
    ASSERT_EQ(f->cb_PM_TT_Number->count(), 126);
    EXPECT_EQ(f->cb_PM_TT_Number->currentText(), QStringLiteral("130"));
    EXPECT_EQ(f->cb_PM_TT_Number->itemText(125), QStringLiteral("255"));
    // A new tool type proposes the template's name with "_New" appended.
    EXPECT_EQ(f->eb_PM_TT_Name->text(), QStringLiteral("Tap_New"));
    // The stored mode 2 shows as the combo's second entry, "Envelop"; index 0 is stored as 1, as
    // checked below.
    EXPECT_EQ(f->cb_PM_TT_MissingMode->currentText(), QStringLiteral("Envelop"));
    // Limits are shown divided by 100: -150 shows as "-1.50".
    EXPECT_EQ(f->ebx_PM_TT_MissingLimit->text(), QStringLiteral("-1.50"));
    EXPECT_TRUE(f->chb_PM_TT_MissingLimitRel->isChecked());
    f->cb_PM_TT_MissingMode->setCurrentIndex(0);
    d.show();
    f->bn_Close->click();

    const tool_type_edit_record& b = tool_type_edit_buffer();
    // Close takes the chosen number into both the buffer's index and the record's Number field.
    EXPECT_EQ(b.index, 130);
    EXPECT_EQ(type_field(b.record.data(), "Number"), 130);
    EXPECT_EQ(type_field(b.record.data(), "MissingMode"), 1);
    EXPECT_EQ(type_field(b.record.data(), "MissingLimit"), -150);
    // Only bit 0 of an option field comes from the form.
    EXPECT_EQ(type_field(b.record.data(), "MissingOptions"), 1);
    EXPECT_EQ(type_field(b.record.data(), "BluntTime"), 70000);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.record.data() + ttr::name), "Tap_New");
}

TEST_F(tool_type_test, cancel_leaves_no_number_and_edit_shows_only_its_own_number)
{
    ui_testing::scripted_ui script;
    const auto before = tool_type_edit_buffer().record;
    d.open(true);
    d.show();
    f->bn_Cancel->click();
    // Cancel on a new tool type keeps the index at -1 and the template bytes untouched.
    EXPECT_EQ(tool_type_edit_buffer().index, -1);
    EXPECT_EQ(tool_type_edit_buffer().record, before);

    tool_type_edit_buffer().index = 129;
    d.open(false);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit Tooltype Settings"));
    // An edited tool type offers only its own number, and the list is disabled.
    ASSERT_EQ(f->cb_PM_TT_Number->count(), 1);
    EXPECT_EQ(f->cb_PM_TT_Number->currentText(), QStringLiteral("129"));
    EXPECT_FALSE(f->cb_PM_TT_Number->isEnabled());
    EXPECT_EQ(f->eb_PM_TT_Name->text(), QStringLiteral("Tap"));

    // Set Default drops the edits.
    f->eb_PM_TT_Name->setText(QStringLiteral("Other"));
    f->cb_PM_TT_MissingMode->setCurrentIndex(0);
    // Set Default reloads the form from the buffer: the name goes back to "Tap" and the mode to
    // "Envelop".
    f->bn_SetDefault->click();
    EXPECT_EQ(f->eb_PM_TT_Name->text(), QStringLiteral("Tap"));
    EXPECT_EQ(f->cb_PM_TT_MissingMode->currentText(), QStringLiteral("Envelop"));

    // The close box with an edit asks; Cancel keeps the dialog open.
    f->eb_PM_TT_Name->setText(QStringLiteral("Other"));
    d.show();
    script.expect_question(question, ui::cancel);
    // close() returns false when the question is cancelled, and the dialog stays visible.
    EXPECT_FALSE(d.close());
    EXPECT_TRUE(d.isVisible());
    script.expect_question(question, ui::yes);
    // Yes stores the edits and closes: the index stays 129 and the name becomes "Other".
    EXPECT_TRUE(d.close());
    EXPECT_EQ(tool_type_edit_buffer().index, 129);
    EXPECT_STREQ(reinterpret_cast<const char*>(tool_type_edit_buffer().record.data() + ttr::name), "Other");
}

TEST_F(tool_type_test, entries_clamp_to_the_width_the_record_stores)
{
    ui_testing::scripted_ui script;
    d.open(true);
    struct row {
        c_qlineedit_extend* edit;
        const char* text;
        const char* field;
        int64_t stored;
    };
    // Scaled fields are multiplied by 100 before clamping. "400" becomes 40000 and clamps to
    // 32767, "-400" to -32768, and "327.67" is exactly 32767. Byte-wide fields clamp "300" to 255
    // and "-3" to 0, while BreakTime keeps 100000.
    const row rows[] = {
        {f->ebx_PM_TT_X_Tol_FineRewind, "300", "X_ToleranceFineRewind", 255},
        {f->ebx_PM_TT_X_Tol_HighForward, "-3", "X_ToleranceHighForward", 0},
        {f->ebx_PM_TT_MissingLimit, "400", "MissingLimit", 32767},
        {f->ebx_PM_TT_BluntWork, "-400", "BluntWork", -32768},
        {f->ebx_PM_TT_Tol_High, "327.67", "ToleranceHigh", 32767},
        {f->ebx_PM_TT_BreakTime, "100000", "BreakTime", 100000},
        // Digits beyond a 32-bit integer read as 0 before the field's range applies.
        {f->ebx_PM_TT_CounterLimit, "3000000000", "CounterLimit", 0},
    };
    for (const row& r : rows)
        r.edit->setText(QString::fromLatin1(r.text));
    d.show();
    f->bn_Close->click();
    for (const row& r : rows)
        EXPECT_EQ(type_field(tool_type_edit_buffer().record.data(), r.field), r.stored) << r.field;
}

TEST_F(tool_type_test, a_long_name_is_cut_to_the_field_and_a_full_list_takes_nothing)
{
    ui_testing::scripted_ui script;
    byte_view r(tool_type_edit_buffer().record.data(), tool_type_record_size);
    // A 29-character name plus "_N" fills the form's 31 characters, which cuts the proposed "_New"
    // short.
    r.set_text(*tool_type_record_fields().find("Name"), std::string(29, 'x'));
    d.open(true);
    EXPECT_EQ(f->eb_PM_TT_Name->text(), QString(29, QLatin1Char('x')) + QStringLiteral("_N"));

    config_image& img = g_config_image();
    // With every custom number from 128 to 255 in use, the number list is empty and a warning is
    // shown.
    for (uint32_t n = 128; n < 256; ++n)
        img.tool_type(n).set_in_use(1);
    d.open(true);
    EXPECT_EQ(f->cb_PM_TT_Number->count(), 0);
    script.expect_box_containing(ui::box_kind::warning, QString(), QStringLiteral("No free custom tool type number"));
    d.show();
    // Close with no number leaves the index at -1 and still hides the dialog.
    f->bn_Close->click();
    EXPECT_EQ(tool_type_edit_buffer().index, -1);
    EXPECT_FALSE(d.isVisible());
}

TEST_F(tool_type_test, an_unedited_name_that_fills_its_field_is_kept_byte_for_byte)
{
    ui_testing::scripted_ui script;
    // Tool type 129 with only what the form shows (it keeps bit 0 of an option field).
    tool_type_edit_buffer().index = 129;
    const byte_view r(tool_type_edit_buffer().record.data(), tool_type_record_size);
    r.set(*tool_type_record_fields().find("Number"), 129);
    r.set(*tool_type_record_fields().find("MissingOptions"), 1);
    // Thirty-two 'N' bytes fill the whole name field, with no terminator.
    std::memset(tool_type_edit_buffer().record.data() + ttr::name, 'N', ttr::name_size);
    const auto before = tool_type_edit_buffer().record;
    d.open(false);
    // The form shows all 32 characters of an untouched full-width name.
    EXPECT_EQ(f->eb_PM_TT_Name->text(), QString(32, QLatin1Char('N')));
    // Nothing edited: the close box asks nothing, Ok stores the 32 bytes as they were.
    d.show();
    // No question is queued: an unedited form closes without asking.
    EXPECT_TRUE(d.close());
    d.open(false);
    d.show();
    f->bn_Close->click();
    EXPECT_EQ(tool_type_edit_buffer().record, before);

    // An edited name is stored within the field, with its terminator.
    d.open(false);
    f->eb_PM_TT_Name->setText(QString(32, QLatin1Char('M')));
    d.show();
    f->bn_Close->click();
    // An edited name of 32 'M's is stored as 31 characters followed by a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tool_type_edit_buffer().record.data() + ttr::name)),
              std::string(31, 'M'));
    // A proposed name is held to the form's 31 characters again.
    d.open(true);
    // A new tool type's name field accepts 31 characters, even after editing a 32-byte name.
    EXPECT_EQ(f->eb_PM_TT_Name->maxLength(), 31);
}

struct tool_test : dialogs_test {
    void SetUp() override
    {
        dialogs_test::SetUp();
        // Tool type 130 is the eighth type in use here, so it sits at index 7 in the tool-type
        // list.
        use_tool_types({1, 2, 3, 4, 5, 128, 129, 130});
        tool_edit_record& b = tool_edit_buffer();
        b.index = 3;
        uint8_t* r = b.record.data();
        byte_view(r, tool_record_size).set_text(*tool_record_fields().find("Name"), "Tap M6");
        set_tool_field(r, "Number", 3);
        set_tool_field(r, "ToolType", 130);
        set_tool_field(r, "Tolerance", 2);
        // Status 0x12 and error 0x1 are shown read-only, as four hex digits followed by H.
        set_tool_field(r, "MonitoringStatus", 0x12);
        set_tool_field(r, "MonitoringErrors", 0x1);
        set_tool_field(r, "CounterTeach", 5);
        set_tool_field(r, "CounterValue", 731);
        set_tool_field(r, "BluntDuration", 44);
        // BluntOptions 0xF0 has bits 0 and 1 clear, so both relative boxes start unticked.
        set_tool_field(r, "BluntOptions", 0xF0);
        set_tool_field(r, "DataCnt", 500);
        set_tool_field(r, "DataMax", 2345);
        set_tool_field(r, "IdleLimit", 350);
        // The spy counts every sig_closed; each test checks how many closes were announced.
        spy = std::make_unique<QSignalSpy>(&d, &c_dlg_prgtool::sig_closed);
    }
    c_dlg_prgtool d;
    Ui::c_dlg_prgtool* f = d.form();
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(tool_test, the_form_shows_the_tool_and_ok_stores_its_type_by_number)
{
    ui_testing::scripted_ui script;
    d.open_edit();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit Tool Settings"));
    EXPECT_EQ(d.vendor_count(), 5);
    EXPECT_EQ(f->cb_PM_Tool_TT->currentIndex(), 7);
    EXPECT_EQ(f->cb_PM_Tool_TT->currentText(), QStringLiteral("Type 130"));
    // Tolerance 2 shows as "Medium".
    EXPECT_EQ(f->cb_PM_Tool_TolGroup->currentText(), QStringLiteral("Medium"));
    EXPECT_EQ(f->pn_PM_Tool_Status->text(), QStringLiteral("0012H"));
    EXPECT_EQ(f->pn_PM_Tool_Error->text(), QStringLiteral("0001H"));
    // DataMax 2345 shows as "23.45" and IdleLimit 350 as "3.50", both divided by 100.
    EXPECT_EQ(f->pn_PM_Tool_DataMax->text(), QStringLiteral("23.45"));
    EXPECT_EQ(f->pn_PM_Tool_IdleLimit->text(), QStringLiteral("3.50"));
    EXPECT_EQ(f->pn_PM_Tool_TeachCounter->text(), QStringLiteral("5"));
    // A tool with a tool type chosen hides the custom settings group.
    EXPECT_TRUE(f->gb_PM_Tool_CustomSettings->isHidden());

    f->ebx_PM_Tool_X_Tol_Rewind->setText(QStringLiteral("999"));
    f->chb_PM_Tool_BluntTolRel->setChecked(true);
    d.show();
    f->bn_Close->click();
    const uint8_t* r = tool_edit_buffer().record.data();
    EXPECT_EQ(tool_field(r, "ToolType"), 130);
    // The typed 999 clamps to the byte-wide field's 255.
    EXPECT_EQ(tool_field(r, "X_ToleranceRewind"), 255);
    // Bits 0 and 1 come from the form, the others stay.
    EXPECT_EQ(tool_field(r, "BluntOptions"), 0xF2);
    EXPECT_EQ(tool_edit_buffer().index, 3);
    // One close was announced, by Close.
    EXPECT_EQ(spy->count(), 1);
}

TEST_F(tool_test, the_relative_boxes_of_missing_blunt_and_break_set_and_clear_their_bits)
{
    ui_testing::scripted_ui script;
    using form = Ui::c_dlg_prgtool;
    // Member pointers let one loop run the same checks on all three monitoring groups of the form.
    struct group {
        const char* options;
        QCheckBox* form::*limit_relative;
        QCheckBox* form::*tolerance_relative;
    };
    const group groups[] = {
        {"MissingOptions", &form::chb_PM_Tool_MissingLimitRel, &form::chb_PM_Tool_MissingTolRel},
        {"BluntOptions", &form::chb_PM_Tool_BluntLimitRel, &form::chb_PM_Tool_BluntTolRel},
        {"BreakOptions", &form::chb_PM_Tool_BreakLimitRel, &form::chb_PM_Tool_BreakTolRel},
    };
    // Bit 0 is "limit relative", bit 1 "tolerance relative"; the other bits stay.
    struct row {
        int64_t stored;
        bool limit_relative, tolerance_relative;
        int64_t kept;
    };
    const row rows[] = {
        {0xF3, true, false, 0xF1},   // tolerance unticked
        {0xF3, false, true, 0xF2},   // limit unticked
        {0xF3, false, false, 0xF0},  // both unticked
        {0xF0, true, true, 0xF3},    // both ticked
    };
    for (const group& g : groups) {
        for (const row& c : rows) {
            SCOPED_TRACE(testing::Message() << g.options << " " << std::hex << c.stored << " -> " << c.kept);
            set_tool_field(tool_edit_buffer().record.data(), g.options, c.stored);
            d.open_edit();
            // On open, each box mirrors its bit in the stored value: bit 0 for the limit box and
            // bit 1 for the tolerance box.
            EXPECT_EQ((f->*g.limit_relative)->isChecked(), (c.stored & 1) != 0);
            EXPECT_EQ((f->*g.tolerance_relative)->isChecked(), (c.stored & 2) != 0);
            (f->*g.limit_relative)->setChecked(c.limit_relative);
            (f->*g.tolerance_relative)->setChecked(c.tolerance_relative);
            d.show();
            f->bn_Close->click();
            // For example, 0xF3 with only the limit box ticked stores 0xF1: bit 1 is cleared and
            // the high bits F0 are kept.
            EXPECT_EQ(tool_field(tool_edit_buffer().record.data(), g.options), c.kept);
        }
    }
}

TEST_F(tool_test, gaps_among_the_tool_types_and_unknown_numbers_keep_the_tool_type)
{
    ui_testing::scripted_ui script;
    struct row {
        std::vector<int> types;
        int stored;
        QString shown;
    };
    // The list is matched by tool-type number, not position: with 129 gone, 130 is still found.
    // 200, -1 and 300 match no type in use, so nothing is chosen and Close keeps the stored value.
    const row rows[] = {
        {{1, 2, 3, 4, 5, 128, 130}, 130, "Type 130"},  // 129 deleted: a gap before 130
        {{1, 2, 3, 4, 5, 128, 130}, 200, ""},          // no such type: nothing chosen, kept
        {{1, 2, 3, 4, 5, 128, 130}, -1, ""},
        {{1, 2, 3, 4, 5, 128, 130}, 300, ""},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.stored);
        config_image& img = g_config_image();
        // Rebuilds the in-use flags for all 256 tool types from this row's list.
        for (uint32_t n = 0; n < 256; ++n)
            img.tool_type(n).set_in_use(std::find(c.types.begin(), c.types.end(), int(n)) != c.types.end());
        set_tool_field(tool_edit_buffer().record.data(), "ToolType", c.stored);
        d.open_edit();
        EXPECT_EQ(f->cb_PM_Tool_TT->currentText(), c.shown);
        d.show();
        f->bn_Close->click();
        EXPECT_EQ(tool_field(tool_edit_buffer().record.data(), "ToolType"), c.stored);
    }
}

TEST_F(tool_test, an_unedited_name_that_fills_its_field_is_kept_byte_for_byte)
{
    ui_testing::scripted_ui script;
    std::memset(tool_edit_buffer().record.data() + tr::name, 'N', tr::name_size);
    const auto before = tool_edit_buffer().record;
    d.open_edit();
    // An untouched name that fills its 32-byte field is shown in full.
    EXPECT_EQ(f->eb_PM_Tool_Name->text(), QString(32, QLatin1Char('N')));
    // Nothing edited: the close box asks nothing, Ok stores the 32 bytes as they were.
    d.show();
    EXPECT_TRUE(d.close());
    d.open_edit();
    d.show();
    f->bn_Close->click();
    EXPECT_EQ(tool_edit_buffer().record, before);
    // Both the close box and Close announced a close, which makes two.
    EXPECT_EQ(spy->count(), 2);
}

TEST_F(tool_test, a_tool_without_a_type_shows_its_own_settings)
{
    ui_testing::scripted_ui script;
    // Tool type 0 is in use and sits at index 0 in the list.
    use_tool_types({0, 1, 2, 128});
    set_tool_field(tool_edit_buffer().record.data(), "ToolType", 0);
    d.open_edit();
    EXPECT_EQ(f->cb_PM_Tool_TT->currentIndex(), 0);
    // A tool with type 0 shows its own custom settings group; choosing a type at index 2 hides it
    // again.
    EXPECT_FALSE(f->gb_PM_Tool_CustomSettings->isHidden());
    f->cb_PM_Tool_TT->setCurrentIndex(2);
    EXPECT_TRUE(f->gb_PM_Tool_CustomSettings->isHidden());
}

TEST_F(tool_test, clear_resets_the_start_counter_and_apply_without_teach_data_changes_no_buffer)
{
    ui_testing::scripted_ui script;
    c_dlg_plotter plotter;
    // The plotter is registered for the Apply path and cleared at the end, so the global never
    // points at this local after it is destroyed.
    g_objects().plotter = &plotter;
    const auto before = tool_edit_buffer().record;
    d.open_edit();
    f->bn_PM_Tool_StartCounterClear->click();
    f->bn_RM_Tool_BluntDurationClear->click();
    // Clear sets the shown start counter to 0 at once.
    EXPECT_EQ(f->pn_PM_Tool_StartCounter->text(), QStringLiteral("0"));
    script.expect_box_containing(ui::box_kind::warning, QString(), QStringLiteral("No Teach-Data is available!"));
    f->bn_Apply->click();
    // Apply without teach data warns and leaves the buffer alone, while the dialog's working copy
    // already holds the cleared counter.
    EXPECT_EQ(tool_edit_buffer().record, before);
    EXPECT_EQ(tool_field(d.working_copy().data(), "CounterValue"), 0);

    d.show();
    f->bn_Close->click();
    const uint8_t* r = tool_edit_buffer().record.data();
    EXPECT_EQ(tool_field(r, "CounterValue"), 0);
    EXPECT_EQ(tool_field(r, "BluntDuration"), 0);
    // Close stores both cleared values, while the teach counter and the status keep their stored
    // values.
    EXPECT_EQ(tool_field(r, "CounterTeach"), 5);
    EXPECT_EQ(tool_field(r, "MonitoringStatus"), 0x12);
    g_objects().plotter = nullptr;
}

TEST_F(tool_test, cancel_announces_the_close_and_a_cancelled_question_does_not)
{
    ui_testing::scripted_ui script;
    const auto before = tool_edit_buffer().record;
    d.open_edit();
    f->eb_PM_Tool_Name->setText(QStringLiteral("changed"));
    d.show();
    // Cancel announces the close even when the form was edited, and it stores nothing.
    f->bn_Cancel->click();
    EXPECT_EQ(spy->count(), 1);
    EXPECT_EQ(tool_edit_buffer().record, before);

    d.open_edit();
    f->eb_PM_Tool_Name->setText(QStringLiteral("changed"));
    d.show();
    script.expect_question(question, ui::cancel);
    // A cancelled question neither closes the dialog nor announces a close.
    EXPECT_FALSE(d.close());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(spy->count(), 1);
    script.expect_question(question, ui::no);
    // No closes the dialog, announces the close and discards the edit.
    EXPECT_TRUE(d.close());
    EXPECT_EQ(spy->count(), 2);
    EXPECT_EQ(tool_edit_buffer().record, before);

    // Escape is the close box: the question for an edited form, and the program window hears
    // of every end (it shows the main window again then).
    d.open_edit();
    f->eb_PM_Tool_Name->setText(QStringLiteral("by escape"));
    d.show();
    script.expect_question(question, ui::cancel);
    // Escape takes the same path as the close box: the question is asked, and Cancel keeps the
    // dialog visible.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(spy->count(), 2);
    script.expect_question(question, ui::yes);
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(spy->count(), 3);
    // Ten bytes are compared, the nine characters of "by escape" plus their terminator.
    EXPECT_EQ(std::memcmp(tool_edit_buffer().record.data() + tr::name, "by escape", 10), 0) << "Yes took the form over";
    EXPECT_TRUE(script.verify_consumed());
}

}  // namespace
