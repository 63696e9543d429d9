/*
 * Exercises kv::StagingDatabase and kv::StagingQuery against a real staging file that the
 * StagingTest fixture creates for each test. The tests fall into three groups. The first covers
 * the file itself: folder creation, no readable text on disk, and password handling. The second
 * covers schema statements: the site and center create statements, column upgrades, adding
 * not-null columns to tables that hold rows, and dropping and re-adding a column. The third covers
 * stored values and transactions. The helpers look columns up by name, read one value through
 * StagingDatabase::Statement, and replay an upgrade list that adds each column only when columns()
 * does not report it yet, so a second replay changes nothing.
 */
#include <QDir>
#include <QFileInfo>

#include "StagingFixture.h"
#include "entry/CenterEntryStaging.h"
#include "staging/StagingQuery.h"
#include "util/SqlText.h"

using namespace kvtest;
using kv::FieldType;
using kv::StagingColumn;
using kv::StagingDatabase;

namespace {

// Matches names case-insensitively, so callers may pass names such as "tab_big_goods" or
// mixed-case columns. It returns a pointer into cols, so that vector must stay alive while the
// pointer is used, and it returns nullptr when no column matches.
const StagingColumn *find(const QVector<StagingColumn> &cols, const QString &name)
{
    for (const StagingColumn &c : cols)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Column names in table order. They are used only to print the actual layout when a column-count
// assertion fails.
QStringList names(const QVector<StagingColumn> &cols)
{
    QStringList out;
    for (const StagingColumn &c : cols)
        out << c.name;
    return out;
}

// One value read straight from the file.
QVariant scalar(StagingDatabase &db, const QString &sql)
{
    StagingDatabase::Statement q(db, sql);
    // Returns the first column of the first row, or an invalid QVariant when there is no row. The
    // sub-number test also expects an SQL NULL cell to read as invalid.
    return q.step() ? q.value(0) : QVariant();
}

// The center entry window's own migration list, in its order, each statement as the older
// workstations sent it.
QVector<std::pair<QString, QString>> centerMigrations()
{
    QVector<std::pair<QString, QString>> out;
    // Converts each migration's Latin-1 column name and statement into a QString pair, so the
    // center list can go through the same upgrade() as the site list.
    for (const kv::CenterEntryStaging::Migration &m : kv::CenterEntryStaging::migrations())
        out.append({QString::fromLatin1(m.column), QString::fromLatin1(m.statement)});
    return out;
}

// The site window's column upgrades, in its order.
const QVector<std::pair<QString, QString>> kSiteUpgrades = {
    {"BILL_CODE_SUB", "ALTER TABLE TAB_BIG_GOODS ADD BILL_CODE_SUB Memo NULL"},
    {"BL_RECORD_AUDITOR", "ALTER TABLE TAB_BIG_GOODS ADD BL_RECORD_AUDITOR Decimal(1) NULL"},
    {"Big_Goods_Type", "ALTER TABLE TAB_BIG_GOODS ADD Big_Goods_Type VARCHAR(10) null"},
};

// Re-reads the table's columns before every statement, so a column added earlier in the same list
// is seen. A statement runs only when its column is absent, which makes a replay harmless.
// Statements are sent unchanged, with their blanks and mixed-case null keywords.
void upgrade(StagingDatabase &db, const QVector<std::pair<QString, QString>> &list)
{
    for (const auto &[column, statement] : list)
        if (!find(db.columns(QStringLiteral("TAB_BIG_GOODS")), column))
            db.execute(statement);
}

} // namespace

// ------------------------------------------------------------------ the file

TEST_F(StagingTest, CreatesFolderAndEncryptedFile)
{
    // The fixture has already constructed the StagingDatabase, so the LocalData subfolder must
    // exist before any statement runs.
    EXPECT_TRUE(QFileInfo(path).dir().exists());
    db->execute(kSiteCreate);
    stage(QStringLiteral("PLAINTEXT-778899"), 31.5);
    // Committed pages wait in the write-ahead log until a checkpoint: encrypted there too.
    const QByteArray log = fileBytes(path + QStringLiteral("-wal"));
    // A non-empty log shows the row is still in the log and not yet checkpointed into the main
    // file, so the next check really inspects the log.
    EXPECT_FALSE(log.isEmpty());
    EXPECT_FALSE(log.contains("PLAINTEXT-778899"));
    db->close();
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal"))) << "closing folds the log into the file";

    // After close the row can live only in the main file. Its first 16 bytes must differ from the
    // standard SQLite header, and neither the row's text nor the table name may appear anywhere in
    // it.
    const QByteArray bytes = fileBytes(path);
    ASSERT_GE(bytes.size(), 16);
    EXPECT_NE(bytes.left(16), QByteArray("SQLite format 3\0", 16));
    EXPECT_FALSE(bytes.contains("PLAINTEXT-778899"));
    EXPECT_FALSE(bytes.contains("TAB_BIG_GOODS"));
}

TEST_F(StagingTest, WrongPasswordIsClearAndLeavesFileUntouched)
{
    db->execute(kSiteCreate);
    stage(QStringLiteral("A1"), 40);
    db->close();
    const QByteArray before = fileBytes(path);

    const QString wrong = QStringLiteral("{00000000-WRONG-PASS-");
    StagingDatabase other;
    // errorOf catches only kv::Error, so the refused open must raise that type. The message is
    // then checked for the expected fragment and for echoing neither password.
    const QString message = errorOf([&] { other.open(path, wrong); });
    EXPECT_TRUE(message.contains(QStringLiteral("密码错误"))) << message.toStdString();
    EXPECT_FALSE(message.contains(wrong));
    EXPECT_FALSE(message.contains(kPassword));
    EXPECT_FALSE(other.isOpen());
    // Byte-for-byte equality shows that a failed open writes nothing to the file.
    EXPECT_EQ(fileBytes(path), before);

    // The right password still opens it, rows intact.
    StagingDatabase again(path, kPassword);
    EXPECT_EQ(scalar(again, QStringLiteral("select count(*) from TAB_BIG_GOODS")).toLongLong(), 1);
}

TEST_F(StagingTest, EmptyPasswordIsRefused)
{
    StagingDatabase other;
    // The refusal must come before anything is created: the file must not exist afterwards.
    EXPECT_FALSE(errorOf([&] { other.open(dir.filePath(QStringLiteral("plain.mdb")), QString()); }).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("plain.mdb"))));
}

