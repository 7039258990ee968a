// Image to window and back: a table of fixture headers that must come back as they went
// in (but for the documented normalisations), the Basic page records, the change check,
// the tab rules, the labels and the reactions of the settings widgets.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimeEdit>
#include <functional>
#include <memory>

#include "core/device/device_info.h"
#include "core/files/scanner_lists.h"
#include "core/image/config_image.h"
#include "core/image/core_state.h"
#include "core/protocol/device_protocol.h"
#include "page_common/c_dlg_plotter.h"
#include "program/c_dlgw_program.h"
#include "program_dialogs/c_dlg_setup_1tool_m1.h"
#include "program_dialogs/program_state.h"
#include "state/link_state.h"
#include "state/shell_state.h"
#include "support/test_support.h"
#include "ui_c_dlg_setup_1tool_m1.h"
#include "ui_c_dlgw_program.h"
#include "widgets/c_my_rbg.h"
#include "widgets/testing/scripted_ui.h"
#include "widgets/testing/test_app.h"

namespace dp = device_protocol;

namespace {

// Fixture for one program page on clean global state. Core, link, shell, program, scanner lists
// and device info are all reset before each test, and most of them again after it. `app_first` is
// the first base, so it is constructed before `::testing::Test` and before the `main` and `ui_`
// members.
struct transfer_test : ui_testing::app_first, ::testing::Test {
    void SetUp() override
    {
        core_reset_for_tests();
        link_reset_for_tests();
        shell_reset_for_tests();
        program_reset_for_tests();
        reset_scanner_lists_for_tests();
        // A default-constructed device info replaces whatever a previous test left, such as the
        // extended block that the PROFINET test fills byte by byte.
        g_device_info() = device_info_state{};
        // The page is built only after the resets, so it starts from the cleared state; `f` then
        // points into that page's form.
        page = std::make_unique<c_dlgw_program>();
        f = page->form();
        // Scanners 0 (auto-detect), 1 and 2 angular, 3 linear.
        const char* names[] = {"AutoDetect", "Scanner A", "Scanner B", "Linear C"};
        // Code 1 marks scanner 3 as linear. The labels test relies on it: scanner 3 shows "Length
        // [mm]" even with area 0.
        const uint32_t codes[] = {0, 0, 0, 1};
        for (int i = 0; i < 4; ++i) {
            QStandardItemModel* m = program_scanner_model();
            m->insertRow(0);
            m->setData(m->index(0, 0), QString::fromLatin1(names[i]));
            m->setData(m->index(0, 1), i);
            g_scanner_lists().codes[size_t(i)] = codes[i];
        }
        // Scanner 0 is shown under this text rather than under its model name, as the labels test
        // checks ("Found*").
        g_scanner_lists().auto_detect_text = QStringLiteral("Found*");
        // The image is reset after the scanner lists are filled. A source of file plus a
        // real-looking path makes the page treat the program as opened from a file, not as a new
        // one.
        reset_config_image(g_config_image());
        g_program_document().source = source_file;
        g_program_document().file_name = QStringLiteral("/nowhere/p.cdx");
    }
    void TearDown() override
    {
        // The page goes before the global state is reset, while the state it was shown from is
        // still in place.
        page.reset();
        core_reset_for_tests();
        link_reset_for_tests();
        shell_reset_for_tests();
        reset_scanner_lists_for_tests();
    }
    // Shows the working image and writes the window into a copy of it.
    config_image round_trip()
    {
        // The page is shown from the working image, then a copy of that image is overwritten with
        // the widget values. Header fields that no widget writes therefore keep the copy's value.
        page->show_program(&main);
        config_image out = g_config_image();
        page->window_to_image(out);
        return out;
    }
    testing_support::recording_ui ui_;
    QWidget main;
    std::unique_ptr<c_dlgw_program> page;
    // Non-owning pointer into the page's form. It dangles once TearDown resets `page`.
    Ui::c_dlgw_program* f = nullptr;
};

using header_edit = std::function<void(settings_header)>;

// For each row, the variant flags are set, the row's edit is applied to a fresh image, and the
// expected image is that edit plus the row's normalisation. After a round trip, every 32-bit
// header field below the reserved area is compared.
TEST_F(transfer_test, headers_come_back_unchanged_but_for_the_documented_normalisations)
{
    struct row {
        const char* name;
        bool basic, pm, bit2;
        header_edit edit;
        header_edit expect;  // what the write normalises
    };
    // The edits rely on `settings_header` writing through to the image it came from, although the
    // header is passed by value.
    auto set = [](uint32_t off, int32_t v) { return [off, v](settings_header h) { h.set_field(off, v); }; };
    auto none = [](settings_header) {};
    // "defaults" shows that even an untouched image comes back with pb_cmd_options set to
    // 0x10111111. The "stored 2" row stores 0x0008 and expects 0x000C.
    const row rows[] = {
        {"defaults", false, false, false, none, set(hdr::pb_cmd_options, 0x10111111)},
        {"value range 0", false, false, false, set(hdr::profibus_options, 0x0000), none},
        {"value range 1", false, false, false, set(hdr::profibus_options, 0x0005), none},
        {"value range stored 2 reads as 0", false, false, false, set(hdr::profibus_options, 0x0008),
         set(hdr::profibus_options, 0x000C)},
        {"value range 3 (extended)", false, false, false, set(hdr::profibus_options, 0x312E), none},
        {"DeviceNet autodetect", false, false, false,
         [](settings_header h) {
             // 0x4 | 0x10 | 0x100 | 0x1000 = 0x1114: bit 2 set and the value 2 in the three fields
             // at shifts 3, 7 and 11.
             h.set_field(hdr::devicenet_options, 0x4 | (2 << 3) | (2 << 7) | (2 << 11));
             h.set_field(hdr::dn_baudrate, 1);
         },
         none},
        {"DeviceNet 500 kBaud", false, false, false,
         [](settings_header h) {
             // 0x1 | 0x8 | 0x80 | 0x800 = 0x889: bit 0 and the value 1 in the same three fields.
             h.set_field(hdr::devicenet_options, 1 | (1 << 3) | (1 << 7) | (1 << 11));
             h.set_field(hdr::dn_baudrate, 2);
         },
         none},
        {"+280 other bits kept", false, false, false, set(hdr::pb_cmd_options, int32_t(0xF1FFF2FFu)),
         set(hdr::pb_cmd_options, int32_t(0xF1FFF2FFu))},
        {"PM fields", false, true, false,
         [](settings_header h) {
             h.set_field(hdr::pm_sampling_time, 40);
             h.set_field(hdr::pm_averaging, 17);
             h.set_field(hdr::pm_recording_mode, 9);
             h.set_field(hdr::pm_blunt_duration, 1);
         },
         none},
        {"variant_bit2", false, false, true, set(hdr::def_mode, 6), none},
        {"output function 15 kept", false, false, false, set(hdr::def_out3_func, 15), none},
        {"mode 128 kept", false, false, false, set(hdr::def_mode, 128), none},
        {"back mode 6 kept", false, false, false, set(hdr::def_back_mode, 6), none},
        {"unlisted scanner kept", false, false, false, set(hdr::scanner, 42), none},
        // The customer configuration shows bits 0 to 3; the other bits stay as they are.
        {"customer configuration 0x12 kept", false, false, false, set(hdr::customer_config, 0x12), none},
        {"customer configuration 0x31 kept", false, false, false, set(hdr::customer_config, 0x31), none},
        {"input functions", false, false, false,
         [](settings_header h) {
             h.set_field(hdr::in_func1, 5);
             h.set_field(hdr::in_func3, 8);
             h.set_field(hdr::in_func13, 9);
         },
         none},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The flags are set before each show, so the page's layout choices follow the row.
        g_program_variant().family_flag = r.basic;
        g_program_variant().pm_capable = r.pm;
        g_program_variant().variant_bit2 = r.bit2;
        // The image is reset per row, so one row's edits never leak into the next row's
        // expectation.
        reset_config_image(g_config_image());
        r.edit(g_config_image().header());
        // The expectation is copied after the edit, so `none` means the field must survive exactly
        // as edited.
        config_image expected = g_config_image();
        r.expect(expected.header());
        const config_image out = round_trip();
        // Fields are read in 4-byte steps; bytes from header_reserved_offset onward are not
        // compared.
        for (uint32_t off = 0; off < image_layout::header_reserved_offset; off += 4)
            EXPECT_EQ(out.header().field(off), expected.header().field(off)) << "offset " << off;
    }
}

// The Basic page edits records 0 to 3 as one cluster. Widget values reach the records they belong
// to, and record fields without a widget on the page are kept.
TEST_F(transfer_test, basic_page_writes_the_first_four_records)
{
    // A nonzero family flag selects the Basic layout, which the test checks through the stacked
    // widget.
    g_program_variant().family_flag = 1;
    config_image& img = g_config_image();
    // One cluster at 0: R from record 1, L from record 2.
    for (uint32_t n = 0; n < 4; ++n) {
        img.function(n).set_in_use(true);
        // n << 2 gives 0, 4, 8, 12. The expected flags 2, 6, 10, 14 step by 4 in the same way.
        img.function(n).set_field(fr::flags, fr::flag_cluster | int32_t(n << 2));
        img.function(n).set_field(fr::object_pos, 1000 + int32_t(n));
        img.function(n).set_field(fr::intensity, 2);
    }
    img.function(2).set_field(fr::intensity, 7);  // no item on the Basic page: kept
    img.function(0).set_field(fr::out3, 5);
    img.header().set_field(hdr::in_func1, 4);
    img.header().set_field(hdr::in_func3, 4);
    page->show_program(&main);
    EXPECT_TRUE(f->chb_TS_RL_Mode->isChecked());
    EXPECT_EQ(f->rbg_BasicInput->index(), 1);
    EXPECT_EQ(f->rbg_TS_AlarmOut->index(), 1);
    EXPECT_EQ(f->stw_ToolSettings->currentWidget(), f->stwp_Basic);
    // This widget writes into record 2's position (2222 is expected there), while record 1 keeps
    // 1001.
    f->ebx_TS_ObjectAngleX->setValue(2222);
    // The mode chosen on the page goes to every function of the cluster.
    const int mode = (f->cb_TS_Mode->currentIndex() + 1) % f->cb_TS_Mode->count();
    f->cb_TS_Mode->setCurrentIndex(mode);
    config_image out = g_config_image();
    page->window_to_image(out);
    const int32_t flags[4] = {2, 6, 10, 14};
    for (uint32_t n = 0; n < 4; ++n) {
        EXPECT_TRUE(out.function(n).in_use()) << n;
        EXPECT_EQ(out.function(n).field(fr::flags), flags[n]) << n;
        EXPECT_EQ(out.function(n).field(fr::next_func), -1) << n;
        EXPECT_EQ(out.function(n).field(fr::mode), mode) << n;
    }
    EXPECT_EQ(out.function(1).field(fr::object_pos), 1001);
    EXPECT_EQ(out.function(2).field(fr::object_pos), 2222);
    EXPECT_EQ(out.function(2).field(fr::intensity), 7);
    EXPECT_EQ(out.function(0).field(fr::out3), 5);
    EXPECT_EQ(out.header().field(hdr::in_func3), 4);

    // Single function: records 1-3 freed, inputs 1/3 and the key input reset.
    f->chb_TS_RL_Mode->setChecked(false);
    f->rbg_TS_AlarmOut->setIndex(0);
    f->rbg_CS_InFuncKey->setIndex(0);
    page->window_to_image(out);
    EXPECT_EQ(out.function(0).field(fr::flags), 0);
    for (uint32_t n = 1; n < 4; ++n)
        EXPECT_FALSE(out.function(n).in_use()) << n;
    EXPECT_EQ(out.header().field(hdr::in_func1), 1);
    EXPECT_EQ(out.header().field(hdr::in_func3), 3);
    EXPECT_EQ(out.header().field(hdr::in_func_key), 1);
    EXPECT_EQ(out.function(0).field(fr::out3), 0);
}

// Changes outside the settings (function records, bytes past the settings) do not count. Editing a
// widget counts at once, with no window_to_image call.
TEST_F(transfer_test, settings_changed_looks_at_the_settings_only)
{
    page->show_program(&main);
    EXPECT_FALSE(page->settings_changed());
    // Functions and bytes beyond the settings are not settings.
    g_reference_image().function(7).set_in_use(true);
    g_reference_image().data()[400] = 0x12;
    EXPECT_FALSE(page->settings_changed());
    f->ebx_GS_ProfibusAddr->setValue(77);
    EXPECT_TRUE(page->settings_changed());
}

// Tab visibility depends on the variant flags, the data source, the family code and the set-up
// area flag. For example, "Premium with set-up" differs from "Premium file" only by area 1, which
// adds logical tab 9.
TEST_F(transfer_test, tabs_follow_variant_source_and_family)
{
    struct row {
        const char* name;
        bool basic, pm, bit2;
        int source;
        uint8_t family;
        int32_t area;
        std::vector<int> visible;
    };
    const row rows[] = {
        {"Premium file", false, false, false, 2, 0x20, 0, {0, 1, 2, 3, 7, 8}},
        {"Premium with set-up", false, false, false, 2, 0x20, 1, {0, 1, 2, 3, 7, 8, 9}},
        {"Basic", true, false, false, 2, 0x10, 1, {0, 1, 2}},
        {"PM", false, true, false, 2, 0x30, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"reduced", false, false, true, 2, 0x40, 0, {0, 1, 2, 8}},
        {"no fieldbus tab", false, false, false, 1, 0x21, 0, {0, 1, 2, 3, 8}},
        {"PROFINET", false, false, false, 1, 0x24, 0, {0, 1, 2, 7, 8}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        g_program_variant().family_flag = r.basic;
        g_program_variant().pm_capable = r.pm;
        g_program_variant().variant_bit2 = r.bit2;
        g_program_variant().family_code = r.family;
        // 2 is used for a file and 1 for the controller, the same values the other tests pass.
        g_program_document().source = data_source_value(r.source);
        reset_config_image(g_config_image());
        g_config_image().header().set_field(hdr::area_flag, r.area);
        g_config_image().header().set_field(hdr::vert_distance, 100);
        page->show_program(&main);
        std::vector<int> visible;
        // A logical tab t counts as visible when visible_before(t) is not negative and the widget
        // named at position t is in the tab widget. The list order therefore defines the logical
        // indices: 0 is tools, 7 fieldbus, 9 set-up.
        for (int t = 0; t < 12; ++t)
            if (f->tab_Settings->visible_before(t) >= 0 &&
                f->tab_Settings->indexOf(f->tab_Settings->findChild<QWidget*>(
                    QStringList{"tw_ToolSettings", "tw_GlobalSettings", "tw_OutputSettings", "tw_InputSettings",
                                "tw_PM_Config", "tw_PM_ToolTypes", "tw_PM_Tools", "tw_Fieldbus", "tw_DefaultSettings",
                                "tw_Setup", "tw_FullExtensions", "tw_CustomSettings"}[t])) >= 0)
                visible.push_back(t);
        EXPECT_EQ(visible, r.visible);
        // Out4 is expected only for a non-Basic, non-bit2 family whose low nibble is not 4. For
        // example, 0x24 gives 4, so it is hidden; 0x20 shows it.
        EXPECT_EQ(!f->rbg_GS_Out4->isHidden(), !r.basic && !r.bit2 && (r.family & 0xF) != 4);
        // Every show starts the fieldbus group at index 0.
        EXPECT_EQ(f->rbg_Fieldbus->index(), 0);
    }
}

// Only the low nibble is taken from the combo. 0x31 shows index 1, and choosing 0 writes 0x30.
// 0x12 has no entry (index -1), and choosing 1 writes 0x11.
TEST_F(transfer_test, customer_configuration_choice_replaces_bits_0_to_3_only)
{
    struct row {
        int32_t stored;
        int shown, chosen;
        int32_t written;
    };
    const row rows[] = {{0x31, 1, 0, 0x30}, {0x12, -1, 1, 0x11}, {0, 0, 1, 1}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.stored);
        reset_config_image(g_config_image());
        g_config_image().header().set_field(hdr::customer_config, r.stored);
        page->show_program(&main);
        EXPECT_EQ(f->cb_FE_CustomerConfig->currentIndex(), r.shown);
        // Showing a stored value, even one the combo cannot display, is not a change.
        EXPECT_FALSE(page->settings_changed());
        f->cb_FE_CustomerConfig->setCurrentIndex(r.chosen);
        config_image out = g_config_image();
        page->window_to_image(out);
        EXPECT_EQ(out.header().field(hdr::customer_config), r.written);
    }
}

TEST_F(transfer_test, a_new_offline_program_disables_the_tool_tabs_and_the_plotter_starts_over_in_auto)
{
    c_dlg_plotter plotter;
    // The plotter is registered so show_program can reach it. It is unregistered at the end,
    // before the local plotter is destroyed.
    g_objects().plotter = &plotter;
    auto* mode = plotter.findChild<c_my_rbg*>(QStringLiteral("rbg_SettingsMode"));
    ASSERT_NE(mode, nullptr);
    // The plotter is put in manual mode before the first show, so every show must bring it back to
    // auto.
    mode->setIndex(1);
    plotter.on_rbg_SettingsMode_clicked(1);
    ASSERT_FALSE(plotter.auto_range());
    g_program_variant().pm_capable = true;
    g_program_variant().family_code = 0x30;
    struct row {
        const char* name;
        int source;
        const char* file;
        bool tools_enabled;
    };
    // A file name of "NEWFILE" marks a new offline program. Alternating it with a real file checks
    // that the tool tabs are enabled again afterwards.
    const row rows[] = {
        {"new offline", 2, "NEWFILE", false},
        {"from a file", 2, "/nowhere/p.cdx", true},
        {"new again", 2, "NEWFILE", false},
        {"from the controller", 1, "", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        g_program_document().source = data_source_value(r.source);
        g_program_document().file_name = QString::fromLatin1(r.file);
        page->show_program(&main);
        QTabWidget* tabs = f->tab_Settings;
        EXPECT_TRUE(tabs->isTabEnabled(tabs->indexOf(f->tw_PM_Config)));
        EXPECT_EQ(tabs->isTabEnabled(tabs->indexOf(f->tw_PM_ToolTypes)), r.tools_enabled);
        EXPECT_EQ(tabs->isTabEnabled(tabs->indexOf(f->tw_PM_Tools)), r.tools_enabled);
        EXPECT_EQ(mode->index(), 0);
        EXPECT_TRUE(plotter.auto_range());
        // findChild returns the first match of its type; in auto mode the time edit and spin box
        // are both disabled.
        EXPECT_FALSE(plotter.findChild<QTimeEdit*>()->isEnabled());
        EXPECT_FALSE(plotter.findChild<QSpinBox*>()->isEnabled());
    }
    g_objects().plotter = nullptr;
}

TEST_F(transfer_test, the_set_up_wizards_show_the_set_up_of_the_program_shown)
{
    // The header is edited before the show, so the wizard must take its values from the program
    // shown.
    settings_header h = g_config_image().header();
    h.set_field(hdr::vert_distance, 12345);
    h.set_field(hdr::ref_angle_90, -2500);
    h.set_field(hdr::ref_tool_length, 5001);
    page->show_program(&main);
    // The cast relies on wizard 0 being the one-tool dialog.
    const Ui::c_dlg_setup_1tool_m1& w = *static_cast<c_dlg_setup_1tool_m1*>(page->setup_wizard(0))->form();
    EXPECT_EQ(w.ebx_VertDistance->value(), 12345);
    EXPECT_EQ(w.ebx_RefToolLength->value(), 5001);
    // -2500 is shown as "-25.00", so this field is read in hundredths.
    EXPECT_EQ(w.pn_RefAngle90->text(), QStringLiteral("-25.00"));
}

// Only image_to_settings runs per row. Scanner -1 is not in the model and shows "Not Defined".
// Scanner 0 shows the auto-detect text. A linear code (scanner 3) or area 1 switches the unit to
// length.
TEST_F(transfer_test, labels_follow_scanner_and_area)
{
    page->show_program(&main);
    struct row {
        int32_t scanner, area;
        const char* scanner_text;
        const char* unit;
    };
    const row rows[] = {
        {2, 0, "Scanner B", "Angle  [\xB0]"},
        {0, 0, "Found*", "Angle  [\xB0]"},
        {-1, 0, "Not Defined", "Angle  [\xB0]"},
        {3, 0, "Linear C", "Length [mm]"},
        {1, 1, "Scanner A", "Length [mm]"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.scanner);
        g_config_image().header().set_field(hdr::scanner, r.scanner);
        g_config_image().header().set_field(hdr::area_flag, r.area);
        page->image_to_settings();
        EXPECT_EQ(f->l_TS_Scanner->text(), QString::fromLatin1(r.scanner_text));
        EXPECT_EQ(f->l_ScanUnit->text(), QString::fromLatin1(r.unit));
    }
    // "Angle" plus two spaces and "[" fill indices 0 to 7, so the Latin-1 byte 0xB0 lands at index
    // 8 as U+00B0.
    EXPECT_EQ(QString::fromLatin1("Angle  [\xB0]").at(8), QChar(0x00B0));
}

TEST_F(transfer_test, scanner_by_hand_clears_the_setup_word_but_not_while_showing_or_finding)
{
    g_program_variant().family_flag = 0;
    g_config_image().header().set_field(hdr::area_flag, 1);
    g_config_image().header().set_field(hdr::setting_300, 0x55);
    g_config_image().header().set_field(hdr::scanner, 1);
    page->show_program(&main);
    // Showing the program leaves the set-up word alone.
    EXPECT_EQ(g_config_image().header().field(hdr::setting_300), 0x55);
    // The finder takes scanner 2 with a set-up word of its own: the combo shows it, the word stays.
    {
        // The scripted answer plays the finder: it puts scanner 2 and its own word into the image
        // and accepts.
        ui_testing::scripted_ui script;
        script.expect_modal(QStringLiteral("c_dlg_scannerfinder"), [](QWidget*) {
            g_config_image().header().set_field(hdr::scanner, 2);
            g_config_image().header().set_field(hdr::setting_300, 0x66);
            return int(QDialog::Accepted);
        });
        page->on_bn_ScannerFinder_clicked();
        EXPECT_TRUE(script.verify_consumed());
    }
    EXPECT_EQ(f->cb_GS_Scanner->currentText(), QStringLiteral("Scanner B"));
    EXPECT_EQ(g_config_image().header().field(hdr::setting_300), 0x66);
    // A choice made as a user would, of scanner 3 (linear code 1), clears the word. It also forces
    // and disables the rotation direction, and removes the set-up tab.
    combo_select_by_data(3);  // by hand, and linear
    EXPECT_EQ(g_config_image().header().field(hdr::setting_300), 0);
    EXPECT_EQ(f->rbg_GS_RotDir->index(), 1);
    EXPECT_FALSE(f->rbg_GS_RotDir->isEnabled());
    EXPECT_EQ(f->l_ScanUnit->text(), QStringLiteral("Length [mm]"));
    EXPECT_LT(f->tab_Settings->visible_before(9), 0 + f->tab_Settings->count() + 1);
    EXPECT_EQ(f->tab_Settings->indexOf(f->tw_Setup), -1);
}

TEST_F(transfer_test, default_settings_and_protocol_reactions)
{
    page->show_program(&main);
    struct row {
        int mode, back;
        bool back_enabled, angle_enabled;
    };
    // Mode 2 disables the back mode and its label; modes 4 and 1 disable the back angle. Each row
    // sets both combos before checking.
    for (const row& r : {row{0, 4, true, true}, row{2, 4, false, true}, row{4, 1, true, false}, row{1, 0, true, false}}) {
        f->cb_DS_Mode->setCurrentIndex(r.mode);
        f->cb_DS_BackMode->setCurrentIndex(r.back);
        EXPECT_EQ(f->cb_DS_BackMode->isEnabled(), r.back_enabled) << r.mode;
        EXPECT_EQ(f->l_DS_BackMode->isEnabled(), r.back_enabled) << r.mode;
        EXPECT_EQ(f->ebx_DS_BackAngle->isEnabled(), r.angle_enabled) << r.mode;
    }
    f->cb_PB_Protocol->setCurrentIndex(1);
    EXPECT_FALSE(f->cb_PB_UserData->isHidden());
    f->cb_PB_Protocol->setCurrentIndex(0);
    EXPECT_TRUE(f->cb_PB_UserData->isHidden());
    f->chb_TS_RL_Mode->setChecked(true);
    EXPECT_FALSE(f->bn_Teach_L->isHidden());
    f->chb_TS_RL_Mode->setChecked(false);
    EXPECT_TRUE(f->bn_Teach_L->isHidden());
    EXPECT_TRUE(f->pn_TS_BASIC_RL->isHidden());
}

TEST_F(transfer_test, profinet_page_shows_the_station_from_the_extended_block)
{
    device_info_state& d = g_device_info();
    // The page reads the extended block only when both the valid and the extended-valid flags are
    // set.
    d.valid = d.extended_valid = true;
    d.fieldbus_kind = '4';
    auto put32 = [&](size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d.extended[off + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(dp::extended_ip_address, 0xC0A80001u);
    put32(dp::extended_subnet_mask, 0xFFFFFF00u);
    put32(dp::extended_gateway, 0xC0A800FEu);
    // A name that fills its field without a terminator is read within the field.
    for (size_t i = 0; i < dp::extended_station_name_size; ++i)
        d.extended[dp::extended_station_name + i] = uint8_t('a' + i % 26);
    // A family code with low nibble 4 and a controller source put the PROFINET page in front.
    g_program_variant().family_code = 0x24;
    g_program_document().source = source_controller;
    page->show_program(&main);
    EXPECT_EQ(f->stw_ProfibusNet_Settings->currentWidget(), f->stwp_Profinet);
    EXPECT_EQ(f->l_PN_IP_Address->text(), QStringLiteral("192.168.0.1"));
    EXPECT_EQ(f->l_PN_SubnetMask->text(), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(f->l_PN_Gateway->text(), QStringLiteral("192.168.0.254"));
    // The cycled letters fill the whole field, and the label is exactly that long: nothing past
    // the field is read.
    EXPECT_EQ(f->l_PN_NameOfStation->text().size(), int(dp::extended_station_name_size));
    // Without the extended block, a fieldbus click falls back to the PROFIBUS page.
    d.extended_valid = false;
    page->on_rbg_Fieldbus_clicked();
    EXPECT_EQ(f->stw_ProfibusNet_Settings->currentWidget(), f->stwp_Profibus);
}

TEST_F(transfer_test, intensity_refill_keeps_and_clamps_the_index)
{
    page->show_program(&main);
    f->cb_DS_DefaultIntensity->setCurrentIndex(6);
    // A refill with no parent keeps a still-valid index.
    page->show_program(nullptr);
    EXPECT_EQ(f->cb_DS_DefaultIntensity->currentIndex(), 6);
    // The Basic family offers only 4 intensities, so index 6 is clamped to the last one, 3.
    g_program_variant().family_flag = 1;
    page->show_program(nullptr);
    EXPECT_EQ(f->cb_DS_DefaultIntensity->count(), 4);
    EXPECT_EQ(f->cb_DS_DefaultIntensity->currentIndex(), 3);
}

}  // namespace
