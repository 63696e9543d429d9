/*
 * Shared fixture for the staging tests. Each test gets a fresh temporary folder and a
 * StagingDatabase opened on LocalData/LocalData.mdb inside it, in a subfolder that does not exist
 * beforehand. The constants hold the two entry windows' create statements exactly as those windows
 * send them. errorOf turns a thrown kv::Error into its message so refusals can be asserted. stage
 * and stageInto insert a minimal row that fills every not-null column both create statements
 * share.
 */
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "staging/StagingDatabase.h"
#include "util/Error.h"

namespace kvtest {

// The staging file's documented default password.
inline const QString kPassword = QStringLiteral("{5A1C93D0-7E2F-4D61-");

// The site entry window's create statement, blanks as the window sends it.
inline const QString kSiteCreate = QStringLiteral(
    "create table TAB_BIG_GOODS (BILL_CODE                   VARCHAR(20) not null, SEND_DATE                   DateTime not null, WEIGHT                      float, PIECE_NUMBER                integer not null, ACCEPT_ADDRESS              VARCHAR(100), DISPATCH_SITE               VARCHAR(30) not null, SEND_SITE                   VARCHAR(30) not null, REGISTER_MAN                VARCHAR(30) not null, SEND_FINANCE_CENTER         VARCHAR(30) not null, DISPATCH_FINANCE_CENTER     VARCHAR(30) not null, DISPATCH_UNDERLING_SITE     VARCHAR(30) not null, DISPATCH_FEE                float, BIG_GOODS_FEE               float, SAVE_DATE                   DateTime, REGISTER_DATE               DateTime, REGISTER_SITE               VARCHAR(30), REMARK                      VARCHAR(100), DISPATCH_POUNDAGE           float, SEND_POUNDAGE               float, CENTER_ACCEPT_FEE           float, BILL_CODE_SUB               Memo,  PRIMARY KEY (BILL_CODE) )");

// The center entry window's create statement.
inline const QString kCenterCreate = QStringLiteral(
    "create table TAB_BIG_GOODS(BILL_CODE                   VARCHAR(20) not null, SEND_DATE                   DateTime not null, WEIGHT                      float, PIECE_NUMBER                integer not null, ACCEPT_ADDRESS              VARCHAR(100), DISPATCH_SITE               VARCHAR(30) not null, SEND_SITE                   VARCHAR(30) not null, REGISTER_MAN                VARCHAR(30) not null, SEND_FINANCE_CENTER         VARCHAR(30) not null, DISPATCH_FINANCE_CENTER     VARCHAR(30) not null, DISPATCH_UNDERLING_SITE     VARCHAR(30) not null, DISPATCH_FEE                float, BIG_GOODS_FEE               float, SAVE_DATE                   DateTime, REGISTER_DATE               DateTime, REGISTER_SITE               VARCHAR(30), REMARK                      VARCHAR(100), PRIMARY KEY (BILL_CODE) )");

// The message of the kv::Error that `f` throws; empty when it throws none.
inline QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const kv::Error &e) {
        // A thrown error with an empty message is reported as a placeholder, so an empty result
        // only ever means nothing was thrown. Exception types other than kv::Error pass through.
        return e.message().isEmpty() ? QStringLiteral("(empty message)") : e.message();
    }
    return QString();
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array. The log check treats that as a failure.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class StagingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT in SetUp stops the test when the temporary folder could not be made.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("LocalData/LocalData.mdb"));
        // Opening here gives every test an open connection. Tests close it themselves or open
        // further connections to the same path.
        db = std::make_unique<kv::StagingDatabase>(path, kPassword);
    }

    // A staged row with the not-null columns of both create statements filled.
    void stage(const QString &billCode, double weight, const QString &dispatchSite = QStringLiteral("杭州"))
    {
        stageInto(*db, billCode, weight, dispatchSite);
    }

    // The same through another connection to the store, as the other entry window writes.
    static void stageInto(kv::StagingDatabase &into, const QString &billCode, double weight,
                          const QString &dispatchSite = QStringLiteral("杭州"))
    {
        // Values are spliced in with arg(). %3 appears twice, so dispatchSite fills both
        // DISPATCH_SITE and DISPATCH_UNDERLING_SITE. The weight is formatted by
        // QString::arg(double), e.g. 31.5 becomes 31.5.
        into.execute(QStringLiteral(
                        "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, DISPATCH_SITE, "
                        "SEND_SITE, REGISTER_MAN, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, "
                        "DISPATCH_UNDERLING_SITE) values ('%1', '2024-03-05 08:07:06', %2, 1, '%3', '上海', "
                        "'张三', '上海财务', '杭州财务', '%3')")
                        .arg(billCode)
                        .arg(weight)
                        .arg(dispatchSite));
    }

    // Declared before db, so db is destroyed first and the file is closed before the temporary
    // folder is removed.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<kv::StagingDatabase> db;
};

} // namespace kvtest
