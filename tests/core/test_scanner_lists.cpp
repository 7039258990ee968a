// The scanner code list of scannerx.lst and the scanner rows built from the file or from the
// controller's scanner sets, filtered by the device family.
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include "core/files/scanner_sets.h"
#include "fake_scanner_sets.h"
#include "files_fixture.h"

namespace {
// One model row as the tests compare it: the EditRole text of column 0 and the integer id of
// column 1. The == and << operators let gtest compare whole rows and print them when a check
// fails.
struct row {
    QString text;
    int id;
    bool operator==(const row& o) const { return text == o.text && id == o.id; }
};
std::ostream& operator<<(std::ostream& os, const row& r)
{
    return os << "{" << r.text.toStdString() << ", " << r.id << "}";
}
// Reads the rows top to bottom in the model's own order, so the expected vectors below must list
// ids in that order too.
std::vector<row> rows_of(const QStandardItemModel& m)
{
    std::vector<row> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out.push_back({m.index(r, 0).data(Qt::EditRole).toString(), m.index(r, 1).data(Qt::EditRole).toInt()});
    return out;
}
std::vector<int> ids_of(const QStandardItemModel& m)
{
    std::vector<int> out;
    for (const row& r : rows_of(m))
        out.push_back(r.id);
    return out;
}
}  // namespace

// SetUp points the host context's family and data-source callbacks at the fields family and
// source. A test can therefore switch the filter or the source by plain assignment before each
// rebuild.
class scanner_lists : public files_test {
protected:
    void SetUp() override
    {
        files_test::SetUp();
        // The lambdas capture this and read the field on every call, so a later change to family
        // applies to the next rebuild.
        g_host_context().family_code = [this] { return family; };
        // The tests set source to 2 to rebuild from the list file and to 1 to rebuild from the
        // controller's sets.
        g_host_context().data_source = [this] { return data_source_value(source); };
    }
    void install_fixture()
    {
        // QFile::copy does not overwrite an existing file, so any earlier scannerx.lst is removed
        // first.
        QFile::remove(app_file("scannerx.lst"));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(testing_support::source_dir()) +
                                    "/tests/core/fixtures/scannerx_families.lst",
                                q(app.file("scannerx.lst"))));
    }
    // Sets lined up with the fixture: counted entries 0 to 6, one reserved set skipped.
    void controller_sets()
    {
        dev.add(0, "P000 Std");
        dev.add(1, "P001 A");
        // The reserved name ends count_supported_scanners at 2. The controller rebuild skips this
        // set, so every later set moves down one entry.
        dev.add(2, "ZP Reserved");
        dev.add(3, "pLower");
        dev.add(4, "Wand X");
        dev.add(5, "P000 Std");
        // Set 5 repeats set 0's name, and the controller rebuild reports 5 as the auto-detected
        // set.
        dev.add(6, "P005 C");
        dev.add(7, "P006 D");
        // 0x80 is the first user set. read_user_controller_params reads it in the four blocks "r
        // 128/0" to "r 128/3".
        dev.add(0x80, "My User");
        dev.install();
    }
    uint8_t family = 0x34;
    int source = 2;
    fake_scanner_device dev;
    QStandardItemModel model;
    QSortFilterProxyModel proxy;
    error_record err;
};

TEST_F(scanner_lists, reading_the_list_file_keeps_codes_in_file_order)
{
    install_fixture();
    read_scanner_list();
    ASSERT_EQ(g_scanner_lists().count, 7);
    EXPECT_EQ(g_scanner_lists().codes[0], 0x00040001u);
    EXPECT_EQ(g_scanner_lists().codes[6], 0x000F0007u);
    EXPECT_TRUE(shown.empty());

    // With the file gone, this read empties the list and shows no error. Reporting the missing
    // file is left to rebuild_scanner_lists, as a later test checks.
    QFile::remove(app_file("scannerx.lst"));
    read_scanner_list();
    EXPECT_EQ(g_scanner_lists().count, 0);
    EXPECT_TRUE(shown.empty());
}

TEST_F(scanner_lists, list_format_errors_stop_with_the_lines_read_before)
{
    struct row {
        QByteArray text;
        int count;
        int code;
    };
    QByteArray fifty_five;
    for (int i = 0; i < 55; ++i)
        fifty_five += QByteArray::number(0x10000 + i, 16).rightJustified(8, '0') + " P" + QByteArray::number(i) + "\r\n";
    const row rows[] = {
        {"00010000 A\r\n00010001 \r\n00010002 C\r\n", 1, 27},  // blank, no attribute
        {"00010000 A\n\n00010001 B\n", 2, 0},                  // empty line skipped, LF ends
        {"00010000 A\r\nzz010001 B\r\n", 1, 62},               // no hexadecimal number
        {"00010000 \x01X\r\n", 0, 27},                         // attribute outside 34..126
        {fifty_five, 50, 0},                                   // the list keeps 50
    };
    for (const row& r : rows) {
        scanner_list_state s;
        error_record e;
        parse_scanner_list(r.text, s, e);
        EXPECT_EQ(s.count, r.count) << r.text.toStdString();
        EXPECT_EQ(e.code, r.code) << r.text.toStdString();
        if (r.code) {
            EXPECT_EQ(e.severity, err_severity_error);
        }
    }
}