// ------------------------------------------------------------------ schema statements

TEST_F(StagingTest, SiteCreateThenUpgradesGiveTheFullRecord)
{
    db->execute(kSiteCreate);
    // The first probe's upgrade, with its two blanks, then the column upgrades.
    db->execute(QStringLiteral("ALTER TABLE TAB_BIG_GOODS ADD BL_RECORD_AUDITOR  Decimal(1) NULL"));
    upgrade(*db, kSiteUpgrades);

    const auto cols = db->columns(QStringLiteral("tab_big_goods"));
    // kSiteCreate has 21 columns. BL_RECORD_AUDITOR came from the statement above, and the upgrade
    // list adds only Big_Goods_Type, because its other two columns already exist: 21 + 1 + 1 = 23.
    ASSERT_EQ(cols.size(), 23) << names(cols).join(',').toStdString();
    EXPECT_EQ(cols.first().name, QStringLiteral("BILL_CODE"));
    EXPECT_EQ(cols.last().name, QStringLiteral("Big_Goods_Type"));

    // One row per checked column: the parsed FieldType, the length taken from VARCHAR(n) (0 where
    // the type has none), the not-null flag, and the declared type text with its original case,
    // e.g. "float" stays lowercase.
    struct Expect {
        const char *column;
        FieldType type;
        int size;
        bool notNull;
        const char *declared;
    };
    const Expect table[] = {
        {"BILL_CODE", FieldType::String, 20, true, "VARCHAR(20)"},
        {"SEND_DATE", FieldType::DateTime, 0, true, "DateTime"},
        {"WEIGHT", FieldType::Float, 0, false, "float"},
        {"PIECE_NUMBER", FieldType::Integer, 0, true, "integer"},
        {"ACCEPT_ADDRESS", FieldType::String, 100, false, "VARCHAR(100)"},
        {"BILL_CODE_SUB", FieldType::Memo, 0, false, "Memo"},
        {"BL_RECORD_AUDITOR", FieldType::Decimal, 0, false, "Decimal(1)"},
        {"Big_Goods_Type", FieldType::String, 10, false, "VARCHAR(10)"},
    };
    for (const Expect &e : table) {
        SCOPED_TRACE(e.column);
        const StagingColumn *c = find(cols, QString::fromLatin1(e.column));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->type, e.type);
        EXPECT_EQ(c->size, e.size);
        EXPECT_EQ(c->notNull, e.notNull);
        EXPECT_EQ(c->declaredType, QString::fromLatin1(e.declared));
    }
    EXPECT_TRUE(find(cols, QStringLiteral("BILL_CODE"))->primaryKey);
    // Decimal(1) reports size 0 but precision 1: the number in brackets goes to precision for
    // decimals and to size for VARCHAR.
    EXPECT_EQ(find(cols, QStringLiteral("BL_RECORD_AUDITOR"))->precision, 1);

    // Running the upgrades again changes nothing.
    upgrade(*db, kSiteUpgrades);
    EXPECT_EQ(db->columns(QStringLiteral("TAB_BIG_GOODS")).size(), 23);

    // The primary key holds.
    stage(QStringLiteral("DUP1"), 31);
    // The same BILL_CODE a second time must raise a kv::Error.
    EXPECT_FALSE(errorOf([&] { stage(QStringLiteral("DUP1"), 32); }).isEmpty());
}

