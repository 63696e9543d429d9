/*
 * Times two data-set operations with Google Benchmark over an in-memory site list that siteList
 * builds before each timed loop, so only the loop body is measured. One locates a row by a string
 * field. The other builds and selects a two-field index, then drops it with timing paused, so
 * every iteration builds it from nothing.
 */
#include <benchmark/benchmark.h>

#include "data/ClientDataSet.h"

namespace {

// Builds n rows. Names and codes differ on every row, the finance center repeats every 37 rows,
// and the weight stays within 0..999.
std::unique_ptr<kv::ClientDataSet> siteList(int n)
{
    auto ds = std::make_unique<kv::ClientDataSet>();
    ds->createDataSet({{QStringLiteral("SITE_NAME"), kv::FieldType::String, 30},
                       {QStringLiteral("SITE_CODE"), kv::FieldType::String, 10},
                       {QStringLiteral("SUPERIOR_FINANCE_CENTER"), kv::FieldType::String, 30},
                       {QStringLiteral("WEIGHT"), kv::FieldType::Float}});
    kv::DataSet::ControlsDisabled still(*ds);
    for (int i = 0; i < n; ++i) {
        ds->append();
        ds->field(0)->setValue(QStringLiteral("网点%1").arg(i));
        ds->field(1)->setValue(QString::number(100000 + i));
        ds->field(2)->setValue(QStringLiteral("财务中心%1").arg(i % 37));
        ds->field(3)->setValue(double((i * 7919) % 1000));
        ds->post();
    }
    // Merged once, after every post, so the timed loops run over the loaded rows rather than a
    // list of pending appends.
    ds->mergeChangeLog();
    return ds;
}

// One locate by site name in the all-sites list, as the entry windows do once per record.
void BM_LocateSiteName10k(benchmark::State &state)
{
    auto ds = siteList(10000);
    int i = 0;
    for (auto _ : state) {
        // The target index (i*7)%10000 is always between 0 and 9999, so every name exists, and the
        // lookups jump across the list. For example, i=1429 gives 10003%10000=3.
        const bool found = ds->locate(QStringLiteral("SITE_NAME"), QStringLiteral("网点%1").arg((i++ * 7) % 10000));
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_LocateSiteName10k);

// Building a two-field temporary index (one field descending) over 100,000 rows.
void BM_TwoFieldIndex100k(benchmark::State &state)
{
    auto ds = siteList(100000);
    for (auto _ : state) {
        // The second string lists the index fields and the third the descending one. The fourth
        // member is left empty.
        ds->addIndex({QStringLiteral("SortIndexEh"), QStringLiteral("SUPERIOR_FINANCE_CENTER;WEIGHT"),
                      QStringLiteral("WEIGHT"), {}});
        ds->setIndexName(QStringLiteral("SortIndexEh"));
        // Pausing keeps the cost of deleting the index out of the measure, and leaves the next
        // iteration with no such index to rebuild.
        state.PauseTiming();
        ds->deleteIndex(QStringLiteral("SortIndexEh"));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TwoFieldIndex100k)->Unit(benchmark::kMillisecond);

} // namespace