TEST_F(scanner_lists, rebuild_from_the_file_filters_by_family)
{
    install_fixture();
    struct row_case {
        uint8_t family;
        std::vector<int> ids;  // model order: last added first
    };
    // The family's high nibble picks the code bit 15 + (family >> 4). For example, 0x34 >> 4 = 3
    // gives bit 18, and 0x60 >> 4 = 6 gives bit 21.
    const row_case cases[] = {
        {0x34, {8, 7, 6, 2, 0}},  // bit 18, user rows shown
        {0x20, {8, 7, 6, 2, 1}},  // bit 17
        {0x10, {6, 4, 3}},        // bit 16, no user rows
        {0x60, {5, 4}},           // bit 21, no user rows
    };
    // The same model and proxy are reused, so each rebuild must replace the earlier rows; the ids
    // must match the case exactly.
    for (const row_case& c : cases) {
        family = c.family;
        EXPECT_TRUE(rebuild_scanner_lists(&model, &proxy, err));
        EXPECT_EQ(err.code, 0);
        EXPECT_EQ(ids_of(model), c.ids) << int(c.family);
        EXPECT_EQ(g_scanner_lists().count, 7);
        EXPECT_EQ(g_scanner_lists().texts.size(), 7);  // every entry, shown or not
        EXPECT_EQ(proxy.sourceModel(), &model);
    }
    family = 0x34;
    rebuild_scanner_lists(&model, &proxy, err);
    const std::vector<row> rows = rows_of(model);
    EXPECT_EQ(rows.front(), (row{"USER_1_NotDef", 8}));
    EXPECT_EQ(rows.back(), (row{"P000 Standard (PM only)", 0}));
    EXPECT_EQ(g_scanner_lists().texts[1], QString("P001 Premium-only scanner"));
    EXPECT_EQ(g_scanner_lists().codes[7], 0xE0000u);
    EXPECT_EQ(g_scanner_lists().auto_detect_text, QString(".ZP_AutoDetect"));
    EXPECT_EQ(model.columnCount(), 2);
}

TEST_F(scanner_lists, rebuild_from_the_file_counts_short_lists_and_reports_a_missing_file)
{
    // The "short" line has no code, and rebuild returns false for this list.
    write(q(app.file("scannerx.lst")), "00040001 A\r\nshort\r\n00040002 B\r\n00040003 C\r\n00040004 D\r\n");
    EXPECT_FALSE(rebuild_scanner_lists(&model, &proxy, err));  // four entries
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(g_scanner_lists().texts.size(), 4);

    // Parsing stops at the bad second line, and only the entry before it is kept.
    write(q(app.file("scannerx.lst")), "00040001 A\r\nxyz0000k B\r\n00040003 C\r\n");
    rebuild_scanner_lists(&model, &proxy, err);
    EXPECT_EQ(err.code, 27);
    EXPECT_EQ(g_scanner_lists().count, 1);

    // Without the file, rebuild prompts with an "Error" box as well as returning false.
    QFile::remove(q(app.file("scannerx.lst")));
    EXPECT_FALSE(rebuild_scanner_lists(&model, &proxy, err));
    ASSERT_FALSE(ui_fake.prompts().empty());
    EXPECT_EQ(ui_fake.prompts().back().title, QString("Error"));
    EXPECT_EQ(ui_fake.prompts().back().text, QString("Error: File SCANNER.LST not found!"));
}

