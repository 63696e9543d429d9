#pragma once

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "data/ClientDataSet.h"
#include "entry/BigGoodsStaging.h"
#include "entry/ufrm_biggoodInput.h"
#include "staging/StagingDatabase.h"
#include "staging/StagingQuery.h"
#include "support/FaultyServer.h"
#include "support/TestHost.h"
#include "frames/frame_DataView.h"
#include "ui/DBGrid.h"
#include "ui/DBEdit.h"
#include "ui/DBLookupComboBox.h"

namespace kvtest {

// The test host's sites: 上海浦东网点 (the login site, first level), 北京朝阳网点 (first level),
// 浦东川沙网点 (second level under the login site), 杭州西湖网点 (first level, no finance
// center of its own).
inline const char *kServerFixture =
    "insert into TAB_SIGN (BILL_CODE, SIGN_DATE, RECORD_SITE) values ('880000000009', '2024-05-19 16:00:00', '北京朝阳网点');"
    "insert into TAB_SCAN_COME (BILL_CODE, SCAN_DATE, SCAN_SITE) values ('880000000001', '2024-05-19 09:00:00', '上海分拨中心');"
    "insert into TAB_SCAN_SEND (BILL_CODE, SCAN_DATE, SCAN_SITE) values ('880000000001', '2024-05-19 08:00:00', '嘉兴中转站');"
    "insert into TAB_SCAN_SEND (BILL_CODE, SCAN_DATE, SCAN_SITE) values ('880000000001', '2024-05-19 07:00:00', '北京朝阳网点')";

// A site entry window opened through exec on a staging folder of its own.
class SiteEntryTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<FaultyServer> faulty;
    kv::Tfrm_biggoodInput *w = nullptr;

    QString stagingFile() const { return kv::BigGoodsStaging::stagingFilePath(folder.path()); }
    QString password() const { return kv::stagingPasswordSetting(); }

    void SetUp() override
    {
        host = std::make_unique<TestHost>(QString::fromUtf8(kServerFixture));
        host->setGlobalValue(QStringLiteral("LocalDataFolder"), folder.path());
        faulty = std::make_unique<FaultyServer>(host->windowServer(QStringLiteral("frm_biggoodInput")));
        RecordingPriceService::reset();
        RecordingPriceService::result() = 12.345;
    }

    void TearDown() override
    {
        if (w && host->moduleWindow(QStringLiteral("frm_biggoodInput")))
            host->closeByHost(w);
        host.reset();
    }

    kv::Tfrm_biggoodInput *open()
    {
        host->exec(QStringLiteral("frm_biggoodInput111"), faulty.get());
        w = qobject_cast<kv::Tfrm_biggoodInput *>(host->moduleWindow(QStringLiteral("frm_biggoodInput")));
        return w;
    }

    // Stages rows directly in the store, as an earlier session left them.
    void stage(int count, const QString &prefix = QStringLiteral("8800001"), const QString &type = QString(),
               double weight = 90)
    {
        kv::StagingDatabase db(stagingFile(), password());
        kv::BigGoodsStaging::prepareSiteTable(db);
        kv::StagingDatabase::Transaction tx(db);
        kv::StagingDatabase::Statement ins(
            db, QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, ACCEPT_ADDRESS, "
                               "DISPATCH_SITE, SEND_SITE, REGISTER_MAN, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, "
                               "DISPATCH_UNDERLING_SITE, Big_Goods_Type) values (?,?,?,1,?,?,?,?,?,?,?,?)"));
        for (int i = 0; i < count; ++i) {
            const QVariantList v{prefix + QStringLiteral("%1").arg(i, 12 - int(prefix.size()), 10, QLatin1Char('0')),
                                 QStringLiteral("2024-05-18 09:00:00"), weight, QStringLiteral("浦东大道%1号").arg(i),
                                 QStringLiteral("北京朝阳网点"), QStringLiteral("上海浦东网点"), QStringLiteral("旧录入员"),
                                 QStringLiteral("上海财务中心"), QStringLiteral("北京财务中心"), QStringLiteral("北京朝阳网点"),
                                 type.isEmpty() ? QVariant() : QVariant(type)};
            for (int b = 0; b < v.size(); ++b)
                ins.bind(b + 1, v[b]);
            ins.step();
            ins.reset();
        }
        tx.commit();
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

    // Fills the record being typed as the boxes would.
    void fill(const QString &code, double weight, int pieces, const QString &site, const QString &subs = {})
    {
        if (!w->adoInput->isEditing())
            w->adoInput->append();
        f("BILL_CODE")->setAsString(code);
        if (weight >= 0)
            f("WEIGHT")->setAsFloat(weight);
        f("PIECE_NUMBER")->setAsInteger(pieces);
        f("DISPATCH_UNDERLING_SITE")->setAsString(site);
        w->Memo1->setPlainText(subs);
    }

    // Posts the record; returns the message shown, or empty text when it was saved.
    QString post()
    {
        host->dialogs->clear();
        try {
            w->adoInput->post();
        } catch (const kv::Abort &) {
        } catch (const kv::Error &e) {
            return QStringLiteral("error: ") + e.message();
        }
        return host->dialogs->messages.isEmpty() ? QString() : host->dialogs->last().text;
    }

    // Clicks the hidden save button as the host's save command does.
    void upload() { QMetaObject::invokeMethod(w->Button1, "click"); }

    // --- the clerk's hands: keys go to the focused control

    // Chinese text arrives as key events that carry the characters, as an input method sends them.
    static void typeText(const QString &text)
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
    static QString focusName() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("(none)"); }

    // A record of one piece typed by keys from the number box on, Enter after each box: the
    // number, the weight, the pieces box's text, the delivering site. Leaves the focus in the
    // address box, whose Enter saves the record.
    void typeRecordByKeys(const QString &code, const QString &weight, const QString &pieces, const QString &site)
    {
        w->bill_code->setFocus();
        typeText(code);
        enter();
        typeText(weight);
        enter();
        typeText(pieces);
        enter();
        EXPECT_EQ(focusName(), QStringLiteral("DBLookupComboboxEh1")) << "one piece: the sub-number box is not on the way";
        typeText(site);
        enter();
    }

    // Clicks a row of the grid as the clerk does with the mouse.
    void clickGridRow(int row)
    {
        kv::DBGrid *grid = w->DataView1->DataViewGrid;
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }

    // Changes staged rows directly in the store, as an earlier session left them.
    void updateStaged(const QString &sql)
    {
        kv::StagingDatabase db(stagingFile(), password());
        db.execute(sql);
    }
};

} // namespace kvtest
