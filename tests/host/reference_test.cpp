/*
 * Tests the site reference window that the host opens from its menu. It lists every site of the
 * published AllSite dataset in a read-only grid with a record-count footer. While in front, it
 * serves as the host's search and export grid, and its titles sort by clicks or by script. Each
 * test builds its own HostWithSites over the shared demo server. Sorting works on the window's own
 * client dataset, so AllSite keeps its order and current record for the module.
 */
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "data/TextCollation.h"
#include "DemoData.h"
#include "HostMainWindow.h"
#include "HostSettings.h"
#include "PriceService.h"
#include "ServerSetup.h"
#include "SiteReferenceWindow.h"
#include "data/ClientDataSet.h"
#include "server/SqliteServer.h"
#include "ui/DBGrid.h"
#include "util/Error.h"

#include "DemoHostFixture.h"

using namespace kv;

namespace {

using kvtest::HostWithSites;

SqliteServer &siteServer() { return kvtest::demoServer(); }

// Finds the column by field name and reads through its logical index, so the text is what the grid
// displays whatever the column order.
QString cell(const DBGrid &grid, int row, const QString &field)
{
    const GridColumn *c = grid.columnByField(field);
    return grid.model()->index(row, c->logicalIndex()).data(Qt::DisplayRole).toString();
}

// Walks the dataset from first to eof and leaves the cursor at eof, so callers put the position
// back themselves.
QStringList fieldValues(DataSet &ds, const QString &field)
{
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next())
        out << ds.fieldByName(field)->asString();
    return out;
}

// Whether every row of the grid comes after the one above it by the keys (field, descending).
bool gridOrderedBy(const DBGrid &grid, const QVector<QPair<QString, bool>> &keys)
{
    // Compares each pair of adjacent rows key by key. The first key that differs decides: if the
    // centers are equal, the names are compared. Rows equal on every key count as ordered.
    for (int row = 1; row < grid.model()->rowCount(); ++row) {
        for (const auto &[field, descending] : keys) {
            // Text sorts in the collation of the grids (pinyin for Chinese).
            int c = kv::collateTexts(cell(grid, row - 1, field), cell(grid, row, field), false);
            // A descending key flips the sign, so a later row that sorts lower is in order.
            if (descending)
                c = -c;
            if (c < 0)
                break;
            if (c > 0)
                return false;
        }
    }
    return true;
}

const QString kCenter = QStringLiteral("SUPERIOR_FINANCE_CENTER");
const QString kName = QStringLiteral("SITE_NAME");

} // namespace

