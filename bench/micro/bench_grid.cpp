#include <QApplication>
#include <benchmark/benchmark.h>

#include "../scenarios/BigGoodsRows.h"
#include "ui/DBGrid.h"

namespace {

constexpr int kRows = 200000;

kvbench::BigGoodsRows &rows200k()
{
    static kvbench::BigGoodsRows *rows = [] {
        auto *r = new kvbench::BigGoodsRows(kRows);
        r->open();
        return r;
    }();
    return *rows;
}

QVector<kv::ModelColumn> allColumns()
{
    QVector<kv::ModelColumn> cols;
    for (const kv::FieldDef &d : kvbench::BigGoodsRows::defs())
        cols.append({d.name, d.name, false, false});
    return cols;
}

// The model over 200,000 rows: columns resolved, rows counted, one screenful of cells read.
void BM_GridModelBuild200k(benchmark::State &state)
{
    kvbench::BigGoodsRows &rows = rows200k();
    for (auto _ : state) {
        kv::DataSetModel model;
        model.setColumns(allColumns());
        model.setDataSet(&rows);
        for (int r = 0; r < 40; ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                benchmark::DoNotOptimize(model.data(model.index(r, c)));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_GridModelBuild200k)->Unit(benchmark::kMicrosecond);

// A grid with the big-goods columns bound to 200,000 rows: the model and the views' sections.
void BM_GridBind200k(benchmark::State &state)
{
    kvbench::BigGoodsRows &rows = rows200k();
    kv::DataSource source;
    source.setDataSet(&rows);
    QVector<kv::GridColumnDef> defs;
    for (const kv::FieldDef &d : kvbench::BigGoodsRows::defs())
        defs.append({d.name, d.name, 64});
    for (auto _ : state) {
        kv::DBGrid grid;
        grid.setColumns(defs);
        grid.setDataSource(&source);
        benchmark::DoNotOptimize(grid.model()->rowCount());
    }
}
BENCHMARK(BM_GridBind200k)->Unit(benchmark::kMillisecond);

// The four footer sums of the query windows (weight, pieces, big-goods fee, center fee) worked
// out afresh over 200,000 rows.
void BM_GridFooterSums200k(benchmark::State &state)
{
    kvbench::BigGoodsRows &rows = rows200k();
    kv::SumList sums;
    sums.setDataSet(&rows);
    QStringList fields;
    for (const char *f : kvbench::kSumFields)
        fields << QString::fromLatin1(f);
    sums.setFields(fields);
    for (auto _ : state) {
        sums.invalidate();
        sums.recompute();
        benchmark::DoNotOptimize(sums.sum(fields[0]));
    }
}
BENCHMARK(BM_GridFooterSums200k)->Unit(benchmark::kMillisecond);

} // namespace
