#include "entry/CenterEntryStaging.h"

#include <QRegularExpression>

#include "staging/StagingDatabase.h"

namespace kv::CenterEntryStaging {

// Sent exactly as the older workstations sent it, blanks included.
const char *const kCreateStatement =
    "create table TAB_BIG_GOODS(BILL_CODE                   VARCHAR(20) not null,"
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
    " REMARK                      VARCHAR(100), PRIMARY KEY (BILL_CODE) )";

// Built once on first call and returned by reference. Several entries, such as SEND_SITE and
// REMARK, are already in kCreateStatement, so they only run against older tables that lack them.
const QVector<Migration> &migrations()
{
    static const QVector<Migration> list{
        {"BL_RECORD_AUDITOR", "ALTER TABLE TAB_BIG_GOODS ADD BL_RECORD_AUDITOR  Decimal(1) NULL"},
        {"DISPATCH_POUNDAGE", "ALTER TABLE TAB_BIG_GOODS ADD DISPATCH_POUNDAGE  Decimal(10,2) NULL"},
        {"SEND_POUNDAGE", "ALTER TABLE TAB_BIG_GOODS ADD SEND_POUNDAGE  Decimal(10,2) NULL"},
        {"CENTER_ACCEPT_FEE", "ALTER TABLE TAB_BIG_GOODS ADD CENTER_ACCEPT_FEE  Decimal(10,2) NULL"},
        {"SEND_SITE", "ALTER TABLE TAB_BIG_GOODS ADD SEND_SITE  VARCHAR(30) not null"},
        {"SEND_FINANCE_CENTER", "ALTER TABLE TAB_BIG_GOODS ADD SEND_FINANCE_CENTER  VARCHAR(30) not null"},
        {"DISPATCH_FINANCE_CENTER", "ALTER TABLE TAB_BIG_GOODS ADD DISPATCH_FINANCE_CENTER  VARCHAR(30) not null"},
        {"DISPATCH_UNDERLING_SITE", "ALTER TABLE TAB_BIG_GOODS ADD DISPATCH_UNDERLING_SITE  VARCHAR(30) not null"},
        {"DISPATCH_FEE", "ALTER TABLE TAB_BIG_GOODS ADD DISPATCH_FEE  Decimal(10,2) NULL"},
        {"BIG_GOODS_FEE", "ALTER TABLE TAB_BIG_GOODS ADD BIG_GOODS_FEE  Decimal(10,2) NULL"},
        {"SAVE_DATE", "ALTER TABLE TAB_BIG_GOODS ADD SAVE_DATE  DateTime"},
        {"REGISTER_DATE", "ALTER TABLE TAB_BIG_GOODS ADD REGISTER_DATE  DateTime"},
        {"REGISTER_SITE", "ALTER TABLE TAB_BIG_GOODS ADD REGISTER_SITE  VARCHAR(30) not null"},
        {"REMARK", "ALTER TABLE TAB_BIG_GOODS ADD REMARK  VARCHAR(100) not null"},
        {"Big_Goods_Type", "ALTER TABLE TAB_BIG_GOODS ADD Big_Goods_Type VARCHAR(10) null"},
    };
    return list;
}

QString runnableStatement(const QString &statement)
{
    // Needs whitespace before "not" and allows trailing blanks. "...VARCHAR(30) not null" matches,
    // but "...notnull" does not.
    static const QRegularExpression notNullAtEnd(QStringLiteral("\\s+not\\s+null\\s*$"),
                                                 QRegularExpression::CaseInsensitiveOption);
    // Example: "ADD REMARK  VARCHAR(100) not null" has no "default", so it becomes "ADD REMARK
    // VARCHAR(100) NULL". left() drops the blanks before "not", and " NULL" puts one back. A
    // statement mentioning "default" anywhere is sent unchanged.
    if (!statement.contains(QStringLiteral("default"), Qt::CaseInsensitive)) {
        const QRegularExpressionMatch m = notNullAtEnd.match(statement);
        if (m.hasMatch())
            return statement.left(m.capturedStart()) + QStringLiteral(" NULL");
    }
    return statement;
}

namespace {

bool hasColumn(const QVector<StagingColumn> &cols, const char *name)
{
    for (const StagingColumn &c : cols)
        if (c.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

void prepareCenterTable(StagingDatabase &db)
{
    const QString table = QStringLiteral("TAB_BIG_GOODS");
    StagingDatabase::Transaction tx(db);
    if (!db.tableExists(table))
        db.execute(QString::fromLatin1(kCreateStatement));
    QVector<StagingColumn> cols = db.columns(table);
    for (const Migration &m : migrations()) {
        // The match ignores case, so an existing BIG_GOODS_TYPE column satisfies the
        // "Big_Goods_Type" entry.
        if (hasColumn(cols, m.column))
            continue;
        db.execute(runnableStatement(QString::fromLatin1(m.statement)));
        // Re-reading keeps cols in step with the table after each ALTER.
        cols = db.columns(table);
    }
    // This line is reached only when no step threw; otherwise tx leaves scope uncommitted.
    tx.commit();
}

qint64 otherWritersStamp(StagingDatabase &db)
{
    StagingDatabase::Statement q(db, QStringLiteral("PRAGMA data_version"));
    return q.step() ? q.value(0).toLongLong() : -1;
}

} // namespace kv::CenterEntryStaging
