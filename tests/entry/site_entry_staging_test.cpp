/*
 * Checks how opening the site entry window treats its local staging store. A store without the
 * TAB_BIG_GOODS table gets one with 23 columns, and an older layout is upgraded in place with its
 * rows kept. An unreadable store is reported and left byte for byte as it was, and rows staged
 * earlier are loaded again. Each test prepares the file through kv::StagingDatabase with the
 * fixture's password, then calls open() and inspects the recorded dialogs and the window's
 * datasets.
 */
#include <QFile>

#include "SiteEntryFixture.h"

using namespace kvtest;

namespace {

// Only the names are kept, so callers can check which columns exist but not their order or type.
QStringList columnNames(kv::StagingDatabase &db)
{
    QStringList out;
    for (const kv::StagingColumn &c : db.columns(QStringLiteral("TAB_BIG_GOODS")))
        out << c.name;
    return out;
}

} // namespace

TEST_F(SiteEntryTest, AStoreWithoutTheTableGetsItWithAllColumns)
{
    // Nothing is created before open(), so the table can only come from opening, and that path
    // must show no dialog.
    ASSERT_TRUE(open());
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
    kv::StagingDatabase db(stagingFile(), password());
    const QStringList cols = columnNames(db);
    // 23 is the full layout, and the upgrade test below expects the same count.
    EXPECT_EQ(cols.size(), 23);
    // Matched case-insensitively because the store's identifiers mix case, as in Big_Goods_Type.
    for (const char *c : {"BILL_CODE_SUB", "BL_RECORD_AUDITOR", "Big_Goods_Type"})
        EXPECT_TRUE(cols.contains(QString::fromLatin1(c), Qt::CaseInsensitive)) << c;
}

TEST_F(SiteEntryTest, OlderLayoutsAreUpgradedInOneOpeningAndTheirRowsSurvive)
{
    {
        // The layout of an early workstation: no sub-numbers, no posting flag, no type, and a
        // 200-character sub-number column on a second file below.
        kv::StagingDatabase db(stagingFile(), password());
        // The table has 21 columns, so reaching 23 means opening added two and turned the
        // 200-character BILL_CODE_SUB into a memo.
        db.execute(QStringLiteral(
            "create table TAB_BIG_GOODS (BILL_CODE VARCHAR(20) not null, SEND_DATE DateTime not null, WEIGHT float, "
            "PIECE_NUMBER integer not null, ACCEPT_ADDRESS VARCHAR(100), DISPATCH_SITE VARCHAR(30) not null, "
            "SEND_SITE VARCHAR(30) not null, REGISTER_MAN VARCHAR(30) not null, SEND_FINANCE_CENTER VARCHAR(30) not null, "
            "DISPATCH_FINANCE_CENTER VARCHAR(30) not null, DISPATCH_UNDERLING_SITE VARCHAR(30) not null, "
            "DISPATCH_FEE float, BIG_GOODS_FEE float, SAVE_DATE DateTime, REGISTER_DATE DateTime, REGISTER_SITE VARCHAR(30), "
            "REMARK VARCHAR(100), DISPATCH_POUNDAGE float, SEND_POUNDAGE float, CENTER_ACCEPT_FEE float, "
            "BILL_CODE_SUB VARCHAR(200), PRIMARY KEY (BILL_CODE) )"));
        // The sub-numbers are stored as ';B1;B2;', with separators at both ends, and Memo1 later
        // shows them as two lines.
        db.execute(QStringLiteral(
            "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, DISPATCH_SITE, SEND_SITE, REGISTER_MAN, "
            "SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, DISPATCH_UNDERLING_SITE, BILL_CODE_SUB) values ('880000000501', "
            "'2024-05-18 09:00:00', 66, 3, '北京朝阳网点', '上海浦东网点', '旧录入员', '上海财务中心', '北京财务中心', "
            "'北京朝阳网点', ';B1;B2;')"));
    }
    // The staging connection above was closed at the end of its block, before open() reaches the
    // file.
    ASSERT_TRUE(open());
    EXPECT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();

    kv::StagingDatabase db(stagingFile(), password());
    const QVector<kv::StagingColumn> cols = db.columns(QStringLiteral("TAB_BIG_GOODS"));
    EXPECT_EQ(cols.size(), 23);
    for (const kv::StagingColumn &c : cols) {
        if (c.name == QLatin1String("BILL_CODE_SUB")) {
            EXPECT_TRUE(c.isMemo()) << "the 200-character column became a memo";
        }
    }
    // One row means the upgrade kept the single inserted row and added none.
    EXPECT_EQ(w->adoInput->recordCount(), 1);
    // The window opens on a new record, so that record is cancelled before first() lands on the
    // stored row.
    w->adoInput->cancel();
    w->adoInput->first();
    EXPECT_EQ(f("BILL_CODE")->asString(), QStringLiteral("880000000501"));
    EXPECT_EQ(f("BILL_CODE_SUB")->asString(), QStringLiteral(";B1;B2;")) << "the sub-numbers are kept";
    // Worked example: ';B1;B2;' loses its separators and shows one sub-number per line, 'B1\nB2'.
    EXPECT_EQ(w->Memo1->toPlainText(), QStringLiteral("B1\nB2"));
    EXPECT_DOUBLE_EQ(f("WEIGHT")->asFloat(), 66.0);
}

TEST_F(SiteEntryTest, AStoreItCannotReadIsReportedAndLeftAsItWas)
{
    // Staged rows make the byte comparison below cover real data, not an empty file.
    stage(2);
    {
        // Rekeyed with another password: to this workstation the file is unreadable.
        QFile file(stagingFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(100);
        // Overwriting 64 bytes at offset 100 keeps the fixture's password from opening the file.
        file.write(QByteArray(64, '\x5a'));
    }
    QFile file(stagingFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Snapshot taken before open(), compared with the file at the end.
    const QByteArray before = file.readAll();
    file.close();

    ASSERT_TRUE(open()) << "the window still opens";
    // The fixed connection-failure message comes first, then the text reported by the store
    // itself.
    ASSERT_GE(host->dialogs->messages.size(), 2);
    EXPECT_EQ(host->dialogs->messages[0].text, QStringLiteral("详细：本地数据库连接失败！"));
    EXPECT_EQ(host->dialogs->messages[0].icon, kv::Dialogs::Icon::Error);
    EXPECT_FALSE(host->dialogs->messages[1].text.isEmpty()) << "then the store's own error";
    EXPECT_FALSE(host->dialogs->messages[1].text.contains(password())) << "the password is never shown";
    // open() still returns true while adoInput stays inactive.
    EXPECT_FALSE(w->adoInput->active());

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "nothing was dropped or rewritten";
}

TEST_F(SiteEntryTest, RecordsStagedEarlierAreShownAgain)
{
    // Three rows staged before opening must all be loaded into adoInput.
    stage(3);
    ASSERT_TRUE(open());
    EXPECT_EQ(w->adoInput->recordCount(), 3);
    // Even with staged rows present, the edit boxes stand on a fresh, empty record in Insert
    // state.
    EXPECT_EQ(w->adoInput->state(), kv::DataSetState::Insert) << "the boxes open on a new record";
    EXPECT_EQ(w->bill_code->text(), QString());
}
