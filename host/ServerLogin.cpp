/*
 * Works out who a shared server's login is and applies that to the host settings. readServerLogin
 * asks PostgreSQL whether the session user belongs to the database owner's role and may read the
 * clerk view. It reads a clerk row only for a non-owner that has that right. takeLoginFromServer
 * allows the demo and bulk options only for the owner and otherwise requires a clerk. It refuses
 * settings values that are non-empty and differ from the clerk's, and then overwrites the
 * settings' login fields, role and rights.
 */
#include "ServerLogin.h"

#include "server/ServerConnection.h"
#include "util/Error.h"

namespace kv {

ServerLogin readServerLogin(ServerConnection &server)
{
    ServerLogin out;
    // The owner of the database, or a member of its role (a superuser counts as one).
    const ResultSet who = server.open(QStringLiteral(
        "select session_user::varchar as login_name, "
        "pg_has_role(session_user, d.datdba, 'MEMBER') as owner, "
        "coalesce(has_table_privilege(to_regclass('kv_session_clerk'), 'SELECT'), false) as clerk "
        "from pg_database d where d.datname = current_database()"));
    if (who.rows.isEmpty())
        throw Error(QStringLiteral("服务器没有说明本登录是谁"));
    out.login = who.rows[0][0].toString();
    out.owner = who.rows[0][1].toBool();
    // A login of neither group may not even ask: it is no clerk.
    if (out.owner || !who.rows[0][2].toBool())
        return out;
    const ResultSet r = server.open(QStringLiteral(
        "select EMPLOYEE_NAME, EMPLOYEE_CODE, SITE_NAME, OWNER_SITE, FINANCE_CENTER, CENTER_CLERK, RIGHTS_CODE "
        "from KV_SESSION_CLERK"));
    // An empty view leaves clerk unset; takeLoginFromServer then refuses the start unless the
    // owner uses the demo or bulk options.
    if (r.rows.isEmpty())
        return out;
    // If the view returns several rows, only the first is read.
    const Row &row = r.rows.first();
    ServerClerk c;
    c.login = out.login;
    c.employeeName = row[0].toString().trimmed();
    c.employeeCode = row[1].toString().trimmed();
    c.site = row[2].toString().trimmed();
    c.ownerSite = row[3].toString().trimmed();
    c.financeCenter = row[4].toString().trimmed();
    c.role = row[5].toBool() ? ClerkRole::Center : ClerkRole::Site;
    // The rights code is kept untrimmed, unlike the other text columns.
    c.rightsCode = row[6].toString();
    out.clerk = c;
    return out;
}

void takeLoginFromServer(HostSettings &settings, const ServerLogin &login, const StartOptions &options)
{
    if (options.demo || options.bulkRows) {
        if (login.owner)
            return; // the owner works on the demo's own login, as on the embedded server
        throw Error(QStringLiteral("共享服务器上只有数据库的所有者才能使用 --demo、--demo=center 和 --bulk-rows。"
                                   "本登录 %1 是操作员的登录，请不带这些选项启动。")
                        .arg(login.login));
    }
    if (!login.clerk)
        throw Error(login.owner
                        ? QStringLiteral("登录名 %1 是数据库的所有者，不是操作员，不能用来录单和修改大货。"
                                         "请用操作员自己的登录名启动（所有者用 kv_add_clerk 添加操作员，见 README）。")
                              .arg(login.login)
                        : QStringLiteral("服务器上没有登录名 %1 的操作员记录，不能登录。"
                                         "请数据库的所有者用 kv_add_clerk 添加这个操作员（见 README）。")
                              .arg(login.login));
    const ServerClerk &c = *login.clerk;
    // Pairs each clerk value with the settings member it replaces through a pointer to member, so
    // the comparison and the copy below walk the same list.
    struct Said {
        const char *key;
        QString HostSettings::*value;
        QString server;
    } said[] = {
        {"EmployeeName", &HostSettings::employeeName, c.employeeName},
        {"EmployeeCode", &HostSettings::employeeCode, c.employeeCode},
        {"Site", &HostSettings::site, c.site},
        {"OwnerSite", &HostSettings::ownerSite, c.ownerSite},
        {"FinanceCenter", &HostSettings::financeCenter, c.financeCenter},
    };
    QStringList differing;
    for (const Said &s : said) {
        const QString file = (settings.*s.value).trimmed();
        // A blank or whitespace-only value in the file is accepted. Site="A " matches a server
        // value of "A" after trimming, while Site="B" is refused.
        if (!file.isEmpty() && file != s.server)
            differing << QStringLiteral("%1=%2（服务器上：%3）").arg(QLatin1String(s.key), file, s.server);
    }
    if (!differing.isEmpty())
        throw Error(QStringLiteral("设置文件的 [Login] 与服务器上登录名 %1 的操作员不符：%2。\n"
                                   "操作员、网点和财务中心以服务器为准，请删去设置文件 [Login] 中的这些值后再启动。")
                        .arg(login.login, differing.join(QStringLiteral("，"))));
    // Values are written only after every comparison has passed, so a refused start leaves the
    // settings unchanged.
    for (const Said &s : said)
        settings.*s.value = s.server;
    settings.clerkRole = c.role;
    settings.serverRights = c.rightsCode;
}

} // namespace kv
