#pragma once

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "data/ClientDataSet.h"
#include "entry/BigGoodsStaging.h"
#include "entry/CenterEntryStaging.h"
#include "entry/ufrm_biggoodCenterInput.h"
#include "entry/ufrm_biggoodInput.h"
#include "staging/StagingDatabase.h"
#include "staging/StagingQuery.h"
#include "support/FaultyServer.h"
#include "support/QtPrinters.h"
#include "support/TestHost.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBEdit.h"
#include "ui/DBGrid.h"
#include "frames/frame_DataView.h"
#include "ui/DBLookupComboBox.h"

namespace kvtest {

// The test host's sites: 上海浦东网点 (first level, 021001), 北京朝阳网点 (first level, 010001),
// 浦东川沙网点 (second level under 上海浦东网点, 021101), 上海转运中心 (the clerk's center),
// 杭州西湖网点 (first level, no finance center of its own).
inline const char *kCenterServerFixture =
    "insert into TAB_SIGN (BILL_CODE, SIGN_DATE, RECORD_SITE) values ('880000000009', '2024-05-19 16:00:00', '北京朝阳网点');"
    "insert into TAB_SCAN_COME (BILL_CODE, SCAN_DATE, SCAN_SITE) values ('880000100001', '2024-05-19 09:00:00', '上海分拨中心');"
    "insert into TAB_SCAN_SEND (BILL_CODE, SCAN_DATE, SCAN_SITE) values ('880000100001', '2024-05-19 08:00:00', '上海分拨中心');"
    "insert into TAB_SCAN_SEND (BILL_CODE, SCAN_DATE, SCAN_SITE) values ('880000100001', '2024-05-19 07:00:00', '嘉兴中转站');"
    "insert into TAB_SCAN_COME (BILL_CODE, SCAN_DATE, SCAN_SITE) values ('880000100000', '2024-05-19 06:00:00', '嘉兴中转站')";

// A center entry window opened through exec, as a clerk of 上海转运中心, on a staging folder of
// its own.
class CenterEntryTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<FaultyServer> faulty;
    kv::Tfrm_biggoodCenterInput *w = nullptr;

    QString stagingFile() const { return kv::BigGoodsStaging::stagingFilePath(folder.path()); }
    QString password() const { return kv::stagingPasswordSetting(); }

    void SetUp() override
    {
        host = std::make_unique<TestHost>(QString::fromUtf8(kCenterServerFixture));
        host->setGlobalValue(QStringLiteral("LocalDataFolder"), folder.path());
        host->setGlobalValue(QStringLiteral("site"), QStringLiteral("上海转运中心"));
        host->setGlobalValue(QStringLiteral("Site"), QStringLiteral("上海转运中心"));
        faulty = std::make_unique<FaultyServer>(host->windowServer(QStringLiteral("frm_biggoodCenterInput")));
        RecordingPriceService::reset();
        RecordingPriceService::result() = 12.5;
    }

    void TearDown() override
    {
        for (const char *name : {"frm_biggoodCenterInput", "frm_biggoodInput"})
            if (QWidget *open = host->moduleWindow(QString::fromLatin1(name)))
                host->closeByHost(open);
        host.reset();
    }

    kv::Tfrm_biggoodCenterInput *open()
    {
        host->exec(QStringLiteral("frm_biggoodCenterInput111"), faulty.get());
        w = qobject_cast<kv::Tfrm_biggoodCenterInput *>(host->moduleWindow(QStringLiteral("frm_biggoodCenterInput")));
        return w;
    }

