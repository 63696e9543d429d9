// The host under a shared server's rights: who the login is comes from the server, the menu and
// --open follow the login's kind of clerk, and the commands follow the window's rights flags.
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "HostMainWindow.h"
#include "HostSettings.h"
#include "ServerLogin.h"
#include "ServerSetup.h"
#include "WindowRights.h"
#include "data/ClientDataSet.h"
#include "ui/DBGrid.h"
#include "ui/DataSource.h"
#include "server/PgServer.h"
#include "support/QtPrinters.h"
#include "support/RecordingDialogs.h"
#include "support/TestServer.h"
#include "util/Error.h"

using namespace kv;
using kvtest::Engine;

namespace {

// Runs f and returns the message of any Error it throws, or an empty string when f returns
// normally; other exception types are not caught here.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.message();
    }
    return QString();
}

// Builds a server login whose clerk row depends on the role: login, name, code and site differ
// between center and site clerks. Both share the same finance center and rights code 110, and
// ownerSite is set equal to site.
ServerLogin clerkLogin(ClerkRole role)
{
    ServerLogin login;
    login.login = role == ClerkRole::Center ? QStringLiteral("li_zhenhua") : QStringLiteral("wang_jianguo");
    ServerClerk c;
    c.login = login.login;
    c.employeeName = role == ClerkRole::Center ? QStringLiteral("李振华") : QStringLiteral("王建国");
    c.employeeCode = role == ClerkRole::Center ? QStringLiteral("0219102") : QStringLiteral("0210101");
    c.site = role == ClerkRole::Center ? QStringLiteral("上海分拨中心") : QStringLiteral("上海浦东新区");
    c.ownerSite = c.site;
    c.financeCenter = QStringLiteral("上海财务中心");
    c.rightsCode = QStringLiteral("110");
    c.role = role;
    login.clerk = c;
    return login;
}

} // namespace

