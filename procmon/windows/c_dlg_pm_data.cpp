/*
 * Shows the samples of a tool or recording from the memory card in a table, optionally beside a
 * second series with their difference. set_data reads both series through sdcard_read_samples,
 * fixes the row count and wires rowText into the table as its text callback. The table then asks
 * rowText for each row's six texts, so rows_, the series and twoSeries_ must be in place before
 * refill_rows runs.
 */
#include "procmon/windows/c_dlg_pm_data.h"

#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

#include "core/protocol/sd_card_layout.h"
#include "procmon/sdcard_reader.h"
#include "widgets/c_qtableview_functab.h"

c_dlg_pm_data::c_dlg_pm_data(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("c_dlg_pm_data"));
    setWindowTitle(tr("Dialog"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(640, 701);
    // The 50-pixel columns are made for a small dialog font.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    auto* layout = new QVBoxLayout(this);
    tbwx_PM_Data = new c_qtableview_functab(this);
    tbwx_PM_Data->setObjectName(QStringLiteral("tbwx_PM_Data"));
    tbwx_PM_Data->setMinimumWidth(330);
    tbwx_PM_Data->setMaximumWidth(345);
    tbwx_PM_Data->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(tbwx_PM_Data);
}

c_dlg_pm_data::~c_dlg_pm_data() = default;

// A count of 0 for the second series means one series; a failed read clears both series and gives
// zero rows. With two series the longer count sets the rows: counts 100 and 150 give 150 rows, and
// rows 100 to 149 show "----" for the first series and the difference.
bool c_dlg_pm_data::set_data(bool isRecording, int32_t count1, int32_t index1, int32_t count2, int32_t index2)
{
    namespace cl = sd_card_layout;
    count1 = cl::clamp_count(count1);
    count2 = cl::clamp_count(count2);
    twoSeries_ = count2 != 0;
    series1_.clear();
    series2_.clear();
    // A first count of 0 skips the read and leaves series1_ empty, so every row shows "----".
    bool ok = count1 == 0 || sdcard_read_samples(isRecording, index1, count1, series1_);
    if (ok && twoSeries_)
        ok = sdcard_read_samples(false, index2, count2, series2_);
    rows_ = ok ? (twoSeries_ ? std::max(count1, count2) : count1) : 0;
    if (!ok) {
        series1_.clear();
        series2_.clear();
    }
    // One entry per row, handed to the table with rows_.
    rowIds_.assign(size_t(rows_), 1);

    const QStringList columns{tr("Nr"), tr("Dez"), tr("Hex"), tr("Dez"), tr("Hex"), tr("Diff")};
    static const quint16 widths[] = {50, 50, 50, 50, 50, 50};
    table_view_options options;
    tbwx_PM_Data->setup(0, nullptr, &columns, 0, widths, [](int, const void*) { return true; },
                        [this](int index, const void*, QStringList* texts) { rowText(index, texts); }, 0, &options);
    // The headers are set before the rows exist: resizing 1.8 million sections afterwards
    // costs more than filling them.
    tbwx_PM_Data->verticalHeader()->hide();
    tbwx_PM_Data->verticalHeader()->setDefaultSectionSize(18);
    tbwx_PM_Data->horizontalHeader()->setStretchLastSection(true);
    tbwx_PM_Data->set_array_geometry(rowIds_.data(), rows_, 1);
    tbwx_PM_Data->refill_rows(0);
    return ok;
}

// A missing sample shows "----". One series pads three blank columns. The difference is the second
// value minus the first: 1000 and 1200 give 200. 1234 shows as "04D2H".
void c_dlg_pm_data::rowText(int r, QStringList* texts) const
{
    texts->clear();
    const QString none = QStringLiteral("----");
    const bool has1 = r >= 0 && size_t(r) < series1_.size();
    const bool has2 = r >= 0 && size_t(r) < series2_.size();
    *texts << QString::number(r);
    if (has1)
        *texts << QString::number(series1_[size_t(r)]) << QString::asprintf("%04XH", unsigned(series1_[size_t(r)]));
    else
        *texts << none << none;
    if (!twoSeries_) {
        *texts << QStringLiteral(" ") << QStringLiteral(" ") << QStringLiteral(" ");
        return;
    }
    if (has2)
        *texts << QString::number(series2_[size_t(r)]) << QString::asprintf("%04XH", unsigned(series2_[size_t(r)]));
    else
        *texts << none << none;
    *texts << (has1 && has2 ? QString::number(int(series2_[size_t(r)]) - int(series1_[size_t(r)])) : none);
}
