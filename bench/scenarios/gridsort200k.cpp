// The shared grid over 200,000 big-goods rows, shown with its footer sums: the dispatch site's
// title is marked, the weight's is Ctrl+clicked, and the grid sorts by both and repaints. The
// reference is std::stable_sort of the same two keys, taken out of the rows beforehand.
#include "gridsort200k.h"

#include <QApplication>
#include <algorithm>
#include <vector>

#include "BigGoodsRows.h"
#include "Scenario.h"
#include "ui/DBGrid.h"

// Times the grid's two-key sort as the median of five runs, and divides it by the median of five
// std::stable_sort runs over the same keys, so a result above 1 means the grid took longer than
// the reference.
double scenarioGridSort200k()
{
    constexpr int kRows = 200000;
    kvbench::BigGoodsRows rows(kRows);
    rows.open();
    kv::DataSource source;
    source.setDataSet(&rows);

    kv::DBGrid grid;
    grid.setFooterRowCount(2);
    const kv::GridFooter sum{Qt::AlignRight, kv::FooterValueType::Sum, {}};
    const auto titled = [](const char *t) { return kv::GridFooter{Qt::AlignLeft, kv::FooterValueType::StaticText, QString::fromUtf8(t)}; };
    // Each column with footers lists two entries, one for each footer row set above: row 0 holds a
    // left-aligned title text, and row 1 holds the record count or a right-aligned sum.
    grid.setColumns({{"BILL_CODE", "单号", 90, true, false, false, {titled("记录数"), {Qt::AlignCenter, kv::FooterValueType::RecordCount, {}}}},
                     {"SEND_DATE", "寄件日期", 120},
                     {"WEIGHT", "重量", 65, true, false, false, {titled("重量"), sum}},
                     {"PIECE_NUMBER", "件数", 65, true, false, false, {titled("件数"), sum}},
                     {"DISPATCH_SITE", "派件网点", 80},
                     {"SEND_SITE", "寄件网点", 80},
                     {"BIG_GOODS_FEE", "大货费", 65, true, false, false, {titled("大货费"), sum}},
                     {"CENTER_ACCEPT_FEE", "中心收大货费", 80, true, false, false, {titled("中心收大货费"), sum}},
                     {"Big_Goods_Type", "大货类型", 70},
                     {"BL_RECORD_AUDITOR", "入帐标识", 60, true, true, true}});
    for (kv::GridColumn *c : grid.columns())
        c->setTitleButton(true);
    grid.setDataSource(&source);
    grid.resize(1000, 600);
    grid.show();
    // Lets the grid bind and paint once before any clock starts, so the first paint is not part of
    // a timed run.
    QApplication::processEvents();

    kv::GridColumn *site = grid.columnByField(QStringLiteral("DISPATCH_SITE"));
    kv::GridColumn *weight = grid.columnByField(QStringLiteral("WEIGHT"));
    // The field indexes are looked up once, so the order check and the reference can read values
    // by index.
    const int siteField = rows.findField(QStringLiteral("DISPATCH_SITE"))->index();
    const int weightField = rows.findField(QStringLiteral("WEIGHT"))->index();

    const double ours = kvbench::medianSeconds(
        5,
        [&] {
            // The setup of each run restores the natural order and marks the site column, so every
            // timed click starts from the same unsorted rows with one key already marked.
            grid.clearSortMarkers();
            grid.applySort(); // back to the natural order
            grid.setSortMarker(site, kv::SortMarker::Down);
            QApplication::processEvents();
        },
        [&] {
            // Only the Ctrl+click that adds the weight key is timed, together with the repaint
            // that processEvents performs.
            grid.titleClick(weight, Qt::ControlModifier);
            QApplication::processEvents();
        });
    // Checks the order left by the last run: sites must not descend, and equal sites must not have
    // descending weights. For example, ("A", 5) followed by ("A", 3) aborts.
    for (int r = 1; r < rows.recordCount(); ++r) {
        const int c = rows.valueAt(r - 1, siteField).toString().compare(rows.valueAt(r, siteField).toString());
        if (c > 0 || (c == 0 && rows.valueAt(r - 1, weightField).toDouble() > rows.valueAt(r, weightField).toDouble()))
            qFatal("gridsort200k: rows are not in order");
    }

    // The keys are taken from the natural order, the same order each of the grid's runs starts
    // from.
    grid.clearSortMarkers();
    grid.applySort();
    struct Key {
        QString site;
        double weight;
        int row;
    };
    std::vector<Key> natural;
    natural.reserve(kRows);
    for (int r = 0; r < rows.recordCount(); ++r)
        natural.push_back({rows.valueAt(r, siteField).toString(), rows.valueAt(r, weightField).toDouble(), r});
    std::vector<Key> work;
    const double reference = kvbench::medianSeconds(
        5, [&] { work = natural; },
        [&] {
            std::stable_sort(work.begin(), work.end(), [](const Key &a, const Key &b) {
                const int c = a.site.compare(b.site);
                // Compares the site first and lets the weight break ties, the same rule the check
                // above applies.
                return c != 0 ? c < 0 : a.weight < b.weight;
            });
        });
    return ours / reference;
}

namespace {
kvbench::RegisterScenario registerGridSort(QStringLiteral("gridsort200k"), scenarioGridSort200k);
}