// Each case gives a requested window name with a three-digit rights suffix and the exec string
// expected back. Under site or center settings the suffix is replaced by the server's rights code
// whatever was asked, so frm_acceptInput000 becomes frm_acceptInput110. A window of the other kind
// of clerk gives no value, and default settings keep every request as given.
TEST(ClerkWindows, EachKindOfClerkIsOfferedItsOwnWindowsAndTheServersRightsCode)
{
    HostSettings site;
    site.clerkRole = ClerkRole::Site;
    // The site settings carry the server's rights code 110; the center settings copy them and
    // change only the role, so the two differ in nothing else.
    site.serverRights = QStringLiteral("110");
    HostSettings center = site;
    center.clerkRole = ClerkRole::Center;
    const HostSettings embedded; // no server of clerks: today's [Rights] and every window
    struct Case {
        const char *request;
        const HostSettings *settings;
        const char *exec; // nullptr: refused
    } cases[] = {
        {"frm_biggoodInput111", &site, "frm_biggoodInput110"},
        {"frm_biggoodQuery111", &site, "frm_biggoodQuery110"},
        {"frm_acceptInput000", &site, "frm_acceptInput110"},
        {"frm_dispGoodsQuery111", &site, "frm_dispGoodsQuery110"},
        {"frm_notAdvanceQuery111", &site, "frm_notAdvanceQuery110"},
        {"frm_biggoodCenterInput111", &site, nullptr},
        {"frm_CenterQuery111", &site, nullptr},
        {"frm_CenterEdit111", &site, nullptr},
        {"frm_CenterRecord111", &site, nullptr},
        {"frm_biggoodCenterInput111", &center, "frm_biggoodCenterInput110"},
        {"frm_CenterEdit111", &center, "frm_CenterEdit110"},
        {"frm_CenterRecord111", &center, "frm_CenterRecord110"},
        {"frm_CenterQuery000", &center, "frm_CenterQuery110"},
        {"frm_notAdvanceQuery111", &center, "frm_notAdvanceQuery110"},
        {"frm_biggoodInput111", &center, nullptr},
        {"frm_acceptInput111", &center, nullptr},
        {"frm_centeredit111", &site, "frm_centeredit111"}, // no window of that name: exec says so
        {"frm_CenterEdit101", &embedded, "frm_CenterEdit101"},
        {"frm_biggoodInput111", &embedded, "frm_biggoodInput111"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        // refusal starts empty for each case, so any text left after a granted request would show
        // that execStringFor wrote one.
        QString refusal;
        const std::optional<QString> exec = execStringFor(*c.settings, QString::fromLatin1(c.request), &refusal);
        if (c.exec) {
            EXPECT_EQ(exec.value_or(QStringLiteral("(refused)")), QLatin1String(c.exec));
            EXPECT_TRUE(refusal.isEmpty());
        } else {
            EXPECT_FALSE(exec.has_value());
            // chopped(3) strips the rights suffix, so frm_CenterEdit111 looks up frm_CenterEdit;
            // the refused name must be a known window so its caption can be checked.
            const ModuleWindowInfo *w = moduleWindowInfo(QString::fromLatin1(c.request).chopped(3));
            ASSERT_TRUE(w);
            // The expected message names the login's kind of clerk, transit center or site, and
            // the refused window's caption.
            EXPECT_EQ(refusal, QStringLiteral("详细：本登录是%1的操作员，不能使用“%2”窗口。")
                                   .arg(c.settings->clerkRole == ClerkRole::Center ? QStringLiteral("中转中心")
                                                                                   : QStringLiteral("网点"),
                                        w->caption));
        }
    }
}

// The business menu is found by the start of its title. Which of its actions are visible follows
// the clerk role in the settings, checked once for a site clerk and again after the role changes.
TEST(HostMainWindow, ASiteClerksMenuOffersNoCenterWindowAndOpeningOneIsRefused)
{
    // Collects the texts of dialogs shown during the test, read back through dialogs->texts().
    kvtest::DialogsScope dialogs;
    HostMainWindow window;
    HostSettings settings;
    settings.clerkRole = ClerkRole::Site;
    settings.serverRights = QStringLiteral("111");
    window.setSettings(settings);
    QMenu *menu = nullptr;
    for (QAction *a : window.menuBar()->actions())
        if (a->text().startsWith(QStringLiteral("大货业务")))
            menu = a->menu();
    ASSERT_TRUE(menu);
    QStringList shown;
    for (QAction *a : menu->actions())
        if (a->isVisible())
            shown << a->text();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("大货录单"), QStringLiteral("寄件大货查询"), QStringLiteral("派件大货查询"),
                                  QStringLiteral("查询派件中的大货"), QStringLiteral("大货未入预付款查询")}));

    // Opening a center window as a site clerk shows the refusal as a dialog and opens no module
    // window; it does not throw.
    window.openModuleWindow(QStringLiteral("frm_CenterEdit111"));
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("详细：本登录是网点的操作员，不能使用“中心大货编辑”窗口。")});
    EXPECT_TRUE(window.moduleWindows().isEmpty());

    // A center clerk's menu: the center windows and the one both use.
    settings.clerkRole = ClerkRole::Center;
    // The menu pointer found above is used again, so the test relies on the same QMenu surviving
    // setSettings with its actions' visibility updated.
    window.setSettings(settings);
    shown.clear();
    for (QAction *a : menu->actions())
        if (a->isVisible())
            shown << a->text();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("大货中心代理录入"), QStringLiteral("中心大货查询"), QStringLiteral("中心大货编辑"),
                                  QStringLiteral("大货批量录帐"), QStringLiteral("大货未入预付款查询")}));
}

namespace {

// A work window as the module makes one: rights flags from its code, a hidden save button.
class FlaggedWindow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QObject *SaveButton READ saveButton)
    Q_PROPERTY(QObject *QueryButton READ queryButton)
    Q_PROPERTY(bool Right1 MEMBER right1)
    Q_PROPERTY(bool Right2 MEMBER right2)
    Q_PROPERTY(bool Right3 MEMBER right3)
