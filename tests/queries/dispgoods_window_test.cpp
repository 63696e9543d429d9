/*
 * Drives the dispatch big-goods query window as a clerk does, inside a test host seeded with the
 * scans and records listed below: opening the module, typing into the site boxes and clicking the
 * query button. The window reaches its data through a FaultyServer wrapper whose opened list
 * records each statement, so a test can read the SQL sent or confirm nothing was sent. open must
 * run first and fills w; rows reads the listing back as bill@scan time/courier strings. TearDown
 * closes a window still registered with the host before it releases the host.
 */
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "data/ClientDataSet.h"
#include "frames/frame_DataView.h"
#include "frames/frame_InputList.h"
#include "queries/Ufrm_dispGoodsQuery.h"
#include "services/DateServices.h"
#include "support/FaultyServer.h"
#include "support/QtPrinters.h"
#include "support/TestHost.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBLookupComboBox.h"
#include "util/DateText.h"

using namespace kvtest;
using kv::Dialogs;

namespace {

// The login site is 上海浦东网点. Dispatch scans and the records behind them:
//  DG01 scanned twice on 20 May at the login site, not posted, for 浦东川沙网点
//  DG02 scanned at the login site, posted
//  DG03 scanned at the login site, no big-goods record
//  DG04 scanned at 北京朝阳网点 only, not posted
//  DG05 scanned on 19 May 08:00 at the login site, posted flag 0, sent by O'Hare网点
const char *kFixture =
    "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, DISPATCH_SITE, DISPATCH_UNDERLING_SITE, BL_RECORD_AUDITOR) values "
    "('DG01', '2024-05-18 09:00:00', 40, 1, '北京朝阳网点', '上海浦东网点', '浦东川沙网点', null);"
    "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, DISPATCH_SITE, DISPATCH_UNDERLING_SITE, BL_RECORD_AUDITOR) values "
    "('DG02', '2024-05-18 09:00:00', 50, 1, '杭州西湖网点', '上海浦东网点', '上海浦东网点', 1);"
    "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, DISPATCH_SITE, DISPATCH_UNDERLING_SITE, BL_RECORD_AUDITOR) values "
    "('DG04', '2024-05-18 09:00:00', 60, 1, '上海浦东网点', '北京朝阳网点', '北京朝阳网点', null);"
    "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, DISPATCH_SITE, DISPATCH_UNDERLING_SITE, BL_RECORD_AUDITOR) values "
    "('DG05', '2024-05-17 09:00:00', 70, 2, 'O''Hare网点', '上海浦东网点', '上海浦东网点', 0);"
    "insert into TAB_SCAN_DISP (BILL_CODE, SCAN_DATE, SCAN_SITE, DISPATCH_OR_SEND_MAN) values ('DG01', '2024-05-20 09:00:00', '上海浦东网点', '张伟');"
    "insert into TAB_SCAN_DISP (BILL_CODE, SCAN_DATE, SCAN_SITE, DISPATCH_OR_SEND_MAN) values ('DG01', '2024-05-20 15:00:00', '上海浦东网点', '王芳');"
    "insert into TAB_SCAN_DISP (BILL_CODE, SCAN_DATE, SCAN_SITE, DISPATCH_OR_SEND_MAN) values ('DG02', '2024-05-20 10:00:00', '上海浦东网点', '张伟');"
    "insert into TAB_SCAN_DISP (BILL_CODE, SCAN_DATE, SCAN_SITE, DISPATCH_OR_SEND_MAN) values ('DG03', '2024-05-20 11:00:00', '上海浦东网点', '张伟');"
    "insert into TAB_SCAN_DISP (BILL_CODE, SCAN_DATE, SCAN_SITE, DISPATCH_OR_SEND_MAN) values ('DG04', '2024-05-20 12:00:00', '北京朝阳网点', '李娜');"
    "insert into TAB_SCAN_DISP (BILL_CODE, SCAN_DATE, SCAN_SITE, DISPATCH_OR_SEND_MAN) values ('DG05', '2024-05-19 08:00:00', '上海浦东网点', '张伟')";

class DispGoodsTest : public ::testing::Test {
protected:
    std::unique_ptr<TestHost> host;
    std::unique_ptr<FaultyServer> server;
    // Set by open; a test that closes the window itself resets it, so TearDown does not close it a
    // second time.
    kv::Tfrm_dispGoodsQuery *w = nullptr;

