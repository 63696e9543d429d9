#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include "server/PgServer.h"

namespace kv {

// Which clerks a shared server has: a site's, who registers what its site sends and queries its
// own goods, and a transfer center's, who enters goods on behalf of sites and corrects and posts
// the records its finance center settles. Any: no server of clerks (the embedded server), every
// window is offered.
enum class ClerkRole { Any, Site, Center };

// The module's nine work windows: the name that exec dispatches on, the window's caption, and
// the clerks it is for (Any: both).
struct ModuleWindowInfo {
    QString name;
    QString caption;
    ClerkRole role = ClerkRole::Any;
};
const QVector<ModuleWindowInfo> &moduleWindowTable();
// The row of a window name as exec compares it (exactly); null for a name of no window.
const ModuleWindowInfo *moduleWindowInfo(const QString &windowName);
// Whether a clerk of `clerk` works with the window: every window for Any, else the windows
// for both and those for the clerk's own kind.
bool windowOffered(ClerkRole clerk, const ModuleWindowInfo &window);

// The host's own settings: which server, who is logged in where, and the rules the host hands
// to the module. Kept in a plain key=value file beside the program (korvane-host.ini) or the
// file named with --config.
//
//   [Server]  Connection=sqlite:KorvaneServer.db
//                                      the server: "sqlite:FILE" for the embedded server in FILE
//                                      (relative paths start at the settings' folder), or a libpq
//                                      connection string for a shared PostgreSQL server, e.g.
//                                      "host=db1 port=5432 dbname=korvane user=clerk"
//             Password=                the PostgreSQL password; empty: libpq's own password file
//                                      (~/.pgpass or PGPASSFILE). A settings file holding one
//                                      must be readable by its owner only (chmod 600).
//             Type=embedded, Database=FILE   the older form of Connection=sqlite:FILE, read
//                                      when Connection is not set
//             ConnectTimeout=10, KeepaliveIdle=30, KeepaliveInterval=10, KeepaliveCount=3,
//             StatementTimeout=60, LockTimeout=10, IdleInTransactionTimeout=60
//                                      how long a PostgreSQL workstation waits, in seconds
//                                      (PgServer::Limits; 0: no bound of ours)
//   [Login]   EmployeeName, EmployeeCode, Site, OwnerSite, FinanceCenter
//                                      on the embedded server; a shared server says who its
//                                      login is, and a value here that says otherwise is refused
//             Online=1                 1/yes/true/online, or 0/no/false/offline
//   [Rules]   AllBill=^[0-9]{12,13}$   the waybill-number rule (a PCRE pattern)
//   [Rights]  frm_biggoodInput=111 ... one three-character rights code per window name (query,
//                                      save, delete); a shared server's own code wins
//   [Staging] Folder=                  the folder holding the site entry's staging store
//                                      (LocalData/LocalData.mdb), published to the module as
//                                      LocalDataFolder; relative paths start at the settings'
//                                      folder; empty: the program's folder (with --demo: the
//                                      demo workspace)
//   [Display] Locale=zh_CN             the locale whose collation orders text in sorted grids
struct HostSettings {
    static constexpr const char *kDefaultBillRule = "^[0-9]{12,13}$";
    static constexpr const char *kDefaultRights = "111";
    static constexpr const char *kDefaultDatabase = "KorvaneServer.db";
    static constexpr const char *kEmbeddedPrefix = "sqlite:";
    static constexpr const char *kFileName = "korvane-host.ini";

    QString serverType = QStringLiteral("embedded"); // "embedded" or "postgres"
    QString database = QString::fromLatin1(kDefaultDatabase); // the embedded server's file
    QString pgConnection;   // the libpq connection string of a PostgreSQL server
    QString serverPassword; // never shown, logged or put on a command line
    PgServer::Limits serverLimits;
    // Whether the settings carry a server password, in Password= or in the connection string.
    bool holdsSecret() const;
    QString employeeName;
    QString employeeCode;
    QString site;
    QString ownerSite;
    QString financeCenter;
    bool online = true;
    QString billRule = QString::fromLatin1(kDefaultBillRule);
    QMap<QString, QString> rights; // window name -> code as written in the file
    // On a shared server, what the server says of the login (never read from the file): the
    // kind of clerk, and its rights code, which stands for every window instead of [Rights].
    ClerkRole clerkRole = ClerkRole::Any;
    QString serverRights;
    QString stagingFolder;         // as written in the file
    QString locale = QStringLiteral("zh_CN");

    // The folder relative paths are resolved against (the settings file's folder).
    QString baseDir;

    // The settings in the file, defaults for whatever it does not say. A missing file gives
    // the defaults; an unreadable one raises kv::Error.
    static HostSettings load(const QString &path);
    // Writes every key, so the file documents what can be set.
    void save(const QString &path) const;

    // korvane-host.ini in the program's folder.
    static QString defaultPath();

    // The Connection setting as written: "sqlite:FILE" or the libpq connection string.
    QString connectionSetting() const;
    // Reads a Connection setting; an empty one leaves the server as it is.
    void setConnectionSetting(const QString &text);
    bool postgresServer() const { return serverType == QLatin1String("postgres"); }

    // The embedded server's database file as an absolute path.
    QString databasePath() const;
    // The rights code for a window: the server's code of the login on a shared server;
    // otherwise the configured code when it is three characters long, "111" when the window has
    // none configured, "000" for a malformed code, so a typing error never grants more than
    // nothing. The host reads its three flags as query, save and delete.
    QString rightsFor(const QString &windowName) const;
    // The global value Offline: "Connection" online, "DisConnection" offline.
    QString offlineValue() const;
    // The global value LocalDataFolder: the staging folder as an absolute path, or empty
    // when none is set (the module then uses the program's folder).
    QString localDataFolder() const;
    // A demo run keeps its staging store in its workspace unless the settings name a folder,
    // so the demo never writes beside the program when the workspace is elsewhere.
    void useDemoWorkspace(const QString &workDir);
};

// The program's command line.
struct HostOptions {
    QString configPath;      // --config FILE
    bool demo = false;       // --demo
    QString demoLogin;       // --demo=site (the default) or --demo=center: whom the demo logs in as
    QString workDir;         // --workdir DIR (the demo workspace)
    bool fresh = false;      // --fresh: build the demo workspace anew
    QStringList openNames;   // --open NAME...: exec strings, name plus rights code
    bool openReference = false;  // --open-reference: the host's "网点资料" window
    QStringList sortReference;   // --sort-reference F1,F2: its sort, as title clicks (opens it)
    int bulkRows = 0;        // --bulk-rows N: with --demo, N generated big-goods records
    bool query = false;      // --query: the query command on the active window once opened
    QString exportPath;      // --export FILE: the active grid to FILE (.csv, .xlsx, .pdf) after --query
    QString screenshotPath;  // --screenshot FILE
    bool quit = false;       // --quit
    QStringList errors;      // what could not be understood
};

// Reads the arguments after the program name. "--open" takes every following argument up to
// the next option; the other options take one value, given as the next argument or after "=".
HostOptions parseHostOptions(const QStringList &arguments);
QString hostUsage();

} // namespace kv