public:
    // Q_PROPERTY exposes the two buttons as SaveButton and QueryButton and the flags as Right1 to
    // Right3, so by these names the host can reach them without knowing this class.
    QPushButton *save = new QPushButton(this);
    QPushButton *query = new QPushButton(this);
    QObject *saveButton() const { return save; }
    QObject *queryButton() const { return query; }
    // All three flags start false; under shared-server settings Right1 gates query, Right2 save
    // and Right3 delete, as the tests below exercise.
    bool right1 = false, right2 = false, right3 = false;
};

} // namespace

// The window reaches the host through the created and activated events. Its buttons stay hidden,
// so each rise in the click counters shows the host clicked them itself.
TEST(HostMainWindow, TheQueryAndSaveCommandsHonourTheWindowsRightsFlags)
{
    kvtest::DialogsScope dialogs;
    HostMainWindow window;
    HostSettings shared; // a login's code from a shared server
    shared.clerkRole = ClerkRole::Center;
    shared.serverRights = QStringLiteral("100");
    window.setSettings(shared);
    auto *w = new FlaggedWindow;
    w->setWindowTitle(QStringLiteral("中心大货编辑"));
    w->save->hide();
    w->query->hide();
    int saves = 0, queries = 0;
    QObject::connect(w->save, &QPushButton::clicked, [&] { ++saves; });
    QObject::connect(w->query, &QPushButton::clicked, [&] { ++queries; });
    // The created event registers the window with the host; the activated event, sent after it is
    // added to the MDI area, makes it the window that runQuery, runSave and runDelete act on.
    HostMessageEvent created(MsgWindowCreated, w);
    QCoreApplication::sendEvent(&window, &created);
    window.mdiArea()->addSubWindow(w)->show();
    HostMessageEvent activated(MsgWindowActivated, w);
    QCoreApplication::sendEvent(&window, &activated);

    // "100": query only.
    w->right1 = true;
    // With only Right1 set, the query click goes through, while save is refused with a dialog
    // naming the window's caption and the missing right.
    EXPECT_TRUE(window.runQuery());
    EXPECT_FALSE(window.runSave());
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("详细：本登录在“中心大货编辑”中没有保存的权限。")});
    EXPECT_FALSE(window.runDelete()) << "the window registered no grid to delete in";

    // "010": save only.
    dialogs->clear();
    // Swapping the flags swaps the outcome: save now clicks, query is refused, and the query count
    // stays at 1.
    w->right1 = false;
    w->right2 = true;
    EXPECT_FALSE(window.runQuery());
    EXPECT_TRUE(window.runSave());
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("详细：本登录在“中心大货编辑”中没有查询的权限。")});

    // The embedded server's code names saves and deletes; its windows query as they always have.
    dialogs->clear();
    // Default settings stand for the embedded server, where query needs no flag: the count reaches
    // 2 with Right1 false. Save still needs Right2, so clearing it refuses the save.
    window.setSettings(HostSettings());
    EXPECT_TRUE(window.runQuery());
    EXPECT_EQ(queries, 2);
    w->right2 = false;
    EXPECT_FALSE(window.runSave());
    EXPECT_EQ(saves, 1);
}

