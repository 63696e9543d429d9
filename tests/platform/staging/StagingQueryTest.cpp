/*
 * Tests kv::StagingQuery as an editable dataset over the staging table. append, edit, post and
 * deleteRecord must reach the file before they return, and a refused write must leave the dataset
 * usable. Only single-table selects are writable, setSort reorders the open rows, and execSql runs
 * a statement and closes the query. The fixture extends StagingTest with the site layout plus two
 * upgrade columns and fills records through typed field setters. It checks results through a fresh
 * second connection, so only committed rows are seen.
 */
#include "StagingFixture.h"
#include "staging/StagingQuery.h"

using namespace kvtest;
using kv::StagingDatabase;
using kv::StagingQuery;

namespace {

class StagingQueryTest : public StagingTest {
protected:
    void SetUp() override
    {
        // The base SetUp must run first, because it opens db.
        StagingTest::SetUp();
        db->execute(kSiteCreate);
        db->execute(QStringLiteral("ALTER TABLE TAB_BIG_GOODS ADD BL_RECORD_AUDITOR  Decimal(1) NULL"));
        db->execute(QStringLiteral("ALTER TABLE TAB_BIG_GOODS ADD Big_Goods_Type VARCHAR(10) null"));
    }

    void fillRecord(StagingQuery &q, const QString &billCode, double weight)
    {
        q.fieldByName(QStringLiteral("BILL_CODE"))->setAsString(billCode);
        // The 500 ms part of the time is dropped on write; the post test shows the record reading
        // back whole seconds.
        q.fieldByName(QStringLiteral("SEND_DATE"))->setAsDateTime(QDateTime(QDate(2024, 3, 5), QTime(8, 7, 6, 500)));
        q.fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(weight);
        q.fieldByName(QStringLiteral("PIECE_NUMBER"))->setAsInteger(2);
        for (const char *c : {"DISPATCH_SITE", "SEND_SITE", "REGISTER_MAN", "SEND_FINANCE_CENTER",
                              "DISPATCH_FINANCE_CENTER", "DISPATCH_UNDERLING_SITE"})
            q.fieldByName(QString::fromLatin1(c))->setAsString(QStringLiteral("杭州"));
        q.fieldByName(QStringLiteral("BILL_CODE_SUB"))->setAsString(QStringLiteral(";123456;654321;"));
        q.fieldByName(QStringLiteral("Big_Goods_Type"))->setAsString(QStringLiteral("超重"));
    }

    // The staged rows as a second connection to the same file sees them.
    QStringList billCodesOnDisk(const QString &where = QString())
    {
        // A new connection on each call, closed at return, so it sees only what is committed in
        // the file.
        StagingDatabase other(path, kPassword);
        StagingQuery q(&other);
        q.setSql(QStringLiteral("select BILL_CODE from TAB_BIG_GOODS ") + where);
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.field(0)->asString();
        return out;
    }

    QStringList viewOrder(StagingQuery &q)
    {
        QStringList out;
        for (int i = 0; i < q.recordCount(); ++i)
            out << q.valueAt(i, q.fieldByName(QStringLiteral("BILL_CODE"))->index()).toString();
        return out;
    }
};

} // namespace

TEST_F(StagingQueryTest, PostAndDeleteAreOnDiskWhenTheyReturn)
{
    StagingQuery q(db.get());
    q.setSql(QStringLiteral("select * from TAB_BIG_GOODS"));
    q.open();
    // A plain 'select *' on one table is editable.
    ASSERT_TRUE(q.editable());

    q.append();
    fillRecord(q, QStringLiteral("123456"), 31.5);
    q.post();
    EXPECT_EQ(billCodesOnDisk(), QStringList{QStringLiteral("123456")});

    {
        StagingDatabase other(path, kPassword);
        StagingQuery check(&other);
        check.setSql(QStringLiteral("select * from TAB_BIG_GOODS"));
        check.open();
        ASSERT_EQ(check.recordCount(), 1);
        EXPECT_EQ(check.fieldByName(QStringLiteral("BILL_CODE"))->value(), QVariant(QStringLiteral("123456")));
        EXPECT_EQ(check.fieldByName(QStringLiteral("BILL_CODE_SUB"))->asString(), QStringLiteral(";123456;654321;"));
        EXPECT_EQ(check.fieldByName(QStringLiteral("SEND_DATE"))->asDateTime(), QDateTime(QDate(2024, 3, 5), QTime(8, 7, 6)));
        EXPECT_DOUBLE_EQ(check.fieldByName(QStringLiteral("WEIGHT"))->asFloat(), 31.5);
        EXPECT_EQ(check.fieldByName(QStringLiteral("PIECE_NUMBER"))->asInteger(), 2);
        EXPECT_EQ(check.fieldByName(QStringLiteral("Big_Goods_Type"))->asString(), QStringLiteral("超重"));
        // REMARK is never set by fillRecord, so it is stored as NULL.
        EXPECT_TRUE(check.fieldByName(QStringLiteral("REMARK"))->isNull());
    }
    // The record shows what the file holds: the time to the second.
    EXPECT_EQ(q.fieldByName(QStringLiteral("SEND_DATE"))->asDateTime(), QDateTime(QDate(2024, 3, 5), QTime(8, 7, 6)));

    q.append();
    fillRecord(q, QStringLiteral("B-2"), 40);
    q.post();
    q.first();
    q.edit();
    q.fieldByName(QStringLiteral("REMARK"))->setAsString(QStringLiteral("改过"));
    // The text "1" set on the Decimal column must be stored so that the filter BL_RECORD_AUDITOR=1
    // matches it.
    q.fieldByName(QStringLiteral("BL_RECORD_AUDITOR"))->setAsString(QStringLiteral("1"));
    q.post();
    EXPECT_EQ(billCodesOnDisk(QStringLiteral("where REMARK='改过' and BL_RECORD_AUDITOR=1")),
              QStringList{QStringLiteral("123456")});

    q.first();
    // The first record in natural order is 123456, so B-2 is the row that remains.
    q.deleteRecord();
    EXPECT_EQ(billCodesOnDisk(), QStringList{QStringLiteral("B-2")});

    // Changing the key itself is written back too: rows are found by rowid, not by key.
    q.first();
    q.edit();
    q.fieldByName(QStringLiteral("BILL_CODE"))->setAsString(QStringLiteral("B-3"));
    q.post();
    EXPECT_EQ(billCodesOnDisk(), QStringList{QStringLiteral("B-3")});
}