TEST(SiteReference, ListsEverySiteReadOnlyWithTheRecordCount)
{
    HostWithSites host;
    // Opened the way a person opens it: 系统 > 网点资料.
    QAction *menuEntry = host.window.findChild<QAction *>(QStringLiteral("actSiteReference"));
    ASSERT_NE(menuEntry, nullptr);
    EXPECT_EQ(menuEntry->text(), QStringLiteral("网点资料"));
    // Triggering the menu entry opens the window in the MDI area.
    menuEntry->trigger();
    SiteReferenceWindow *ref = host.window.siteReferenceWindow();
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->windowTitle(), QStringLiteral("网点资料"));
    ASSERT_NE(qobject_cast<QMdiSubWindow *>(ref->parentWidget()), nullptr) << "a window of the MDI area";
    // The window is the host's own, so it stays out of the module window list.
    EXPECT_TRUE(host.window.moduleWindows().isEmpty()) << "the host's own window, not the module's";
    EXPECT_EQ(host.window.openSiteReference(), ref) << "a second request brings the same window forward";
    EXPECT_EQ(host.window.mdiArea()->subWindowList().size(), 1);

    DBGrid *grid = ref->grid();
    const QVector<QPair<QString, QString>> titles{{QStringLiteral("SITE_CODE"), QStringLiteral("网点编号")},
                                                  {kName, QStringLiteral("网点名称")},
                                                  {QStringLiteral("TYPE"), QStringLiteral("网点类型")},
                                                  {QStringLiteral("SUPERIOR_SITE"), QStringLiteral("所属网点")},
                                                  {kCenter, QStringLiteral("所属财务中心")}};
    // Five columns in this order. Field names are compared upper-cased because the dataset's
    // casing can differ, as with "type" in the published sets.
    ASSERT_EQ(grid->columnCount(), titles.size());
    for (int i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(grid->column(i)->fieldName().toUpper(), titles[i].first);
        EXPECT_EQ(grid->column(i)->title(), titles[i].second);
        EXPECT_TRUE(grid->column(i)->titleButton()) << titles[i].first.toStdString();
    }

    // Every site, each once, with what the server holds for it.
    const int sites = host.allSite().recordCount();
    // More than 100 sites, with exactly one grid row each.
    ASSERT_GT(sites, 100);
    ASSERT_EQ(grid->model()->rowCount(), sites);
    // Each row is joined as code|name|center and compared in order, so the grid starts out in
    // AllSite's own order.
    QStringList shown;
    for (int row = 0; row < sites; ++row)
        shown << cell(*grid, row, QStringLiteral("SITE_CODE")) + QLatin1Char('|') + cell(*grid, row, kName) +
                     QLatin1Char('|') + cell(*grid, row, kCenter);
    QStringList published;
    DataSet &all = host.allSite();
    for (all.first(); !all.eof(); all.next())
        published << all.fieldByName(QStringLiteral("SITE_CODE"))->asString() + QLatin1Char('|') +
                         all.fieldByName(kName)->asString() + QLatin1Char('|') + all.fieldByName(kCenter)->asString();
    EXPECT_EQ(shown, published);

    GridColumn *first = grid->column(0);
    // Two footer rows: the caption, then the count, which appears under the first column only.
    ASSERT_EQ(grid->footerRowCount(), 2);
    EXPECT_EQ(grid->footerText(first, 0), QStringLiteral("记录数"));
    EXPECT_EQ(grid->footerText(first, 1), QString::number(sites));
    for (int i = 1; i < grid->columnCount(); ++i)
        EXPECT_TRUE(grid->footerText(grid->column(i), 1).isEmpty());

    // Read-only: no editor opens, and neither the grid's keys nor the rows change anything.
    EXPECT_EQ(grid->allowedOperations(), GridOperations());
    // No edit trigger is set and no cell is editable, so no editor can open.
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, first->logicalIndex())).testFlag(Qt::ItemIsEditable));
    // Insert, Ctrl+Delete and Down are sent from row 3. Afterwards the dataset must still be
    // browsing and the row count unchanged.
    grid->setCurrentIndex(grid->model()->index(3, first->logicalIndex()));
    for (const int key : {int(Qt::Key_Insert), int(Qt::Key_Delete), int(Qt::Key_Down)}) {
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Delete ? Qt::ControlModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &press);
    }
    EXPECT_EQ(ref->sites()->state(), DataSetState::Browse);
    EXPECT_EQ(grid->model()->rowCount(), sites);
    // Nor can the rows be changed behind the grid's back.
    ClientDataSet *rows = ref->sites();
    // An edit made directly on the dataset must fail at post. cancel restores the old name and
    // leaves no pending change.
    const QString before = rows->fieldByName(kName)->asString();
    rows->edit();
    rows->fieldByName(kName)->setAsString(QStringLiteral("改名"));
    EXPECT_THROW(rows->post(), Error);
    rows->cancel();
    EXPECT_EQ(rows->fieldByName(kName)->asString(), before);
    EXPECT_EQ(rows->changeCount(), 0);
}