// Delete acts in the grid that ResetSearch registers for the active window, and only when the
// window's Right3 flag is set.
TEST(HostMainWindow, TheDeleteCommandDeletesInTheWindowsGridOnlyWithItsDeleteFlag)
{
    kvtest::DialogsScope dialogs;
    HostMainWindow window;
    auto *w = new FlaggedWindow;
    w->setWindowTitle(QStringLiteral("中心大货编辑"));
    ClientDataSet records(w);
    records.createDataSet({{QStringLiteral("BILL_CODE"), FieldType::String, 20}});
    // Two bill codes are appended and posted, and first() leaves the cursor on the first one, the
    // record the delete is expected to remove.
    for (const char *code : {"668800000001", "668800000002"}) {
        records.append();
        records.fieldByName(QStringLiteral("BILL_CODE"))->setAsString(QString::fromLatin1(code));
        records.post();
    }
    records.first();
    DataSource source;
    source.setDataSet(&records);
    auto *grid = new DBGrid(w);
    grid->setDataSource(&source);
    // Delete is among the grid's allowed operations, so the outcome below turns on the window's
    // flag.
    grid->setAllowedOperations(GridOperation::Update | GridOperation::Delete);
    HostMessageEvent created(MsgWindowCreated, w);
    QCoreApplication::sendEvent(&window, &created);
    window.mdiArea()->addSubWindow(w)->show();
    HostMessageEvent activated(MsgWindowActivated, w);
    QCoreApplication::sendEvent(&window, &activated);
    // ResetSearch gives the host the grid to delete in; the previous test, which never calls it,
    // cannot delete.
    window.ResetSearch(grid);

    // Without the flag: the clerk is told, nothing is deleted.
    EXPECT_FALSE(window.runDelete());
    EXPECT_EQ(records.recordCount(), 2);
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("详细：本登录在“中心大货编辑”中没有删除的权限。")});

    // With it: the grid asks, and the record goes when the clerk says OK.
    dialogs->clear();
    w->right3 = true;
    // The queued Ok answers the grid's confirmation prompt, so the delete goes ahead once the
    // prompt is shown.
    dialogs->answers.enqueue(Dialogs::Ok);
    EXPECT_TRUE(window.runDelete());
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("删除记录?")});
    EXPECT_EQ(records.recordCount(), 1);
    // The record under the cursor, the first bill, is gone and the second is left.
    EXPECT_EQ(records.fieldByName(QStringLiteral("BILL_CODE"))->asString(), QStringLiteral("668800000002"));
}

// takeLoginFromServer fills empty login values from the server's clerk row. Values already in the
// settings file must agree with that row. The owner-only start options are refused for clerks, and
// the owner is refused unless --demo is given.
TEST(ServerLogin, TheServerSaysWhoIsWorkingWhereAndTheDemoIsTheOwnersAlone)
{
    // A settings file without [Login] values takes the server's.
    HostSettings plain;
    // Empty settings take every value from the server: name, site, finance center, role, and the
    // rights code, which then applies to each window such as frm_CenterEdit.
    takeLoginFromServer(plain, clerkLogin(ClerkRole::Center), {});
    EXPECT_EQ(plain.employeeName, QStringLiteral("李振华"));
    EXPECT_EQ(plain.site, QStringLiteral("上海分拨中心"));
    EXPECT_EQ(plain.financeCenter, QStringLiteral("上海财务中心"));
    EXPECT_EQ(plain.clerkRole, ClerkRole::Center);
    EXPECT_EQ(plain.rightsFor(QStringLiteral("frm_CenterEdit")), QStringLiteral("110"));

    struct Case {
        const char *what;
        std::function<void(HostSettings &)> file;
        ServerLogin login;
        StartOptions options;
        const char *refusal; // part of the message; nullptr: taken
    } cases[] = {
        {"the same values as the server", [](HostSettings &s) { s.site = QStringLiteral("上海浦东新区"); s.employeeCode = QStringLiteral("0210101"); },
         clerkLogin(ClerkRole::Site), {}, nullptr},
        {"a site clerk's file naming a transfer center", [](HostSettings &s) { s.site = QStringLiteral("上海分拨中心"); },
         clerkLogin(ClerkRole::Site), {}, "Site=上海分拨中心（服务器上：上海浦东新区）"},
        {"another finance center", [](HostSettings &s) { s.financeCenter = QStringLiteral("杭州财务中心"); },
         clerkLogin(ClerkRole::Center), {}, "FinanceCenter=杭州财务中心（服务器上：上海财务中心）"},
        {"another employee", [](HostSettings &s) { s.employeeName = QStringLiteral("张三"); },
         clerkLogin(ClerkRole::Site), {}, "EmployeeName=张三（服务器上：王建国）"},
        {"--demo=center as a clerk", [](HostSettings &) {}, clerkLogin(ClerkRole::Site), {true, false},
         "只有数据库的所有者才能使用 --demo"},
        {"--bulk-rows as a clerk", [](HostSettings &) {}, clerkLogin(ClerkRole::Center), {false, true},
         "只有数据库的所有者才能使用"},
        {"a login without a clerk row", [](HostSettings &) {}, ServerLogin{QStringLiteral("nobody"), false, {}}, {},
         "服务器上没有登录名 nobody 的操作员记录"},
        {"the owner without --demo", [](HostSettings &) {}, ServerLogin{QStringLiteral("korvane_owner"), true, {}}, {},
         "是数据库的所有者，不是操作员"},
        {"the owner's demo", [](HostSettings &s) { s.site = QStringLiteral("上海浦东新区"); },
         ServerLogin{QStringLiteral("korvane_owner"), true, {}}, {true, false}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HostSettings s;
        // c.file stands for what the settings file holds before the server is read.
        c.file(s);
        // A copy is kept so a refusal can be shown to leave the file's site as it was.
        const HostSettings before = s;
        const QString refusal = errorOf([&] { takeLoginFromServer(s, c.login, c.options); });
        if (c.refusal) {
            // The message quotes the file's value beside the server's, as Key=value（服务器上：value）,
            // which is the part each case looks for.
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal))) << refusal.toStdString();
            EXPECT_EQ(s.site, before.site);
            // After a refusal the role is still Any, as a fresh HostSettings has it, so no clerk's
            // window rights were taken.
            EXPECT_EQ(s.clerkRole, ClerkRole::Any);
        } else {
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        }
    }
}