TEST_F(StagingQueryTest, RefusedWriteLeavesRecordInEdit)
{
    StagingQuery q(db.get());
    q.setSql(QStringLiteral("select * from TAB_BIG_GOODS"));
    q.open();
    q.append();
    fillRecord(q, QStringLiteral("K1"), 31);
    q.post();
    q.append();
    fillRecord(q, QStringLiteral("K1"), 32); // duplicate key
    // The duplicate key is refused at post. The record stays in Insert, so cancel can discard it,
    // and the failed row is added neither to the dataset nor to the file.
    EXPECT_FALSE(errorOf([&] { q.post(); }).isEmpty());
    EXPECT_EQ(q.state(), kv::DataSetState::Insert);
    q.cancel();
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(billCodesOnDisk(), QStringList{QStringLiteral("K1")});
}

TEST_F(StagingQueryTest, OnlySingleTableSelectsCanBeEdited)
{
    stage(QStringLiteral("E1"), 31);
    const char *readOnly[] = {
        "select count(*) as N from TAB_BIG_GOODS",
        "select BILL_CODE, Max(WEIGHT) from TAB_BIG_GOODS",
        "select BILL_CODE, sum(WEIGHT) as W from TAB_BIG_GOODS group by BILL_CODE",
        "select a.BILL_CODE, b.WEIGHT from TAB_BIG_GOODS a join TAB_BIG_GOODS b on a.BILL_CODE=b.BILL_CODE",
        "select distinct BILL_CODE from TAB_BIG_GOODS",
    };
    for (const char *sql : readOnly) {
        SCOPED_TRACE(sql);
        StagingQuery q(db.get());
        q.setSql(QString::fromLatin1(sql));
        q.open();
        EXPECT_FALSE(q.editable());
        // edit and setAsString still work in memory on these results. The refusal comes only at
        // post and deleteRecord, and the file keeps E1.
        q.first();
        q.edit();
        q.field(0)->setAsString(QStringLiteral("99"));
        EXPECT_FALSE(errorOf([&] { q.post(); }).isEmpty());
        q.cancel();
        EXPECT_FALSE(errorOf([&] { q.deleteRecord(); }).isEmpty());
    }
    EXPECT_EQ(billCodesOnDisk(), QStringList{QStringLiteral("E1")});

    // A plain select with a where clause, an alias and a computed column still writes its columns.
    StagingQuery q(db.get());
    q.setSql(QStringLiteral("select t.BILL_CODE, t.WEIGHT, WEIGHT * 2 as DOUBLE_WEIGHT from TAB_BIG_GOODS t where t.WEIGHT > 30 order by BILL_CODE, WEIGHT"));
    q.open();
    // The table alias, the where clause, the order by and the computed column keep the query
    // editable for its plain columns.
    ASSERT_TRUE(q.editable());
    // The computed column's type is reported as Float, the type of WEIGHT * 2.
    EXPECT_EQ(q.fieldByName(QStringLiteral("DOUBLE_WEIGHT"))->dataType(), kv::FieldType::Float);
    q.edit();
    q.fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(45);
    // E1 is the only row, with weight 31 > 30. The post writes WEIGHT back through the alias t.
    q.post();
    EXPECT_EQ(billCodesOnDisk(QStringLiteral("where WEIGHT=45")), QStringList{QStringLiteral("E1")});
    q.edit();
    q.fieldByName(QStringLiteral("DOUBLE_WEIGHT"))->setAsFloat(1);
    EXPECT_FALSE(errorOf([&] { q.post(); }).isEmpty()) << "a computed column cannot be written";
}

