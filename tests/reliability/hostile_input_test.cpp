// Hostile text in every box that reaches SQL: apostrophes, comment marks, statement separators,
// quotes, very long text and control characters. None may change what a statement does: with
// every string literal blanked out, each statement sent is one the window also sends for a
// harmless value, and the server's tables are as before (or hold the record, text verbatim).

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "ReliabilityCounts.h"
#include "SavePaths.h"
#include "entry/ufrm_biggoodInput.h"
#include "frames/frame_InputList.h"
#include "queries/Ufrm_dispGoodsQuery.h"
#include "queries/Ufrm_notAdvanceQuery.h"
#include "staging/StagingQuery.h"
#include "staging/StagingSql.h"
#include "support/QtPrinters.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBEdit.h"
#include "ui/DBLookupComboBox.h"

using namespace kvtest;

namespace {

// Reused by every window below.
QStringList hostileStrings()
{
    // Covers lone and doubled apostrophes, a tautology, statement separators, line and block
    // comment marks, a backslash before a quote, mixed quotes in Chinese text, wildcards, control
    // characters, an embedded NUL, a 3000-character run ending in a quote and comment mark, and
    // 300 copies of a single CJK character.
    QStringList out{
        QStringLiteral("O'Hare"),
        QStringLiteral("'"),
        QStringLiteral("''"),
        QStringLiteral("' or '1'='1"),
        QStringLiteral("x'; delete from TAB_BIG_GOODS; --"),
        QStringLiteral("-- the rest is a comment"),
        QStringLiteral("a;b"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("/* open comment"),
        QStringLiteral("\\'; drop table tab_modify --"),
        QStringLiteral("上海'浦东\"网点"),
        QStringLiteral("%_*?[]"),
        QStringLiteral("tab\there\nnew line\rcr") + QChar(0x01) + QChar(0x1b) + QChar(0x7f),
        QStringLiteral("nul") + QChar(0) + QStringLiteral("after"),
        QString(3000, QLatin1Char('W')) + QStringLiteral("'--"),
        QString(300, QChar(0x7f51)),
    };
    return out;
}

// The statement with every string literal replaced by ?, so two statements that differ only in
// their values compare equal. A statement that does not even read as SQL is returned as such.
QString skeleton(const QString &sql)
{
    // Tokenizes with the staging SQL tokenizer; string tokens become ? and every other token is
    // lowercased, joined by single spaces, so a literal of any content in the same place gives the
    // same skeleton while an extra keyword or separator changes it.
    try {
        QStringList parts;
        for (const kv::staging::Token &t : kv::staging::tokenize(sql))
            parts << (t.kind == kv::staging::Token::String ? QStringLiteral("?") : t.text.toLower());
        return parts.join(QLatin1Char(' '));
    } catch (const kv::Error &e) {
        // Keeps at most 200 characters of the raw text behind a prefix, so an unreadable statement
        // matches the baseline only if the harmless run sent the very same text.
        return QStringLiteral("UNREADABLE: ") + sql.left(200);
    }
}

// Only open: and execute: entries of the call log are SQL; the prefix is stripped by its length
// from qstrlen, and every other call drops out.
QStringList skeletons(const QStringList &callLog)
{
    QStringList out;
    for (const QString &call : callLog) {
        for (const char *prefix : {"open: ", "execute: "})
            if (call.startsWith(QLatin1String(prefix)))
                out << skeleton(call.mid(int(qstrlen(prefix))));
    }
    return out;
}

// Row counts of every server table a window could touch.
QString serverFingerprint(kv::ServerConnection &server)
{
    // A table the server lacks shows as =missing rather than throwing, so a dropped table still
    // shows up as a change between two fingerprints.
    QStringList out;
    for (const char *table : {"TAB_BIG_GOODS", "TAB_SIGN", "TAB_SCAN_COME", "TAB_SCAN_SEND", "TAB_SCAN_DISP",
                              "TAB_MODIFY", "TAB_BALANCE_DETAIL"}) {
        try {
            out << QString::fromLatin1(table) + QLatin1Char('=') +
                       server.open(QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(table))).rows.value(0).value(0).toString();
        } catch (const kv::Error &) {
            out << QString::fromLatin1(table) + QStringLiteral("=missing");
        }
    }
    return out.join(QLatin1Char(' '));
}

// Shortens a hostile string to 40 characters and HTML-escapes it for the trace label; the
// 3000-character case would otherwise flood the output.
QString printable(const QString &s) { return s.left(40).toHtmlEscaped(); }

// --- the site entry window

enum class EntryBox { BillCode, DeliverySite, Address, SubNumbers, Type };

struct EntryCase {
    EntryBox box;
    const char *name;
};

// Parameterised by the box under test; one case per box, named by the instantiation below.
class HostileEntry : public ::testing::TestWithParam<EntryCase> {
protected:
    // Types a record with `text` in the box under test, saves it and uploads; returns the
    // skeletons of every statement sent and the messages shown.
    QStringList run(EntryUploadScenario &s, const QString &text, QStringList &shown)
    {
        // A new record is appended only when the dataset is not already being edited.
        auto *w = qobject_cast<kv::Tfrm_biggoodInput *>(s.window());
        kv::StagingQuery *ds = w->adoInput;
        if (!ds->isEditing())
            ds->append();
        const bool multi = GetParam().box == EntryBox::SubNumbers;
        // Every box but the one under test gets a fixed harmless value, so only one input differs
        // between the baseline and a hostile run.
        ds->fieldByName(QStringLiteral("BILL_CODE"))->setAsString(GetParam().box == EntryBox::BillCode ? text : QStringLiteral("880000700001"));
        ds->fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(91);
        ds->fieldByName(QStringLiteral("PIECE_NUMBER"))->setAsInteger(multi ? 2 : 1);
        // The piece count is also typed into DBEditEh3, matching PIECE_NUMBER: 2 for the
        // sub-number case, 1 otherwise.
        w->DBEditEh3->setText(multi ? QStringLiteral("2") : QStringLiteral("1"));
        ds->fieldByName(QStringLiteral("DISPATCH_UNDERLING_SITE"))
            ->setAsString(GetParam().box == EntryBox::DeliverySite ? text : QStringLiteral("北京朝阳网点"));
        if (GetParam().box == EntryBox::Address)
            ds->fieldByName(QStringLiteral("ACCEPT_ADDRESS"))->setAsString(text);
        w->Memo1->setPlainText(multi ? text : QString());
        if (multi)
            w->Memo1Exit(); // leaving the box keeps its numbers with the record
        if (GetParam().box == EntryBox::Type)
            w->ComboBox1->setCurrentText(text);
        // Counting starts only now, so opening the window is left out and only the post and the
        // upload are compared.
        s.server().countCalls();
        // Clears earlier dialogs so shown holds only this run's messages.
        s.host().dialogs->clear();
        try {
            // An Abort is swallowed without a message; any other error's message is recorded as
            // shown.
            ds->post();
        } catch (const kv::Abort &) {
        } catch (const kv::Error &e) {
            shown << e.message();
        }
        shown << s.host().dialogs->texts();
        // Still editing after post means the record was refused, so it is cancelled and no upload
        // is tried.
        if (!ds->isEditing()) {
            s.attempt();
            shown << s.shown();
        } else {
            ds->cancel();
        }
        return skeletons(s.server().callLog);
    }
};

} // namespace

