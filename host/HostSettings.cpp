/*
 * Reads and writes the host's key=value settings file, holds the table of the module's work
 * windows and the clerks each is offered to, and parses the command line. load starts from a
 * default HostSettings and overrides whatever the file states, checking the timeout keys and
 * refusing a password in a file others can read. save narrows the file's permissions before it
 * writes every key back. The path helpers resolve relative folders against baseDir, or the
 * workstation's data folder when baseDir is empty. rightsFor lets the server's code win over the
 * file's, and parseHostOptions collects errors instead of throwing.
 */
#include "HostSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "server/PgServer.h"
#include "util/IniFile.h"
#include "hostapi/HostInterface.h"
#include "util/WorkstationFolders.h"
#include "util/Error.h"

namespace kv {

// The table is a function-local static, built on the first call and kept for the program's life,
// so the pointers moduleWindowInfo returns into it stay valid.
const QVector<ModuleWindowInfo> &moduleWindowTable()
{
    // The site windows read and register a site's own goods; the center windows enter on behalf
    // of sites and list, correct and post a finance center's records; the not-yet-prepaid query
    // reads every site's totals and serves both.
    static const QVector<ModuleWindowInfo> table{
        {QStringLiteral("frm_biggoodInput"), QStringLiteral("大货录单"), ClerkRole::Site},
        {QStringLiteral("frm_biggoodCenterInput"), QStringLiteral("大货中心代理录入"), ClerkRole::Center},
        {QStringLiteral("frm_biggoodQuery"), QStringLiteral("寄件大货查询"), ClerkRole::Site},
        {QStringLiteral("frm_acceptInput"), QStringLiteral("派件大货查询"), ClerkRole::Site},
        {QStringLiteral("frm_CenterQuery"), QStringLiteral("中心大货查询"), ClerkRole::Center},
        {QStringLiteral("frm_CenterEdit"), QStringLiteral("中心大货编辑"), ClerkRole::Center},
        {QStringLiteral("frm_CenterRecord"), QStringLiteral("大货批量录帐"), ClerkRole::Center},
        {QStringLiteral("frm_dispGoodsQuery"), QStringLiteral("查询派件中的大货"), ClerkRole::Site},
        {QStringLiteral("frm_notAdvanceQuery"), QStringLiteral("大货未入预付款查询"), ClerkRole::Any},
    };
    return table;
}

const ModuleWindowInfo *moduleWindowInfo(const QString &windowName)
{
    // Exact, case-sensitive comparison with the first match returned, unlike rightsFor:
    // "FRM_CENTERQUERY" gives null here.
    for (const ModuleWindowInfo &w : moduleWindowTable())
        if (w.name == windowName)
            return &w;
    return nullptr;
}

bool windowOffered(ClerkRole clerk, const ModuleWindowInfo &window)
{
    // Example: a Center clerk is offered frm_notAdvanceQuery (Any) but not frm_biggoodInput
    // (Site), and a clerk of Any is offered all nine.
    return clerk == ClerkRole::Any || window.role == ClerkRole::Any || window.role == clerk;
}

namespace {

const QString kServer = QStringLiteral("Server");
const QString kLogin = QStringLiteral("Login");
const QString kRules = QStringLiteral("Rules");
const QString kRights = QStringLiteral("Rights");
const QString kStaging = QStringLiteral("Staging");
const QString kDisplay = QStringLiteral("Display");

bool readBool(const IniFile &ini, const QString &section, const QString &key, bool defaultValue)
{
    // Trimmed and lowercased, so " Yes " counts as true; an empty value or an unlisted one such as
    // "2" keeps the default.
    const QString text = ini.readString(section, key).trimmed().toLower();
    if (text.isEmpty())
        return defaultValue;
    if (text == QLatin1String("1") || text == QLatin1String("yes") ||
        text == QLatin1String("true") || text == QLatin1String("online"))
        return true;
    if (text == QLatin1String("0") || text == QLatin1String("no") ||
        text == QLatin1String("false") || text == QLatin1String("offline"))
        return false;
    return defaultValue;
}

// The waits of a PostgreSQL workstation, as their keys in [Server].
struct LimitKey {
    // Each entry pairs a key name with a pointer to a member of PgServer::Limits, so one loop in
    // load and one in save cover all seven waits; an entry added here is both read and written.
    const char *key;
    int PgServer::Limits::*value;
};
const LimitKey kLimitKeys[] = {
    {"ConnectTimeout", &PgServer::Limits::connectSeconds},
    {"KeepaliveIdle", &PgServer::Limits::keepaliveIdleSeconds},
    {"KeepaliveInterval", &PgServer::Limits::keepaliveIntervalSeconds},
    {"KeepaliveCount", &PgServer::Limits::keepaliveCount},
    {"StatementTimeout", &PgServer::Limits::statementSeconds},
    {"LockTimeout", &PgServer::Limits::lockSeconds},
    {"IdleInTransactionTimeout", &PgServer::Limits::idleInTransactionSeconds},
};

} // namespace

HostSettings HostSettings::load(const QString &path)
{
    HostSettings s;
    s.baseDir = QFileInfo(path).absolutePath();
    IniFile ini(path);
    // Type and Database are read before Connection, so a non-empty Connection setting overrides
    // the older form through setConnectionSetting.
    s.serverType = ini.readString(kServer, QStringLiteral("Type"), s.serverType).trimmed().toLower();
    s.database = ini.readString(kServer, QStringLiteral("Database"), s.database).trimmed();
    s.setConnectionSetting(ini.readString(kServer, QStringLiteral("Connection")));
    // Not trimmed, so spaces around the password stay part of it.
    s.serverPassword = ini.readString(kServer, QStringLiteral("Password"));
    for (const LimitKey &k : kLimitKeys) {
        const QString key = QString::fromLatin1(k.key);
        const QString text = ini.readString(kServer, key).trimmed();
        // A missing or empty key keeps the Limits default.
        if (text.isEmpty())
            continue;
        bool ok = false;
        const int seconds = text.toInt(&ok);
        // "10s" or "-1" raises an Error naming the file, the key and the text; "0" is accepted.
        if (!ok || seconds < 0)
            throw Error(QStringLiteral("设置文件 %1 中 [Server] %2=%3 不是秒数（0 或正整数）")
                            .arg(QDir::toNativeSeparators(path), key, text));
        // Stores through the member pointer into the field that entry names.
        s.serverLimits.*k.value = seconds;
    }
    // As libpq does with its password file: a password others can read is not one to use,
    // whether it stands in Password= or inside the connection string.
    if (s.holdsSecret()) {
        // Checked after the whole [Server] section is read, so a password inside the connection
        // string counts too; a file with mode 0640 (group-readable) is refused.
        const QFileDevice::Permissions p = QFile::permissions(path);
        if (p & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther))
            throw Error(QStringLiteral("设置文件 %1 中有服务器密码，但其他用户也能读写这个文件。"
                                       "请只允许本用户读写（chmod 600 %1），或把密码放进 PostgreSQL 的密码文件 ~/.pgpass。")
                            .arg(QDir::toNativeSeparators(path)));
    }
    s.employeeName = ini.readString(kLogin, QStringLiteral("EmployeeName"));
    s.employeeCode = ini.readString(kLogin, QStringLiteral("EmployeeCode"));
    s.site = ini.readString(kLogin, QStringLiteral("Site"));
    s.ownerSite = ini.readString(kLogin, QStringLiteral("OwnerSite"));
    s.financeCenter = ini.readString(kLogin, QStringLiteral("FinanceCenter"));
    s.online = readBool(ini, kLogin, QStringLiteral("Online"), s.online);
    // Only a missing key keeps the default rule; "AllBill=" with nothing after it sets an empty
    // rule.
    if (ini.hasKey(kRules, QStringLiteral("AllBill")))
        s.billRule = ini.readString(kRules, QStringLiteral("AllBill"));
    // Every key of the section is kept, names outside the window table included, with values
    // trimmed but not checked here; rightsFor turns a malformed code into "000".
    for (const QString &key : ini.keys(kRights))
        s.rights.insert(key, ini.readString(kRights, key).trimmed());
    // Kept as written; localDataFolder resolves it against baseDir when it is asked for.
    s.stagingFolder = ini.readString(kStaging, QStringLiteral("Folder")).trimmed();
    s.locale = ini.readString(kDisplay, QStringLiteral("Locale"), s.locale).trimmed();
    return s;
}

