#pragma once

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "data/ClientDataSet.h"
#include "frames/frame_DataView.h"
#include "frames/frame_InputList.h"
#include "queries/Ufrm_notAdvanceQuery.h"
#include "support/FaultyServer.h"
#include "support/QtPrinters.h"
#include "support/TestHost.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBGrid.h"

namespace kvtest {

// Records sent on 2024-05-20 unless said otherwise, and what the balance details hold of them:
//  NA01 浦东 -> 朝阳, booked for its sending site only
//  NA02 浦东 -> 西湖, a balance row of another type for its sending site
//  NA03 朝阳 -> 浦东, booked for both sites
//  NA04 O'Hare网点 -> 浦东, nothing booked (a site name with an apostrophe)
//  NA05 no sending site -> 朝阳, nothing booked
//  NA06 浦东 -> 朝阳, sent on 2024-04-01, nothing booked
inline const char *kNotAdvanceFixture =
    "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, DISPATCH_SITE, BIG_GOODS_FEE, DISPATCH_FEE, CENTER_ACCEPT_FEE, SEND_POUNDAGE, DISPATCH_POUNDAGE) values "
    "('NA01', '2024-05-20 09:00:00', 40, 1, '上海浦东网点', '北京朝阳网点', 20, 5, 15, 1, 2);"
    "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, DISPATCH_SITE, BIG_GOODS_FEE, DISPATCH_FEE, CENTER_ACCEPT_FEE, SEND_POUNDAGE, DISPATCH_POUNDAGE) values "
    "('NA02', '2024-05-20 10:00:00', 100, 2, '上海浦东网点', '杭州西湖网点', 45, 10, 30, 1, 2);"
    "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, DISPATCH_SITE, BIG_GOODS_FEE, DISPATCH_FEE, CENTER_ACCEPT_FEE, SEND_POUNDAGE, DISPATCH_POUNDAGE) values "
    "('NA03', '2024-05-20 11:00:00', 60, 1, '北京朝阳网点', '上海浦东网点', 25, 5, 15, 1, 2);"
    "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, DISPATCH_SITE, BIG_GOODS_FEE, DISPATCH_FEE, CENTER_ACCEPT_FEE, SEND_POUNDAGE, DISPATCH_POUNDAGE) values "
    "('NA04', '2024-05-20 12:00:00', 35, 3, 'O''Hare网点', '上海浦东网点', 20, 5, 15, 1, 2);"
    "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, DISPATCH_SITE, BIG_GOODS_FEE, DISPATCH_FEE, CENTER_ACCEPT_FEE, SEND_POUNDAGE, DISPATCH_POUNDAGE) values "
    "('NA05', '2024-05-20 13:00:00', 50, 1, null, '北京朝阳网点', 20, 5, 15, 1, 2);"
    "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, DISPATCH_SITE, BIG_GOODS_FEE, DISPATCH_FEE, CENTER_ACCEPT_FEE, SEND_POUNDAGE, DISPATCH_POUNDAGE) values "
    "('NA06', '2024-04-01 09:00:00', 70, 1, '上海浦东网点', '北京朝阳网点', 30, 5, 15, 1, 2);"
    "insert into TAB_BALANCE_DETAIL (BILL_CODE, SITE_NAME, BALANCE_TYPE, BALANCE_MONEY) values ('NA01', '上海浦东网点', '大货费', 20);"
    "insert into TAB_BALANCE_DETAIL (BILL_CODE, SITE_NAME, BALANCE_TYPE, BALANCE_MONEY) values ('NA02', '上海浦东网点', '派件费', 10);"
    "insert into TAB_BALANCE_DETAIL (BILL_CODE, SITE_NAME, BALANCE_TYPE, BALANCE_MONEY) values ('NA03', '北京朝阳网点', '大货费', 25);"
    "insert into TAB_BALANCE_DETAIL (BILL_CODE, SITE_NAME, BALANCE_TYPE, BALANCE_MONEY) values ('NA03', '上海浦东网点', '大货费', 5)";

// A not-yet-prepaid window opened through exec on the fixture, every select recorded.
class NotAdvanceTest : public ::testing::Test {
protected:
    std::unique_ptr<TestHost> host;
    std::unique_ptr<FaultyServer> server;
    kv::Tfrm_notAdvanceQuery *w = nullptr;

    void SetUp() override
    {
        host = std::make_unique<TestHost>(QString::fromUtf8(kNotAdvanceFixture));
        server = std::make_unique<FaultyServer>(host->windowServer(QStringLiteral("frm_notAdvanceQuery")));
        host->exec(QStringLiteral("frm_notAdvanceQuery111"), server.get());
        w = qobject_cast<kv::Tfrm_notAdvanceQuery *>(host->moduleWindow(QStringLiteral("frm_notAdvanceQuery")));
        ASSERT_TRUE(w);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }

    void TearDown() override
    {
        if (host && host->moduleWindow(QStringLiteral("frm_notAdvanceQuery")))
            host->closeByHost(w);
        host.reset();
    }

    void setDates(const char *start, const char *end)
    {
        w->ehStartDate->setText(QString::fromUtf8(start));
        w->ehEndDate->setText(QString::fromUtf8(end));
    }

    // The host's query command: a click on the registered query button.
    void query()
    {
        auto *button = qobject_cast<QAbstractButton *>(w->property("QueryButton").value<QObject *>());
        ASSERT_TRUE(button);
        button->click();
    }

    void showPage(int page)
    {
        w->PageControl1->setCurrentIndex(page);
        QCoreApplication::processEvents();
    }

    // The values of one field over the rows of a dataset, in row order; a null value is "<null>".
    static QStringList column(kv::DataSet *ds, const char *field)
    {
        QStringList out;
        if (!ds->active())
            return out;
        for (int r = 0; r < ds->recordCount(); ++r) {
            const QVariant v = ds->valueAt(r, ds->fieldByName(QString::fromLatin1(field))->index());
            out << (v.isValid() ? v.toString() : QStringLiteral("<null>"));
        }
        return out;
    }

    // The rows of a totals dataset as "site|count|weight", in a fixed order: engines place a
    // row with no site first or last.
    static QStringList totals(kv::DataSet *ds, const char *siteField)
    {
        const QStringList sites = column(ds, siteField), counts = column(ds, "ps"), weights = column(ds, "weight");
        QStringList out;
        for (int r = 0; r < sites.size(); ++r)
            out << sites[r] + QLatin1Char('|') + counts[r] + QLatin1Char('|') + weights[r];
        out.sort();
        return out;
    }

    // A double-click on the row of a grid whose first column shows `text`, as the mouse does it.
    static bool doubleClickRow(kv::TDataView *view, const QString &text)
    {
        kv::DBGrid *grid = view->DataViewGrid;
        kv::DataSetModel *model = grid->dataModel();
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex cell = model->index(r, grid->column(0)->logicalIndex());
            if (model->cellText(r, cell.column()) != text)
                continue;
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
            return true;
        }
        return false;
    }
};

} // namespace kvtest
