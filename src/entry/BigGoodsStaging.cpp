/*
 * Creates and upgrades the big-goods staging table when the site window opens, and carries out the
 * clerk's deletion of staged records. prepareSiteTable creates the table from kCreateStatement
 * when it is missing, then adds each newer column it lacks, re-reading the column list after every
 * change so later checks see the current layout. A 200-character BILL_CODE_SUB is rebuilt as a
 * memo column by repairSubNumberColumn. stagedRecordToDelete runs before the window's confirmation
 * question and deleteStagedRecord after it.
 */
#include "entry/BigGoodsStaging.h"

#include <QDir>

#include "data/DataSet.h"
#include "staging/StagingDatabase.h"

namespace kv::BigGoodsStaging {

// Sent exactly as the older workstations sent it, blanks included.
const char *const kCreateStatement =
    "create table TAB_BIG_GOODS (BILL_CODE                   VARCHAR(20) not null,"
    " SEND_DATE                   DateTime not null, WEIGHT                      float,"
    " PIECE_NUMBER                integer not null, ACCEPT_ADDRESS              VARCHAR(100),"
    " DISPATCH_SITE               VARCHAR(30) not null,"
    " SEND_SITE                   VARCHAR(30) not null,"
    " REGISTER_MAN                VARCHAR(30) not null,"
    " SEND_FINANCE_CENTER         VARCHAR(30) not null,"
    " DISPATCH_FINANCE_CENTER     VARCHAR(30) not null,"
    " DISPATCH_UNDERLING_SITE     VARCHAR(30) not null, DISPATCH_FEE                float,"
    " BIG_GOODS_FEE               float, SAVE_DATE                   DateTime,"
    " REGISTER_DATE               DateTime, REGISTER_SITE               VARCHAR(30),"
    " REMARK                      VARCHAR(100), DISPATCH_POUNDAGE           float,"
    " SEND_POUNDAGE               float, CENTER_ACCEPT_FEE           float,"
    " BILL_CODE_SUB               Memo,  PRIMARY KEY (BILL_CODE) )";

QString stagingFilePath(const QString &folder)
{
    // The relative path is joined under the folder: "C:/app" gives
    // "C:/app/LocalData/LocalData.mdb".
    return QDir(folder).filePath(QStringLiteral("LocalData/LocalData.mdb"));
}

namespace {

// Names match case-insensitively, so "Big_Goods_Type" also finds a column stored as
// "BIG_GOODS_TYPE"; the pointer points into cols and is stale once cols is reassigned.
const StagingColumn *findColumn(const QVector<StagingColumn> &cols, const char *name)
{
    for (const StagingColumn &c : cols)
        if (c.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const QString kTable = QStringLiteral("TAB_BIG_GOODS");

// An older layout kept the sub-waybill numbers in a 200-character text column. The column is
// replaced by a memo column, and the numbers move into it in the same transaction.
void repairSubNumberColumn(StagingDatabase &db)
{
    StagingDatabase::Transaction tx(db);
    // Each non-null value is kept with its rowid, which identifies the same row again after the
    // column is dropped and re-added.
    QVector<QPair<qint64, QVariant>> saved;
    {
        // The read statement lives only in this block, so it is finished before the ALTER
        // statements change the table.
        StagingDatabase::Statement read(db, QStringLiteral("select rowid, BILL_CODE_SUB from TAB_BIG_GOODS "
                                                           "where BILL_CODE_SUB is not null"));
        while (read.step())
            saved.append({read.value(0).toLongLong(), read.value(1)});
    }
    db.execute(QStringLiteral("ALTER TABLE TAB_BIG_GOODS DROP COLUMN BILL_CODE_SUB"));
    db.execute(QStringLiteral("ALTER TABLE TAB_BIG_GOODS ADD BILL_CODE_SUB Memo NULL"));
    StagingDatabase::Statement write(db, QStringLiteral("update TAB_BIG_GOODS set BILL_CODE_SUB=? where rowid=?"));
    // One prepared update serves every saved row: reset after each step lets the next bind and
    // step run.
    for (const auto &[rowId, value] : saved) {
        write.bind(1, value);
        write.bind(2, rowId);
        write.step();
        write.reset();
    }
    // The commit comes only after every saved value has been written back into the new column.
    tx.commit();
}

} // namespace

void prepareSiteTable(StagingDatabase &db)
{
    if (!db.tableExists(kTable))
        db.execute(QString::fromLatin1(kCreateStatement));

    QVector<StagingColumn> cols = db.columns(kTable);
    if (!findColumn(cols, "BL_RECORD_AUDITOR")) {
        db.execute(QStringLiteral("ALTER TABLE TAB_BIG_GOODS ADD BL_RECORD_AUDITOR  Decimal(1) NULL"));
        // Re-read so the loop below sees the new column and does not add it a second time.
        cols = db.columns(kTable);
    }
    const struct {
        const char *column;
        const char *statement;
    } upgrades[] = {
        {"BILL_CODE_SUB", "ALTER TABLE TAB_BIG_GOODS ADD BILL_CODE_SUB Memo NULL"},
        {"BL_RECORD_AUDITOR", "ALTER TABLE TAB_BIG_GOODS ADD BL_RECORD_AUDITOR Decimal(1) NULL"},
        {"Big_Goods_Type", "ALTER TABLE TAB_BIG_GOODS ADD Big_Goods_Type VARCHAR(10) null"},
    };
    for (const auto &u : upgrades) {
        if (!findColumn(cols, u.column)) {
            db.execute(QString::fromLatin1(u.statement));
            cols = db.columns(kTable);
        }
    }
    // Checked after the upgrades, so the size read here is that of the column as it now stands.
    const StagingColumn *sub = findColumn(cols, "BILL_CODE_SUB");
    if (sub && sub->size == 200)
        repairSubNumberColumn(db);
}

std::optional<QString> stagedRecordToDelete(DataSet &staged)
{
    // An inactive dataset gives nothing to ask about.
    if (!staged.active())
        return std::nullopt;
    if (staged.state() == DataSetState::Insert)
        staged.cancel(); // a record not yet staged: nothing to ask about, the grid's row is current again
    // After the cancel, an empty table or no current row leaves nothing to delete.
    if (staged.isEmpty() || staged.currentRow() < 0)
        return std::nullopt;
    // The waybill number is returned for the window to name in its question.
    return staged.fieldByName(QStringLiteral("BILL_CODE"))->asString();
}

void deleteStagedRecord(DataSet &staged)
{
    staged.cancel(); // an unsaved correction of this record goes with it
    staged.deleteRecord();
}

} // namespace kv::BigGoodsStaging