TEST_F(scanner_lists, rebuild_from_the_controller_names_rows_and_finds_the_auto_detected_set)
{
    install_fixture();
    read_scanner_list();
    controller_sets();
    source = 1;
    EXPECT_TRUE(rebuild_scanner_lists(&model, &proxy, err));
    const std::vector<row> expected = {
        {"USER_1_NotDef", 129}, {"USER_0_My_User", 128}, {"P006_D", 6}, {"pLower", 2}, {".ZP_AutoDetect", 0}};
    EXPECT_EQ(rows_of(model), expected);
    EXPECT_EQ(g_scanner_lists().count, 7);
    // Names take underscores for spaces, and entry 0 takes the file's auto-detect text. Set 2 is
    // skipped, so set 3 "pLower" becomes entry 2 and set 4 "Wand X" becomes entry 3, shown as
    // "P003 (Wand_X)".
    EXPECT_EQ(g_scanner_lists().texts,
              QStringList({".ZP_AutoDetect", "P001_A", "pLower", "P003 (Wand_X)", "P000_Std", "P005_C", "P006_D"}));
    EXPECT_EQ(g_scanner_lists().auto_detect_set, 5);
    EXPECT_EQ(g_scanner_lists().auto_detect_text, QString("P005_Std*"));
    // User set 0x80 exists and 0x81 does not, which gives the rows "USER_0_My_User" and
    // "USER_1_NotDef".
    EXPECT_EQ(g_scanner_lists().user_set_flags, (std::array<uint8_t, 2>{1, 0}));

    // The same ids pass the filter from the file and from the controller.
    for (uint8_t f : {0x10, 0x60, 0x34}) {
        family = f;
        source = 2;
        rebuild_scanner_lists(&model, &proxy, err);
        std::vector<int> from_file;
        // Only ids below 7 are compared, because the user rows differ by source and appear only
        // for family 0x34.
        for (int id : ids_of(model))
            if (id < 7)
                from_file.push_back(id);
        source = 1;
        rebuild_scanner_lists(&model, &proxy, err);
        std::vector<int> from_device;
        for (int id : ids_of(model))
            if (id < 7)
                from_device.push_back(id);
        EXPECT_EQ(from_file, from_device) << int(f);
        const bool users = f == 0x34;
        EXPECT_EQ(model.rowCount(), int(from_device.size()) + (users ? 2 : 0)) << int(f);
    }
}

TEST_F(scanner_lists, an_unreadable_set_0_gives_error_auto_detect_and_four_sets_answer_false)
{
    install_fixture();
    read_scanner_list();
    dev.add(1, "P001 A");
    dev.add(2, "P002 B");
    dev.add(3, "P003 C");
    dev.install();
    source = 1;
    family = 0x34;
    // Set 0 cannot be read, so the auto-detect text becomes "ErrorAutoDetect". With only four
    // entries the rebuild returns false, while entry 0 still keeps the file's text.
    EXPECT_FALSE(rebuild_scanner_lists(&model, &proxy, err));
    EXPECT_EQ(g_scanner_lists().auto_detect_text, QString("ErrorAutoDetect"));
    EXPECT_EQ(g_scanner_lists().texts, QStringList({".ZP_AutoDetect", "P001_A", "P002_B", "P003_C"}));
    EXPECT_EQ(rows_of(model).back(), (row{".ZP_AutoDetect", 0}));
    // "r 12" matches requests for sets 128 and 129. None may appear when the list holds fewer than
    // five entries.
    for (const std::string& req : dev.log)
        EXPECT_TRUE(req.rfind("r 12", 0) != 0) << "user sets are read only from 5 entries on";
}