    void SetUp() override
    {
        // The host is built first from the fixture statements, and the server then wraps the
        // host's window server for this module.
        host = std::make_unique<TestHost>(QString::fromUtf8(kFixture));
        server = std::make_unique<FaultyServer>(host->windowServer(QStringLiteral("frm_dispGoodsQuery")));
    }

    void TearDown() override
    {
        // A window already gone from the host is not closed again.
        if (w && host->moduleWindow(QStringLiteral("frm_dispGoodsQuery")))
            host->closeByHost(w);
        // The host is released here, before the server that wraps its window server; member
        // destruction alone would destroy the server first.
        host.reset();
    }

    kv::Tfrm_dispGoodsQuery *open()
    {
        // After exec the window is taken from the host by module name; the cast yields null if no
        // window of this type opened, and the tests assert against that.
        host->exec(QStringLiteral("frm_dispGoodsQuery111"), server.get());
        w = qobject_cast<kv::Tfrm_dispGoodsQuery *>(host->moduleWindow(QStringLiteral("frm_dispGoodsQuery")));
        return w;
    }

    void setLoginSiteType(const QString &type)
    {
        // Edits the type of the first login-site record; the tests call it before open.
        kv::ClientDataSet *login = host->globalDataSet(QStringLiteral("loginSite"));
        login->first();
        login->edit();
        login->fieldByName(QStringLiteral("type"))->setAsString(type);
        login->post();
    }

    void setDates(const char *start, const char *end)
    {
        w->DBDateTimeEditEh1->setText(QString::fromUtf8(start));
        w->DBDateTimeEditEh2->setText(QString::fromUtf8(end));
    }

    // What a clerk types into a box that has the focus, replacing its text: keys for plain
    // characters, the input method's committed text for Chinese ones.
    static void type(QWidget *box, const QString &text)
    {
        // The box is focused and its text selected and deleted before typing, so the new text
        // replaces the old.
        box->setFocus();
        QMetaObject::invokeMethod(box, "selectAll");
        QTest::keyClick(box, Qt::Key_Delete);
        for (const QChar c : text) {
            // Characters below 0x80 fit in Latin-1 and go as key clicks, while any other character
            // is delivered as committed input-method text, one per event; for example O'Hare网点
            // takes six clicks and two commits.
            if (c.unicode() < 0x80) {
                QTest::keyClick(box, c.toLatin1());
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QCoreApplication::sendEvent(box, &commit);
            }
        }
    }

    void query()
    {
        // The button is found through the QueryButton property, and a window without one fails the
        // test at this point.
        auto *button = qobject_cast<QAbstractButton *>(w->property("QueryButton").value<QObject *>());
        ASSERT_TRUE(button);
        button->click();
    }

    QStringList rows() const
    {
        QStringList out;
        // An inactive dataset yields an empty list rather than an error.
        if (!w->cdsQuery->active())
            return out;
        for (int r = 0; r < w->cdsQuery->recordCount(); ++r) {
            // Record numbers are one-based, and reading moves the dataset's cursor, leaving it on
            // the last row.
            w->cdsQuery->setRecNo(r + 1);
            out << w->cdsQuery->fieldByName(QStringLiteral("BILL_CODE"))->asString() + QLatin1Char('@') +
                       kv::formatDateTime(w->cdsQuery->fieldByName(QStringLiteral("SCAN_DATE"))->asDateTime()) +
                       QLatin1Char('/') + w->cdsQuery->fieldByName(QStringLiteral("dispatch_or_send_man"))->asString();
        }
        return out;
    }
};

} // namespace

