#pragma once

// An entry window as the clerk has it, for the upload scenarios: opened through the module's exec
// on a test host whose site list holds the scenarios' few hundred sites, whose price service is
// the scenarios' own, and whose login is the scenario's site. The upload is the window's own
// action (its hidden upload button, as the host's save command presses it), its question
// answered by the host; the phases are timed from the upload's own notices.

#include <QString>
#include <memory>

#include "PhaseClock.h"
#include "support/TestHost.h"

namespace kvbench {

struct EntryLogin {
    QString site;          // the login site (a site of the scenarios' list, or a center)
    QString financeCenter;
    QString employee;
};

class EntryWindowBench {
public:
    // windowName: "frm_biggoodInput" or "frm_biggoodCenterInput".
    EntryWindowBench(const QString &windowName, const EntryLogin &login, kvtest::Engine engine);
    ~EntryWindowBench();

    kvtest::TestHost &host() { return *m_host; }
    kv::ServerConnection &server() { return m_host->server(); }
    // The window's staging store and its password. freshStore() points the window at a new,
    // empty folder (the window must be closed) and returns its store's path.
    QString stagingFile() const;
    QString freshStore();
    static QString stagingPassword();

    // Opens the window over what the store holds now, on the host's server or the connection
    // given; closes it (the next open reads afresh).
    void open(kv::ServerConnection *connection = nullptr);
    void close();
    // Presses the window's upload button and answers its question. Stops the process unless
    // every staged record reached the server and left the store.
    void upload(PhaseClock &phases, int expectedRecords);

private:
    QString m_window;
    QTemporaryDir m_folder;
    QString m_storeFolder;
    int m_stores = 0;
    std::unique_ptr<kvtest::TestHost> m_host;
    QWidget *m_open = nullptr;
};

} // namespace kvbench
