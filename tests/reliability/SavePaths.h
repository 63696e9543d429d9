#pragma once

// The save paths that the reliability tests break on purpose, and the engines they run on.
//
// A save path is one row of savePaths() (SavePaths.cpp): a name and a factory that builds the
// path's scenario on a fresh test host. Every fault sweep, lost-reply and crash test runs over
// every row and every engine of reliabilityEngines(), so
//  - another entry window that uploads through the shared steps is one row (plus its
//    EntryWindow constant):
//      {"CenterUpload", [](Engine e) { return entryUpload(e, kCenterEntry); }, LostCommit::Recovers, true},
//  - another save is one row whose factory returns its own SaveScenario: open the window by
//    exec on server(), make the changes, click its save button in attempt(), and compare the
//    server with its start and target states in problems(), as ModifyLogScenario does;
//  - another engine is one value in reliabilityEngines() and one case in makeHost().

#include <QMap>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "support/FaultyServer.h"
#include "support/TestHost.h"
#include "support/TestServer.h"

namespace kv {
class ClientDataSet;
class Tfrm_CenterRecord;
} // namespace kv

namespace kvtest {

// The engines every sweep runs on: the embedded server and PostgreSQL.
QList<Engine> reliabilityEngines();
// A test host on the engine, its server seeded with the schema and `fixtureSql`.
std::unique_ptr<TestHost> makeHost(Engine engine, const QString &fixtureSql = QString());

// True once the upload recognises records the server already holds exactly as staged (a save
// whose commit landed but whose local clean-up never ran). Until then the tests that need it
// skip with the reason "needs the safe re-upload".
inline constexpr bool kSafeReuploadMerged = true;

// What an attempt must leave behind.
enum class Expect {
    Consistent,          // a fault struck: every record exactly once in the store or on the
                         // server, nothing half-saved, the clerk told what happened
    CommittedUnheard,    // the server committed but the client never heard: nothing lost, and a
                         // record on both sides only with the same content
    Complete,            // the save went through: everything on the server, nothing pending
};

// One save path on a fresh host, driven as its window or caller drives it.
class SaveScenario {
public:
    virtual ~SaveScenario() = default;
    // The connection the save goes through.
    virtual FaultyServer &server() = 0;
    // The server behind it, for reading what it holds.
    virtual kv::ServerConnection &backend() = 0;
    // One attempt as the clerk makes it. Whatever the system shows is recorded, nothing thrown.
    virtual void attempt() = 0;
    // What is wrong with the state after the last attempt; empty when it is as `expect` says.
    virtual QStringList problems(Expect expect) = 0;
    // The messages the last attempt showed (dialogs and errors).
    virtual QStringList shown() const = 0;
};

// How a path behaves when a commit reached the server but its answer did not reach the client.
enum class LostCommit {
    Recovers,             // the next attempt finds the saved records and completes
    RefusedWithoutDoubling, // the next attempt is refused with a clear error and doubles nothing
};

struct SavePath {
    const char *name;
    std::function<std::unique_ptr<SaveScenario>(Engine)> make;
    LostCommit lostCommit;
    bool needsSafeReupload = false; // its LostCommit::Recovers waits for kSafeReuploadMerged
};
const QList<SavePath> &savePaths();

// --- the entry windows' upload

struct EntryWindow {
    const char *execName;   // what the host passes to exec, rights included
    const char *objectName; // the window's object name
};
inline constexpr EntryWindow kSiteEntry{"frm_biggoodInput111", "frm_biggoodInput"};
inline constexpr EntryWindow kCenterEntry{"frm_biggoodCenterInput111", "frm_biggoodCenterInput"};

// The records a scenario stages, as an earlier session of the entry window left them.
struct StagedRecord {
    QString billCode;
    double weight = 90;
    int pieces = 1;
    QString deliverySite = QStringLiteral("北京朝阳网点");
    QString address;
};
QList<StagedRecord> defaultStagedRecords();

// Upload of staged records through an entry window opened by exec on a staging folder of its own.
class EntryUploadScenario : public SaveScenario {
public:
    EntryUploadScenario(Engine engine, EntryWindow window, const QList<StagedRecord> &records,
                        const QString &serverFixture = QString());
    ~EntryUploadScenario() override;

    FaultyServer &server() override { return *m_faulty; }
    kv::ServerConnection &backend() override;
    void attempt() override;
    QStringList problems(Expect expect) override;
    QStringList shown() const override { return m_shown; }

    TestHost &host() { return *m_host; }
    QWidget *window() const { return m_window; }
    QString stagingFile() const;
    QString folder() const { return m_folder.path(); }
    // Opens (or re-opens) the window on the given connection; the scenario's own by default.
    void openWindow(kv::ServerConnection *connection = nullptr);
    void closeWindow();

    // Copies of each record: in the store and on the server, by waybill number.
    QMap<QString, int> stagedCount() const;
    QMap<QString, int> serverCount();
    // The comparable content of a record: where it is, weight, pieces, delivery site.
    QMap<QString, QString> stagedContent() const;
    QMap<QString, QString> serverContent();

    static void stageRecords(const QString &stagingFile, const QList<StagedRecord> &records);

private:
    QTemporaryDir m_folder;
    std::unique_ptr<TestHost> m_host;
    std::unique_ptr<FaultyServer> m_faulty;
    EntryWindow m_spec;
    QList<StagedRecord> m_records;
    QWidget *m_window = nullptr;
    QStringList m_shown;
    int m_stagedBefore = 0;
    int m_serverBefore = 0;
};

std::unique_ptr<SaveScenario> entryUpload(Engine engine, EntryWindow window);

// --- saves through the modification log

// ApplyWithModifyLog over a dataset with deletions, modifications and an insert.
class ModifyLogScenario : public SaveScenario {
public:
    explicit ModifyLogScenario(Engine engine);
    ~ModifyLogScenario() override;

    FaultyServer &server() override { return *m_faulty; }
    kv::ServerConnection &backend() override;
    void attempt() override;
    QStringList problems(Expect expect) override;
    QStringList shown() const override { return m_shown; }

private:
    QString serverState();

    std::unique_ptr<TestHost> m_host;
    std::unique_ptr<FaultyServer> m_faulty;
    std::unique_ptr<kv::ClientDataSet> m_data;
    std::unique_ptr<kv::ClientDataSet> m_log;
    QString m_before; // the server's state before the save
    QString m_after;  // and after it, as a fault-free run leaves it
    QStringList m_shown;
    bool m_failed = false;
};

// --- the batch accounting save

// Batch accounting as the center's clerk does it: list the signed-for records not yet posted,
// post them all with the batch button, optionally delete one of them from the list (a logged
// deletion), then save. The save writes every mark, re-priced fee and deletion together with
// the deletion's modification-log row, or nothing.
class BatchAccountingScenario : public SaveScenario {
public:
    BatchAccountingScenario(Engine engine, bool deleteOne);
    ~BatchAccountingScenario() override;

    FaultyServer &server() override { return *m_faulty; }
    kv::ServerConnection &backend() override;
    void attempt() override;
    QStringList problems(Expect expect) override;
    QStringList shown() const override { return m_shown; }

private:
    QString serverState();

    std::unique_ptr<TestHost> m_host;
    std::unique_ptr<FaultyServer> m_faulty;
    kv::Tfrm_CenterRecord *m_window = nullptr;
    QString m_before; // the server's state before the save
    QString m_after;  // and after it: what the clerk's pending changes say
    int m_changes = 0; // the changes the save has to write
    int m_pendingBefore = 0; // pending when the last attempt began
    QStringList m_shown;
    bool m_failed = false;
};

} // namespace kvtest