bool HostSettings::holdsSecret() const
{
    // True when Password= is set or PgServer::connectionHasPassword finds one in the libpq string,
    // on either kind of server.
    return !serverPassword.isEmpty() || PgServer::connectionHasPassword(pgConnection);
}

void HostSettings::save(const QString &path) const
{
    // A file that will hold a password is the owner's alone before the password is written:
    // created so, or narrowed first (the new text is written beside it with its permissions).
    if (holdsSecret()) {
        QFile file(path);
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (!file.exists()) {
            // NewOnly makes the open fail when the file appears between the exists check and the
            // open, and that failure raises an Error.
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
                throw Error(QStringLiteral("无法建立设置文件 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
            // Closed empty, so IniFile below writes into a file that already carries owner-only
            // permissions.
            file.close();
        } else if (!file.setPermissions(ownerOnly)) {
            throw Error(QStringLiteral("无法把设置文件 %1 设为只有本用户可读写：%2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
        }
    }
    IniFile ini(path);
    ini.writeString(kServer, QStringLiteral("Connection"), connectionSetting());
    // Type and Database are not written back; Connection carries the embedded server as
    // "sqlite:FILE".
    ini.writeString(kServer, QStringLiteral("Password"), serverPassword);
    for (const LimitKey &k : kLimitKeys)
        ini.writeString(kServer, QString::fromLatin1(k.key), QString::number(serverLimits.*k.value));
    ini.writeString(kLogin, QStringLiteral("EmployeeName"), employeeName);
    ini.writeString(kLogin, QStringLiteral("EmployeeCode"), employeeCode);
    ini.writeString(kLogin, QStringLiteral("Site"), site);
    ini.writeString(kLogin, QStringLiteral("OwnerSite"), ownerSite);
    ini.writeString(kLogin, QStringLiteral("FinanceCenter"), financeCenter);
    ini.writeString(kLogin, QStringLiteral("Online"), online ? QStringLiteral("1") : QStringLiteral("0"));
    ini.writeString(kRules, QStringLiteral("AllBill"), billRule);
    for (const ModuleWindowInfo &w : moduleWindowTable())
        ini.writeString(kRights, w.name, rights.value(w.name, QString::fromLatin1(kDefaultRights)));
    for (auto it = rights.cbegin(); it != rights.cend(); ++it)
        ini.writeString(kRights, it.key(), it.value());
    ini.writeString(kStaging, QStringLiteral("Folder"), stagingFolder);
    ini.writeString(kDisplay, QStringLiteral("Locale"), locale);
    ini.save();
}

QString HostSettings::connectionSetting() const
{
    // Example: an embedded server with database "KorvaneServer.db" gives
    // "sqlite:KorvaneServer.db".
    return postgresServer() ? pgConnection : QString::fromLatin1(kEmbeddedPrefix) + database;
}

void HostSettings::setConnectionSetting(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return;
    const QLatin1String prefix(kEmbeddedPrefix);
    // The prefix matches in any case: "SQLite: data.db" selects the embedded server with database
    // "data.db", and "sqlite:" alone gives KorvaneServer.db.
    if (t.startsWith(prefix, Qt::CaseInsensitive)) {
        serverType = QStringLiteral("embedded");
        const QString file = t.mid(prefix.size()).trimmed();
        database = file.isEmpty() ? QString::fromLatin1(kDefaultDatabase) : file;
    } else {
        serverType = QStringLiteral("postgres");
        // The whole string is kept as written; database is left as it was.
        pgConnection = t;
    }
}

QString HostSettings::defaultPath()
{
    return QDir(WorkstationFolders::settingsBase()).filePath(QString::fromLatin1(kFileName));
}

QString HostSettings::databasePath() const
{
    // SQLite's in-memory name is passed through untouched instead of being made into a path.
    if (database == QLatin1String(":memory:"))
        return database;
    // baseDir is empty for settings not made by load. Example: baseDir /opt/kv and database
    // ../db/x.db give /opt/db/x.db after cleanPath; an absolute database path is returned
    // unchanged.
    const QString base = baseDir.isEmpty() ? WorkstationFolders::dataBase() : baseDir;
    return QDir::cleanPath(QDir(base).absoluteFilePath(database));
}

QString HostSettings::localDataFolder() const
{
    const QString folder = stagingFolder.trimmed();
    if (folder.isEmpty())
        return QString();
    const QString base = baseDir.isEmpty() ? WorkstationFolders::dataBase() : baseDir;
    return QDir::cleanPath(QDir(base).absoluteFilePath(folder));
}

void HostSettings::useDemoWorkspace(const QString &workDir)
{
    // Only when no folder is configured: a folder named in the file wins over the workspace.
    if (stagingFolder.trimmed().isEmpty())
        stagingFolder = QDir(workDir).absolutePath();
}

QString HostSettings::rightsFor(const QString &windowName) const
{
    // The server's code stands for every window; one not three characters long, such as "11",
    // gives "000".
    if (!serverRights.isEmpty())
        return serverRights.size() == 3 ? serverRights : QStringLiteral("000");
    // Section keys ignore case in the file; look the window up the same way.
    for (auto it = rights.cbegin(); it != rights.cend(); ++it) {
        if (it.key().compare(windowName, Qt::CaseInsensitive) == 0)
            return it.value().size() == 3 ? it.value() : QStringLiteral("000");
    }
    // No entry for the window at all: full rights "111".
    return QString::fromLatin1(kDefaultRights);
}

QString HostSettings::offlineValue() const
{
    return online ? QString(kOfflineConnected) : QString(kOfflineDisconnected);
}

HostOptions parseHostOptions(const QStringList &arguments)
{
    HostOptions o;
    for (int i = 0; i < arguments.size(); ++i) {
        QString arg = arguments.at(i);
        QString inlineValue;
        bool hasInline = false;
        if (arg.startsWith(QLatin1String("--"))) {
            // Only "--" options are split at "=": "--open=a,b" gives the name "--open" and the
            // value "a,b". A single-dash argument is not split and ends up as unknown.
            const int eq = arg.indexOf(QLatin1Char('='));
            if (eq > 0) {
                inlineValue = arg.mid(eq + 1);
                arg = arg.left(eq);
                hasInline = true;
            }
        }
        // The value comes from "=", else from the next argument when it does not start with "--",
        // which is then consumed by advancing i. "--config --demo" reports "--config needs a
        // value", and --demo is read on the next turn.
        auto value = [&](QString &target) {
            if (hasInline)
                target = inlineValue;
            else if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--")))
                target = arguments.at(++i);
            else
                o.errors << QStringLiteral("%1 needs a value").arg(arg);
        };
        if (arg == QLatin1String("--config"))
            value(o.configPath);
        else if (arg == QLatin1String("--workdir"))
            value(o.workDir);
        else if (arg == QLatin1String("--screenshot"))
            value(o.screenshotPath);
        else if (arg == QLatin1String("--export"))
            value(o.exportPath);
        else if (arg == QLatin1String("--demo")) {
            o.demo = true;
            // --demo takes its login only after "=": in "--demo center", "center" is reported as
            // an unknown argument.
            if (hasInline) {
                if (inlineValue == QLatin1String("site") || inlineValue == QLatin1String("center"))
                    o.demoLogin = inlineValue;
                else
                    o.errors << QStringLiteral("--demo takes site or center, not %1").arg(inlineValue);
            }
        }
        else if (arg == QLatin1String("--fresh"))
            o.fresh = true;
        else if (arg == QLatin1String("--quit"))
            o.quit = true;
        else if (arg == QLatin1String("--query"))
            o.query = true;
        else if (arg == QLatin1String("--bulk-rows")) {
            QString count;
            value(count);
            bool ok = false;
            // A missing value leaves count empty, so toInt fails and a second error joins "needs a
            // value"; "--bulk-rows -5" takes "-5" as its value and is refused as negative.
            o.bulkRows = count.toInt(&ok);
            if (!ok || o.bulkRows < 0)
                o.errors << QStringLiteral("--bulk-rows needs a number of records");
        }
        else if (arg == QLatin1String("--open-reference"))
            o.openReference = true;
        else if (arg == QLatin1String("--sort-reference")) {
            QString fields;
            value(fields);
            QStringList names;
            for (const QString &f : fields.split(QLatin1Char(',')))
                if (!f.trimmed().isEmpty())
                    names << f.trimmed();
            // "--sort-reference ,," is refused since it names no field; a repeated option replaces
            // the earlier list.
            if (names.isEmpty() && !fields.isEmpty())
                o.errors << QStringLiteral("--sort-reference needs field names");
            o.sortReference = names;
            // A non-empty sort also opens the reference window.
            o.openReference = o.openReference || !names.isEmpty();
        }
        else if (arg == QLatin1String("--open")) {
            // Inline names are split on commas, then every following non-option argument is taken
            // as well; a bare "--open" adds nothing and no error.
            if (hasInline)
                o.openNames << inlineValue.split(QLatin1Char(','), Qt::SkipEmptyParts);
            while (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--")))
                o.openNames << arguments.at(++i);
        } else
            o.errors << QStringLiteral("unknown argument: %1").arg(arguments.at(i));
    }
    return o;
}

QString hostUsage()
{
    return QStringLiteral(
        "Usage: korvane-host [--config FILE] [--demo [--workdir DIR] [--fresh]]\n"
        "                    [--open NAME...] [--open-reference] [--sort-reference F1,F2...]\n"
        "                    [--bulk-rows N] [--query] [--export FILE] [--screenshot FILE] [--quit]\n"
        "                    [--help]\n"
        "  --config FILE      host settings (default: korvane-host.ini beside the program;\n"
        "                     with --demo: the one in the demo workspace)\n"
        "  --demo             work on the demo workspace (site network, scans, signatures, tariff)\n"
        "  --demo=center      the same, logged in as a clerk of the Shanghai distribution center\n"
        "                     (--demo=site: as the workspace's settings say, a site clerk at first)\n"
        "  --workdir DIR      the demo workspace's folder (default: demo/ beside the program)\n"
        "  --fresh            build the demo workspace anew instead of reusing it\n"
        "  --open NAME...     open module windows by their exec strings, e.g. frm_CenterQuery111\n"
        "  --open-reference   open the host's 网点资料 window (every site of the network)\n"
        "  --sort-reference F1,F2...\n"
        "                     sort 网点资料 by these fields as title clicks do: a click on the\n"
        "                     first, Ctrl+clicks on the others (opens the window)\n"
        "  --bulk-rows N      with --demo: let the demo server hold N generated big-goods records of\n"
        "                     the last 30 days, each of 上海财务中心 (for trying large queries)\n"
        "  --query            run the query command (F5) on the active window once it is open\n"
        "  --export FILE      then write the active window's grid to FILE, in the format its\n"
        "                     extension names: .csv, .xlsx (a workbook) or .pdf (printed pages)\n"
        "  --screenshot FILE  save a PNG of the main window once the windows are shown\n"
        "  --quit             leave after opening the windows and taking the screenshot;\n"
        "                     messages go to standard error instead of message boxes\n");
}

} // namespace kv