TEST_F(DispGoodsTest, OpensOnTodayAtTheLoginSiteAndRegistersItsGridOnShow)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("查询派件中的大货"));
    EXPECT_EQ(w->DBLookupComboboxEh3->text(), QStringLiteral("上海浦东网点"));
    EXPECT_TRUE(w->DBLookupComboboxEh1->text().isEmpty());
    EXPECT_TRUE(w->DBLookupComboboxEh2->text().isEmpty());
    // Both date edits start on today's bounds as the date service reports them.
    EXPECT_EQ(w->DBDateTimeEditEh1->text(), kv::todayBounds().start);
    EXPECT_EQ(w->DBDateTimeEditEh2->text(), kv::todayBounds().end);
    EXPECT_EQ(w->dataView(), w->DataView1);
    EXPECT_EQ(w->dataSet(), w->cdsQuery);
    EXPECT_EQ(w->queryButton(), w->Button1);
    EXPECT_EQ(w->saveButton(), nullptr);
    // Button1 is registered as the query button but is not shown.
    EXPECT_FALSE(w->Button1->isVisible());
    EXPECT_TRUE(w->DBLookupComboboxEh1->isVisible());
}

TEST_F(DispGoodsTest, OnlyTheExactSecondLevelTypeHidesTheSubordinateSiteBox)
{
    const struct {
        const char *type;
        bool visible;
    } cases[] = {{"二级站点", false}, {"二级网点", true}, {"一级网点", true}, {"二级站点 ", true}, {"", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        setLoginSiteType(QString::fromUtf8(c.type));
        ASSERT_TRUE(open());
        EXPECT_EQ(w->DBLookupComboboxEh1->isVisible(), c.visible);
        EXPECT_EQ(w->Label3->isVisible(), c.visible);
        EXPECT_TRUE(w->DBLookupComboboxEh2->isVisible());
        host->closeByHost(w);
        // Deferred deletions are run and w is cleared, so the next pass opens a fresh window and
        // TearDown skips this one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w = nullptr;
    }
}

TEST_F(DispGoodsTest, ListsEachScanOfAnUnpostedRecordAtTheScanningSiteOrderedBySenderAndWaybill)
{
    ASSERT_TRUE(open());
    setDates("2024-05-20 00:00:00", "2024-05-20 23:59:59");
    query();
    // DG02 is posted, DG03 has no record, DG04 was scanned elsewhere.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("DG01@2024-05-20 09:00:00/张伟"), QStringLiteral("DG01@2024-05-20 15:00:00/王芳")}));
    EXPECT_TRUE(host->dialogs->messages.isEmpty());

    // Three days exactly: accepted; DG05 (posted flag 0) is listed too, after DG01: senders sort
    // by pinyin, where Chinese names come before Latin ones (北京朝阳网点 before O'Hare网点).
    setDates("2024-05-19 08:00:00", "2024-05-22 08:00:00");
    query();
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
    EXPECT_EQ(rows().size(), 3);
    EXPECT_TRUE(rows().last().startsWith(QStringLiteral("DG05@"))) << rows().join(QLatin1Char(' ')).toStdString();

    // The sending-site and subordinate-site filters, quoted.
    type(w->DBLookupComboboxEh2, QStringLiteral("O'Hare网点"));
    query();
    // The typed apostrophe reaches the SQL doubled, and only DG05 matches that sending site.
    EXPECT_TRUE(server->opened.last().contains(QStringLiteral("b.SEND_SITE='O''Hare网点'")));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("DG05@2024-05-19 08:00:00/张伟")});
    w->DBLookupComboboxEh2->setText(QString());
    // With the sending site cleared, only DG01 is for 浦东川沙网点, so both of its scans remain.
    w->DBLookupComboboxEh1->setText(QStringLiteral("浦东川沙网点"));
    query();
    EXPECT_EQ(rows().size(), 2);
    EXPECT_TRUE(rows().first().startsWith(QStringLiteral("DG01@")));
}

