#pragma once

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QVariantList>

#include <memory>

#include "RecordingDialogs.h"
#include "TestServer.h"
#include "data/ClientDataSet.h"
#include "hostapi/HostInterface.h"
#include "server/ServerConnection.h"
#include "server/SqliteServer.h" // tests that make a second embedded server find it here

class QMdiArea;

namespace kvtest {

// One call of the price service: the calling form (11 or 14) and the arguments in their
// positions. Text arguments are decoded from GBK (a null pointer is an invalid QVariant);
// numbers are doubles.
struct PriceCall {
    int form = 0;
    QVariantList args;
};

// The price service the test host publishes through CalcPrice: records every call and answers
// with the settable result, or with the answer set for the call's fee name (argument 6 of the
// eleven-argument form, 7 of the fourteen-argument one), as the host's tariff answers each fee
// on its own.
class RecordingPriceService {
public:
    static const KvPriceService *table();
    static QString addressText(); // the decimal address, as CalcPrice holds it
    static QList<PriceCall> &calls();
    static double &result();
    static QHash<QString, double> &resultByFee();
    static void reset(); // no calls, result 0, no answers by fee name
};

// A window message as the host received it.
struct HostMessageRecord {
    int message = 0;      // 1124, 1125, 1127
    QWidget *window = nullptr;
};

// The host as the module sees it: a main window with an MDI area and the four published
// members, the two global lists, a server of its own seeded with the server schema, the
// recording price service and the recording dialogs. Windows are opened through the module's
// exported exec, exactly as the host does.
//
// The server is a fresh in-memory SQLite database, or with KV_TEST_ENGINE=postgres a schema of
// its own on the PostgreSQL test server (KV_PG_TEST), so the same window tests run on both
// engines. When PostgreSQL is asked for but not available, the test is reported skipped with
// the reason (it runs on SQLite meanwhile, so nothing it does breaks); with KV_PG_REQUIRED=1
// (set by scripts/pg-test-server, so in CI) it fails instead.
//
// Running a window suite on PostgreSQL too takes one line, in tests/CMakeLists.txt:
//     kv_also_on_postgres(test_<suite>)
// CTest then runs every test of the suite a second time as "postgres:<Suite>.<Test>" with
// KV_TEST_ENGINE=postgres. The suite's SQL must go through server() (the connection interface),
// never through SQLite itself; fixture SQL is run by the engine's own script runner, so plain
// insert statements with 'yyyy-MM-dd hh:mm:ss' dates work on both. To run one suite on
// PostgreSQL by hand:
//     eval "$(scripts/pg-test-server start)"
//     KV_TEST_ENGINE=postgres build/bin/test_<suite>
//     scripts/pg-test-server stop
// A fixture can also pin the engine itself (a TEST_P over kvtest::Engine) by passing it to the
// constructor and calling KV_REQUIRE_ENGINE(engine) in SetUp.
class TestHost : public QMainWindow {
    Q_OBJECT
    Q_PROPERTY(qlonglong GlobalCdsAddr READ globalCdsAddr)
    Q_PROPERTY(qlonglong GlobalValueAddr READ globalValueAddr)
    Q_PROPERTY(QDateTime ServerDateTime READ serverDateTime WRITE setServerDateTime)

public:
    // Seeds the server with the schema, then with `fixtureSql` (statements separated by ";").
    // Workstations::Several: a second workstation can open the same server
    // (testServer().openAnother()), on SQLite too.
    explicit TestHost(const QString &fixtureSql = QString(), Engine engine = engineFromEnvironment(),
                      Workstations workstations = Workstations::One);
    ~TestHost() override;

    // --- published members
    qlonglong globalCdsAddr() const { return qlonglong(quintptr(&m_dataSets)); }
    qlonglong globalValueAddr() const { return qlonglong(quintptr(&m_values)); }
    QDateTime serverDateTime() const { return m_serverDateTime; }
    void setServerDateTime(const QDateTime &at) { m_serverDateTime = at; }
    Q_INVOKABLE void ResetSearch(QObject *grid) { resetSearchCalls.append(grid); }

    // --- driving the module
    // exec(application, screen, {connection}, 0, GBK name) through the loaded libKorvane.so;
    // the connection is the window's (windowServer) unless another one is given. On
    // PostgreSQL the clerk of the window's kind is first brought up to the host's login values,
    // whichever connection is given.
    void exec(const QString &nameAndRights);
    void exec(const QString &nameAndRights, kv::ServerConnection *connection);
    // The connection a window of that name works on, as the host hands it over: the host's
    // server on SQLite; on PostgreSQL the login of a clerk of the kind the window is for (a
    // center window: a transfer center's clerk; any other: a site's), whose row on the server
    // says what this host's global values say now (employeeName, employeeCode, site, and the
    // site's finance center in TAB_SITE; the host's site list is copied there first).
    kv::ServerConnection &windowServer(const QString &windowName);
    // The clerk's rights code on the server for the windows of that name's kind (PostgreSQL).
    void setClerkRights(const QString &windowName, const QString &code);
    // Message 1126, then close: the host's way of closing a window without questions.
    bool closeByHost(QWidget *window);
    // Shows and activates the main window; needed before focus and key tests.
    bool activate();

    QMdiArea *mdiArea() const { return m_mdiArea; }
    QList<QWidget *> moduleWindows() const; // the widgets inside the MDI sub-windows
    QWidget *activeModuleWindow() const;
    QWidget *moduleWindow(const QString &objectName) const; // nullptr when not open

    // --- global values and datasets
    void setGlobalValue(const QString &name, const QString &text); // adds or replaces
    void removeGlobalValue(const QString &name);
    kv::GlobalValueList &globalValues() { return m_values; }
    kv::ClientDataSet *globalDataSet(const QString &name) const; // nullptr when absent
    void removeGlobalDataSet(const QString &name);
    kv::GlobalDataSetList &globalDataSets() { return m_dataSets; }

    // The host's server connection as the database's owner: fixtures and what tests read back.
    // On SQLite it is also the connection exec hands to the module.
    kv::ServerConnection &server() { return m_server->connection(); }
    // The engine behind it, and what only tests do with it (a second workstation, a frozen clock).
    Engine engine() const { return m_server->engine(); }
    TestServer &testServer() { return *m_server; }

    // --- what the host saw
    QList<HostMessageRecord> messages;
    QList<int> messageNumbers(QWidget *window = nullptr) const; // of one window, or all
    QList<QObject *> resetSearchCalls;

    // Every message is a real modal box closed by a queued key, as the clerk meets it in the host.
    DialogsScope dialogs{RecordingDialogs::Mode::Modal};

protected:
    bool event(QEvent *event) override;

private:
    void addDefaultValues();
    void addDefaultDataSets();
    // PostgreSQL: the clerk for windows of that name, made or brought up to the global values;
    // its kind ("site", "center").
    QString syncClerk(const QString &windowName);
    QHash<QString, QString> m_clerkRights; // kind -> rights code

    QMdiArea *m_mdiArea;
    std::unique_ptr<TestServer> m_server;
    kv::GlobalValueList m_values;
    kv::GlobalDataSetList m_dataSets;
    QDateTime m_serverDateTime;
};

} // namespace kvtest