TEST_F(StagingTest, OlderTableGetsNewerColumnsAndKeepsItsRows)
{
    // An early layout: only the first columns.
    db->execute(QStringLiteral(
        "create table TAB_BIG_GOODS(BILL_CODE   VARCHAR(20) not null, SEND_DATE  DateTime not null, "
        "WEIGHT float, PIECE_NUMBER integer not null, DISPATCH_SITE VARCHAR(30) not null, "
        "REGISTER_MAN VARCHAR(30) not null, PRIMARY KEY (BILL_CODE) )"));
    // The leading zeros in '000123' and the text date are read back below through StagingQuery.
    db->execute(QStringLiteral("insert into TAB_BIG_GOODS values ('000123', '2024-03-05 08:07:06', 35.5, 2, '杭州', '张三')"));
    db->execute(QStringLiteral("insert into TAB_BIG_GOODS values ('B2', '2024-03-06 09:00:00', 81, 1, '宁波', '李四')"));

    upgrade(*db, centerMigrations()); // several "not null" additions to a table holding rows
    upgrade(*db, kSiteUpgrades);

    const auto cols = db->columns(QStringLiteral("TAB_BIG_GOODS"));
    // The early layout's 6 columns plus those the two lists add. A column named by both lists is
    // added only once, because upgrade() checks for it first.
    EXPECT_EQ(cols.size(), 6 + 15 + 1) << names(cols).join(',').toStdString();
    EXPECT_TRUE(find(cols, QStringLiteral("BILL_CODE_SUB"))->isMemo());
    // DISPATCH_FEE comes from the center migrations with a scale of 2, though kSiteCreate declares
    // it as float.
    EXPECT_EQ(find(cols, QStringLiteral("DISPATCH_FEE"))->scale, 2);

    kv::StagingQuery q(db.get());
    q.setSql(QStringLiteral("select * from TAB_BIG_GOODS"));
    q.open();
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.fieldByName(QStringLiteral("BILL_CODE"))->asString(), QStringLiteral("000123"));
    EXPECT_DOUBLE_EQ(q.fieldByName(QStringLiteral("WEIGHT"))->asFloat(), 35.5);
    EXPECT_EQ(q.fieldByName(QStringLiteral("SEND_DATE"))->asDateTime(),
              QDateTime(QDate(2024, 3, 5), QTime(8, 7, 6)));
    // Added "not null" text columns read as empty text, nullable ones as null.
    EXPECT_EQ(q.fieldByName(QStringLiteral("REMARK"))->value(), QVariant(QString()));
    EXPECT_TRUE(q.fieldByName(QStringLiteral("DISPATCH_FEE"))->isNull());
    // The second row in insertion order is B2, whose dispatch site was inserted as '宁波'.
    q.next();
    EXPECT_EQ(q.fieldByName(QStringLiteral("DISPATCH_SITE"))->asString(), QStringLiteral("宁波"));
}