TEST_F(DispGoodsTest, ARangeOfThreeDaysAndOneSecondOrAReversedOneIsRefused)
{
    ASSERT_TRUE(open());
    const struct {
        const char *start, *end, *message;
    } cases[] = {
        {"2024-05-19 08:00:00", "2024-05-22 08:00:01", "详细：结束日期不能超过开始日期\"3\"天！"},
        {"2024-05-20 00:00:01", "2024-05-20 00:00:00", "详细：结束日期不能比开始日期还早！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.end);
        host->dialogs->clear();
        setDates(c.start, c.end);
        query();
        EXPECT_EQ(host->dialogs->texts(), QStringList{QString::fromUtf8(c.message)});
        // The server's list stays empty after each case, so neither refused range sent a
        // statement.
        EXPECT_TRUE(server->opened.isEmpty());
    }
}

TEST_F(DispGoodsTest, AScanningSiteOfBlanksIsRefusedAndOneWithSurroundingBlanksIsSentWithThem)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    setDates("2024-05-20 00:00:00", "2024-05-20 23:59:59");
    // Blanks alone count as an empty scanning site: the result is a warning with the window's
    // title as caption, and no statement is sent.
    type(w->DBLookupComboboxEh3, QStringLiteral("   "));
    query();
    ASSERT_EQ(host->dialogs->messages.size(), 1);
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：扫描网点不能为空!"));
    EXPECT_EQ(host->dialogs->last().caption, QStringLiteral("查询派件中的大货"));
    EXPECT_EQ(host->dialogs->last().icon, Dialogs::Icon::Warning);
    EXPECT_TRUE(server->opened.isEmpty());

    host->dialogs->clear();
    type(w->DBLookupComboboxEh3, QStringLiteral(" 上海浦东网点 "));
    query();
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
    ASSERT_EQ(server->opened.size(), 1);
    // Surrounding blanks are not trimmed, and the site goes into the SQL as typed.
    EXPECT_TRUE(server->opened.last().contains(QStringLiteral("a.scan_site=' 上海浦东网点 '")));
}

TEST_F(DispGoodsTest, WaybillModeLooksAtTheLoginSiteWhateverTheScanningSiteBoxShows)
{
    ASSERT_TRUE(open());
    w->DBLookupComboboxEh3->setText(QStringLiteral("北京朝阳网点"));
    // Checking the box switches the input list to waybill mode, where the dates and the
    // scanning-site box are ignored.
    w->InputList1->CheckBox1->setChecked(true);
    w->InputList1->Memo1->setPlainText(QStringLiteral("DG01\nDG02\nDG03\nDG04"));
    setDates("2020-01-01 00:00:00", "2020-01-01 00:00:00"); // no part in this mode
    query();
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
    EXPECT_TRUE(server->opened.last().contains(QStringLiteral("a.scan_site = '上海浦东网点'")));
    QStringList listed = rows();
    // The listing is sorted here because the waybill statement has no order by.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("DG01@2024-05-20 09:00:00/张伟"), QStringLiteral("DG01@2024-05-20 15:00:00/王芳")}));

    // A waybill dispatched at other sites only yields nothing.
    w->InputList1->Memo1->setPlainText(QStringLiteral("DG04"));
    query();
    EXPECT_TRUE(w->cdsQuery->active());
    // The statement still runs, leaving an active but empty dataset.
    EXPECT_TRUE(w->cdsQuery->isEmpty());

    w->InputList1->Memo1->clear();
    const int sent = int(server->opened.size());
    query();
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("详细：没有输入任何运单编号！")});
    // An empty list is refused with a message, and the count of opened statements is unchanged.
    EXPECT_EQ(server->opened.size(), sent);
}

TEST_F(DispGoodsTest, SiteBoxesTurnATypedSiteCodeIntoTheSiteNameOnLeaving)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    const struct {
        const char *name;
        kv::DBLookupComboBox *box;
        const char *typed;
        const char *shown; // the box's text after Tab; empty: emptied, and the box keeps the focus
    } cases[] = {
        {"a sending site by its code", w->DBLookupComboboxEh2, "010001", "北京朝阳网点"},
        // The scanning site lists the login site's own sites.
        {"a site of the login site by its code", w->DBLookupComboboxEh3, "021101", "浦东川沙网点"},
        {"a site that is not one of the login site's", w->DBLookupComboboxEh3, "010001", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        type(c.box, QString::fromLatin1(c.typed));
        // Tab moves the focus out of the box, which runs its exit check.
        QTest::keyClick(c.box, Qt::Key_Tab);
        EXPECT_EQ(c.box->text(), QString::fromUtf8(c.shown));
        // An empty expected text marks the refused case, where the box also keeps the focus.
        if (!*c.shown) {
            EXPECT_EQ(QApplication::focusWidget(), c.box);
        }
    }
}