    // Stages rows as the site window leaves them: its table, sub-waybill numbers, typed addresses.
    void stageSiteRows(int count, const QString &prefix = QStringLiteral("8800001"), const QString &address = {})
    {
        kv::StagingDatabase db(stagingFile(), password());
        kv::BigGoodsStaging::prepareSiteTable(db);
        kv::StagingDatabase::Transaction tx(db);
        kv::StagingDatabase::Statement ins(
            db, QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, ACCEPT_ADDRESS, "
                               "DISPATCH_SITE, SEND_SITE, REGISTER_MAN, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, "
                               "DISPATCH_UNDERLING_SITE, Big_Goods_Type, BILL_CODE_SUB, SEND_POUNDAGE, DISPATCH_POUNDAGE) "
                               "values (?,?,?,3,?,?,?,?,?,?,?,?,?,0,0)"));
        for (int i = 0; i < count; ++i) {
            const QString code = prefix + QStringLiteral("%1").arg(i, 12 - int(prefix.size()), 10, QLatin1Char('0'));
            const QVariantList v{code, QStringLiteral("2024-05-18 09:00:00"), 50.0,
                                 address.isEmpty() ? QStringLiteral("浦东大道%1号").arg(i) : address,
                                 QStringLiteral("北京朝阳网点"), QStringLiteral("上海浦东网点"), QStringLiteral("网点录入员"),
                                 QStringLiteral("上海财务中心"), QStringLiteral("北京财务中心"), QStringLiteral("北京朝阳网点"),
                                 QStringLiteral("超长"), QStringLiteral(";%1-1;%1-2;").arg(code)};
            for (int b = 0; b < v.size(); ++b)
                ins.bind(b + 1, v[b]);
            ins.step();
            ins.reset();
        }
        tx.commit();
    }

    void execStaging(const QString &sql)
    {
        kv::StagingDatabase db(stagingFile(), password());
        db.execute(sql);
    }

    QStringList stagedCodes()
    {
        kv::StagingDatabase db(stagingFile(), password());
        kv::StagingDatabase::Statement q(db, QStringLiteral("select BILL_CODE from TAB_BIG_GOODS order by BILL_CODE"));
        QStringList out;
        while (q.step())
            out << q.value(0).toString();
        return out;
    }

    QStringList serverCodes()
    {
        QStringList out;
        for (const kv::Row &r : host->server().open(QStringLiteral("select BILL_CODE from TAB_BIG_GOODS order by BILL_CODE")).rows)
            out << r[0].toString();
        return out;
    }

    kv::Field *f(const char *name) const { return w->adoInput->fieldByName(QString::fromLatin1(name)); }

    // Clicks the hidden save button as the host's save command does.
    void upload() { QMetaObject::invokeMethod(w->Button1, "click"); }

    // --- the keyboard
    // Chinese text arrives as key events that carry the characters, as an input method sends them.
    static void type(const QString &text)
    {
        for (QChar ch : text) {
            QWidget *target = QApplication::focusWidget();
            if (ch.unicode() < 128) {
                QTest::keyClick(target, ch.toLatin1());
            } else {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(target, &press);
            }
        }
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), k, mods);
    }
    static void enter() { key(Qt::Key_Return); }
    static void selectAllAndType(const QString &text)
    {
        key(Qt::Key_A, Qt::ControlModifier);
        type(text);
    }
    static QString focusName() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

public:
    // What the clerk does with the type box on the way: one step down from 超重 to 超长, or nothing.
    enum class TypeBox { Overlength, AsItStands };

protected:

    // One whole record by keyboard, from the number box to the address, whose Enter posts it:
    // the sending site (typed when the box is empty, else the preset kept), 北京朝阳网点, the
    // weight, one piece, the type box, the address (nothing typed when empty).
    void typeRecord(const QString &code, const QString &weight = QStringLiteral("45.5"),
                    TypeBox typeBox = TypeBox::Overlength, const QString &address = QStringLiteral("朝阳路1号"))
    {
        w->bill_code->setFocus();
        type(code);
        enter();
        if (w->SendSite->text().isEmpty())
            type(QStringLiteral("上海浦东网点"));
        enter();
        type(QStringLiteral("北京朝阳网点"));
        enter();
        type(weight);
        enter();
        type(QStringLiteral("1"));
        enter();
        if (typeBox == TypeBox::Overlength)
            key(Qt::Key_Down);
        enter();
        type(address);
        enter();
    }

    // A click on a row of the grid, as the clerk's mouse gives it.
    void clickRow(int row)
    {
        kv::DBGrid *grid = w->DataView1->DataViewGrid;
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
};

} // namespace kvtest