TEST_F(StagingTest, NotNullColumnAddedToTableWithRows)
{
    db->execute(kCenterCreate);
    stage(QStringLiteral("N1"), 40);
    struct Case {
        const char *statement;
        const char *column;
        QVariant stored; // what the existing row holds afterwards
    };
    // Text and Memo columns must give the existing row an empty string, and numeric ones 0. The
    // statements vary case, blanks and the optional COLUMN keyword.
    const Case cases[] = {
        {"ALTER TABLE TAB_BIG_GOODS ADD TXT_A  VARCHAR(30) not null", "TXT_A", QString()},
        {"alter table TAB_BIG_GOODS add   MEMO_A Memo NOT NULL", "MEMO_A", QString()},
        {"ALTER TABLE TAB_BIG_GOODS ADD NUM_A  Decimal(10,2) not null", "NUM_A", qlonglong(0)},
        {"ALTER TABLE TAB_BIG_GOODS ADD INT_A integer not null", "INT_A", qlonglong(0)},
        {"ALTER TABLE TAB_BIG_GOODS ADD COLUMN FLT_A float not null", "FLT_A", qlonglong(0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        // Comparing with an empty QString asserts that no kv::Error is thrown at all.
        EXPECT_EQ(errorOf([&] { db->execute(QString::fromUtf8(c.statement)); }), QString());
        const QVariant v = scalar(*db, QStringLiteral("select %1 from TAB_BIG_GOODS").arg(QLatin1String(c.column)));
        // Compared through toString, so the float column's default must print as 0, just like the
        // integer default.
        EXPECT_EQ(v.toString(), c.stored.toString());
        EXPECT_TRUE(find(db->columns(QStringLiteral("TAB_BIG_GOODS")), QString::fromLatin1(c.column))->notNull);
    }
    // Still one row: adding the columns neither drops nor duplicates the existing row.
    EXPECT_EQ(scalar(*db, QStringLiteral("select count(*) from TAB_BIG_GOODS")).toLongLong(), 1);
}

TEST_F(StagingTest, SubNumberColumnRepairKeepsRowsAndPrimaryKey)
{
    QString oldCreate = kSiteCreate;
    // Rebuilds the older layout where BILL_CODE_SUB was VARCHAR(200). The replacement only matches
    // kSiteCreate's exact run of blanks.
    oldCreate.replace(QStringLiteral("BILL_CODE_SUB               Memo"), QStringLiteral("BILL_CODE_SUB               VARCHAR(200)"));
    db->execute(oldCreate);
    db->execute(QStringLiteral("ALTER TABLE TAB_BIG_GOODS ADD BL_RECORD_AUDITOR  Decimal(1) NULL"));
    // The index, the NULL-free update and the deleted R0 give the repair something to lose: an
    // index, row values, and a gap in the rowids.
    db->execute(QStringLiteral("create index IX_WEIGHT on TAB_BIG_GOODS (WEIGHT)"));
    for (int i = 0; i < 3; ++i)
        stage(QStringLiteral("R%1").arg(i), 31 + i);
    db->execute(QStringLiteral("update TAB_BIG_GOODS set BILL_CODE_SUB=';A1;A2;', REMARK='keep', BL_RECORD_AUDITOR=1 where BILL_CODE='R1'"));
    db->execute(QStringLiteral("delete from TAB_BIG_GOODS where BILL_CODE='R0'")); // a gap in the rowids
    const qlonglong rowIdBefore = scalar(*db, QStringLiteral("select rowid from TAB_BIG_GOODS where BILL_CODE='R2'")).toLongLong();

    const StagingColumn *sub = find(db->columns(QStringLiteral("TAB_BIG_GOODS")), QStringLiteral("BILL_CODE_SUB"));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->size, 200);
    EXPECT_FALSE(sub->isMemo());

    // The repair is a drop followed by a re-add of the column as Memo.
    db->execute(QStringLiteral("ALTER TABLE TAB_BIG_GOODS DROP COLUMN BILL_CODE_SUB"));
    const auto afterDrop = db->columns(QStringLiteral("TAB_BIG_GOODS"));
    EXPECT_FALSE(find(afterDrop, QStringLiteral("BILL_CODE_SUB")));
    // 22 columns before the drop, minus BILL_CODE_SUB, gives 21.
    EXPECT_EQ(afterDrop.size(), 21);
    db->execute(QStringLiteral("ALTER TABLE TAB_BIG_GOODS ADD BILL_CODE_SUB Memo NULL"));

    const auto cols = db->columns(QStringLiteral("TAB_BIG_GOODS"));
    ASSERT_EQ(cols.size(), 22);
    EXPECT_TRUE(find(cols, QStringLiteral("BILL_CODE_SUB"))->isMemo());
    EXPECT_EQ(find(cols, QStringLiteral("BILL_CODE_SUB"))->size, 0);
    // Every other column keeps its declaration and place.
    EXPECT_EQ(cols[0].name, QStringLiteral("BILL_CODE"));
    EXPECT_TRUE(cols[0].primaryKey);
    EXPECT_EQ(find(cols, QStringLiteral("SEND_DATE"))->type, FieldType::DateTime);
    EXPECT_TRUE(find(cols, QStringLiteral("SEND_DATE"))->notNull);
    EXPECT_EQ(find(cols, QStringLiteral("REMARK"))->size, 100);
    EXPECT_EQ(find(cols, QStringLiteral("BL_RECORD_AUDITOR"))->declaredType, QStringLiteral("Decimal(1)"));

    // The rows, their other values and their rowids survive; the old sub-numbers are gone.
    EXPECT_EQ(scalar(*db, QStringLiteral("select count(*) from TAB_BIG_GOODS")).toLongLong(), 2);
    EXPECT_EQ(scalar(*db, QStringLiteral("select REMARK from TAB_BIG_GOODS where BILL_CODE='R1'")).toString(), QStringLiteral("keep"));
    EXPECT_EQ(scalar(*db, QStringLiteral("select BL_RECORD_AUDITOR from TAB_BIG_GOODS where BILL_CODE='R1'")).toLongLong(), 1);
    // The re-added column starts as NULL in every existing row, so the old ';A1;A2;' value is
    // gone.
    EXPECT_FALSE(scalar(*db, QStringLiteral("select BILL_CODE_SUB from TAB_BIG_GOODS where BILL_CODE='R1'")).isValid());
    EXPECT_EQ(scalar(*db, QStringLiteral("select rowid from TAB_BIG_GOODS where BILL_CODE='R2'")).toLongLong(), rowIdBefore);
    // The index created before the drop must still be listed in sqlite_master.
    EXPECT_EQ(scalar(*db, QStringLiteral("select count(*) from sqlite_master where type='index' and name='IX_WEIGHT'")).toLongLong(), 1);
    EXPECT_FALSE(errorOf([&] { stage(QStringLiteral("R1"), 50); }).isEmpty()) << "primary key lost";
}

TEST_F(StagingTest, DropColumnIsAllOrNothing)
{
    db->execute(kSiteCreate);
    stage(QStringLiteral("T1"), 31);
    struct Case {
        const char *statement;
        const char *why;
    };
    const Case refused[] = {
        {"ALTER TABLE TAB_BIG_GOODS DROP COLUMN NO_SUCH_COLUMN", "missing column"},
        {"ALTER TABLE TAB_BIG_GOODS DROP COLUMN BILL_CODE", "primary key"},
        {"ALTER TABLE NO_SUCH_TABLE DROP COLUMN REMARK", "missing table"},
    };
    // Each refused drop must raise a kv::Error. The checks below show the table kept its 21
    // columns and its row.
    for (const Case &c : refused)
        EXPECT_FALSE(errorOf([&] { db->execute(QString::fromUtf8(c.statement)); }).isEmpty()) << c.why;

    {
        // This Transaction is never committed, so leaving the scope rolls the drop back. The
        // column therefore reappears afterwards, which shows that a column drop takes part in a
        // transaction.
        StagingDatabase::Transaction tx(*db);
        db->execute(QStringLiteral("alter table tab_big_goods drop column remark"));
        EXPECT_FALSE(find(db->columns(QStringLiteral("TAB_BIG_GOODS")), QStringLiteral("REMARK")));
    } // rolled back
    EXPECT_TRUE(find(db->columns(QStringLiteral("TAB_BIG_GOODS")), QStringLiteral("REMARK")));
    EXPECT_EQ(db->columns(QStringLiteral("TAB_BIG_GOODS")).size(), 21);
    EXPECT_EQ(scalar(*db, QStringLiteral("select count(*) from TAB_BIG_GOODS")).toLongLong(), 1);
}

TEST_F(StagingTest, DropTableAndProbes)
{
    EXPECT_FALSE(db->tableExists(QStringLiteral("TAB_BIG_GOODS")));
    // Before the create, the table is reported absent and columns() returns an empty list rather
    // than throwing.
    EXPECT_TRUE(db->columns(QStringLiteral("TAB_BIG_GOODS")).isEmpty());
    kv::StagingQuery probe(db.get());
    // 'where 1=0' returns no rows but still needs the table, so opening it tests whether the table
    // exists and what its layout is.
    probe.setSql(QStringLiteral("select * from TAB_BIG_GOODS where 1=0"));
    EXPECT_FALSE(errorOf([&] { probe.open(); }).isEmpty()) << "a missing table must fail the probe";
    EXPECT_FALSE(errorOf([&] { db->execute(QStringLiteral("drop table TAB_BIG_GOODS")); }).isEmpty());

    db->execute(kSiteCreate);
    probe.open();
    EXPECT_EQ(probe.recordCount(), 0);
    // The 21 columns of kSiteCreate. The field lookup ignores case, and BILL_CODE's size 20 comes
    // from VARCHAR(20).
    EXPECT_EQ(probe.fieldCount(), 21);
    EXPECT_EQ(probe.fieldByName(QStringLiteral("bill_code_sub"))->dataType(), FieldType::Memo);
    EXPECT_EQ(probe.fieldByName(QStringLiteral("BILL_CODE"))->size(), 20);

    // execSql closes the open probe before it runs the drop, and the extra blanks in the statement
    // must be accepted.
    probe.execSql(QStringLiteral("DROP   TABLE   TAB_BIG_GOODS"));
    EXPECT_FALSE(probe.active());
    EXPECT_FALSE(db->tableExists(QStringLiteral("TAB_BIG_GOODS")));
}

TEST_F(StagingTest, OneStatementPerCall)
{
    db->execute(kSiteCreate);
    stage(QStringLiteral("S1"), 31);
    // Two statements in one call are refused as a whole. The table still existing shows the drop
    // after the ';' never ran.
    EXPECT_FALSE(errorOf([&] { db->execute(QStringLiteral("delete from TAB_BIG_GOODS where BILL_CODE='x'; drop table TAB_BIG_GOODS")); }).isEmpty());
    EXPECT_TRUE(db->tableExists(QStringLiteral("TAB_BIG_GOODS")));
    // A single trailing ';' is accepted, and execute returns the number of rows changed, here 1.
    EXPECT_EQ(db->execute(QStringLiteral("delete from TAB_BIG_GOODS where BILL_CODE='S1';")), 1);
}

TEST_F(StagingTest, CreateKeepsALineCommentInsideADeclaredTypeToItsLine)
{
    // Put on one line with what follows it, the comment would swallow the rest of the statement.
    db->execute(QStringLiteral("create table T (A VARCHAR -- a waybill number\n(20) not null, B Memo)"));
    db->execute(QStringLiteral("insert into T (A, B) values ('x', 'y')"));
    EXPECT_EQ(scalar(*db, QStringLiteral("select A || B from T")).toString(), QStringLiteral("xy"));
    // Had the comment swallowed the rest, A would lose its not null constraint, and an insert
    // without A would succeed.
    EXPECT_FALSE(errorOf([&] { db->execute(QStringLiteral("insert into T (B) values ('z')")); }).isEmpty())
        << "the constraint after the comment was lost";
}

// ------------------------------------------------------------------ values

TEST_F(StagingTest, NumericLookingTextStaysText)
{
    db->execute(kSiteCreate);
    // Big_Goods_Type is added here so that its '007' value can be checked too.
    db->execute(QStringLiteral("ALTER TABLE TAB_BIG_GOODS ADD Big_Goods_Type VARCHAR(10) null"));
    stage(QStringLiteral("00123456"), 31);
    db->execute(QStringLiteral("update TAB_BIG_GOODS set BILL_CODE_SUB='0012', REMARK='1e5', Big_Goods_Type='007', "
                               "SEND_DATE='2024-03-05 08:07:06'"));
    // typeof() reports the storage class. Under SQLite's numeric affinity, values such as '0012',
    // '1e5' or '007' would become numbers and lose their leading zeros, so every listed column,
    // including Memo and DateTime, must store text.
    const char *columns[] = {"BILL_CODE", "BILL_CODE_SUB", "REMARK", "Big_Goods_Type", "SEND_DATE"};
    for (const char *c : columns) {
        SCOPED_TRACE(c);
        EXPECT_EQ(scalar(*db, QStringLiteral("select typeof(%1) from TAB_BIG_GOODS").arg(QLatin1String(c))).toString(),
                  QStringLiteral("text"));
    }
    EXPECT_EQ(scalar(*db, QStringLiteral("select BILL_CODE_SUB from TAB_BIG_GOODS")).toString(), QStringLiteral("0012"));
    EXPECT_EQ(scalar(*db, QStringLiteral("select BILL_CODE from TAB_BIG_GOODS")).toString(), QStringLiteral("00123456"));
}

TEST_F(StagingTest, QuotedTextRoundTrips)
{
    db->execute(kSiteCreate);
    stage(QStringLiteral("Q1"), 31);
    const QString remarks[] = {QStringLiteral("O'Brien"), QStringLiteral("''"), QStringLiteral("x' or '1'='1"),
                               QStringLiteral("'; drop table TAB_BIG_GOODS; --")};
    for (const QString &r : remarks) {
        // The sqlQuote output is spliced into the statement. Each remark, with embedded quotes, a
        // ';' or a comment marker, must read back unchanged, and the table must survive.
        db->execute(QStringLiteral("update TAB_BIG_GOODS set REMARK=%1 where BILL_CODE='Q1'").arg(kv::sqlQuote(r)));
        EXPECT_EQ(scalar(*db, QStringLiteral("select REMARK from TAB_BIG_GOODS")).toString(), r);
    }
    EXPECT_TRUE(db->tableExists(QStringLiteral("TAB_BIG_GOODS")));
}

TEST_F(StagingTest, TransactionGroupsWrites)
{
    db->execute(kSiteCreate);
    // A second connection to the same file, so only committed rows show up in count().
    StagingDatabase reader(path, kPassword);
    auto count = [&] { return scalar(reader, QStringLiteral("select count(*) from TAB_BIG_GOODS")).toLongLong(); };
    {
        StagingDatabase::Transaction tx(*db);
        stage(QStringLiteral("G1"), 31);
        stage(QStringLiteral("G2"), 32);
        EXPECT_EQ(count(), 0) << "uncommitted rows are visible to another connection";
        tx.commit();
    }
    EXPECT_EQ(count(), 2);
    {
        StagingDatabase::Transaction tx(*db);
        stage(QStringLiteral("G3"), 33);
        {
            // The nested Transaction ends without a commit and rolls back only G4. G3, written
            // under the outer one, survives the outer commit, giving 3 rows.
            StagingDatabase::Transaction inner(*db);
            stage(QStringLiteral("G4"), 34);
        } // inner rolled back
        tx.commit();
    }
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(scalar(reader, QStringLiteral("select count(*) from TAB_BIG_GOODS where BILL_CODE='G4'")).toLongLong(), 0);
    {
        StagingDatabase::Transaction tx(*db);
        stage(QStringLiteral("G5"), 35);
    } // no commit
    EXPECT_EQ(count(), 3);
    // After the uncommitted scope ends, the connection is out of any transaction.
    EXPECT_FALSE(db->inTransaction());
}

TEST_F(StagingTest, ATransactionHoldsTheWriteLockFromItsStart)
{
    db->execute(kSiteCreate);
    StagingDatabase other(path, kPassword);
    // The transaction starts before any read or write. The other connection's insert below must
    // already be refused at this point.
    StagingDatabase::Transaction tx(*db);
    // A run reads before its first correction, and may find nothing to correct for a while.
    EXPECT_EQ(scalar(*db, QStringLiteral("select count(*) from TAB_BIG_GOODS")).toLongLong(), 0);
    const QString refused = errorOf([&] { stageInto(other, QStringLiteral("W1"), 41); });
    // The refusal message must contain the expected store-busy fragment, not some generic error.
    EXPECT_TRUE(refused.contains(QStringLiteral("本地数据库"))) << "the other window wrote in between: "
                                                               << refused.toStdString();
    // So the run's own writes cannot be the ones refused half-way.
    EXPECT_EQ(errorOf([&] {
                  stage(QStringLiteral("L1"), 31);
                  tx.commit();
              }),
              QString());
    // group_concat over the whole table shows only L1, so the other connection's W1 was never
    // written.
    EXPECT_EQ(scalar(other, QStringLiteral("select group_concat(BILL_CODE) from TAB_BIG_GOODS")).toString(),
              QStringLiteral("L1"));
}

TEST_F(StagingTest, CorrectionsInsideATransactionIntoARemovedFileFailWithTheStoresError)
{
    db->execute(kSiteCreate);
    stage(QStringLiteral("R1"), 31);
    // Removes the main file, the write-ahead log and the shared-memory file while db is still
    // open.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QString::fromLatin1(suffix));
    const QString error = errorOf([&] {
        StagingDatabase::Transaction tx(*db);
        db->execute(QStringLiteral("update TAB_BIG_GOODS set WEIGHT = 32 where BILL_CODE = 'R1'"));
        tx.commit();
    });
    // The failure inside the transaction must carry the store's removed-file message.
    EXPECT_TRUE(error.contains(QStringLiteral("已被删除或移走"))) << "a correction went into a removed file: "
                                                                  << error.toStdString();
    // The failed transaction leaves the connection out of any transaction, and the removed file is
    // not recreated.
    EXPECT_FALSE(db->inTransaction());
    EXPECT_FALSE(QFile::exists(path));
}
