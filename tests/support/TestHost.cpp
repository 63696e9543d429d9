/*
 * Stands in for the host around the module under test. A recording price service logs each call in
 * process-wide statics and answers by fee name or with a default result; its address is published
 * through the CalcPrice global value. The constructor builds the MDI main window and a server
 * (falling back to SQLite when the engine asked for is unavailable), runs the schema and fixture,
 * seeds global values and site datasets, and resets the price service. exec loads libKorvane.so
 * once and calls its exported exec with the connection pointer and the GBK window name; on
 * PostgreSQL, syncClerk first writes the site table and clerk to match the globals. The window
 * messages the host receives are captured in event().
 */
#include "TestHost.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "HostSettings.h"
#include "util/Error.h"
#include "util/Gbk.h"
#include "hostapi/HostInterface.h"

namespace kvtest {

// ---------------------------------------------------------------- recording price service

namespace {

// A null pointer becomes an invalid QVariant, so a test can tell an absent argument from empty
// text; any other pointer is decoded from GBK.
QVariant textArgument(const char *text)
{
    return text ? QVariant(kv::fromGbk(QByteArray(text))) : QVariant();
}

// Falls back to result() when no answer is set for that fee name: with resultByFee {"运费": 12.5}
// and result() 3, a call whose fee is "保价费" gets 3.
double answerFor(const QVariant &feeName)
{
    return RecordingPriceService::resultByFee().value(feeName.toString(), RecordingPriceService::result());
}

// The call is logged before the answer is looked up, so the answer can be read from the logged,
// already-decoded arguments.
double recordPrice11(const char *a1, const char *a2, const char *a3, double a4, const char *a5,
                     const char *a6, const char *a7, const char *a8, const char *a9, double a10,
                     const char *a11)
{
    RecordingPriceService::calls().append(
        {11,
         {textArgument(a1), textArgument(a2), textArgument(a3), a4, textArgument(a5),
          textArgument(a6), textArgument(a7), textArgument(a8), textArgument(a9), a10,
          textArgument(a11)}});
    // Index 5 is a6, the sixth argument, which is the fee name of the eleven-argument form.
    return answerFor(RecordingPriceService::calls().last().args[5]);
}

double recordPrice14(const char *a1, const char *a2, const char *a3, const char *a4, double a5,
                     const char *a6, const char *a7, const char *a8, const char *a9,
                     const char *a10, double a11, const char *a12, const char *a13,
                     const char *a14)
{
    RecordingPriceService::calls().append(
        {14,
         {textArgument(a1), textArgument(a2), textArgument(a3), textArgument(a4), a5,
          textArgument(a6), textArgument(a7), textArgument(a8), textArgument(a9),
          textArgument(a10), a11, textArgument(a12), textArgument(a13), textArgument(a14)}});
    // Index 6 is a7, the seventh argument, which is the fee name of the fourteen-argument form.
    return answerFor(RecordingPriceService::calls().last().args[6]);
}

// Aggregate initialization fills KvPriceService's first two members, in declaration order, with
// the eleven- and fourteen-argument recorders.
const KvPriceService kRecordingService{&recordPrice11, &recordPrice14};

// The static local is initialized on the first call only; if its initializer throws, the next call
// tries the load again. The dlopen handle is never closed, so the returned function pointer stays
// valid for the rest of the process.
kv::ExecFunction moduleExec()
{
    static kv::ExecFunction fn = [] {
        const QByteArray path =
            QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/libKorvane.so"));
        void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw kv::Error(QStringLiteral("dlopen: ") + QString::fromLocal8Bit(dlerror()));
        auto fn = reinterpret_cast<kv::ExecFunction>(dlsym(handle, "exec"));
        if (!fn)
            throw kv::Error(QStringLiteral("dlsym exec: ") + QString::fromLocal8Bit(dlerror()));
        return fn;
    }();
    return fn;
}

// Empty strings in a row leave that field unset rather than set to empty text. mergeChangeLog
// makes the seeded rows the baseline, so the dataset has no pending changes, and first() puts the
// cursor on row 0.
kv::ClientDataSet *makeDataSet(QObject *owner, const QString &name, const kv::FieldDefs &defs,
                               const QList<QStringList> &rows)
{
    auto *cds = new kv::ClientDataSet(owner);
    cds->setObjectName(name);
    cds->createDataSet(defs);
    for (const QStringList &row : rows) {
        cds->append();
        for (int i = 0; i < row.size(); ++i) {
            if (!row[i].isEmpty())
                cds->field(i)->setAsString(row[i]);
        }
        cds->post();
    }
    cds->mergeChangeLog();
    cds->first();
    return cds;
}

// The column order here is the order of each row list in addDefaultDataSets: name, code, type,
// superior site, finance center.
const kv::FieldDefs &siteFields()
{
    static const kv::FieldDefs defs{
        {QStringLiteral("SITE_NAME"), kv::FieldType::String, 30},
        {QStringLiteral("SITE_CODE"), kv::FieldType::String, 10},
        {QStringLiteral("type"), kv::FieldType::String, 20},
        {QStringLiteral("SUPERIOR_SITE"), kv::FieldType::String, 30},
        {QStringLiteral("SUPERIOR_FINANCE_CENTER"), kv::FieldType::String, 30},
    };
    return defs;
}

} // namespace

const KvPriceService *RecordingPriceService::table() { return &kRecordingService; }

QString RecordingPriceService::addressText() { return QString::number(quintptr(table())); }

// These are function-local statics, so the log and answers are shared by every host in the
// process; the reset in each TestHost constructor is what keeps one test's calls out of the next.
QList<PriceCall> &RecordingPriceService::calls()
{
    static QList<PriceCall> log;
    return log;
}

double &RecordingPriceService::result()
{
    static double value = 0;
    return value;
}

QHash<QString, double> &RecordingPriceService::resultByFee()
{
    static QHash<QString, double> answers;
    return answers;
}

void RecordingPriceService::reset()
{
    calls().clear();
    result() = 0;
    resultByFee().clear();
}

// ---------------------------------------------------------------- host

namespace {

// Records the skip (or, where PostgreSQL is required, the failure) in the running test; GTEST_SKIP
// returns from this function only, and the test body does not start once a skip is recorded.
void reportUnavailable(const QString &why)
{
    if (postgresRequired())
        ADD_FAILURE() << why.toStdString();
    else
        GTEST_SKIP() << why.toStdString();
}

} // namespace

TestHost::TestHost(const QString &fixtureSql, Engine engine, Workstations workstations)
    : m_mdiArea(new QMdiArea(this)), m_serverDateTime(QDate(2024, 5, 20), QTime(10, 30, 0))
{
    setWindowTitle(QStringLiteral("Korvane test host"));
    setCentralWidget(m_mdiArea);
    resize(1024, 700);

    // An empty reason means the engine is available. Otherwise the skip or failure is recorded and
    // construction continues on SQLite, so the object is still complete.
    const QString why = engineUnavailableReason(engine);
    if (!why.isEmpty()) {
        reportUnavailable(why);
        engine = Engine::Sqlite;
    }
    m_server = std::make_unique<TestServer>(engine, workstations);
    // The schema must exist before the fixture runs, since fixture statements insert into its
    // tables.
    m_server->installSchema();
    if (!fixtureSql.isEmpty())
        m_server->connection().executeScript(fixtureSql);

    addDefaultValues();
    addDefaultDataSets();
    RecordingPriceService::reset();
    show();
}

TestHost::~TestHost()
{
    // The windows go first, while everything they may still reach exists.
    const auto subWindows = m_mdiArea->findChildren<QMdiSubWindow *>();
    for (QMdiSubWindow *w : subWindows)
        delete w;
    // A window closed earlier may still wait for its deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestHost::addDefaultValues()
{
    // The same login site is published under three names: site, Site and OwnerSite.
    const QString site = QStringLiteral("上海浦东网点");
    setGlobalValue(QStringLiteral("employeeName"), QStringLiteral("测试员"));
    setGlobalValue(QStringLiteral("employeeCode"), QStringLiteral("9001"));
    setGlobalValue(QStringLiteral("site"), site);
    setGlobalValue(QStringLiteral("Site"), site);
    setGlobalValue(QStringLiteral("OwnerSite"), site);
    setGlobalValue(QStringLiteral("FinanceCenter"), QStringLiteral("上海财务中心"));
    setGlobalValue(QStringLiteral("Offline"), QString(kv::kOfflineConnected));
    // Twelve digits, or two capitals and ten digits.
    setGlobalValue(QStringLiteral("AllBill"), QStringLiteral("^([0-9]{12}|[A-Z]{2}[0-9]{10})$"));
    setGlobalValue(QStringLiteral("CalcPrice"), RecordingPriceService::addressText());
}

void TestHost::addDefaultDataSets()
{
    // The host's order is not the finance-center order, so a snapshot that lost its index shows.
    const QList<QStringList> allSites{
        {QStringLiteral("上海浦东网点"), QStringLiteral("021001"), QStringLiteral("一级网点"), {},
         QStringLiteral("上海财务中心")},
        {QStringLiteral("北京朝阳网点"), QStringLiteral("010001"), QStringLiteral("一级网点"), {},
         QStringLiteral("北京财务中心")},
        {QStringLiteral("浦东川沙网点"), QStringLiteral("021101"), QStringLiteral("二级网点"),
         QStringLiteral("上海浦东网点"), QStringLiteral("上海财务中心")},
        {QStringLiteral("上海转运中心"), QStringLiteral("021000"), QStringLiteral("中心"), {},
         QStringLiteral("上海财务中心")},
        {QStringLiteral("杭州西湖网点"), QStringLiteral("057101"), QStringLiteral("一级网点"), {}, {}},
        {QStringLiteral("北京转运中心"), QStringLiteral("010000"), QStringLiteral("中心"), {},
         QStringLiteral("北京财务中心")},
    };
    // LoginSiteOwner holds the third row, a second-level site under 上海浦东网点; loginSite holds the
    // first row, which matches the "site" global value.
    m_dataSets.append(makeDataSet(this, QStringLiteral("AllSite"), siteFields(), allSites));
    m_dataSets.append(makeDataSet(this, QStringLiteral("LoginSiteOwner"), siteFields(),
                                  {allSites[2]}));
    m_dataSets.append(makeDataSet(this, QStringLiteral("loginSite"), siteFields(), {allSites[0]}));
}

namespace {

// Drops the trailing three-character rights code, e.g. "frmX111" gives "frmX"; a string of three
// characters or fewer is returned as it stands.
QString windowNameOf(const QString &nameAndRights)
{
    return nameAndRights.size() > 3 ? nameAndRights.left(nameAndRights.size() - 3) : nameAndRights;
}

// Returns the text of the first entry with that object name, or an empty string when there is
// none.
QString globalText(const kv::GlobalValueList &values, const QString &name)
{
    for (QObject *v : values)
        if (v->objectName() == name)
            return v->property("text").toString();
    return QString();
}

} // namespace

QString TestHost::syncClerk(const QString &windowName)
{
    const kv::ModuleWindowInfo *info = kv::moduleWindowInfo(windowName);
    const bool center = info && info->role == kv::ClerkRole::Center;
    const QString kind = center ? QStringLiteral("center") : QStringLiteral("site");
    const QString site = globalText(m_values, QStringLiteral("site"));
    const QString financeCenter = globalText(m_values, QStringLiteral("FinanceCenter"));
    kv::ServerConnection &owner = server();

    // The server's site table holds the host's site list (the module takes its sites from the
    // host; the server checks a site's sending finance center against its own table).
    if (kv::ClientDataSet *sites = globalDataSet(QStringLiteral("AllSite"))) {
        // Every host site except the login site and rows with an empty name is copied. Deleting by
        // name or code first makes repeated syncs idempotent and clears any other row that already
        // holds the same code.
        const int rows = sites->recordCount();
        for (int i = 0; i < rows; ++i) {
            const auto cell = [&](const char *field) {
                const kv::Field *f = sites->findField(QString::fromLatin1(field));
                return f ? sites->valueAt(i, f->index()).toString() : QString();
            };
            const QString name = cell("SITE_NAME");
            if (name.isEmpty() || name == site)
                continue;
            owner.execute(QStringLiteral("delete from TAB_SITE where SITE_NAME = ? or SITE_CODE = ?"), {name, cell("SITE_CODE")});
            owner.execute(QStringLiteral("insert into TAB_SITE (SITE_CODE, SITE_NAME, TYPE, SUPERIOR_SITE, SUPERIOR_FINANCE_CENTER) "
                                         "values (?, ?, ?, ?, ?)"),
                          {cell("SITE_CODE"), name, cell("type"), cell("SUPERIOR_SITE"), cell("SUPERIOR_FINANCE_CENTER")});
        }
    }
    // The login site: a transfer center for a center clerk; for a site clerk what the host's
    // list says of it, a first-level site of the host's finance center when the list lacks it.
    QString type = QStringLiteral("一级网点"), superior, siteCenter = financeCenter;
    if (kv::ClientDataSet *sites = globalDataSet(QStringLiteral("AllSite"))) {
        if (sites->locate(QStringLiteral("SITE_NAME"), site)) {
            type = sites->fieldByName(QStringLiteral("type"))->asString();
            superior = sites->fieldByName(QStringLiteral("SUPERIOR_SITE"))->asString();
            siteCenter = sites->fieldByName(QStringLiteral("SUPERIOR_FINANCE_CENTER"))->asString();
        }
    }
    // A center clerk is always a transfer center under the host's finance center. A site clerk
    // whose listed type is 中转中心 is entered as 一级网点 instead, so site windows never log in from a
    // transfer center.
    if (center) {
        type = QStringLiteral("中转中心");
        superior.clear();
        siteCenter = financeCenter;
    } else if (type == QLatin1String("中转中心")) {
        type = QStringLiteral("一级网点");
    }
    owner.execute(QStringLiteral("delete from TAB_SITE where SITE_NAME = ?"), {site});
    // The login site's code is "L" followed by qHash(site) modulo 100000000, so at most eight
    // digits. Rows holding the site name or this code are deleted first so the insert finds both
    // free.
    const QString code = QStringLiteral("L%1").arg(qHash(site) % 100000000u);
    owner.execute(QStringLiteral("delete from TAB_SITE where SITE_CODE = ?"), {code});
    owner.execute(QStringLiteral("insert into TAB_SITE (SITE_CODE, SITE_NAME, TYPE, SUPERIOR_SITE, SUPERIOR_FINANCE_CENTER) "
                                 "values (?, ?, ?, ?, ?)"),
                  {code, site, type, superior, siteCenter});
    // Without a setClerkRights call for this kind, the clerk gets the rights code "111".
    m_server->addClerk(kind, {globalText(m_values, QStringLiteral("employeeName")),
                              globalText(m_values, QStringLiteral("employeeCode")), site,
                              m_clerkRights.value(kind, QStringLiteral("111"))});
    return kind;
}

kv::ServerConnection &TestHost::windowServer(const QString &windowName)
{
    // On SQLite every window shares the host's single owner connection, and no clerk is synced.
    if (engine() != Engine::Postgres)
        return server();
    return m_server->clerkConnection(syncClerk(windowName));
}

void TestHost::setClerkRights(const QString &windowName, const QString &code)
{
    const kv::ModuleWindowInfo *info = kv::moduleWindowInfo(windowName);
    // Rights are keyed by kind, so all windows of the same kind share one code; on PostgreSQL the
    // clerk row is updated at once.
    m_clerkRights.insert(info && info->role == kv::ClerkRole::Center ? QStringLiteral("center") : QStringLiteral("site"),
                         code);
    if (engine() == Engine::Postgres)
        syncClerk(windowName);
}

void TestHost::exec(const QString &nameAndRights) { exec(nameAndRights, &windowServer(windowNameOf(nameAndRights))); }

void TestHost::exec(const QString &nameAndRights, kv::ServerConnection *connection)
{
    // The clerk is synced even when the caller supplies its own connection, so the server rows
    // still follow the host's globals.
    if (engine() == Engine::Postgres)
        syncClerk(windowNameOf(nameAndRights));
    // The connection travels as an integer in a one-element array. The GBK bytes stay alive in
    // `name` for the whole synchronous call.
    const quintptr args[1] = {quintptr(connection)};
    const QByteArray name = kv::toGbk(nameAndRights);
    moduleExec()(qApp, QGuiApplication::primaryScreen(), args, 0, name.constData());
}

bool TestHost::closeByHost(QWidget *window)
{
    // sendEvent is synchronous, so the window handles message 1126 before close() runs; the result
    // is close()'s, false when the window refuses to close.
    kv::HostMessageEvent message(kv::MsgCloseByHost, window);
    QCoreApplication::sendEvent(window, &message);
    return window->close();
}

bool TestHost::activate()
{
    show();
    // Returns false if the window is not exposed or not active within QTest's default timeout.
    if (!QTest::qWaitForWindowExposed(this))
        return false;
    activateWindow();
    return QTest::qWaitForWindowActive(this);
}

QList<QWidget *> TestHost::moduleWindows() const
{
    QList<QWidget *> out;
    // Sub-windows without an inner widget are skipped.
    const auto subWindows = m_mdiArea->subWindowList();
    for (QMdiSubWindow *w : subWindows)
        if (w->widget())
            out.append(w->widget());
    return out;
}

QWidget *TestHost::activeModuleWindow() const
{
    QMdiSubWindow *w = m_mdiArea->activeSubWindow();
    return w ? w->widget() : nullptr;
}

QWidget *TestHost::moduleWindow(const QString &objectName) const
{
    const auto windows = moduleWindows();
    for (QWidget *w : windows)
        if (w->objectName() == objectName)
            return w;
    return nullptr;
}

void TestHost::setGlobalValue(const QString &name, const QString &text)
{
    // Only the first entry with that name is replaced. New entries are parented to the host, so
    // they are freed with it.
    for (QObject *entry : std::as_const(m_values)) {
        if (entry->objectName() == name) {
            entry->setProperty("text", text);
            return;
        }
    }
    auto *entry = new QObject(this);
    entry->setObjectName(name);
    entry->setProperty("text", text);
    m_values.append(entry);
}

void TestHost::removeGlobalValue(const QString &name)
{
    for (int i = 0; i < m_values.size(); ++i) {
        if (m_values[i]->objectName() == name) {
            // Only the first match is removed; deleting it also destroys the QObject the module
            // may have looked up.
            delete m_values.takeAt(i);
            return;
        }
    }
}

kv::ClientDataSet *TestHost::globalDataSet(const QString &name) const
{
    for (kv::DataSet *ds : m_dataSets)
        if (ds->objectName() == name)
            return qobject_cast<kv::ClientDataSet *>(ds);
    return nullptr;
}

void TestHost::removeGlobalDataSet(const QString &name)
{
    for (int i = 0; i < m_dataSets.size(); ++i) {
        if (m_dataSets[i]->objectName() == name) {
            delete m_dataSets.takeAt(i);
            return;
        }
    }
}

QList<int> TestHost::messageNumbers(QWidget *window) const
{
    QList<int> out;
    // A null window selects the messages of every window.
    for (const HostMessageRecord &m : messages)
        if (!window || m.window == window)
            out.append(m.message);
    return out;
}

bool TestHost::event(QEvent *event)
{
    // These three messages are recorded and consumed, so QMainWindow never sees them; every other
    // event goes to the base class.
    for (kv::HostMessage m : {kv::MsgWindowActivated, kv::MsgWindowClosed, kv::MsgWindowCreated}) {
        if (kv::HostMessageEvent::is(event, m)) {
            messages.append({int(m), static_cast<kv::HostMessageEvent *>(event)->window()});
            return true;
        }
    }
    return QMainWindow::event(event);
}

} // namespace kvtest
