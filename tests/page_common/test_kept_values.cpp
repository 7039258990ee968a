// The kept-value helpers of the forms: a stored value that has no item in its list is shown
// with no selection and comes back unchanged, whatever the dialog would take by default,
// until the user picks an item.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QStringList>

#include "page_common/kept_values.h"
#include "widgets/testing/test_app.h"

namespace {

QStringList items(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("item %1").arg(i);
    return out;
}

// The lists of the function and cluster dialogs: five back modes, eight intensities. One
// combo per list, shown again and again as a reopened dialog shows it.
TEST(kept_values, a_value_without_an_item_comes_back_unchanged_a_listed_one_is_shown)
{
    ui_testing::test_app();
    for (const int count : {5, 8}) {
        QComboBox combo;
        combo.addItems(items(count));
        for (const int32_t stored : {count - 1, count, 0, count + 3, 2, -1}) {
            SCOPED_TRACE(testing::Message() << count << " items, stored " << stored);
            const bool listed = stored >= 0 && stored < count;
            combo_show_kept(&combo, stored, stored);
            EXPECT_EQ(combo.currentIndex(), listed ? stored : -1);
            EXPECT_EQ(combo_has_kept(&combo), !listed);
            // The dialogs take 0 when nothing is selected and nothing is kept.
            EXPECT_EQ(combo_kept_value(&combo, 0), stored);
            combo_refill_keeping(&combo, items(count));
            EXPECT_EQ(combo_kept_value(&combo, 0), stored);
        }
        combo.setCurrentIndex(1);  // the user's pick replaces the kept value
        EXPECT_FALSE(combo_has_kept(&combo));
        EXPECT_EQ(combo_kept_value(&combo, 0), 1);
    }
}

}  // namespace