TEST_F(StagingQueryTest, SortTextOrdersRowsAndEmptyRestoresNaturalOrder)
{
    // Natural order is the order of staging.
    stage(QStringLiteral("C3"), 40, QStringLiteral("b"));
    stage(QStringLiteral("A1"), 35, QStringLiteral("a"));
    stage(QStringLiteral("B2"), 50, QStringLiteral("b"));
    stage(QStringLiteral("a0"), 60, QStringLiteral("a"));
    StagingQuery q(db.get());
    q.setSql(QStringLiteral("select * from TAB_BIG_GOODS"));
    q.open();
    const QStringList natural{"C3", "A1", "B2", "a0"};
    ASSERT_EQ(viewOrder(q), natural);

    struct Case {
        const char *sort;
        QStringList order;
    };
    // The expected orders show a case-insensitive comparison: 'a0' comes before 'A1' because a0 <
    // a1. With two keys, 'DISPATCH_SITE, WEIGHT DESC' gives site a as a0(60), A1(35), then site b
    // as B2(50), C3(40).
    const Case cases[] = {
        {"BILL_CODE", {"a0", "A1", "B2", "C3"}},
        {"BILL_CODE DESC", {"C3", "B2", "A1", "a0"}},
        {"WEIGHT DESC", {"a0", "B2", "C3", "A1"}},
        {"DISPATCH_SITE, WEIGHT DESC", {"a0", "A1", "B2", "C3"}},
        {"dispatch_site desc,  weight asc", {"C3", "B2", "A1", "a0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sort);
        q.setSort(QString::fromLatin1(c.sort));
        EXPECT_EQ(viewOrder(q), c.order);
        // sort() returns the text exactly as it was set, including its case and blanks.
        EXPECT_EQ(q.sort(), QString::fromLatin1(c.sort));
    }

    q.setSort(QStringLiteral("BILL_CODE, WEIGHT DESC"));
    EXPECT_EQ(viewOrder(q), (QStringList{"a0", "A1", "B2", "C3"}));
    // An empty sort returns the rows to staging order.
    q.setSort(QString());
    EXPECT_EQ(viewOrder(q), natural);
    EXPECT_TRUE(q.sort().isEmpty());

    // An unknown field is refused with its name in the message, and the previous order stays in
    // place.
    const QString bad = errorOf([&] { q.setSort(QStringLiteral("BILL_CODE, NO_SUCH_FIELD DESC")); });
    EXPECT_TRUE(bad.contains(QStringLiteral("NO_SUCH_FIELD"))) << bad.toStdString();
    EXPECT_EQ(viewOrder(q), natural);

    q.setSort(QStringLiteral("WEIGHT"));
    // close clears the sort.
    q.close();
    EXPECT_TRUE(q.sort().isEmpty()) << "the sort belongs to the open dataset";
}

TEST_F(StagingQueryTest, InsertUnderTransactionIsVisibleAfterCommit)
{
    StagingQuery q(db.get());
    q.setSql(QStringLiteral("select * from TAB_BIG_GOODS"));
    q.open();
    {
        StagingDatabase::Transaction tx(*db);
        for (int i = 0; i < 5; ++i) {
            q.append();
            fillRecord(q, QStringLiteral("T%1").arg(i), 31 + i);
            q.post();
        }
        // The posts went through db's open transaction, so a second connection sees none of the
        // five rows until the commit.
        EXPECT_TRUE(billCodesOnDisk().isEmpty());
        tx.commit();
    }
    EXPECT_EQ(billCodesOnDisk().size(), 5);
}

TEST_F(StagingQueryTest, ExecSqlClosesAndRuns)
{
    stage(QStringLiteral("X1"), 31);
    stage(QStringLiteral("X2"), 32);
    StagingQuery q(db.get());
    q.setSql(QStringLiteral("select * from TAB_BIG_GOODS"));
    q.open();
    // execSql returns the number of rows changed, closes the dataset and keeps the statement as
    // sql(). That is why the later open fails: a delete returns no rows.
    EXPECT_EQ(q.execSql(QStringLiteral("DELETE  FROM TAB_BIG_GOODS WHERE BILL_CODE = 'X1'")), 1);
    EXPECT_FALSE(q.active());
    EXPECT_EQ(q.sql(), QStringLiteral("DELETE  FROM TAB_BIG_GOODS WHERE BILL_CODE = 'X1'"));
    EXPECT_FALSE(errorOf([&] { q.open(); }).isEmpty()) << "a statement without rows is not a record set";
    EXPECT_EQ(billCodesOnDisk(), QStringList{QStringLiteral("X2")});
}