// Through the host's own start on a real server: the clerk's login and a settings file that
// names a center; what the server decides (the kind of clerk, the site, the center, the rights)
// follows the login alone.
TEST(ServerLogin, ASettingsFileNamingAnotherSiteChangesNothingTheServerDecides)
{
    // Needs the Postgres engine; the test runs the host's own start against a real server.
    KV_REQUIRE_ENGINE(Engine::Postgres);
    kvtest::TestServer server(Engine::Postgres);
    server.installSchema();
    // Two sites are inserted under the same finance center, one a first-level site and one a
    // transit center, so the file's site is the only value that can disagree.
    server.connection().executeScript(QStringLiteral(
        "insert into TAB_SITE (SITE_CODE, SITE_NAME, TYPE, SUPERIOR_SITE, SUPERIOR_FINANCE_CENTER) values "
        "('021010', '上海浦东新区', '一级网点', null, '上海财务中心'), ('02191', '上海分拨中心', '中转中心', null, '上海财务中心')"));
    // The clerk's rights code 101 is what each window's rights read after login.
    server.addClerk(QStringLiteral("site"), {QStringLiteral("王建国"), QStringLiteral("0210101"), QStringLiteral("上海浦东新区"),
                                             QStringLiteral("101")});
    std::unique_ptr<ServerConnection> clerk = server.openAsClerk(QStringLiteral("site"));

    // The first pass names the center in the file and must be refused. The empty site takes the
    // server's values.
    for (const char *site : {"上海分拨中心", ""}) {
        SCOPED_TRACE(site);
        HostSettings settings;
        settings.site = QString::fromUtf8(site);
        const QString refusal = errorOf([&] { takeLoginFromServer(settings, readServerLogin(*clerk), {}); });
        // *site is zero for the empty string, so only the center pass leaves the loop early.
        if (*site) {
            EXPECT_TRUE(refusal.contains(QStringLiteral("上海分拨中心"))) << refusal.toStdString();
            continue;
        }
        ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        EXPECT_EQ(settings.site, QStringLiteral("上海浦东新区"));
        EXPECT_EQ(settings.clerkRole, ClerkRole::Site);
        EXPECT_EQ(settings.rightsFor(QStringLiteral("frm_biggoodInput")), QStringLiteral("101"));
        QString why;
        // With the role taken from the server, a center window is refused for this site clerk.
        EXPECT_FALSE(execStringFor(settings, QStringLiteral("frm_CenterEdit111"), &why).has_value());
    }
    // The owner is no clerk, and may seed the demo.
    const ServerLogin owner = readServerLogin(server.connection());
    EXPECT_TRUE(owner.owner);
    EXPECT_FALSE(owner.clerk.has_value());
}