TEST_P(HostileEntry, NoTextChangesWhatTheStatementsDo)
{
    // The baseline is one harmless value per box, uploaded on its own scenario; its skeletons are
    // the only shapes a hostile run may send.
    QStringList benignShown;
    QStringList benign;
    {
        EntryUploadScenario s(Engine::Sqlite, kSiteEntry, {});
        benign = run(s, GetParam().box == EntryBox::BillCode ? QStringLiteral("880000700001")
                        : GetParam().box == EntryBox::DeliverySite ? QStringLiteral("北京朝阳网点")
                        : GetParam().box == EntryBox::SubNumbers   ? QStringLiteral("SUB1")
                        : GetParam().box == EntryBox::Type         ? QStringLiteral("超重")
                                                                   : QStringLiteral("朝阳路1号"),
                     benignShown);
        // The baseline must save, or every later comparison would be against a failed upload.
        ASSERT_TRUE(benignShown.contains(QStringLiteral("详细：保存成功 1,保存失败0条.")))
            << benignShown.join(QLatin1String(" | ")).toStdString();
    }
    for (const QString &text : hostileStrings()) {
        SCOPED_TRACE(printable(text).toStdString());
        // A fresh scenario for each string, so a record stored by one string never affects the
        // next.
        EntryUploadScenario s(Engine::Sqlite, kSiteEntry, {});
        const QString before = serverFingerprint(s.backend());
        QStringList shown;
        const QStringList sent = run(s, text, shown);
        ReliabilityCounts::hostileStringTried();
        // Each statement sent must equal some baseline skeleton; the hostile run may send fewer
        // kinds, never another.
        for (const QString &statement : sent)
            EXPECT_TRUE(benign.contains(statement)) << "a statement of another shape: " << statement.left(300).toStdString();
        EXPECT_FALSE(shown.isEmpty()) << "the clerk was told nothing";
        const QString after = serverFingerprint(s.backend());
        // On a save the fingerprint may differ only in TAB_BIG_GOODS going from 0 to 1, which
        // holds because the scenario starts with no staged records and no server fixture.
        if (shown.contains(QStringLiteral("详细：保存成功 1,保存失败0条."))) {
            // Saved: the record is on the server with the text as typed, and nothing else changed.
            EXPECT_EQ(after, QString(before).replace(QStringLiteral("TAB_BIG_GOODS=0"), QStringLiteral("TAB_BIG_GOODS=1")));
            const kv::ResultSet rs = s.backend().open(
                QStringLiteral("select BILL_CODE, DISPATCH_UNDERLING_SITE, ACCEPT_ADDRESS, BILL_CODE_SUB, Big_Goods_Type from TAB_BIG_GOODS"));
            ASSERT_EQ(rs.rows.size(), 1);
            // The column follows the select list above: bill code 0, delivery site 1, address 2,
            // sub numbers 3, type 4.
            const int column = GetParam().box == EntryBox::BillCode ? 0 : GetParam().box == EntryBox::DeliverySite ? 1
                             : GetParam().box == EntryBox::Address ? 2 : GetParam().box == EntryBox::SubNumbers ? 3 : 4;
            // Sub numbers are not compared verbatim with the typed memo text.
            if (GetParam().box != EntryBox::SubNumbers) {
                const QString stored = rs.rows[0].value(column).toString();
                // A stored value is also accepted if it differs from the text only by the dropped
                // NUL.
                EXPECT_TRUE(stored == text || stored == QString(text).remove(QChar(0))) << "stored other than typed";
            }
        } else {
            // When nothing was saved the server must be untouched, and the clerk must see one of
            // the window's own messages.
            EXPECT_EQ(after, before) << shown.join(QLatin1String(" | ")).toStdString();
            const QString said = shown.join(QString());
            EXPECT_TRUE(said.contains(QStringLiteral("详细")) || said.contains(QStringLiteral("单号规则错误！")) ||
                        said.contains(QStringLiteral("本地数据库")))
                << "neither a documented message nor a clear error: " << shown.join(QLatin1String(" | ")).toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SiteEntry, HostileEntry,
                         ::testing::Values(EntryCase{EntryBox::BillCode, "WaybillBox"}, EntryCase{EntryBox::DeliverySite, "DeliverySite"},
                                           EntryCase{EntryBox::Address, "Address"}, EntryCase{EntryBox::SubNumbers, "SubNumbers"},
                                           EntryCase{EntryBox::Type, "TypeBox"}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- the query windows: every site box and the waybill list

namespace {

// One query-window case: how the host opens it, how to find it, and how to fill the box under
// test.
struct QueryCase {
    const char *name;
    const char *execName;
    const char *objectName;
    // Puts `text` into the box under test (a site box, or the waybill list with its box ticked).
    std::function<void(QWidget *window, const QString &text)> fill;
};

// Finds the site box by object name; a missing box fails the test.
void siteBox(QWidget *window, const char *box, const QString &text)
{
    auto *combo = window->findChild<kv::DBLookupComboBox *>(QString::fromLatin1(box));
    ASSERT_TRUE(combo) << box;
    combo->setText(text);
}

void waybillList(QWidget *window, const QString &text)
{
    auto *list = window->findChild<kv::TInputList *>();
    ASSERT_TRUE(list);
    // Ticking CheckBox1 makes the query use the waybill list at all.
    list->CheckBox1->setChecked(true);
    list->Memo1->setPlainText(text);
}

// Built once and indexed by the test parameter: three site boxes of the dispatch query and the
// waybill lists of two windows, with their order fixing the case names.
const QList<QueryCase> &queryCases()
{
    static const QList<QueryCase> cases{
        {"DispGoodsScanSite", "frm_dispGoodsQuery111", "frm_dispGoodsQuery",
         [](QWidget *w, const QString &t) { siteBox(w, "DBLookupComboboxEh3", t); }},
        {"DispGoodsSendSite", "frm_dispGoodsQuery111", "frm_dispGoodsQuery",
         [](QWidget *w, const QString &t) { siteBox(w, "DBLookupComboboxEh2", t); }},
        {"DispGoodsSubordinateSite", "frm_dispGoodsQuery111", "frm_dispGoodsQuery",
         [](QWidget *w, const QString &t) { siteBox(w, "DBLookupComboboxEh1", t); }},
        {"DispGoodsWaybillList", "frm_dispGoodsQuery111", "frm_dispGoodsQuery", waybillList},
        {"NotAdvanceWaybillList", "frm_notAdvanceQuery111", "frm_notAdvanceQuery", waybillList},
    };
    return cases;
}

class HostileQuery : public ::testing::TestWithParam<int> {
protected:
    // Opens the window, fills the box, queries; returns the skeletons sent and what was shown.
    QStringList run(const QString &text, QStringList &shown, QString *fingerprints = nullptr)
    {
        // Each run builds its own host and a FaultyServer over it, used here only for its call
        // log.
        const QueryCase &c = queryCases()[GetParam()];
        TestHost host;
        FaultyServer server(host.server());
        host.exec(QString::fromLatin1(c.execName), &server);
        QWidget *w = host.moduleWindow(QString::fromLatin1(c.objectName));
        EXPECT_TRUE(w);
        if (!w)
            return {};
        // The fingerprint is taken from the backend directly, so reading it adds nothing to the
        // call log.
        const QString before = serverFingerprint(host.server());
        c.fill(w, text);
        // Counting starts after opening and filling, so only the query's own statements are
        // compared.
        server.countCalls();
        // The window exposes its query button through the QueryButton property; an exception from
        // the click is shown as a dialog, as the host does.
        QObject *button = w->property("QueryButton").value<QObject *>();
        try {
            QMetaObject::invokeMethod(button, "click");
        } catch (...) {
            kv::Dialogs::showCurrentError();
        }
        shown = host.dialogs->texts();
        const QStringList sent = skeletons(server.callLog);
        // Both fingerprints travel in one string joined by " -> ", split apart again by the
        // caller.
        if (fingerprints) {
            *fingerprints = before + QStringLiteral(" -> ") + serverFingerprint(host.server());
        }
        host.closeByHost(w);
        return sent;
    }
};

} // namespace

TEST_P(HostileQuery, NoTextChangesWhatTheQueryDoes)
{
    QStringList benignShown;
    // Two harmless baselines, a site name and a single waybill number, both put into the box under
    // test; their skeletons together are the allowed shapes.
    const QStringList benign = run(QStringLiteral("上海浦东网点"), benignShown);
    QStringList benignList;
    const QStringList benignOneLine = run(QStringLiteral("880000000001"), benignList);
    for (const QString &text : hostileStrings()) {
        SCOPED_TRACE(printable(text).toStdString());
        QStringList shown;
        QString fingerprints;
        const QStringList sent = run(text, shown, &fingerprints);
        ReliabilityCounts::hostileStringTried();
        // Exactly two parts are expected; text typed into a box does not reach this string, only
        // table counts do.
        const QStringList parts = fingerprints.split(QStringLiteral(" -> "));
        ASSERT_EQ(parts.size(), 2);
        EXPECT_EQ(parts[0], parts[1]) << "a query changed the server";
        for (const QString &statement : sent) {
            // A list of several lines makes a longer IN list: same shape once the literals go.
            QString collapsed = statement;
            // Collapses a run of literals into one, e.g. "in ( ? , ? , ? )" becomes "in ( ? )", so
            // a multi-line waybill list matches the one-line baseline.
            collapsed.replace(QRegularExpression(QStringLiteral("\\? (, \\? )+")), QStringLiteral("? "));
            QStringList known;
            // The baselines get the same collapsing so both sides compare in one form.
            for (const QString &b : benign + benignOneLine) {
                QString k = b;
                known << k.replace(QRegularExpression(QStringLiteral("\\? (, \\? )+")), QStringLiteral("? "));
            }
            EXPECT_TRUE(known.contains(collapsed)) << "a statement of another shape: " << statement.left(300).toStdString();
        }
        // A run that sent nothing must at least have told the clerk something.
        if (sent.isEmpty()) {
            EXPECT_FALSE(shown.isEmpty()) << "nothing sent and nothing said";
        }
    }
}

// Range yields indices 0 to size minus 1 into queryCases(), and the name lambda reads each case's
// name from the same list.
INSTANTIATE_TEST_SUITE_P(Windows, HostileQuery, ::testing::Range(0, int(queryCases().size())),
                         [](const auto &info) { return std::string(queryCases()[info.param].name); });
