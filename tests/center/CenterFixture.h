#pragma once

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "center/Ufrm_CenterEdit.h"
#include "center/Ufrm_CenterRecord.h"
#include "data/ClientDataSet.h"
#include "frames/frame_DataView.h"
#include "entrypoint/Korvane.h"
#include "services/ufrm_Progress.h"
#include "support/FaultyServer.h"
#include "support/QtPrinters.h"
#include "support/TestHost.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBGrid.h"
#include "ui/DBLookupComboBox.h"

namespace kvtest {

// A big-goods record as the server holds it. The test host's sites: 上海浦东网点 (first level,
// 上海财务中心, the login finance center), 北京朝阳网点 (first level, 北京财务中心), 浦东川沙网点
// (second level under 上海浦东网点), 杭州西湖网点 (first level, no finance center).
struct Record {
    QString code;
    QString sent = QStringLiteral("2024-05-18 09:00:00");
    double weight = 50;
    int pieces = 1;
    QString sendSite = QStringLiteral("上海浦东网点");
    QString dispatchSite = QStringLiteral("北京朝阳网点");
    QString underling = QStringLiteral("北京朝阳网点");
    QString sendCenter = QStringLiteral("上海财务中心");
    QString dispatchCenter = QStringLiteral("北京财务中心");
    double bigFee = 40;
    double dispatchFee = 7;
    QString posted; // BL_RECORD_AUDITOR; empty: null

    QString insertSql() const
    {
        const auto q = [](const QString &s) { return s.isEmpty() ? QStringLiteral("null") : QLatin1Char('\'') + s + QLatin1Char('\''); };
        return QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, DISPATCH_SITE, "
                              "DISPATCH_UNDERLING_SITE, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, BIG_GOODS_FEE, DISPATCH_FEE, "
                              "CENTER_ACCEPT_FEE, REGISTER_MAN, REGISTER_SITE, BL_RECORD_AUDITOR, BIG_GOODS_TYPE) values "
                              "(%1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, 30, '录入员', %5, %12, '超重');")
            .arg(q(code), q(sent), QString::number(weight), QString::number(pieces), q(sendSite), q(dispatchSite),
                 q(underling), q(sendCenter), q(dispatchCenter), QString::number(bigFee), QString::number(dispatchFee),
                 posted.isEmpty() ? QStringLiteral("null") : posted);
    }
};

inline QString signSql(const QString &code, const QString &site,
                       const QString &signedAt = QStringLiteral("2024-05-19 16:00:00"))
{
    return QStringLiteral("insert into TAB_SIGN (BILL_CODE, SIGN_DATE, RECORD_SITE) values ('%1', '%3', '%2');")
        .arg(code, site, signedAt);
}

// Adds a site to the host's site list (name, type, superior site, finance center).
inline void addHostSite(TestHost &host, const QString &name, const QString &type, const QString &superior,
                        const QString &financeCenter)
{
    kv::ClientDataSet *sites = host.globalDataSet(QStringLiteral("AllSite"));
    sites->append();
    sites->fieldByName(QStringLiteral("SITE_NAME"))->setAsString(name);
    sites->fieldByName(QStringLiteral("SITE_CODE"))->setAsString(QStringLiteral("09") + QString::number(sites->recordCount()));
    sites->fieldByName(QStringLiteral("type"))->setAsString(type);
    sites->fieldByName(QStringLiteral("SUPERIOR_SITE"))->setAsString(superior);
    sites->fieldByName(QStringLiteral("SUPERIOR_FINANCE_CENTER"))->setAsString(financeCenter);
    sites->post();
}

// A window of the center subsystem opened through exec, on a server seeded per test.
class CenterTest : public ::testing::Test {
protected:
    std::unique_ptr<TestHost> host;
    std::unique_ptr<FaultyServer> faulty;
    QWidget *window = nullptr;
    // Runs on the new host before the window opens (more sites in the host's list, say).
    std::function<void(TestHost &)> beforeExec;
    // Several: another workstation may open the same server (host->testServer().openAnother()).
    Workstations workstations = Workstations::One;

    // Seeds the server and opens the window of that name ("frm_CenterEdit", "frm_CenterRecord").
    template <typename W>
    W *open(const char *name, const QString &fixture, bool withPrice = true)
    {
        host = std::make_unique<TestHost>(fixture, engineFromEnvironment(), workstations);
        if (!withPrice)
            host->setGlobalValue(QStringLiteral("CalcPrice"), QStringLiteral("0"));
        if (beforeExec)
            beforeExec(*host);
        faulty = std::make_unique<FaultyServer>(host->windowServer(QString::fromLatin1(name)));
        // The module copies the host's site lists once, when it loads, and stays loaded for the
        // whole process: loaded again, it works from this test's host as from a host of its own.
        kv::moduleUnload();
        kv::moduleLoad();
        RecordingPriceService::reset();
        host->exec(QString::fromLatin1(name) + QStringLiteral("111"), faulty.get());
        host->dialogs->clear();
        window = host->moduleWindow(QString::fromLatin1(name));
        return qobject_cast<W *>(window);
    }

    void TearDown() override
    {
        if (window && host && host->moduleWindows().contains(window))
            host->closeByHost(window);
        host.reset();
    }

    // Types the sending-date range into the date boxes and runs the host's query command.
    template <typename W>
    void queryDates(W *w, const QString &from = QStringLiteral("2024-05-18 00:00:00"),
                    const QString &to = QStringLiteral("2024-05-18 23:59:59"))
    {
        w->ehStartDate->setText(from);
        w->ehEndDate->setText(to);
        QMetaObject::invokeMethod(w->Button1, "click");
    }

    QList<kv::Row> serverRows(const QString &sql) { return host->server().open(sql).rows; }
    QVariant serverValue(const QString &sql)
    {
        const auto rows = serverRows(sql);
        return rows.isEmpty() ? QVariant() : rows.first().value(0);
    }

    static kv::Field *f(kv::DataSet *ds, const char *name) { return ds->fieldByName(QString::fromLatin1(name)); }

    // Moves to the record of that waybill without touching the dataset's order.
    static bool at(kv::DataSet *ds, const QString &code) { return ds->locate(QStringLiteral("BILL_CODE"), code); }

    // The clerk types into a grid cell of the current row of the dataset.
    static void typeInCell(kv::TDataView *view, const char *field, const QString &text)
    {
        kv::DBGrid *grid = view->DataViewGrid;
        kv::GridColumn *column = grid->columnByField(QString::fromLatin1(field));
        const QModelIndex cell = grid->model()->index(grid->dataSet()->currentRow(), column->logicalIndex());
        ASSERT_TRUE(grid->model()->setData(cell, text, Qt::EditRole));
    }

    // Price calls by fee name (argument 6 of the eleven-argument form).
    static int callsNamed(const QString &fee)
    {
        int n = 0;
        for (const PriceCall &c : RecordingPriceService::calls())
            n += c.form == 11 && c.args.value(5).toString() == fee;
        return n;
    }
};

} // namespace kvtest
