/*
 * Lists the save paths the reliability tests drive and builds a scenario for each: a test host
 * loaded with a server fixture, a window or dataset talking through a FaultyServer wrapper, and
 * changes left unsaved. A test calls attempt() to run one save, which records the messages the
 * clerk was shown, then problems() with an Expect value. problems() reads the server, and for
 * entry uploads the local staging store too, and returns one text per mismatch, or an empty list
 * when state and messages agree. A test may call attempt() and problems() several times on one
 * scenario, for example a failing save and then a completing one.
 */
#include "SavePaths.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include "center/Ufrm_CenterRecord.h"
#include "data/ClientDataSet.h"
#include "entry/BigGoodsStaging.h"
#include "entry/ufrm_biggoodInput.h"
#include "services/ModifyLog.h"
#include "staging/StagingDatabase.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBGrid.h"
#include "frames/frame_DataView.h"

namespace kvtest {

// ---------------------------------------------------------------- engines and paths

// Both engines are always listed, since the cases are named when the binary is built, before
// scripts/test starts its PostgreSQL cluster; without one, the PostgreSQL cases say so and run
// on the embedded server (and fail where the run requires PostgreSQL).
QList<Engine> reliabilityEngines() { return {Engine::Sqlite, Engine::Postgres}; }

// Every scenario builds its host here, so the engine and the server fixture SQL are the only
// inputs it passes on.
std::unique_ptr<TestHost> makeHost(Engine engine, const QString &fixtureSql)
{
    return std::make_unique<TestHost>(fixtureSql, engine);
}

const QList<SavePath> &savePaths()
{
    // Built on first call and shared by all tests; each entry gives a name, a factory making a
    // fresh scenario for an engine, how a lost commit should turn out, and, for the two entry
    // uploads only, a fourth field set to true.
    static const QList<SavePath> paths{
        {"SiteUpload", [](Engine e) { return entryUpload(e, kSiteEntry); }, LostCommit::Recovers, true},
        {"CenterUpload", [](Engine e) { return entryUpload(e, kCenterEntry); }, LostCommit::Recovers, true},
        // The saves of the center windows ask the server about the lost commit first: the retry
        // finds it landed and sends nothing again (no record is written twice, no log row doubled).
        {"ModifyLog", [](Engine e) { return std::make_unique<ModifyLogScenario>(e); }, LostCommit::Recovers},
        {"BatchAccounting", [](Engine e) { return std::make_unique<BatchAccountingScenario>(e, false); },
         LostCommit::Recovers},
        {"BatchAccountingWithDeletion", [](Engine e) { return std::make_unique<BatchAccountingScenario>(e, true); },
         LostCommit::Recovers},
    };
    return paths;
}

// ---------------------------------------------------------------- entry upload

QList<StagedRecord> defaultStagedRecords()
{
    // One record has two pieces and one has an empty string, so stageRecords takes both its
    // sub-code path and its NULL path.
    return {
        {QStringLiteral("880000300001"), 90, 1, QStringLiteral("北京朝阳网点"), QStringLiteral("朝阳路1号")},
        {QStringLiteral("880000300002"), 120.5, 2, QStringLiteral("北京朝阳网点"), QStringLiteral("建国路2号")},
        {QStringLiteral("880000300003"), 85, 1, QStringLiteral("北京朝阳网点"), QString()},
    };
}

std::unique_ptr<SaveScenario> entryUpload(Engine engine, EntryWindow window)
{
    return std::make_unique<EntryUploadScenario>(engine, window, defaultStagedRecords());
}

void EntryUploadScenario::stageRecords(const QString &stagingFile, const QList<StagedRecord> &records)
{
    // Preparing the site table first means the insert below finds TAB_BIG_GOODS in place even in a
    // new staging file.
    kv::StagingDatabase db(stagingFile, kv::stagingPasswordSetting());
    kv::BigGoodsStaging::prepareSiteTable(db);
    // All records go in in one transaction, committed only after the whole loop.
    kv::StagingDatabase::Transaction tx(db);
    kv::StagingDatabase::Statement ins(
        db, QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, ACCEPT_ADDRESS, "
                           "DISPATCH_SITE, SEND_SITE, REGISTER_MAN, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, "
                           "DISPATCH_UNDERLING_SITE, Big_Goods_Type, BILL_CODE_SUB) values (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (const StagedRecord &r : records) {
        // Sub-codes list each piece after the first: for bill X with 3 pieces the loop gives
        // ";X-1;X-2" and the closing ';' makes ";X-1;X-2;"; with 1 piece it stays empty and is
        // stored as NULL.
        QString subs;
        for (int i = 1; i < r.pieces; ++i)
            subs += QStringLiteral(";%1-%2").arg(r.billCode).arg(i);
        if (!subs.isEmpty())
            subs += QLatin1Char(';');
        // Thirteen values in the order of the insert's columns; an empty address or sub-code list
        // becomes a null QVariant, and the delivery site fills both DISPATCH_SITE and
        // DISPATCH_UNDERLING_SITE.
        const QVariantList v{r.billCode, QStringLiteral("2024-05-18 09:00:00"), r.weight, r.pieces,
                             r.address.isEmpty() ? QVariant() : QVariant(r.address), r.deliverySite,
                             QStringLiteral("上海浦东网点"), QStringLiteral("旧录入员"), QStringLiteral("上海财务中心"),
                             QStringLiteral("北京财务中心"), r.deliverySite, QStringLiteral("超重"),
                             subs.isEmpty() ? QVariant() : QVariant(subs)};
        // Statement bind positions start at 1, hence b + 1.
        for (int b = 0; b < v.size(); ++b)
            ins.bind(b + 1, v[b]);
        ins.step();
        // Resetting lets the one prepared insert be stepped again for the next record.
        ins.reset();
    }
    tx.commit();
}

EntryUploadScenario::EntryUploadScenario(Engine engine, EntryWindow window, const QList<StagedRecord> &records,
                                         const QString &serverFixture)
    : m_spec(window), m_records(records)
{
    m_host = makeHost(engine, serverFixture);
    // Pointing LocalDataFolder at the scenario's own temporary folder keeps its staging file apart
    // from every other test.
    m_host->setGlobalValue(QStringLiteral("LocalDataFolder"), m_folder.path());
    // The window's server name is the exec name minus its last three characters, as in the batch
    // scenario where "frm_CenterRecord111" opens the window served as "frm_CenterRecord".
    m_faulty = std::make_unique<FaultyServer>(m_host->windowServer(QString::fromLatin1(m_spec.execName).chopped(3)));
    RecordingPriceService::reset();
    // A fixed price result makes the fees the window computes the same on every run.
    RecordingPriceService::result() = 12.5;
    // Records are staged before the window opens; with an empty list nothing is staged here.
    if (!records.isEmpty())
        stageRecords(stagingFile(), records);
    openWindow();
}

// The window is closed while the host still exists, since closing goes through the host.
EntryUploadScenario::~EntryUploadScenario()
{
    closeWindow();
    m_host.reset();
}

kv::ServerConnection &EntryUploadScenario::backend() { return m_host->server(); }

QString EntryUploadScenario::stagingFile() const { return kv::BigGoodsStaging::stagingFilePath(m_folder.path()); }

// Any window already open is closed first; with no connection given, the new window talks through
// the FaultyServer, while a caller may pass another connection for a reopened window.
void EntryUploadScenario::openWindow(kv::ServerConnection *connection)
{
    closeWindow();
    m_host->exec(QString::fromLatin1(m_spec.execName), connection ? connection : m_faulty.get());
    m_window = m_host->moduleWindow(QString::fromLatin1(m_spec.objectName));
}

void EntryUploadScenario::closeWindow()
{
    // The host is asked to close the window only if it still lists it, since the window may
    // already have closed itself.
    if (m_window && m_host->moduleWindow(QString::fromLatin1(m_spec.objectName)))
        m_host->closeByHost(m_window);
    m_window = nullptr;
    // Pending deleteLater calls run now, so the old window is destroyed before a new one opens or
    // the host goes away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void EntryUploadScenario::attempt()
{
    // Totals across all bill codes before the save; problems() checks the reported counts against
    // them.
    m_stagedBefore = 0;
    for (int n : stagedCount())
        m_stagedBefore += n;
    m_serverBefore = 0;
    for (int n : serverCount())
        m_serverBefore += n;
    m_host->dialogs->clear();
    m_shown.clear();
    // The save button is reached through the window's "SaveButton" property; with no window or no
    // button a marker is recorded instead, which problems() then reports as showing too little.
    QObject *save = m_window ? m_window->property("SaveButton").value<QObject *>() : nullptr;
    if (!save) {
        m_shown << QStringLiteral("(no save button)");
        return;
    }
    // As the host's save command does: an error no handler caught goes to the standard display.
    try {
        // invokeMethod on an object of this thread calls the slot directly, so an exception thrown
        // by the save reaches the catch below.
        QMetaObject::invokeMethod(save, "click");
    } catch (...) {
        kv::Dialogs::showCurrentError();
    }
    // A message's details (the refused waybills with their reasons) count as shown too.
    for (const auto &m : m_host->dialogs->messages) {
        m_shown << m.text;
        if (!m.details.isEmpty())
            m_shown << m.details;
    }
}

// Counting per bill code makes a duplicate show as 2 or more; each call opens its own connection
// to the staging file.
QMap<QString, int> EntryUploadScenario::stagedCount() const
{
    QMap<QString, int> out;
    kv::StagingDatabase db(stagingFile(), kv::stagingPasswordSetting());
    kv::StagingDatabase::Statement q(db, QStringLiteral("select BILL_CODE from TAB_BIG_GOODS"));
    while (q.step())
        ++out[q.value(0).toString()];
    return out;
}

// Reads through backend(), the host's server, not the FaultyServer the window uses.
QMap<QString, int> EntryUploadScenario::serverCount()
{
    QMap<QString, int> out;
    for (const kv::Row &r : backend().open(QStringLiteral("select BILL_CODE from TAB_BIG_GOODS")).rows)
        ++out[r.value(0).toString()];
    return out;
}

namespace {

QString contentText(const QVariant &weight, const QVariant &pieces, const QVariant &site)
{
    return QStringLiteral("%1 kg, %2 pieces, to %3").arg(weight.toDouble()).arg(pieces.toLongLong()).arg(site.toString());
}

} // namespace

QMap<QString, QString> EntryUploadScenario::stagedContent() const
{
    QMap<QString, QString> out;
    kv::StagingDatabase db(stagingFile(), kv::stagingPasswordSetting());
    kv::StagingDatabase::Statement q(
        db, QStringLiteral("select BILL_CODE, WEIGHT, PIECE_NUMBER, DISPATCH_UNDERLING_SITE from TAB_BIG_GOODS"));
    while (q.step())
        out.insert(q.value(0).toString(), contentText(q.value(1), q.value(2), q.value(3)));
    return out;
}

QMap<QString, QString> EntryUploadScenario::serverContent()
{
    QMap<QString, QString> out;
    for (const kv::Row &r : backend()
                                .open(QStringLiteral("select BILL_CODE, WEIGHT, PIECE_NUMBER, DISPATCH_UNDERLING_SITE "
                                                     "from TAB_BIG_GOODS"))
                                .rows)
        out.insert(r.value(0).toString(), contentText(r.value(1), r.value(2), r.value(3)));
    return out;
}

// Each staged record is checked for duplicates, loss and changed content, then against the
// expected outcome; afterwards the summary line the clerk saw is checked against what actually
// moved.
QStringList EntryUploadScenario::problems(Expect expect)
{
    QStringList out;
    const QMap<QString, int> staged = stagedCount();
    const QMap<QString, int> onServer = serverCount();
    const QMap<QString, QString> stagedNow = stagedContent();
    const QMap<QString, QString> serverNow = serverContent();
    if (backend().inTransaction())
        out << QStringLiteral("the server was left inside a transaction");

    for (const StagedRecord &r : m_records) {
        const QString expected = contentText(r.weight, r.pieces, r.deliverySite);
        // value() yields 0 for a code absent on that side.
        const int s = staged.value(r.billCode), v = onServer.value(r.billCode);
        const QString where = QStringLiteral("%1: %2 staged, %3 on the server").arg(r.billCode).arg(s).arg(v);
        if (s > 1 || v > 1)
            out << where + QStringLiteral(" (a duplicate)");
        // Gone from both the store and the server counts as lost.
        if (s + v == 0)
            out << where + QStringLiteral(" (lost)");
        if (s == 1 && stagedNow.value(r.billCode) != expected)
            out << where + QStringLiteral(": staged as ") + stagedNow.value(r.billCode);
        if (v == 1 && serverNow.value(r.billCode) != expected)
            out << where + QStringLiteral(": on the server as ") + serverNow.value(r.billCode);
        switch (expect) {
        case Expect::Consistent:
            // Consistent accepts s=1,v=0 or s=0,v=1 only; s=1,v=1 or s=0,v=0 is reported.
            if (s + v != 1)
                out << where + QStringLiteral(" (expected exactly once)");
            break;
        case Expect::CommittedUnheard:
            break; // on both sides is allowed, with the same content (checked above)
        case Expect::Complete:
            if (s != 0 || v != 1)
                out << where + QStringLiteral(" (expected on the server only)");
            break;
        }
    }

    // What the clerk is told must be what happened.
    int newOnServer = -m_serverBefore;
    for (int n : onServer)
        newOnServer += n;
    // Matches the summary line with its saved and failed counts; when several texts match, the
    // last one is kept.
    const QRegularExpression result(QStringLiteral("^详细：保存成功 (\\d+),保存失败(\\d+)条\\.$"));
    QRegularExpressionMatch counts;
    for (const QString &text : m_shown) {
        const auto m = result.match(text);
        if (m.hasMatch())
            counts = m;
    }
    // At least the confirmation and one further message are expected from a save.
    if (m_shown.size() < 2)
        out << QStringLiteral("the attempt showed nothing after the confirmation: ") + m_shown.join(QLatin1String(" | "));
    if (counts.hasMatch()) {
        const int saved = counts.captured(1).toInt(), failed = counts.captured(2).toInt();
        // Every record staged before the attempt must be counted once, either saved or failed:
        // with 3 staged, 2 saved and 1 failed passes.
        if (saved + failed != m_stagedBefore)
            out << QStringLiteral("reported %1 saved and %2 failed of %3 staged").arg(saved).arg(failed).arg(m_stagedBefore);
        // Saved is what left the store for the server: records it took now, and records it
        // already held exactly as staged (a save whose answer was lost).
        int stillStaged = 0;
        for (int n : staged)
            stillStaged += n;
        // With 3 staged before and 1 still staged, 2 left the store, and the report must say 2
        // saved.
        const int leftTheStore = m_stagedBefore - stillStaged;
        // CommittedUnheard is exempt, since records may then be both on the server and still
        // staged.
        if (expect != Expect::CommittedUnheard && saved != leftTheStore)
            out << QStringLiteral("reported %1 saved while %2 left the store for the server (%3 new on it)")
                       .arg(saved)
                       .arg(leftTheStore)
                       .arg(newOnServer);
    }
    // A completing attempt must show the summary line, with 0 failed.
    if (expect == Expect::Complete && (!counts.hasMatch() || counts.captured(2).toInt() != 0))
        out << QStringLiteral("the completing attempt did not report every record saved: ") +
                   m_shown.join(QLatin1String(" | "));
    return out;
}

// ---------------------------------------------------------------- modification log

namespace {

// Four server records with sending and dispatch sites, one of them with two pieces, for the
// dataset to edit.
const char *kModifyFixture =
    "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, SEND_SITE, DISPATCH_SITE, PIECE_NUMBER) values "
    "('880000400001', '2024-03-01 08:00:00', '北京朝阳网点', '上海浦东网点', 1);"
    "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, SEND_SITE, DISPATCH_SITE, PIECE_NUMBER) values "
    "('880000400002', '2024-03-01 08:00:00', '北京朝阳网点', '杭州西湖网点', 1);"
    "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, SEND_SITE, DISPATCH_SITE, PIECE_NUMBER) values "
    "('880000400003', '2024-03-01 08:00:00', '杭州西湖网点', '上海浦东网点', 2);"
    "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, SEND_SITE, DISPATCH_SITE, PIECE_NUMBER) values "
    "('880000400004', '2024-03-01 08:00:00', '杭州西湖网点', '北京朝阳网点', 1)";

// Two deletions (each logged), two changed remarks and one new record.
const char *kModifyTarget =
    "880000400002/改过 880000400004/也改过 880000400005/新录 | "
    "880000400001 删除 北京朝阳网点|上海浦东网点| 880000400003 删除 杭州西湖网点|上海浦东网点|";
// The server before any save, in the form serverState() builds: each record with its remark, '-'
// for none, and an empty log part after the bar.
const char *kModifyStart =
    "880000400001/- 880000400002/- 880000400003/- 880000400004/- | ";

} // namespace

// Two datasets share the FaultyServer: cdsQuery holds the table and gets five pending changes, two
// deletions, two edited remarks and one appended record; comm is the dataset the modification log
// is written through.
ModifyLogScenario::ModifyLogScenario(Engine engine)
{
    m_host = makeHost(engine, QString::fromUtf8(kModifyFixture));
    m_faulty = std::make_unique<FaultyServer>(backend());
    m_data = std::make_unique<kv::ClientDataSet>();
    m_data->setObjectName(QStringLiteral("cdsQuery"));
    m_data->setRemoteServer(m_faulty.get());
    m_data->setCommandText(QStringLiteral("select * from TAB_BIG_GOODS"));
    m_data->open();
    m_log = std::make_unique<kv::ClientDataSet>();
    m_log->setObjectName(QStringLiteral("comm"));
    m_log->setRemoteServer(m_faulty.get());

    // Locating moves the current record; a missing fixture row throws, so no edit can land on
    // another record.
    auto find = [this](const char *code) {
        if (!m_data->locate(QStringLiteral("BILL_CODE"), QString::fromLatin1(code)))
            throw kv::Error(QStringLiteral("fixture row %1 missing").arg(QString::fromLatin1(code)));
    };
    find("880000400001");
    m_data->deleteRecord();
    find("880000400002");
    m_data->edit();
    m_data->fieldByName(QStringLiteral("REMARK"))->setAsString(QStringLiteral("改过"));
    m_data->post();
    find("880000400003");
    m_data->deleteRecord();
    find("880000400004");
    m_data->edit();
    m_data->fieldByName(QStringLiteral("REMARK"))->setAsString(QStringLiteral("也改过"));
    m_data->post();
    // The appended record is only posted to the dataset, not sent; it stays among the pending
    // changes.
    m_data->append();
    m_data->fieldByName(QStringLiteral("BILL_CODE"))->setAsString(QStringLiteral("880000400005"));
    m_data->fieldByName(QStringLiteral("SEND_DATE"))->setAsDateTime(QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
    m_data->fieldByName(QStringLiteral("PIECE_NUMBER"))->setAsInteger(1);
    m_data->fieldByName(QStringLiteral("REMARK"))->setAsString(QStringLiteral("新录"));
    m_data->post();
}

ModifyLogScenario::~ModifyLogScenario()
{
    // The datasets, which talk through the FaultyServer over the host's server, are released
    // before the host.
    m_log.reset();
    m_data.reset();
    m_host.reset();
}

kv::ServerConnection &ModifyLogScenario::backend() { return m_host->server(); }

void ModifyLogScenario::attempt()
{
    m_shown.clear();
    m_failed = false;
    try {
        // The site columns passed here are the ones logged with each deletion, as the expected log
        // rows in kModifyTarget show.
        kv::ApplyWithModifyLog(*m_data, *m_log, QStringLiteral("大货表"), QStringLiteral("BILL_CODE"),
                               {QStringLiteral("SEND_SITE"), QStringLiteral("DISPATCH_SITE")});
    } catch (const std::exception &e) {
        // The window's caller shows it through the standard error display.
        m_failed = true;
        m_shown << QString::fromUtf8(e.what());
        // A kv::Error contributes its own message rather than what(), matching what the standard
        // error display would show.
        if (const auto *error = dynamic_cast<const kv::Error *>(&e))
            m_shown.last() = error->message();
    }
}

QString ModifyLogScenario::serverState()
{
    QStringList records, log;
    // Ordering by bill code gives the same text for the same server content, so whole states can
    // be compared as strings.
    for (const kv::Row &r : backend().open(QStringLiteral("select BILL_CODE, nvl(REMARK,'-') from TAB_BIG_GOODS order by BILL_CODE")).rows)
        records << r.value(0).toString() + QLatin1Char('/') + r.value(1).toString();
    for (const kv::Row &r : backend()
                                .open(QStringLiteral("select BILL_CODE, OPERATION_TYPE, DELETE_OR_UPDATE_ID from tab_modify "
                                                     "order by BILL_CODE"))
                                .rows)
        log << r.value(0).toString() + QLatin1Char(' ') + r.value(1).toString() + QLatin1Char(' ') + r.value(2).toString();
    return records.join(QLatin1Char(' ')) + QStringLiteral(" | ") + log.join(QLatin1Char(' '));
}

QStringList ModifyLogScenario::problems(Expect expect)
{
    QStringList out;
    const QString state = serverState();
    const QString start = QString::fromUtf8(kModifyStart), target = QString::fromUtf8(kModifyTarget);
    if (backend().inTransaction())
        out << QStringLiteral("the server was left inside a transaction");
    // The changes cdsQuery still holds after the attempt: 5 means none were merged, 0 all of them.
    const int pending = m_data->changeCount();
    switch (expect) {
    case Expect::Consistent:
        // All of the save or none of it, and the client knows which.
        if (state == start) {
            if (!m_failed)
                out << QStringLiteral("nothing reached the server but no error was raised");
            if (pending != 5)
                out << QStringLiteral("%1 changes pending after a failed save (expected all 5)").arg(pending);
        } else if (state == target) {
            if (m_failed)
                out << QStringLiteral("the save is on the server but an error was raised: ") + m_shown.join(QLatin1Char('|'));
            if (pending != 0)
                out << QStringLiteral("%1 changes still pending after a save that went through").arg(pending);
        } else {
            out << QStringLiteral("the server holds part of the save: ") + state;
        }
        break;
    case Expect::CommittedUnheard:
        // CommittedUnheard: the save landed but the client must have failed and kept all its
        // changes.
        if (state != target)
            out << QStringLiteral("the server does not hold the committed save: ") + state;
        if (!m_failed)
            out << QStringLiteral("no error although the client never heard of the commit");
        if (pending == 0)
            out << QStringLiteral("the client merged changes it never heard were saved");
        break;
    case Expect::Complete:
        // Complete: the server holds the save, no error was raised and nothing is pending.
        if (state != target)
            out << QStringLiteral("the server does not hold the save: ") + state;
        if (m_failed)
            out << QStringLiteral("the completing attempt failed: ") + m_shown.join(QLatin1Char('|'));
        if (pending != 0)
            out << QStringLiteral("%1 changes pending after the save").arg(pending);
        break;
    }
    return out;
}

// ---------------------------------------------------------------- batch accounting

namespace {

// Records of the host's finance center (上海财务中心), sent on 2024-05-18, and their signatures:
// signed at a first-level site, with three pieces, at a second-level site, one more to delete,
// and one not signed for (not listed, never touched).
const char *const kAccountingCodes[] = {"680000500001", "680000500002", "680000500003", "680000500004", "680000500005"};

// Five records of one sending day, with fixed weight and fees; four get a signature row and the
// fifth, having no signing site, gets none.
QString accountingFixture()
{
    struct {
        const char *code;
        int pieces;
        const char *sendSite, *sendCenter, *dispatchSite, *dispatchCenter, *signedAt;
    } const rows[] = {
        {"680000500001", 1, "上海浦东网点", "上海财务中心", "北京朝阳网点", "北京财务中心", "北京朝阳网点"},
        {"680000500002", 3, "上海浦东网点", "上海财务中心", "北京朝阳网点", "北京财务中心", "北京朝阳网点"},
        {"680000500003", 1, "北京朝阳网点", "北京财务中心", "上海浦东网点", "上海财务中心", "浦东川沙网点"},
        {"680000500004", 2, "上海浦东网点", "上海财务中心", "北京朝阳网点", "北京财务中心", "北京朝阳网点"},
        {"680000500005", 1, "上海浦东网点", "上海财务中心", "北京朝阳网点", "北京财务中心", nullptr},
    };
    QString sql;
    for (const auto &r : rows) {
        // After %1 and %2 are filled, the four-argument arg fills %3 to %6 in order: send site,
        // dispatch site, send center, dispatch center; %4 serves both dispatch columns.
        sql += QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, "
                              "DISPATCH_SITE, DISPATCH_UNDERLING_SITE, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, "
                              "BIG_GOODS_FEE, DISPATCH_FEE, CENTER_ACCEPT_FEE, REGISTER_MAN, REGISTER_SITE, BIG_GOODS_TYPE) "
                              "values ('%1', '2024-05-18 09:00:00', 50, %2, '%3', '%4', '%4', '%5', '%6', 40, 7, 30, "
                              "'录入员', '%3', '超重');")
                   .arg(QString::fromLatin1(r.code))
                   .arg(r.pieces)
                   .arg(QString::fromUtf8(r.sendSite), QString::fromUtf8(r.dispatchSite), QString::fromUtf8(r.sendCenter),
                        QString::fromUtf8(r.dispatchCenter));
        if (r.signedAt)
            sql += QStringLiteral("insert into TAB_SIGN (BILL_CODE, SIGN_DATE, RECORD_SITE) values ('%1', "
                                  "'2024-05-19 16:00:00', '%2');")
                       .arg(QString::fromLatin1(r.code), QString::fromUtf8(r.signedAt));
    }
    return sql;
}

// One record's state as the save concerns it: its mark, settlement sites and fees, or its absence.
QString accountingRecordText(const QString &code, const QVariant &mark, const QVariant &dispatch,
                             const QVariant &underling, const QVariant &center, const QVariant &bigFee,
                             const QVariant &dispatchFee)
{
    // A null mark prints as "-"; the fees go through QString::number, so a value stored as 30 and
    // one read back as 30.0 give the same "30".
    return QStringLiteral("%1/%2/%3/%4/%5/%6/%7")
        .arg(code, mark.isNull() ? QStringLiteral("-") : QString::number(mark.toLongLong()), dispatch.toString(),
             underling.toString(), QString::number(center.toDouble()), QString::number(bigFee.toDouble()),
             QString::number(dispatchFee.toDouble()));
}

// Same order as accountingRecordText's arguments and as serverState's select, so dataset and
// server texts line up.
const char *const kAccountingColumns[] = {"BL_RECORD_AUDITOR", "DISPATCH_SITE", "DISPATCH_UNDERLING_SITE",
                                          "CENTER_ACCEPT_FEE", "BIG_GOODS_FEE", "DISPATCH_FEE"};

} // namespace

BatchAccountingScenario::BatchAccountingScenario(Engine engine, bool deleteOne)
{
    m_host = makeHost(engine, accountingFixture());
    m_faulty = std::make_unique<FaultyServer>(m_host->windowServer(QStringLiteral("frm_CenterRecord")));
    RecordingPriceService::reset();
    RecordingPriceService::result() = 50;
    // Taken before the window opens, so it is the fixture state the Consistent check compares
    // against.
    m_before = serverState();

    m_host->exec(QStringLiteral("frm_CenterRecord111"), m_faulty.get());
    m_window = qobject_cast<kv::Tfrm_CenterRecord *>(m_host->moduleWindow(QStringLiteral("frm_CenterRecord")));
    if (!m_window)
        throw kv::Error(QStringLiteral("the batch accounting window did not open"));
    // The clerk lists the sending day's records and posts them in one pass.
    m_window->ehStartDate->setText(QStringLiteral("2024-05-18 00:00:00"));
    m_window->ehEndDate->setText(QStringLiteral("2024-05-18 23:59:59"));
    // Lists the day's records, then posts them all, as the comment above says; only the save later
    // sends anything.
    QMetaObject::invokeMethod(m_window->Button1, "click");
    QMetaObject::invokeMethod(m_window->Button3, "click");
    kv::ClientDataSet &cds = *m_window->cdsQuery;
    const QString posted = QStringLiteral("详细：批量录帐完毕，录帐4条，未录帐0条！");
    // The posting must show exactly one message, the batch summary; any other dialog text throws
    // and the scenario is not built.
    if (m_host->dialogs->texts() != QStringList{posted})
        throw kv::Error(QStringLiteral("the batch did not post the listed records: ") + m_host->dialogs->texts().join(u'|'));
    if (deleteOne) {
        if (!cds.locate(QStringLiteral("BILL_CODE"), QStringLiteral("680000500004")))
            throw kv::Error(QStringLiteral("680000500004 is not listed"));
        // The answer is queued before the key press, since the deletion asks for confirmation.
        m_host->dialogs->answers.enqueue(kv::Dialogs::Ok); // confirm the deletion
        QTest::keyClick(m_window->DataView1->DataViewGrid, Qt::Key_Delete, Qt::ControlModifier);
    }
    // The number of pending changes a failed save must leave in place.
    m_changes = cds.changeCount();

    // What the save must leave: the listed records as the clerk's dataset holds them now, the
    // others as they were, and a log row for each deleted one.
    QStringList records, log;
    // The record part of the before state, split into one text per record, each starting with its
    // bill code.
    const QStringList untouched = m_before.section(QStringLiteral(" | "), 0, 0).split(u' ');
    for (const char *c : kAccountingCodes) {
        const QString code = QString::fromLatin1(c);
        QString text;
        // Every dataset row is scanned; a matching row gives the code's expected text from the
        // dataset's current values.
        for (int i = 0; i < cds.recordCount(); ++i) {
            const kv::Row &r = cds.rowAt(i);
            if (r[cds.fieldByName(QStringLiteral("BILL_CODE"))->index()].toString() != code)
                continue;
            QVariantList v;
            for (const char *column : kAccountingColumns)
                v << r[cds.fieldByName(QString::fromLatin1(column))->index()];
            text = accountingRecordText(code, v[0], v[1], v[2], v[3], v[4], v[5]);
        }
        // A code the dataset does not hold, such as the unsigned record, is expected unchanged.
        if (text.isEmpty()) {
            for (const QString &before : untouched)
                if (before.startsWith(code))
                    text = before;
        }
        // The deleted record is expected gone from the server, with one log row for it.
        if (deleteOne && code == QLatin1String("680000500004")) {
            text = code + QStringLiteral("/gone");
            log << code + QStringLiteral(" 删除");
        }
        records << text;
    }
    // Built in serverState's format; the dialogs are cleared so the first attempt sees only its
    // own messages.
    m_after = records.join(u' ') + QStringLiteral(" | ") + log.join(u' ');
    m_host->dialogs->clear();
}

BatchAccountingScenario::~BatchAccountingScenario()
{
    // The window is closed only if the host still lists it, and deferred deletes run before the
    // host is released.
    if (m_window && m_host->moduleWindow(QStringLiteral("frm_CenterRecord")))
        m_host->closeByHost(m_window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_host.reset();
}

kv::ServerConnection &BatchAccountingScenario::backend() { return m_host->server(); }

void BatchAccountingScenario::attempt()
{
    m_shown.clear();
    m_host->dialogs->clear();
    // Kept so problems() can tell an attempt that had nothing left to send from one that failed.
    m_pendingBefore = m_window->cdsQuery->changeCount();
    // The host's save command; an error no handler caught goes to the standard display.
    try {
        QMetaObject::invokeMethod(m_window->Button2, "click");
    } catch (...) {
        kv::Dialogs::showCurrentError();
    }
    for (const auto &m : m_host->dialogs->messages)
        m_shown << m.text;
    // Anything other than the single success message, including silence, counts as a failed save.
    m_failed = m_shown != QStringList{QStringLiteral("详细：数据保存成功！")};
}

namespace {
// The exact message expected when an attempt starts with no pending changes.
const char *const kNothingToSave = "详细：没有任何数据需要保存！";
} // namespace

QString BatchAccountingScenario::serverState()
{
    QStringList records, log;
    for (const char *c : kAccountingCodes) {
        const QString code = QString::fromLatin1(c);
        // One query per bill code: no row gives "/gone", and each row found is listed, so a
        // duplicate changes the state text.
        const auto rows = backend()
                              .open(QStringLiteral("select BL_RECORD_AUDITOR, DISPATCH_SITE, DISPATCH_UNDERLING_SITE, "
                                                   "CENTER_ACCEPT_FEE, BIG_GOODS_FEE, DISPATCH_FEE from TAB_BIG_GOODS "
                                                   "where BILL_CODE='%1'")
                                        .arg(code))
                              .rows;
        if (rows.isEmpty())
            records << code + QStringLiteral("/gone");
        else
            for (const kv::Row &r : rows)
                records << accountingRecordText(code, r[0], r[1], r[2], r[3], r[4], r[5]);
    }
    for (const kv::Row &r :
         backend().open(QStringLiteral("select BILL_CODE, OPERATION_TYPE from tab_modify order by BILL_CODE")).rows)
        log << r.value(0).toString() + QLatin1Char(' ') + r.value(1).toString();
    return records.join(u' ') + QStringLiteral(" | ") + log.join(u' ');
}

// Checks the server against the before and after states captured by the constructor, the pending
// changes in the window's dataset, and the messages shown.
QStringList BatchAccountingScenario::problems(Expect expect)
{
    QStringList out;
    const QString state = serverState();
    if (backend().inTransaction())
        out << QStringLiteral("the server was left inside a transaction");
    const int pending = m_window->cdsQuery->changeCount();
    const QString told = m_shown.join(u'|');
    if (m_shown.isEmpty())
        out << QStringLiteral("the save showed nothing");
    else if (m_failed && !m_shown.last().startsWith(QStringLiteral("详细：")))
        out << QStringLiteral("a failed save was not told as one: ") + told;
    // If the scenario's save would change nothing, before and after could not be told apart.
    if (m_before == m_after)
        out << QStringLiteral("the scenario's save changes nothing");
    switch (expect) {
    case Expect::Consistent:
        // Consistent: either nothing landed, the save failed and all the changes are pending, or
        // everything landed, it was reported saved and nothing is pending.
        if (state == m_before) {
            if (!m_failed)
                out << QStringLiteral("nothing reached the server but the save was reported: ") + told;
            if (pending != m_changes)
                out << QStringLiteral("%1 changes pending after a failed save (expected all %2)").arg(pending).arg(m_changes);
        } else if (state == m_after) {
            if (m_failed)
                out << QStringLiteral("the save is on the server but it was reported failed: ") + told;
            if (pending != 0)
                out << QStringLiteral("%1 changes still pending after a save that went through").arg(pending);
        } else {
            out << QStringLiteral("the server holds part of the save: ") + state + QStringLiteral("\n  before: ") +
                       m_before + QStringLiteral("\n  target: ") + m_after;
        }
        break;
    case Expect::CommittedUnheard:
        // CommittedUnheard: the server holds the save, yet the client reported failure and kept
        // its changes.
        if (state != m_after)
            out << QStringLiteral("the server does not hold the committed save: ") + state;
        if (!m_failed)
            out << QStringLiteral("reported saved although the client never heard of the commit");
        if (pending == 0)
            out << QStringLiteral("the client merged changes it never heard were saved");
        break;
    case Expect::Complete:
        if (state != m_after)
            out << QStringLiteral("the server does not hold the save: ") + state + QStringLiteral("\n  target: ") + m_after;
        // A save whose first apply was refused applies the remaining changes once more, so a
        // refusal that does not recur can leave nothing for the next attempt to do; it says so.
        if (m_pendingBefore == 0 && m_shown != QStringList{QString::fromUtf8(kNothingToSave)})
            out << QStringLiteral("with nothing left to save, the attempt did not say so: ") + told;
        else if (m_pendingBefore > 0 && m_failed)
            out << QStringLiteral("the completing attempt failed: ") + told;
        if (pending != 0)
            out << QStringLiteral("%1 changes pending after the save").arg(pending);
        break;
    }
    return out;
}

} // namespace kvtest
