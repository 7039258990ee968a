// The texts of the controller's error state: the error groups with and without their detail
// codes, the status flag word's bits, the message label's text and tool tip, and the map from
// a group's detail code to its text.
#include <gtest/gtest.h>

#include "core/text/text_strings.h"
#include "state/status_texts.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

TEST(status_texts, error_groups_with_and_without_details_and_the_flag_word)
{
    // Bits 0 and 2, details not readable: the group texts 1 and 3.
    QStringList t = device_status_texts(0x05, false, 0, 0, 0);
    ASSERT_EQ(t, (QStringList{status_text(1), status_text(3)}));
    EXPECT_EQ(status_label_text(t), QStringLiteral("2* ") + status_text(1));
    const QString tip = status_label_tip(t);
    EXPECT_TRUE(tip.startsWith(txt::message(22) + QLatin1Char('\n')));
    EXPECT_TRUE(tip.contains(status_text(1) + QLatin1Char('\n')));
    EXPECT_TRUE(tip.contains(status_text(3) + QLatin1Char('\n')));

    // With details: the detail code of each group chooses the text and follows it.
    t = device_status_texts(0x05, true, 0x00090002, 0, 0);
    EXPECT_EQ(t, (QStringList{status_text(31) + QStringLiteral(" [2]"), status_text(38) + QStringLiteral(" [9]")}));
    // An error byte with no group bit: the illegal status code with the byte.
    t = device_status_texts(0x80, false, 0, 0, 0);
    EXPECT_EQ(t, QStringList{status_text(9) + QStringLiteral(" Errorcode: 80H")});
    // Flag word bits 0, 1, 4, 5, 6, 7 in that order.
    t = device_status_texts(0, false, 0, 0, 0xF3);
    EXPECT_EQ(t, (QStringList{status_text(8), status_text(12), status_text(14), status_text(11), status_text(13),
                              status_text(15)}));
    EXPECT_EQ(status_label_text({}), QString());
    EXPECT_EQ(status_label_text({QStringLiteral("x")}), QStringLiteral("x"));
}

TEST(status_texts, detail_code_map)
{
    struct row {
        int group;
        uint8_t code;
        int text;
    };
    const row rows[] = {{0, 1, 30}, {0, 2, 31}, {0, 9, 1},  {1, 4, 35},  {1, 6, 36},  {1, 7, 2},   {2, 8, 37},
                        {2, 11, 40}, {2, 23, 41}, {2, 37, 42}, {2, 39, 43}, {2, 41, 45}, {2, 42, 3}, {3, 5, 50},
                        {3, 6, 61}, {3, 7, 62}, {3, 8, 4},  {4, 5, 54},  {4, 10, 66}, {4, 11, 5},  {5, 3, 6},
                        {6, 4, 60}, {6, 5, 7}};
    for (const row& r : rows)
        EXPECT_EQ(status_text_for_detail(r.group, r.code), r.text) << r.group << "/" << int(r.code);
    // By value: every group whose detail code is not 0, whatever the mask.
    QStringList out;
    status_texts_from_bits(out, 0, true, 0x01000000, 0x00020000, true);
    EXPECT_EQ(out, (QStringList{status_text(46) + QStringLiteral(" [1]"), status_text(58) + QStringLiteral(" [2]")}));
}

}  // namespace
