/*
 * Tests how sort markers on a TDataView grid become sort settings and sorted rows. stagingSortText
 * and sortIndexFields turn the marked columns into text, in the order they were marked. applySort
 * and titleClick then sort through the features registered for the dataset's class. A
 * ClientDataSet gets one temporary index, a StagingQuery gets its sort text or a new ORDER BY, and
 * a dataset with no features is sorted by the grid's own keys. Other tests cover the registry
 * lookup, the empty filter and withOrderBy.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "data/ClientDataSet.h"
#include "frames/SortFeatures.h"
#include "frames/frame_DataView.h"
#include "staging/StagingQuery.h"
#include "support/RecordingDialogs.h"
#include "support/QtPrinters.h"

using namespace kv;


namespace {

// The result is used without a null check, so every name passed here must exist in the dataset.
Field *fld(DataSet &ds, const char *name) { return ds.fieldByName(QString::fromLatin1(name)); }

struct Row3 {
    const char *bill;
    const char *site;
    double weight;
};
// Two sites, each with two rows. The four weights differ, so every weight order is total.
const Row3 kRows[] = {{"B1", "杭州", 50}, {"B2", "上海", 40}, {"B3", "杭州", 30}, {"B4", "上海", 45}};

// Creates three fields, appends and posts one record per row, then merges the change log once all
// rows are in.
void fillClient(ClientDataSet &ds)
{
    ds.createDataSet({{QStringLiteral("BILL_CODE"), FieldType::String, 20},
                      {QStringLiteral("DISPATCH_SITE"), FieldType::String, 30},
                      {QStringLiteral("WEIGHT"), FieldType::Float}});
    for (const Row3 &r : kRows) {
        ds.append();
        fld(ds, "BILL_CODE")->setAsString(QString::fromUtf8(r.bill));
        fld(ds, "DISPATCH_SITE")->setAsString(QString::fromUtf8(r.site));
        fld(ds, "WEIGHT")->setAsFloat(r.weight);
        ds.post();
    }
    ds.mergeChangeLog();
}

// Reads BILL_CODE row by row with valueAt, giving the order the dataset currently presents.
QStringList bills(DataSet &ds)
{
    QStringList out;
    const int f = fld(ds, "BILL_CODE")->index();
    for (int r = 0; r < ds.recordCount(); ++r)
        out << valueToText(ds.valueAt(r, f));
    return out;
}

// A data view whose grid has the three columns, each a title button.
struct View {
    // frameCreated runs after setColumns, so the columns already exist when the frame finishes
    // setting up.
    View()
    {
        view.setObjectName(QStringLiteral("DataView1"));
        view.DataViewGrid->setColumns({{"BILL_CODE", "单号", 65}, {"DISPATCH_SITE", "派件网点", 65}, {"WEIGHT", "重量", 65}});
        view.frameCreated();
    }
    GridColumn *col(const char *field) { return view.DataViewGrid->columnByField(QString::fromLatin1(field)); }
    // Clears first so each case starts with no markers. The true flag lets markers add up, so the
    // list order becomes the key order.
    void mark(const std::vector<std::pair<const char *, SortMarker>> &marks)
    {
        view.DataViewGrid->clearSortMarkers();
        for (const auto &[field, marker] : marks)
            view.DataViewGrid->setSortMarker(col(field), marker, true);
    }
    TDataView view;
};

// In the cases, Up maps to DESC and Down to ascending. descFields lists only the Up fields.
struct MarkCase {
    std::vector<std::pair<const char *, SortMarker>> marks;
    const char *adoText;
    const char *indexFields;
    const char *descFields;
    QStringList order; // of the four rows, sorted that way
};

// Worked case: DISPATCH_SITE Up, WEIGHT Up, BILL_CODE Down gives 上海 before 杭州. Each site's rows
// come out heavier first: B4 (45), B2 (40), then B1 (50), B3 (30). With no marks, rows keep
// insertion order.
const std::vector<MarkCase> &markCases()
{
    static const std::vector<MarkCase> cases = {
        {{{"BILL_CODE", SortMarker::Down}, {"WEIGHT", SortMarker::Up}}, "BILL_CODE, WEIGHT DESC", "BILL_CODE;WEIGHT", "WEIGHT",
         {"B1", "B2", "B3", "B4"}},
        {{{"WEIGHT", SortMarker::Up}}, "WEIGHT DESC", "WEIGHT", "WEIGHT", {"B1", "B4", "B2", "B3"}},
        {{{"DISPATCH_SITE", SortMarker::Down}, {"WEIGHT", SortMarker::Down}}, "DISPATCH_SITE, WEIGHT", "DISPATCH_SITE;WEIGHT", "",
         {"B3", "B1", "B2", "B4"}}, // sites in pinyin order: 杭州 (hang) before 上海 (shang)
        {{{"DISPATCH_SITE", SortMarker::Up}, {"WEIGHT", SortMarker::Up}, {"BILL_CODE", SortMarker::Down}},
         "DISPATCH_SITE DESC, WEIGHT DESC, BILL_CODE", "DISPATCH_SITE;WEIGHT;BILL_CODE", "DISPATCH_SITE;WEIGHT",
         {"B4", "B2", "B1", "B3"}},
        {{{"WEIGHT", SortMarker::Down}, {"DISPATCH_SITE", SortMarker::Down}}, "WEIGHT, DISPATCH_SITE",
         "WEIGHT;DISPATCH_SITE", "", {"B3", "B2", "B4", "B1"}},
        {{}, "", "", "", {"B1", "B2", "B3", "B4"}},
    };
    return cases;
}

} // namespace

// The texts keep the order in which the columns were marked, not the display order.
TEST(SortFeatures, TextsAndIndexFieldsFollowTheMarks)
{
    View v;
    for (const MarkCase &c : markCases()) {
        SCOPED_TRACE(c.adoText);
        v.mark(c.marks);
        const QList<GridColumn *> marked = v.view.DataViewGrid->sortMarkedColumns();
        EXPECT_EQ(stagingSortText(marked), QString::fromLatin1(c.adoText));
        QString fields, desc;
        sortIndexFields(marked, fields, desc);
        EXPECT_EQ(fields, QString::fromLatin1(c.indexFields));
        EXPECT_EQ(desc, QString::fromLatin1(c.descFields));
    }
}

TEST(SortFeatures, ClientDataSetSortsThroughOneTemporaryIndex)
{
    ClientDataSet ds;
    fillClient(ds);
    // A second index, used to prove that sorting replaces only its own index.
    ds.addIndex({QStringLiteral("BY_SITE"), QStringLiteral("DISPATCH_SITE"), {}, {}});
    View v;
    v.view.DS->setDataSet(&ds);
    for (const MarkCase &c : markCases()) {
        SCOPED_TRACE(c.adoText);
        // Moves off the first record so that recNo() == 1 afterwards shows the sort moved back to
        // the first record.
        ds.last();
        v.mark(c.marks);
        v.view.DataViewGrid->applySort();
        EXPECT_EQ(bills(ds), c.order);
        // Any non-empty index field text means a sort index is expected. The case with no marks
        // expects no active index.
        const bool any = *c.indexFields;
        EXPECT_EQ(ds.indexName(), any ? QString::fromLatin1(kSortIndexName) : QString());
        EXPECT_EQ(ds.indexNames().count(QString::fromLatin1(kSortIndexName)), any ? 1 : 0) << "replaced, not added";
        EXPECT_TRUE(ds.hasIndex(QStringLiteral("BY_SITE"))) << "other indexes stay";
        EXPECT_EQ(ds.recNo(), 1) << "a sort goes to the first record";
    }
    // A title click takes the same road.
    v.view.DataViewGrid->clearSortMarkers();
    // With no markers, a WEIGHT title click sorts ascending: 30, 40, 45, 50 gives B3, B2, B4, B1.
    v.view.DataViewGrid->titleClick(v.col("WEIGHT"));
    EXPECT_EQ(ds.indexName(), QString::fromLatin1(kSortIndexName));
    EXPECT_EQ(bills(ds), (QStringList{"B3", "B2", "B4", "B1"}));
}

TEST(SortFeatures, StagingQuerySortsThroughItsSortText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The database file lives in the temporary directory, so it goes away with dir.
    StagingDatabase db(dir.filePath(QStringLiteral("LocalData.mdb")), QStringLiteral("{5A1C93D0-7E2F-4D61-"));
    db.execute(QStringLiteral("create table TAB_BIG_GOODS (BILL_CODE VARCHAR(20) not null, DISPATCH_SITE VARCHAR(30), "
                              "WEIGHT float, PRIMARY KEY (BILL_CODE))"));
    for (const Row3 &r : kRows)
        db.execute(QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, DISPATCH_SITE, WEIGHT) values ('%1', '%2', %3)")
                       .arg(QString::fromUtf8(r.bill), QString::fromUtf8(r.site))
                       .arg(r.weight));
    StagingQuery query(&db);
    query.setSql(QStringLiteral("select * from TAB_BIG_GOODS"));
    query.open();
    View v;
    v.view.DS->setDataSet(&query);
    for (const MarkCase &c : markCases()) {
        SCOPED_TRACE(c.adoText);
        v.mark(c.marks);
        v.view.DataViewGrid->applySort();
        // A local sort only sets the query's sort text, which matches the ADO-style text from the
        // cases.
        EXPECT_EQ(query.sort(), QString::fromLatin1(c.adoText));
        EXPECT_EQ(bills(query), c.order);
    }

    // A sort that is not local asks the store again, in the new order.
    v.mark({{"WEIGHT", SortMarker::Up}});
    // A sort that is not local goes into the SQL as an ORDER BY instead.
    v.view.DataViewGrid->setSortLocal(false);
    v.view.DataViewGrid->applySort();
    EXPECT_EQ(query.sql(), QStringLiteral("select * from TAB_BIG_GOODS order by WEIGHT DESC"));
    EXPECT_EQ(bills(query), (QStringList{"B1", "B4", "B2", "B3"}));
}

namespace {

// Adds only its own class name, so the lookup must walk up to ClientDataSet's features.
class LocalCopy : public ClientDataSet {
    Q_OBJECT
};

// Derives straight from DataSet, and doOpen supplies two fields and two rows. No features are
// registered for it.
class PlainRows : public DataSet {
    Q_OBJECT
protected:
    void doOpen(FieldDefs &defs, QVector<Row> &rows) override
    {
        defs = {{QStringLiteral("BILL_CODE"), FieldType::String, 20}, {QStringLiteral("WEIGHT"), FieldType::Float}};
        rows = {{QStringLiteral("B1"), 5.0}, {QStringLiteral("B2"), 9.0}};
    }
};

// Rows of a class with features of its own, registered once for the whole run (the registry
// has no unregistration).
class CountedRows : public PlainRows {
    Q_OBJECT
};

// Never reset, so the test compares against a value read just before the click.
int g_countedSorts = 0;

struct Counting : DataSetFeatures {
    // Only counts calls and does not sort, so the rows keep their order.
    void applySorting(QObject *, DataSet *, bool) override { ++g_countedSorts; }
};

} // namespace

TEST(SortFeatures, RegistryFindsTheNearestRegisteredClass)
{
    ClientDataSet cds;
    LocalCopy copy;
    StagingQuery query;
    PlainRows plain;
    EXPECT_NE(dataSetFeaturesFor(&cds), nullptr);
    EXPECT_EQ(dataSetFeaturesFor(&copy), dataSetFeaturesFor(&cds)) << "a derived class gets its base's features";
    EXPECT_NE(dataSetFeaturesFor(&query), nullptr);
    EXPECT_NE(dataSetFeaturesFor(&query), dataSetFeaturesFor(&cds));
    EXPECT_EQ(dataSetFeaturesFor(&plain), nullptr);

    // A dataset without features is sorted by the grid's own keys.
    plain.open();
    View v;
    v.view.DS->setDataSet(&plain);
    v.view.DataViewGrid->titleClick(v.col("WEIGHT"));
    // Two clicks on the same title end in descending order, so weight 9 (B2) comes before 5 (B1).
    v.view.DataViewGrid->titleClick(v.col("WEIGHT"));
    EXPECT_EQ(bills(plain), (QStringList{"B2", "B1"}));

    // A class registered later gets its own features, and so do its subclasses.
    static const bool registered = [] {
        registerDataSetFeatures(CountedRows::staticMetaObject.className(), std::make_shared<Counting>());
        return true;
    }();
    ASSERT_TRUE(registered);
    EXPECT_EQ(dataSetFeaturesFor(&plain), nullptr) << "the base class stays without";
    CountedRows counted;
    counted.open();
    v.view.DS->setDataSet(&counted);
    const int before = g_countedSorts;
    v.view.DataViewGrid->titleClick(v.col("BILL_CODE"));
    EXPECT_EQ(g_countedSorts, before + 1);
    EXPECT_EQ(bills(counted), (QStringList{"B1", "B2"})) << "the features did the sorting (here: none)";
}

// An empty expression becomes the filter "1=1", which keeps all four rows. "WEIGHT > 42" keeps B1
// (50) and B4 (45) and raises no dialog.
TEST(SortFeatures, ClientDataSetFilterPassesEverythingWhenEmpty)
{
    kvtest::DialogsScope dialogs;
    ClientDataSet ds;
    fillClient(ds);
    View v;
    v.view.DS->setDataSet(&ds);
    v.view.DataViewGrid->setFilterExpression(QString());
    v.view.DataViewGrid->applyFilter();
    EXPECT_EQ(ds.filter(), QStringLiteral("1=1"));
    EXPECT_EQ(ds.recordCount(), 4);
    v.view.DataViewGrid->setFilterExpression(QStringLiteral("WEIGHT > 42"));
    v.view.DataViewGrid->applyFilter();
    EXPECT_EQ(bills(ds), (QStringList{"B1", "B4"}));
    EXPECT_TRUE(dialogs->messages.isEmpty());
}

// Cases: only the top-level ORDER BY is replaced, matched in any case with any spacing. Matches
// inside subqueries and string literals are ignored. An empty order removes the clause, and a word
// such as border_by is not a match.
TEST(SortFeatures, OrderByIsReplacedAtTheOutermostLevel)
{
    const struct {
        const char *sql, *order, *result;
    } cases[] = {
        {"select * from T", "A", "select * from T order by A"},
        {"select * from T order by B", "A DESC", "select * from T order by A DESC"},
        {"select * from T ORDER  BY b, c ", "A", "select * from T order by A"},
        {"select (select max(x) from U order by x) m from T where n='order by'", "A",
         "select (select max(x) from U order by x) m from T where n='order by' order by A"},
        {"select * from T order by B", "", "select * from T"},
        {"select border_by from T", "A", "select border_by from T order by A"},
    };
    // Streams the input SQL with each failure to show which case broke.
    for (const auto &c : cases)
        EXPECT_EQ(withOrderBy(QString::fromLatin1(c.sql), QString::fromLatin1(c.order)), QString::fromLatin1(c.result))
            << c.sql;
}

#include "sortfeatures_test.moc"
