// The staging table as the center window creates and upgrades it, shared with the site window.
#include <QFile>

#include "CenterEntryFixture.h"

using namespace kvtest;

namespace {

// The three column attributes a table check compares; equality needs all three to match, so a
// change in declared type or nullability alone makes two shapes differ.
struct ColumnShape {
    QString name, type;
    bool notNull;
    bool operator==(const ColumnShape &o) const { return name == o.name && type == o.type && notNull == o.notNull; }
};

// Lists the TAB_BIG_GOODS columns in the order db.columns returns them, so comparing two results
// also catches a column added, dropped or moved.
QVector<ColumnShape> shape(kv::StagingDatabase &db)
{
    QVector<ColumnShape> out;
    for (const kv::StagingColumn &c : db.columns(QStringLiteral("TAB_BIG_GOODS")))
        out.append({c.name, c.declaredType, c.notNull});
    return out;
}

// Matches without regard to case, so a column such as bill_code in an older table counts as
// BILL_CODE.
bool hasColumn(kv::StagingDatabase &db, const char *name)
{
    for (const kv::StagingColumn &c : db.columns(QStringLiteral("TAB_BIG_GOODS")))
        if (c.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// One open() of a store with no table must leave no message, an active dataset and a table of 22
// columns.
TEST_F(CenterEntryTest, AFreshStoreGetsTheCenterTableWithEveryListedColumnInOneOpening)
{
    ASSERT_TRUE(open());
    EXPECT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(w->adoInput->active());
    kv::StagingDatabase db(stagingFile(), password());
    EXPECT_EQ(db.columns(QStringLiteral("TAB_BIG_GOODS")).size(), 22);
    // Each column named by the center's migrations must exist after that single opening, so
    // creating and upgrading together cover every listed column.
    for (const auto &m : kv::CenterEntryStaging::migrations())
        EXPECT_TRUE(hasColumn(db, m.column)) << m.column;
    EXPECT_FALSE(hasColumn(db, "BILL_CODE_SUB")) << "the sub-waybill column is the site window's";
}

TEST_F(CenterEntryTest, ATableMadeByTheSiteWindowIsUsedUnchanged)
{
    // The table is made and filled with two rows as the site window stages them, before the center
    // window ever opens the file.
    stageSiteRows(2);
    QVector<ColumnShape> before;
    {
        kv::StagingDatabase db(stagingFile(), password());
        before = shape(db);
    }
    ASSERT_TRUE(open());
    EXPECT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
    kv::StagingDatabase db(stagingFile(), password());
    // Equal shape vectors mean the center added, retyped, reordered or relaxed nothing in the site
    // window's table.
    EXPECT_EQ(shape(db), before);
    EXPECT_EQ(w->adoInput->recordCount(), 2);
}

// The four columns the old layout lacks must arrive nullable, because the one staged row has no
// values for them and must still be there after the upgrade.
TEST_F(CenterEntryTest, AnOlderTableWithRowsGetsTheNotNullColumnsAsNullableAndKeepsItsRows)
{
    // An early layout without the sending site, its finance center, the registering site and the
    // remark, with column names in another case, holding a staged record.
    execStaging(QStringLiteral(
        "create table TAB_BIG_GOODS (bill_code VARCHAR(20) not null, SEND_DATE DateTime not null, WEIGHT float, "
        "PIECE_NUMBER integer not null, ACCEPT_ADDRESS VARCHAR(100), DISPATCH_SITE VARCHAR(30) not null, "
        "REGISTER_MAN VARCHAR(30) not null, DISPATCH_FINANCE_CENTER VARCHAR(30) not null, "
        "DISPATCH_UNDERLING_SITE VARCHAR(30) not null, dispatch_fee float, BIG_GOODS_FEE float, "
        "bl_record_auditor Decimal(1) null, big_goods_type VARCHAR(10) null, PRIMARY KEY (bill_code) )"));
    // The row leaves the weight fields and address unset, and cannot set the four missing columns,
    // which do not exist yet.
    execStaging(QStringLiteral(
        "insert into TAB_BIG_GOODS (bill_code, SEND_DATE, WEIGHT, PIECE_NUMBER, DISPATCH_SITE, REGISTER_MAN, "
        "DISPATCH_FINANCE_CENTER, DISPATCH_UNDERLING_SITE) values ('880000000501', '2024-05-18 09:00:00', 66, 1, "
        "'北京朝阳网点', '旧录入员', '北京财务中心', '北京朝阳网点')"));
    ASSERT_TRUE(open());
    EXPECT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->adoInput->recordCount(), 1);

    kv::StagingDatabase db(stagingFile(), password());
    const QVector<kv::StagingColumn> cols = db.columns(QStringLiteral("TAB_BIG_GOODS"));
    // This compares names with their case, so four hits means each added column was created with
    // the upper-case name.
    int added = 0;
    for (const kv::StagingColumn &c : cols) {
        for (const char *name : {"SEND_SITE", "SEND_FINANCE_CENTER", "REGISTER_SITE", "REMARK"}) {
            if (c.name == QLatin1String(name)) {
                ++added;
                EXPECT_FALSE(c.notNull) << name;
            }
        }
    }
    EXPECT_EQ(added, 4);
    // Exactly one case-insensitive match shows the lower-case bl_record_auditor was recognised and
    // no upper-case copy was added beside it.
    int auditors = 0;
    for (const kv::StagingColumn &c : cols)
        auditors += c.name.compare(QLatin1String("BL_RECORD_AUDITOR"), Qt::CaseInsensitive) == 0;
    EXPECT_EQ(auditors, 1) << "names are matched without regard to case";
    // Neither of these two columns is in the early layout, so both must have been added by the
    // upgrade as well.
    EXPECT_TRUE(hasColumn(db, "DISPATCH_POUNDAGE"));
    EXPECT_TRUE(hasColumn(db, "SAVE_DATE"));
}

TEST_F(CenterEntryTest, RowsStagedInEitherWindowAreSeenInTheOther)
{
    ASSERT_TRUE(open()); // the center makes the table
    // Drops the blank insert the window opens on, so append() starts the record this test fills.
    w->adoInput->cancel();
    w->adoInput->append();
    f("BILL_CODE")->setAsString(QStringLiteral("880000000601"));
    f("WEIGHT")->setAsFloat(90);
    f("PIECE_NUMBER")->setAsInteger(1);
    f("DISPATCH_UNDERLING_SITE")->setAsString(QStringLiteral("北京朝阳网点"));
    // The sending site goes in through the SendSite box rather than the field, as a clerk would
    // set it.
    w->SendSite->setText(QStringLiteral("上海浦东网点"));
    w->adoInput->post();
    ASSERT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();

    // Opens the site window against the same staging file while the center window stays open.
    host->exec(QStringLiteral("frm_biggoodInput111"), faulty.get());
    auto *site = qobject_cast<kv::Tfrm_biggoodInput *>(host->moduleWindow(QStringLiteral("frm_biggoodInput")));
    ASSERT_TRUE(site);
    EXPECT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
    // Cancelling the site window's own blank insert leaves only staged rows, so the count of 1 is
    // the center's record.
    site->adoInput->cancel();
    EXPECT_EQ(site->adoInput->recordCount(), 1);
    site->adoInput->first();
    EXPECT_EQ(site->adoInput->fieldByName(QStringLiteral("BILL_CODE"))->asString(), QStringLiteral("880000000601"));
    kv::StagingDatabase db(stagingFile(), password());
    // The site window upgrades the table the center created, so its sub-waybill column appears
    // only now.
    EXPECT_TRUE(hasColumn(db, "BILL_CODE_SUB")) << "the site window adds its own column";
}

TEST_F(CenterEntryTest, AStoreThatCannotOpenIsReportedOnceAndSavingAndUploadingRefuse)
{
    stageSiteRows(2);
    {
        QFile file(stagingFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Overwrites 64 bytes at offset 100 with 0x5a, so the file still exists with its staged
        // rows but can no longer be opened as a store.
        file.seek(100);
        file.write(QByteArray(64, '\x5a'));
    }
    ASSERT_TRUE(open()) << "the window still opens";
    // Exactly one message: the failure is not repeated by later steps of opening.
    ASSERT_EQ(host->dialogs->messages.size(), 1) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(host->dialogs->messages[0].text.startsWith(QStringLiteral("详细：本地数据库连接失败！")));
    EXPECT_EQ(host->dialogs->messages[0].icon, kv::Dialogs::Icon::Stop);
    // The connection error shown to the clerk must not carry the store's password.
    EXPECT_FALSE(host->dialogs->messages[0].text.contains(password()));
    EXPECT_FALSE(w->adoInput->active());
    // The rest of the window is set up.
    EXPECT_EQ(w->ComboBox1->count(), 3);
    EXPECT_TRUE(w->Senddate->value().isValid());
    EXPECT_TRUE(w->priceFunction());

    host->dialogs->clear();
    // Uploading is refused up front with the store-not-open message and no confirmation question.
    upload();
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("详细：本地数据库没有打开，无法保存或上传运单！")});
    // Enter in the address box, which otherwise posts the record, hits the same refusal.
    ASSERT_TRUE(host->activate());
    w->DBEditEh4->setFocus();
    host->dialogs->clear();
    enter();
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("详细：本地数据库没有打开，无法保存或上传运单！")});
}