// A login the owner never added as a clerk is refused at start, whether or not it may use the
// database's schema.
TEST(ServerLogin, ALoginWithoutAClerkRowIsRefusedAtStart)
{
    KV_REQUIRE_ENGINE(Engine::Postgres);
    kvtest::TestServer server(Engine::Postgres);
    server.installSchema();
    // The role name is prefixed with the test schema's name, tying it to that schema.
    const QString login = server.schemaName() + QStringLiteral("_nobody");
    server.connection().execute(QStringLiteral("create role %1 login password 'not-a-clerk'").arg(login));
    // Dropped revokes and drops the role when the test leaves scope, even after a failed
    // expectation; cleanup errors are swallowed so the destructor never throws.
    struct Dropped {
        kvtest::TestServer &server;
        QString login;
        ~Dropped()
        {
            try {
                server.connection().execute(QStringLiteral("revoke all on schema %1 from %2").arg(server.schemaName(), login));
                server.connection().execute(QStringLiteral("drop role if exists %1").arg(login));
            } catch (const Error &) {
            }
        }
    } dropped{server, login};
    HostSettings settings;
    QStringList parts;
    // The shared connection string is split into key=value parts and its user= part dropped, so
    // the new login replaces it; search_path points the session at the test schema.
    for (const QString &p : kvtest::postgresConnectionString().split(u' ', Qt::SkipEmptyParts))
        if (!p.startsWith(QLatin1String("user=")))
            parts << p;
    settings.setConnectionSetting(parts.join(u' ') + QStringLiteral(" user=%1 options='-csearch_path=%2'").arg(login, server.schemaName()));
    settings.serverPassword = QStringLiteral("not-a-clerk");

    // Before any grant on the schema, opening the server is refused with a message naming the
    // login.
    QString refusal = errorOf([&] { openServer(settings); });
    EXPECT_TRUE(refusal.contains(QStringLiteral("登录名 %1 不能使用服务器上的大货数据库").arg(login))) << refusal.toStdString();

    // Once usage is granted, the server opens and the refusal moves to the missing clerk row.
    server.connection().execute(QStringLiteral("grant usage on schema %1 to %2").arg(server.schemaName(), login));
    refusal = errorOf([&] {
        const std::unique_ptr<ServerConnection> opened = openServer(settings);
        takeLoginFromServer(settings, readServerLogin(*opened), {});
    });
    EXPECT_TRUE(refusal.contains(QStringLiteral("服务器上没有登录名 %1 的操作员记录").arg(login))) << refusal.toStdString();
    // The password must not appear in the refusal text.
    EXPECT_FALSE(refusal.contains(QLatin1String("not-a-clerk")));
}

// An empty schema without the owner's setup makes openServer fail with a message naming a missing
// table, the clerk table and the script to run.
TEST(ServerSetup, AServerWithoutTheOwnersScriptsIsRefusedAndTheHostCreatesNothing)
{
    KV_REQUIRE_ENGINE(Engine::Postgres);
    kvtest::TestServer empty(Engine::Postgres);
    HostSettings settings;
    settings.setConnectionSetting(kvtest::postgresConnectionString()
                                  + QStringLiteral(" options='-csearch_path=%1'").arg(empty.schemaName()));
    const QString refusal = errorOf([&] { openServer(settings); });
    EXPECT_TRUE(refusal.contains(QStringLiteral("服务器数据库缺少 TAB_BIG_GOODS"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("KV_CLERK"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("-f server_rights_pg.sql"))) << refusal.toStdString();
    // Counts the relations in the empty schema to show the failed open created none.
    EXPECT_EQ(empty.connection().open(QStringLiteral("select count(*) from pg_class where relnamespace = '%1'::regnamespace")
                                          .arg(empty.schemaName())).rows[0][0].toLongLong(),
              0);
    // After the schema is installed, the same settings open without error.
    empty.installSchema();
    EXPECT_NO_THROW(openServer(settings));
}

#include "clerk_rights_test.moc"