TEST_F(scanner_lists, scanner_set_readers)
{
    controller_sets();
    error_record e;
    int count = -1;
    EXPECT_TRUE(count_supported_scanners(count, e));
    EXPECT_EQ(count, 2);  // stops at "ZP Reserved"
    EXPECT_FALSE(e.failed());
    dev.sets.erase(2);
    dev.add(2, "user 7");
    count = -1;
    EXPECT_TRUE(count_supported_scanners(count, e));
    EXPECT_EQ(count, 2);  // stops at "USER" in any case
    dev.sets.erase(2);
    count = -1;
    EXPECT_TRUE(count_supported_scanners(count, e));
    EXPECT_EQ(count, 2);  // and at a set the controller does not have
    EXPECT_FALSE(e.failed());
    // A read that fails is no end of the list: no count comes of it.
    dev.fail_with.set(err_type_usb_host, 10);
    dev.fail_after = 1;
    count = -1;
    EXPECT_FALSE(count_supported_scanners(count, e));
    EXPECT_EQ(count, -1);
    EXPECT_EQ(e.type, err_type_usb_host);
    EXPECT_EQ(e.code, 10);
    dev.fail_with.clear();

    // A readable set 0 gives its name with a trailing '*'. Once set 0 is erased, the probe falls
    // back to "ErrorAutoDetect".
    probe_scanner_text();
    EXPECT_EQ(g_scanner_lists().auto_detect_text, QString("P000 Std*"));
    dev.sets.erase(0);
    probe_scanner_text();
    EXPECT_EQ(g_scanner_lists().auto_detect_text, QString("ErrorAutoDetect"));

    // The chosen user set: four blocks with progress into the scanner page's record.
    g_scanner_params().user_set = 0;
    dev.log.clear();
    ASSERT_TRUE(read_user_controller_params(-1, err));
    EXPECT_EQ(dev.log, (std::vector<std::string>{"r 128/0", "r 128/1", "r 128/2", "r 128/3"}));
    EXPECT_EQ(g_scanner_params().user, dev.sets[0x80]);
    // One progress value per block, rising by 20 each time.
    EXPECT_EQ(ui_fake.progress_values, (std::vector<int>{0, 20, 40, 60}));

    g_scanner_params().user_set = 1;
    // User set 0x81 does not exist on the controller. The read then warns with a prompt and leaves
    // the record's name empty.
    EXPECT_FALSE(read_user_controller_params(-1, err));
    ASSERT_FALSE(ui_fake.prompts().empty());
    EXPECT_EQ(ui_fake.prompts().back().title, QString("WARNING"));
    EXPECT_EQ(ui_fake.prompts().back().text, QString("Keine User-Reglerparameter 1 im TVX vorhanden!"));
    EXPECT_EQ(g_scanner_params().user.name(), QString());

    // A newer controller whose set uses any of the words 204 to 220 (the last word of the
    // record) warns with host error 23; the word before them and an older controller do not.
    g_scanner_params().user_set = 0;
    const scanner_record plain = dev.sets[0x80];
    constexpr uint32_t newer = 0x3234344B, same = 0x3233344B;
    const struct {
        int word;
        uint32_t revision;
        bool warns;
    } uses[] = {{204, newer, true}, {212, newer, true}, {220, newer, true}, {200, newer, false}, {212, same, false}};
    // Each case starts again from the unchanged set and writes 5 into one word. The warning then
    // depends only on which word is used and on the revision.
    for (const auto& u : uses) {
        SCOPED_TRACE(testing::Message() << "word " << u.word << " revision " << std::hex << u.revision);
        dev.sets[0x80] = plain;
        dev.sets[0x80].set_word(u.word, 5);
        const uint32_t revision = u.revision;
        g_host_context().revision_code = [revision] { return revision; };
        shown.clear();
        EXPECT_TRUE(read_user_controller_params(-1, err));
        if (!u.warns) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].code, 23);
        EXPECT_EQ(shown[0].severity, err_severity_warning);
    }
    // Puts the revision back to the value that does not warn, so later reads in this test show
    // nothing.
    g_host_context().revision_code = [] { return uint32_t{0x3233344B}; };

    // A given set reads its first block only.
    dev.log.clear();
    // A set number given to the call reads block 0 of that set only. Here that is set 4, named
    // "Wand X".
    EXPECT_TRUE(read_user_controller_params(4, err));
    EXPECT_EQ(dev.log, (std::vector<std::string>{"r 4/0"}));
    EXPECT_EQ(g_scanner_params().user.name(), QString("Wand X"));

    // An idle timeout fails the read with code 4 and shows exactly one error.
    dev.idle_times_out = true;
    shown.clear();
    EXPECT_FALSE(read_user_controller_params(-1, err));
    EXPECT_EQ(err.code, 4);
    ASSERT_EQ(shown.size(), 1u);
}

TEST_F(scanner_lists, controller_sets_beyond_the_code_list_stay_hidden)
{
    QByteArray lines;
    for (int i = 0; i < 60; ++i)
        lines += "00040000 S" + QByteArray::number(i) + "\r\n";
    write(q(app.file("scannerx.lst")), lines);
    read_scanner_list();
    // All 60 lines are valid, yet the list keeps only the first 50.
    ASSERT_EQ(g_scanner_lists().count, 50);
    for (int set = 0; set < 55; ++set)
        dev.add(set, QString("P%1").arg(set, 3, 10, QChar('0')));
    dev.install();
    source = 1;
    EXPECT_TRUE(rebuild_scanner_lists(&model, &proxy, err));
    // From the controller, count and texts cover all 55 sets. The filter still shows only the
    // first 50, because they have codes.
    EXPECT_EQ(g_scanner_lists().count, 55);
    EXPECT_EQ(g_scanner_lists().texts.size(), 55);
    const std::vector<int> ids = ids_of(model);
    EXPECT_EQ(ids.size(), 52u);  // 50 sets and the two user rows
    for (int id : ids)
        EXPECT_TRUE(id < 50 || id >= 128) << id;
}

TEST_F(scanner_lists, installed_list_and_settings_files_read_cleanly)
{
    const QString src = QString::fromStdString(testing_support::source_dir()) + "/data/";
    scanner_list_state s;
    error_record e;
    parse_scanner_list(read(src + "scannerx.lst"), s, e);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(s.count, 10);
    for (uint8_t f : {0x10, 0x20, 0x34, 0x40, 0x60}) {
        int offered = 0;
        for (int i = 0; i < s.count; ++i)
            offered += (s.codes[i] >> (15 + (f >> 4))) & 1;
        EXPECT_GE(offered, 2) << int(f);
    }
    konfig_settings k;
    // Formatting the parsed settings must give back the file's exact bytes.
    parse_konfig_cfg(read(src + "KONFIG.CFG"), k);
    EXPECT_EQ(format_konfig_cfg(k), read(src + "KONFIG.CFG"));
}