TEST(SiteReference, RegistersItsGridForFindAndExportWhileInFront)
{
    HostWithSites host;
    // A module window opened earlier, its query command registered.
    auto *work = new QWidget;
    work->setWindowTitle(QStringLiteral("中心大货查询"));
    // A module window registered through the host messages and made active, as the host's modules
    // do.
    HostMessageEvent created(MsgWindowCreated, work);
    QCoreApplication::sendEvent(&host.window, &created);
    host.window.mdiArea()->addSubWindow(work)->show();
    HostMessageEvent activated(MsgWindowActivated, work);
    QCoreApplication::sendEvent(&host.window, &activated);

    // The reference window in front takes over the search grid and clears the active module
    // window.
    SiteReferenceWindow *ref = host.window.openSiteReference();
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(host.window.searchGrid(), ref->grid());
    EXPECT_EQ(host.window.activeModuleWindow(), nullptr) << "the query and save commands leave the module window be";
    // The search moves the current row to a row whose center cell holds the text.
    ASSERT_TRUE(host.window.findInSearchGrid(QStringLiteral("上海财务中心")));
    EXPECT_EQ(cell(*ref->grid(), ref->grid()->currentIndex().row(), kCenter), QStringLiteral("上海财务中心"));

    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("sites.csv"));
    // The file holds one line per site plus the title line, counted by newlines.
    host.window.exportSearchGrid(csv);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("网点编号"))) << "the grid's titles head the file";
    EXPECT_EQ(text.count(QLatin1Char('\n')), host.allSite().recordCount() + 1);

    // Another window in front takes the grid out of the search; the reference window back in
    // front brings it back.
    host.window.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(work->parentWidget()));
    // Activating the module window takes the grid out of the search, and reactivating the
    // reference window restores it.
    EXPECT_EQ(host.window.searchGrid(), nullptr);
    host.window.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(ref->parentWidget()));
    EXPECT_EQ(host.window.searchGrid(), ref->grid());

    // Closed, it leaves nothing behind to search.
    ref->parentWidget()->close();
    // Closing only schedules the deletion, so posted deferred deletes are processed before the
    // host is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.window.siteReferenceWindow(), nullptr);
    // Closing also clears searchTable, not just searchGrid.
    EXPECT_EQ(host.window.searchTable(), nullptr);
}

