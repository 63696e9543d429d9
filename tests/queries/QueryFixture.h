#pragma once

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "data/ClientDataSet.h"
#include "frames/frame_DataView.h"
#include "frames/frame_InputList.h"
#include "support/QtPrinters.h"
#include "support/TestHost.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBLookupComboBox.h"
#include <QGroupBox>
#include <QLabel>

namespace kvtest {

// Big goods around the test host's login site 上海浦东网点 (first level, 上海财务中心); its
// second-level site is 浦东川沙网点.
//   ...001 sent by the login site to 北京朝阳网点 on 05-20; two pick-up scans share its latest time
//   ...002 entered by 浦东川沙网点 for the login site, to 杭州西湖网点, on 05-20
//   ...003 from 北京朝阳网点 to the login site (subordinate 浦东川沙网点) on 05-19, two dispatch scans
//   ...004 from 北京朝阳网点 to 杭州西湖网点 on 05-20: no business of 上海财务中心
//   ...005 from 北京朝阳网点 to the login site on 05-20, dispatched by 赵六
//   ...006 sent by a site whose name holds an apostrophe, on 05-20
inline const char *kQueryFixture =
    "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, REGISTER_SITE, DISPATCH_SITE, "
    "DISPATCH_UNDERLING_SITE, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, BIG_GOODS_FEE, DISPATCH_FEE, BL_RECORD_AUDITOR) values "
    "('880000000001', '2024-05-20 09:00:00', 100, 2, '上海浦东网点', '上海浦东网点', '北京朝阳网点', '北京朝阳网点', '上海财务中心', '北京财务中心', 50, 10, 1),"
    "('880000000002', '2024-05-20 11:00:00', 50.5, 1, '上海浦东网点', '浦东川沙网点', '杭州西湖网点', '杭州西湖网点', '上海财务中心', null, 30, 0, 0),"
    "('880000000003', '2024-05-19 15:00:00', 80, 3, '北京朝阳网点', '北京朝阳网点', '上海浦东网点', '浦东川沙网点', '北京财务中心', '上海财务中心', 40, 12, 0),"
    "('880000000004', '2024-05-20 10:00:00', 70, 1, '北京朝阳网点', '北京朝阳网点', '杭州西湖网点', '杭州西湖网点', '北京财务中心', null, 35, 0, 0),"
    "('880000000005', '2024-05-20 08:00:00', 60, 1, '北京朝阳网点', '北京朝阳网点', '上海浦东网点', '上海浦东网点', '北京财务中心', '上海财务中心', 33, 9, 1),"
    "('880000000006', '2024-05-20 12:00:00', 45, 1, 'O''Hare网点', 'O''Hare网点', '北京朝阳网点', '北京朝阳网点', '上海财务中心', '北京财务中心', 20, 0, 0);"
    "insert into TAB_SCAN_REC (BILL_CODE, SCAN_DATE, SCAN_SITE, DISPATCH_OR_SEND_MAN) values "
    "('880000000001', '2024-05-20 08:00:00', '上海浦东网点', '王五'),"
    "('880000000001', '2024-05-20 08:30:00', '上海浦东网点', '张三'),"
    "('880000000001', '2024-05-20 08:30:00', '上海浦东网点', '李四'),"
    "('880000000002', '2024-05-20 10:30:00', '浦东川沙网点', '钱七');"
    "insert into TAB_SCAN_DISP (BILL_CODE, SCAN_DATE, SCAN_SITE, DISPATCH_OR_SEND_MAN) values "
    "('880000000003', '2024-05-20 09:00:00', '浦东川沙网点', '孙八'),"
    "('880000000003', '2024-05-20 07:00:00', '浦东川沙网点', '周九'),"
    "('880000000005', '2024-05-20 12:00:00', '上海浦东网点', '赵六')";

// A query window opened through exec on a host seeded with the rows above.
template <class Window>
class QueryWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<TestHost> host;
    Window *w = nullptr;

    void SetUp() override { host = std::make_unique<TestHost>(QString::fromUtf8(kQueryFixture)); }

    void TearDown() override
    {
        if (w && host->moduleWindow(w->objectName()))
            host->closeByHost(w);
        host.reset();
    }

    Window *open(const QString &nameAndRights)
    {
        host->exec(nameAndRights);
        w = qobject_cast<Window *>(host->moduleWindow(nameAndRights.left(nameAndRights.size() - 3)));
        return w;
    }

    void setLoginSite(const QString &site, const QString &type)
    {
        host->setGlobalValue(QStringLiteral("site"), site);
        kv::ClientDataSet *login = host->globalDataSet(QStringLiteral("loginSite"));
        login->first();
        login->edit();
        login->fieldByName(QStringLiteral("SITE_NAME"))->setAsString(site);
        login->fieldByName(QStringLiteral("type"))->setAsString(type);
        login->post();
    }

    void setDates(const char *start, const char *end)
    {
        w->ehStartDate->setText(QString::fromUtf8(start));
        w->ehEndDate->setText(QString::fromUtf8(end));
    }

    void setBills(const QString &lines)
    {
        w->InputList1->CheckBox1->setChecked(true);
        w->InputList1->Memo1->setPlainText(lines);
    }

    // The host's query command: the registered query button is clicked.
    void query()
    {
        host->dialogs->clear();
        auto *button = qobject_cast<QAbstractButton *>(w->property("QueryButton").template value<QObject *>());
        ASSERT_NE(button, nullptr);
        button->click();
    }

    QStringList column(const char *field) const
    {
        QStringList out;
        kv::ClientDataSet *ds = w->cdsQuery;
        if (!ds->active())
            return out;
        const int f = ds->fieldByName(QString::fromLatin1(field))->index();
        for (int r = 0; r < ds->recordCount(); ++r)
            out << kv::valueToText(ds->valueAt(r, f));
        out.sort();
        return out;
    }
    QStringList bills() const { return column("BILL_CODE"); }

    double footerSum(const char *field) const
    {
        return w->DataView1->DataViewGrid->sumList()->sum(QString::fromLatin1(field));
    }
};

} // namespace kvtest