TEST(SiteReference, TitleClicksSortByEveryMarkedColumn)
{
    HostWithSites host;
    // Reads back the actual position after setRecNo, so the restore and the final check use the
    // same number.
    const int publishedRow = [&] {
        host.allSite().setRecNo(5);
        return host.allSite().recNo();
    }();
    const QStringList publishedOrder = fieldValues(host.allSite(), QStringLiteral("SITE_CODE"));
    // Puts AllSite back on that record, because fieldValues left it at eof.
    host.allSite().setRecNo(publishedRow);

    SiteReferenceWindow *ref = host.window.openSiteReference();
    ASSERT_NE(ref, nullptr);
    DBGrid *grid = ref->grid();
    GridColumn *center = grid->columnByField(kCenter);
    GridColumn *name = grid->columnByField(kName);
    const int sites = grid->model()->rowCount();
    // The rows as read are not already in either order, so a pass below means a sort happened.
    ASSERT_FALSE(gridOrderedBy(*grid, {{kCenter, false}, {kName, false}}));
    ASSERT_FALSE(gridOrderedBy(*grid, {{kCenter, false}, {kName, true}}));

    struct Case {
        const char *what;
        GridColumn *column;
        Qt::KeyboardModifiers modifiers;
        QList<GridColumn *> marked;
        QVector<SortMarker> markers;
        QVector<QPair<QString, bool>> order;
        QString indexFields, descFields;
    };
    // A plain click sorts by one column ascending, shown as Down. Ctrl+click adds a column, and a
    // second Ctrl+click on it turns it descending, shown as Up. A plain click clears the rest.
    const QVector<Case> cases{
        {"click on the finance center", center, Qt::NoModifier, {center}, {SortMarker::Down},
         {{kCenter, false}}, kCenter, {}},
        {"Ctrl+click adds the site name", name, Qt::ControlModifier, {center, name},
         {SortMarker::Down, SortMarker::Down}, {{kCenter, false}, {kName, false}},
         kCenter + QStringLiteral(";") + kName, {}},
        {"Ctrl+click again turns the name round", name, Qt::ControlModifier, {center, name},
         {SortMarker::Down, SortMarker::Up}, {{kCenter, false}, {kName, true}},
         kCenter + QStringLiteral(";") + kName, kName},
        {"a plain click starts over", name, Qt::NoModifier, {name}, {SortMarker::Down},
         {{kName, false}}, kName, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases run in sequence, and each relies on the marks the one before it left.
        grid->titleClick(c.column, c.modifiers);
        ASSERT_EQ(grid->sortMarkedColumns(), c.marked);
        for (int i = 0; i < c.marked.size(); ++i)
            EXPECT_EQ(c.marked[i]->sortMarker(), c.markers[i]);
        for (GridColumn *other : grid->columns()) {
            if (!c.marked.contains(other)) {
                EXPECT_EQ(other->sortMarker(), SortMarker::None);
            }
        }
        EXPECT_TRUE(gridOrderedBy(*grid, c.order));
        EXPECT_EQ(grid->model()->rowCount(), sites);
        EXPECT_EQ(grid->footerText(grid->column(0), 1), QString::number(sites));
        // The rows are put in order by the index every grid sorts a client dataset through.
        ClientDataSet *rows = ref->sites();
        // The sort is held in a single index named SortIndexEh. Its keys are mapped back to field
        // names and compared upper-cased.
        EXPECT_EQ(rows->indexName(), QStringLiteral("SortIndexEh"));
        EXPECT_EQ(rows->indexNames(), QStringList{QStringLiteral("SortIndexEh")});
        QStringList fields, desc;
        for (const SortKey &k : rows->sortKeys()) {
            fields << rows->field(k.field)->fieldName();
            if (k.descending)
                desc << rows->field(k.field)->fieldName();
        }
        EXPECT_EQ(fields.join(QLatin1Char(';')).toUpper(), c.indexFields);
        EXPECT_EQ(desc.join(QLatin1Char(';')).toUpper(), c.descFields);
    }

    // The published list keeps its order and its current record for the module.
    EXPECT_EQ(host.allSite().recNo(), publishedRow);
    EXPECT_EQ(fieldValues(host.allSite(), QStringLiteral("SITE_CODE")), publishedOrder);
}

TEST(SiteReference, ScriptedSortActsAsClicksFromNoSort)
{
    HostWithSites host;
    SiteReferenceWindow *ref = host.window.openSiteReference();
    ASSERT_NE(ref, nullptr);
    DBGrid *grid = ref->grid();
    GridColumn *center = grid->columnByField(kCenter);
    GridColumn *name = grid->columnByField(kName);
    // The center is already sorted ascending, so the scripted sort must not toggle it as a click
    // would.
    grid->titleClick(center); // ascending already: a click would turn it round

    // Names match regardless of case and surrounding spaces, and the result is the same marks and
    // order as a plain click followed by a Ctrl+click from no sort.
    ref->sortByFields({QStringLiteral("superior_finance_center"), QStringLiteral(" SITE_NAME ")});
    EXPECT_EQ(grid->sortMarkedColumns(), (QList<GridColumn *>{center, name}));
    EXPECT_EQ(center->sortMarker(), SortMarker::Down);
    EXPECT_EQ(name->sortMarker(), SortMarker::Down);
    EXPECT_TRUE(gridOrderedBy(*grid, {{kCenter, false}, {kName, false}}));

    // A name the grid does not show changes nothing.
    EXPECT_THROW(ref->sortByFields({kName, QStringLiteral("NO_SUCH_FIELD")}), Error);
    EXPECT_EQ(grid->sortMarkedColumns(), (QList<GridColumn *>{center, name}));
}

// --- the staging folder

TEST(HostSettings, LocalDataFolderFollowsTheStagingSetting)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    struct Case {
        const char *what;
        QByteArray file;       // the settings file's [Staging] section, if any
        bool demo;
        QString expected;      // the global value LocalDataFolder
    };
    const QString workspace = QDir(base).filePath(QStringLiteral("workspace"));
    // An empty or absent setting publishes an empty value. A relative folder resolves against the
    // settings folder and is cleaned, so stage/../local becomes local. The demo workspace applies
    // only when the file names no folder.
    const QVector<Case> cases{
        {"no setting: the program's folder", "", false, QString()},
        {"empty setting", "[Staging]\nFolder=\n", false, QString()},
        {"absolute folder", "[Staging]\nFolder=/srv/korvane/staging\n", false, QStringLiteral("/srv/korvane/staging")},
        {"relative to the settings' folder", "[Staging]\nFolder=stage/../local\n", false,
         QDir(base).filePath(QStringLiteral("local"))},
        {"demo without a setting: its workspace", "", true, workspace},
        {"demo keeps a folder the settings name", "[Staging]\nFolder=/srv/korvane/staging\n", true,
         QStringLiteral("/srv/korvane/staging")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QDir(base).filePath(QStringLiteral("host.ini"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Each file starts with a login site, and the [Staging] section of the case follows it.
        f.write("[Login]\nSite=上海浦东新区\n" + c.file);
        f.close();
        HostSettings settings = HostSettings::load(path);
        // The demo workspace is applied after loading, as the host does for its demo mode.
        if (c.demo)
            settings.useDemoWorkspace(workspace);
        HostMainWindow window;
        // A null pricing table is accepted when the test looks at nothing but published values.
        window.publishLogin(settings, nullptr);
        EXPECT_EQ(window.globalValue(QStringLiteral("LocalDataFolder")), c.expected);

        // Written back, the key is there to be edited and reads the same.
        const QString copy = QDir(base).filePath(QStringLiteral("copy.ini"));
        // The old copy is removed so each save starts from no file.
        QFile::remove(copy);
        settings.save(copy);
        EXPECT_EQ(HostSettings::load(copy).localDataFolder(), c.expected);
    }
    // The setting changes the published value when the login is published again.
    HostMainWindow window;
    HostSettings settings;
    window.publishLogin(settings, nullptr);
    // Changing stagingFolder and publishing again updates the published value, in cleaned form.
    settings.stagingFolder = base;
    window.publishLogin(settings, nullptr);
    EXPECT_EQ(window.globalValue(QStringLiteral("LocalDataFolder")), QDir::cleanPath(base));
}

TEST(HostSettings, ReferenceWindowOptions)
{
    struct Case {
        QStringList args;
        bool open;
        QStringList sort;
        bool error;
    };
    // --open-reference opens the window. --sort-reference takes a comma-separated list after a
    // space or "=", trims each name and also opens the window. A missing value, where the next
    // argument is an option, or a list of empty names, is an error and opens nothing.
    const QVector<Case> cases{
        {{QStringLiteral("--open-reference")}, true, {}, false},
        {{QStringLiteral("--sort-reference"), QStringLiteral("SUPERIOR_FINANCE_CENTER,SITE_NAME")}, true,
         {QStringLiteral("SUPERIOR_FINANCE_CENTER"), QStringLiteral("SITE_NAME")}, false},
        {{QStringLiteral("--open-reference"), QStringLiteral("--sort-reference=SITE_NAME, TYPE"),
          QStringLiteral("--quit")},
         true, {QStringLiteral("SITE_NAME"), QStringLiteral("TYPE")}, false},
        {{QStringLiteral("--sort-reference"), QStringLiteral("--quit")}, false, {}, true},
        {{QStringLiteral("--sort-reference=,")}, false, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const HostOptions o = parseHostOptions(c.args);
        EXPECT_EQ(o.openReference, c.open);
        EXPECT_EQ(o.sortReference, c.sort);
        EXPECT_EQ(!o.errors.isEmpty(), c.error);
    }
}
