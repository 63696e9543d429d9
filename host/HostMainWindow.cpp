/*
 * The main window hosts an MDI area holding the module's windows and the host's site reference
 * window. The module reports its windows through host message events, which event() records as
 * guarded pointers in m_windows, together with the last one activated. Query and save press a
 * button the active window publishes as a property. Delete sends a key to the registered search
 * grid, and find, export and print also work on that grid, which ResetSearch sets. Global values
 * live in m_globals; every change through these methods refreshes the status line and the title.
 */
#include "HostMainWindow.h"
#include "HostIcon.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

#include "CsvExport.h"
#include "HostLocale.h"
#include "ModuleLoader.h"
#include "ServerLink.h"
#include "SiteReferenceWindow.h"
#include "TableFind.h"
#include "WindowRights.h"
#include "XlsxExport.h"
#include "data/ClientDataSet.h"
#include "server/ServerConnection.h"
#include "ui/BusyCursor.h"
#include "ui/DBGrid.h"
#include "ui/Dialogs.h"
#include "ui/GridPrintSettings.h"
#include "ui/GridSnapshot.h"
#include "util/DateText.h"
#include "util/Error.h"
#include "util/SqlText.h"
#include "hostapi/HostInterface.h"
#include "util/WorkstationFolders.h"

namespace kv {

namespace {

// Returns the event as a host message only for the three window notices tracked here. All built-in
// types below QEvent::User, and any other user event, go on to QMainWindow. The cheap type test
// comes first, so ordinary events skip the loop.
const HostMessageEvent *hostMessage(QEvent *event)
{
    if (event->type() < QEvent::User)
        return nullptr;
    for (HostMessage m : {MsgWindowActivated, MsgWindowClosed, MsgWindowCreated}) {
        if (HostMessageEvent::is(event, m))
            return dynamic_cast<const HostMessageEvent *>(event);
    }
    return nullptr;
}

} // namespace

HostMainWindow::HostMainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("HostMainWindow"));
    setWindowTitle(QStringLiteral("Korvane 大货业务"));
    setWindowIcon(hostIcon());
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &HostMainWindow::subWindowActivated);

    m_link = new ServerLink(this);
    connect(m_link, &ServerLink::onlineChanged, this, [this](bool online) {
        // Keeps the published Offline value in step with the link, so the module and the status
        // line agree. The offline notice stays until replaced (timeout 0); the reconnect notice
        // lasts 10 seconds.
        setGlobalValue(QStringLiteral("Offline"), online ? QString(kOfflineConnected) : QString(kOfflineDisconnected));
        statusBar()->showMessage(online ? QStringLiteral("服务器已恢复连接，已转为在线。") : ServerLink::offlineNoticeText(),
                                 online ? 10000 : 0);
    });
    buildMenus();

    // The labels are made after the menus. updateStatus returns early while m_loginLabel is null,
    // so a global value set before this point does no harm.
    m_loginLabel = new QLabel(this);
    m_clockLabel = new QLabel(this);
    statusBar()->addPermanentWidget(m_loginLabel);
    statusBar()->addPermanentWidget(m_clockLabel);
    auto *clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, &HostMainWindow::updateClock);
    clock->start(1000);
    // Called once now so the label is filled before the first tick a second later.
    updateClock();

    resize(1280, 800);
    updateActions();
    updateStatus();
}

HostMainWindow::~HostMainWindow()
{
    // The module's windows live in the MDI area and are destroyed with it; tell them first
    // that the host closes them, so none of them stops to ask.
    closeAllModuleWindows();
    // The windows go while this window is still whole: their last signals reach handlers
    // that read its members. Without the area the handlers leave it alone.
    QMdiArea *mdi = m_mdi;
    m_mdi = nullptr;
    delete mdi;
}

QString HostMainWindow::aboutText() const
{
    // An empty LocalDataFolder setting falls back to the workstation's data folder, and that
    // folder is shown as the base of the staging database path.
    const QString staging = m_settings.localDataFolder().isEmpty() ? WorkstationFolders::dataBase()
                                                                   : m_settings.localDataFolder();
    return QStringLiteral("大货业务参考主程序\n程序文件夹：%1\n模块设置：%2\n本地暂存库：%3\n%4")
        .arg(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()),
             QDir::toNativeSeparators(WorkstationFolders::settingsBase() + QStringLiteral("/WindowsIni/Korvane.ini")),
             QDir::toNativeSeparators(staging + QStringLiteral("/LocalData/LocalData.mdb")),
             WorkstationFolders::current().besideProgram ? QStringLiteral("（文件在程序文件夹内）")
                                                 : QStringLiteral("（程序文件夹不可写，文件在用户文件夹内）"));
}

void HostMainWindow::buildMenus()
{
    QMenu *system = menuBar()->addMenu(QStringLiteral("系统(&S)"));
    QAction *reference = system->addAction(QString::fromUtf8(SiteReferenceWindow::kTitle));
    reference->setObjectName(QStringLiteral("actSiteReference"));
    connect(reference, &QAction::triggered, this, [this] { openSiteReference(); });
    m_offlineAction = system->addAction(QStringLiteral("脱机工作(&W)"));
    m_offlineAction->setObjectName(QStringLiteral("actWorkOffline"));
    m_offlineAction->setCheckable(true);
    connect(m_offlineAction, &QAction::triggered, this, [this](bool offline) { setWorkOffline(offline); });
    QAction *about = system->addAction(QStringLiteral("关于(&A)..."));
    about->setObjectName(QStringLiteral("actAbout"));
    connect(about, &QAction::triggered, this, [this] {
        Dialogs::show(aboutText(), QStringLiteral("关于"), Dialogs::Icon::Information);
    });
    system->addSeparator();
    QAction *quit = system->addAction(QStringLiteral("退出(&X)"));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    m_moduleMenu = menuBar()->addMenu(QStringLiteral("大货业务(&B)"));
    // One action per table entry. The window name is kept both as objectName and as data, and
    // offerClerkWindows looks the entry up again by that data.
    for (const ModuleWindowInfo &w : moduleWindowTable()) {
        QAction *a = m_moduleMenu->addAction(w.caption);
        a->setObjectName(w.name);
        a->setData(w.name);
        // Copied out so that each lambda captures its own window name by value.
        const QString name = w.name;
        connect(a, &QAction::triggered, this, [this, name] { openWindowByName(name); });
    }

    QMenu *ops = menuBar()->addMenu(QStringLiteral("操作(&O)"));
    m_queryAction = ops->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                   QStringLiteral("查询"));
    m_queryAction->setShortcut(QKeySequence(Qt::Key_F5));
    connect(m_queryAction, &QAction::triggered, this, [this] { runQuery(); });
    m_saveAction = ops->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton),
                                  QStringLiteral("保存"));
    m_saveAction->setShortcut(QKeySequence::Save);
    connect(m_saveAction, &QAction::triggered, this, [this] { runSave(); });
    m_deleteAction = ops->addAction(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("删除记录"));
    m_deleteAction->setObjectName(QStringLiteral("actDeleteRecord"));
    connect(m_deleteAction, &QAction::triggered, this, [this] { runDelete(); });
    ops->addSeparator();
    m_findAction = ops->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                  QStringLiteral("查找..."));
    m_findAction->setShortcut(QKeySequence::Find);
    connect(m_findAction, &QAction::triggered, this, &HostMainWindow::askFind);
    m_exportAction = ops->addAction(style()->standardIcon(QStyle::SP_DriveFDIcon),
                                    QStringLiteral("导出 CSV..."));
    m_exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(m_exportAction, &QAction::triggered, this, [this] { askExport(GridExportFormat::Csv); });
    m_excelAction = ops->addAction(style()->standardIcon(QStyle::SP_FileDialogListView),
                                   QStringLiteral("导出 Excel..."));
    m_excelAction->setObjectName(QStringLiteral("actExportExcel"));
    connect(m_excelAction, &QAction::triggered, this, [this] { askExport(GridExportFormat::Xlsx); });
    m_pdfAction = ops->addAction(style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("导出 PDF..."));
    m_pdfAction->setObjectName(QStringLiteral("actExportPdf"));
    connect(m_pdfAction, &QAction::triggered, this, [this] { askExport(GridExportFormat::Pdf); });
    ops->addSeparator();
    m_previewAction = ops->addAction(QIcon::fromTheme(QStringLiteral("document-print-preview"),
                                                      style()->standardIcon(QStyle::SP_FileDialogInfoView)),
                                     QStringLiteral("打印预览..."));
    m_previewAction->setObjectName(QStringLiteral("actPrintPreview"));
    m_previewAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    connect(m_previewAction, &QAction::triggered, this, &HostMainWindow::previewSearchGrid);
    m_printAction = ops->addAction(QIcon::fromTheme(QStringLiteral("document-print"),
                                                    style()->standardIcon(QStyle::SP_DesktopIcon)),
                                   QStringLiteral("打印..."));
    m_printAction->setObjectName(QStringLiteral("actPrint"));
    m_printAction->setShortcut(QKeySequence::Print);
    connect(m_printAction, &QAction::triggered, this, &HostMainWindow::printSearchGrid);

    m_windowsMenu = menuBar()->addMenu(QStringLiteral("窗口(&W)"));
    // Made outside the Windows menu because that menu is cleared and refilled on every opening.
    // QMenu::clear deletes only actions the menu owns, so this action, owned by the main window
    // and also on the toolbar, survives and is added again.
    m_closeAllAction = new QAction(style()->standardIcon(QStyle::SP_DialogCloseButton),
                                   QStringLiteral("全部关闭"), this);
    connect(m_closeAllAction, &QAction::triggered, this, &HostMainWindow::closeAllModuleWindows);
    connect(m_windowsMenu, &QMenu::aboutToShow, this, &HostMainWindow::rebuildWindowsMenu);
    rebuildWindowsMenu();

    QToolBar *bar = addToolBar(QStringLiteral("工具栏"));
    bar->setObjectName(QStringLiteral("mainToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setMovable(false);
    bar->addAction(m_queryAction);
    bar->addAction(m_saveAction);
    bar->addSeparator();
    bar->addAction(m_findAction);
    bar->addAction(m_exportAction);
    bar->addAction(m_excelAction);
    bar->addAction(m_pdfAction);
    bar->addSeparator();
    bar->addAction(m_previewAction);
    bar->addAction(m_printAction);
    bar->addSeparator();
    bar->addAction(m_closeAllAction);
}

void HostMainWindow::rebuildWindowsMenu()
{
    // Rebuilt on each aboutToShow so the list matches the windows open right now. The cascade and
    // tile actions made here belong to the menu and go with the next clear().
    m_windowsMenu->clear();
    QAction *cascade = m_windowsMenu->addAction(QStringLiteral("层叠"));
    connect(cascade, &QAction::triggered, m_mdi, &QMdiArea::cascadeSubWindows);
    QAction *tile = m_windowsMenu->addAction(QStringLiteral("平铺"));
    connect(tile, &QAction::triggered, m_mdi, &QMdiArea::tileSubWindows);
    m_windowsMenu->addAction(m_closeAllAction);
    QList<QWidget *> windows = moduleWindows();
    QWidget *active = activeModuleWindow();
    // The reference window is listed first and is checked when its sub-window is current, because
    // activeModuleWindow returns null for it.
    if (m_reference) {
        windows.prepend(m_reference.data());
        if (m_mdi->currentSubWindow() == referenceSubWindow())
            active = m_reference.data();
    }
    if (!windows.isEmpty())
        m_windowsMenu->addSeparator();
    int n = 0;
    for (QWidget *w : windows) {
        ++n;
        const QString title = w->windowTitle().isEmpty() ? w->objectName() : w->windowTitle();
        // Only the first nine entries get a numeric mnemonic, for example "&3 title" for the
        // third; later entries show the plain title.
        QAction *a = m_windowsMenu->addAction(n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(title) : title);
        a->setCheckable(true);
        a->setChecked(w == active);
        // Guarded, because the window may be destroyed while this menu action still exists.
        QPointer<QWidget> target(w);
        connect(a, &QAction::triggered, this, [this, target] {
            if (!target)
                return;
            // A window inside the MDI area is restored and activated through its sub-window; one
            // outside the area is shown and activated as a top-level window.
            if (auto *sub = qobject_cast<QMdiSubWindow *>(target->parentWidget())) {
                sub->showNormal();
                m_mdi->setActiveSubWindow(sub);
            } else {
                target->show();
                target->activateWindow();
            }
        });
    }
}

// --- published members

qlonglong HostMainWindow::globalCdsAddr() const
{
    // The module receives the list's address as a number. It points into this window's m_globals,
    // so it is usable only while this window lives.
    return qlonglong(reinterpret_cast<quintptr>(&m_globals.dataSets()));
}

qlonglong HostMainWindow::globalValueAddr() const
{
    return qlonglong(reinterpret_cast<quintptr>(&m_globals.values()));
}

QDateTime HostMainWindow::serverDateTime() const { return m_link->serverNow(); }

// Only records which grid find, export and print work on, then refreshes their enabled state; null
// clears the target.
void HostMainWindow::ResetSearch(QObject *grid)
{
    m_searchGrid = grid;
    updateActions();
}

void HostMainWindow::setGlobalValue(const QString &name, const QString &text)
{
    m_globals.setValue(name, text);
    updateStatus();
}

QString HostMainWindow::globalValue(const QString &name) const { return m_globals.value(name); }

void HostMainWindow::addGlobalDataSet(DataSet *dataSet) { m_globals.addDataSet(dataSet); }

DataSet *HostMainWindow::globalDataSet(const QString &name) const { return m_globals.dataSet(name); }

void HostMainWindow::publishLogin(const HostSettings &settings, const KvPriceService *priceTable)
{
    kv::publishLogin(m_globals, settings, priceTable);
    updateStatus();
}

void HostMainWindow::loadSiteDataSets(ServerConnection &server)
{
    kv::loadSiteDataSets(m_globals, server);
    updateStatus();
}

void HostMainWindow::setServer(ServerConnection *server)
{
    m_server = server;
    // The third argument is true unless the settings' Offline value is the disconnected one.
    m_link->attach(server, m_settings, m_settings.offlineValue() != kOfflineDisconnected);
    // Refreshed at once, because the clock text is read through the link that was just attached.
    updateClock();
}

void HostMainWindow::setWorkOffline(bool offline)
{
    m_link->setOfflineByHand(offline);
    // Said here as well, for a host whose line did not change (offline by itself already).
    setGlobalValue(QStringLiteral("Offline"), offline ? QString(kOfflineDisconnected) : QString(kOfflineConnected));
}

void HostMainWindow::updateClock()
{
    m_clockLabel->setText(QStringLiteral("服务器时间：") + formatDateTime(serverDateTime()));
}

void HostMainWindow::setModule(const ModuleLoader *module)
{
    m_module = module;
    updateActions();
}

void HostMainWindow::setSettings(const HostSettings &settings)
{
    m_settings = settings;
    // Hides module menu entries that the new clerk role is not offered.
    offerClerkWindows();
    updateStatus();
}

void HostMainWindow::offerClerkWindows()
{
    if (!m_moduleMenu)
        return;
    for (QAction *a : m_moduleMenu->actions()) {
        const ModuleWindowInfo *w = moduleWindowInfo(a->data().toString());
        // Entries with no table info stay visible; the others follow windowOffered for the clerk
        // role.
        a->setVisible(!w || windowOffered(m_settings.clerkRole, *w));
    }
}

// --- module windows

QList<QWidget *> HostMainWindow::moduleWindows() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &w : m_windows) {
        // Entries whose window has been destroyed have turned null and are skipped.
        if (w)
            out << w.data();
    }
    return out;
}

QWidget *HostMainWindow::activeModuleWindow() const
{
    // The current MDI sub-window decides first. m_active, the window last reported active, is the
    // fallback when no sub-window is current, when the current one holds no tracked window, or
    // when m_mdi is already null during destruction.
    if (QMdiSubWindow *sub = m_mdi ? m_mdi->currentSubWindow() : nullptr) {
        // The host's own window in front: no module window's commands apply.
        if (sub == referenceSubWindow())
            return nullptr;
        for (const QPointer<QWidget> &w : m_windows) {
            if (w && w->parentWidget() == sub)
                return w.data();
        }
    }
    return m_active.data();
}

QTableView *HostMainWindow::searchTable() const
{
    if (!m_searchGrid)
        return nullptr;
    // The registered grid may be a table view itself or a widget holding one; in the latter case
    // the first table view found beneath it is used.
    if (auto *view = qobject_cast<QTableView *>(m_searchGrid.data()))
        return view;
    return m_searchGrid->findChild<QTableView *>();
}

bool HostMainWindow::event(QEvent *event)
{
    const HostMessageEvent *msg = hostMessage(event);
    if (!msg)
        return QMainWindow::event(event);
    QWidget *w = msg->window();
    // Drops entries for windows already destroyed before the list is searched or extended.
    m_windows.removeAll(QPointer<QWidget>());
    switch (msg->message()) {
    case MsgWindowCreated:
    case MsgWindowActivated:
        // Created and Activated both register an unknown window, so a window reported only by
        // activation is still tracked. The destroyed handler removes it even if no Closed notice
        // ever comes.
        if (w && !m_windows.contains(w)) {
            m_windows.append(w);
            connect(w, &QObject::destroyed, this, [this] {
                m_windows.removeAll(QPointer<QWidget>());
                emit moduleWindowsChanged();
                updateActions();
            });
        }
        if (msg->message() == MsgWindowActivated)
            m_active = w;
        break;
    case MsgWindowClosed:
        m_windows.removeAll(w);
        if (m_active == w)
            m_active = nullptr;
        // The search target is dropped when its window closes, whether the grid is the window
        // itself or lies inside it, so find and export never reach into a closed window.
        if (m_searchGrid && w && (m_searchGrid == w || w->isAncestorOf(qobject_cast<QWidget *>(m_searchGrid.data()))))
            m_searchGrid = nullptr;
        break;
    default:
        break;
    }
    emit moduleWindowsChanged();
    updateActions();
    // Host messages are consumed here and not passed on to QMainWindow.
    event->accept();
    return true;
}

void HostMainWindow::openModuleWindow(const QString &nameAndRights)
{
    try {
        QString refusal;
        // execStringFor checks the requested rights against the settings; a refusal is shown as a
        // warning, not as an error.
        const std::optional<QString> exec = execStringFor(m_settings, nameAndRights, &refusal);
        if (!exec) {
            Dialogs::show(refusal, QStringLiteral("大货业务"), Dialogs::Icon::Warning);
            return;
        }
        if (!m_module || !m_module->isLoaded())
            throw Error(QStringLiteral("大货模块没有加载，无法打开窗口 %1").arg(nameAndRights));
        m_module->exec(*exec, m_server);
    } catch (...) {
        Dialogs::showCurrentError();
    }
    // Runs after success and after failure alike, since a new window may have been opened or the
    // module state may have changed.
    updateActions();
}

void HostMainWindow::openWindowByName(const QString &name)
{
    // The request is the window name with the rights from the settings appended to it.
    openModuleWindow(name + m_settings.rightsFor(name));
}

bool HostMainWindow::clickRegistered(const char *property, const QString &missingText)
{
    QWidget *w = activeModuleWindow();
    // The active window publishes its button as a QObject property named by `property`. Pressing
    // it through the meta-object system runs the window's own click handling. The method returns
    // false only when no such control is published.
    QObject *control = w ? w->property(property).value<QObject *>() : nullptr;
    if (!control) {
        statusBar()->showMessage(missingText, 5000);
        return false;
    }
    try {
        QMetaObject::invokeMethod(control, "click");
    } catch (...) {
        Dialogs::showCurrentError();
    }
    return true;
}

bool HostMainWindow::commandAllowed(HostCommand command)
{
    QWidget *w = activeModuleWindow();
    // With no active module window there is nothing to refuse, so the command passes and the
    // caller then reports the missing control.
    if (!w || commandGranted(m_settings, w, command))
        return true;
    Dialogs::show(commandRefusedText(w, command), w->windowTitle(), Dialogs::Icon::Warning);
    return false;
}

bool HostMainWindow::runQuery()
{
    // Rights are checked before the control is looked up, so a clerk without the right sees the
    // rights message rather than the missing-feature one.
    return commandAllowed(HostCommand::Query) &&
           clickRegistered("QueryButton", QStringLiteral("当前窗口没有查询功能"));
}

bool HostMainWindow::runSave()
{
    return commandAllowed(HostCommand::Save) && clickRegistered("SaveButton", QStringLiteral("当前窗口没有保存功能"));
}

bool HostMainWindow::runDelete()
{
    // Delete goes through the search grid, not a published button. It needs an active module
    // window and a DBGrid whose allowed operations include Delete.
    auto *grid = qobject_cast<DBGrid *>(searchTable());
    if (!activeModuleWindow() || !grid || !grid->allowedOperations().testFlag(GridOperation::Delete)) {
        statusBar()->showMessage(QStringLiteral("当前窗口没有删除功能"), 5000);
        return false;
    }
    if (!commandAllowed(HostCommand::Delete))
        return false;
    // The grid's own delete key: it asks first and shows its own errors.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
    QCoreApplication::sendEvent(grid, &key);
    return true;
}

void HostMainWindow::closeAllModuleWindows()
{
    // Iterates over a copied list, because closing windows changes m_windows through the destroyed
    // handlers.
    for (QWidget *w : moduleWindows()) {
        QPointer<QWidget> guard(w);
        HostMessageEvent msg(MsgCloseByHost, w);
        // The notice tells the window that the host is closing it. The window may delete itself
        // while handling it, which the guard detects before the close below.
        QCoreApplication::sendEvent(w, &msg);
        if (!guard)
            continue;
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
            sub->close();
        else
            w->close();
    }
    // Then closes whatever sub-windows remain, the reference window included.
    if (m_mdi)
        m_mdi->closeAllSubWindows();
}

void HostMainWindow::closeEvent(QCloseEvent *event)
{
    closeAllModuleWindows();
    // The main window always closes; module windows have already had the host's notice and a close
    // request.
    event->accept();
}

// --- the host's reference window

SiteReferenceWindow *HostMainWindow::siteReferenceWindow() const { return m_reference.data(); }

QMdiSubWindow *HostMainWindow::referenceSubWindow() const
{
    // Once added to the area, the reference window's parent is its MDI sub-window; the result is
    // null when the window is not open.
    return m_reference ? qobject_cast<QMdiSubWindow *>(m_reference->parentWidget()) : nullptr;
}

SiteReferenceWindow *HostMainWindow::openSiteReference()
{
    if (!m_reference) {
        try {
            // The window is built on the AllSite dataset that loadSiteDataSets publishes. Without
            // an active AllSite it cannot open, and the error is shown in place.
            DataSet *allSite = globalDataSet(QStringLiteral("AllSite"));
            if (!allSite || !allSite->active())
                throw Error(QStringLiteral("没有网点资料：宿主程序没有读出网点表"));
            // Created only once; later calls reuse it and just bring it to the front.
            auto *window = new SiteReferenceWindow(*allSite);
            m_reference = window;
            QMdiSubWindow *sub = m_mdi->addSubWindow(window);
            sub->setWindowIcon(windowIcon());
            sub->resize(sub->sizeHint()); // the window's own size and the frame around it
            // The grid leaves the search with its window; `this` only hears of it while whole
            // (the destructor takes the MDI area down first).
            connect(window, &QObject::destroyed, this, [this] {
                // m_mdi is null during destruction, and then no update is attempted.
                if (m_mdi)
                    updateActions();
            });
        } catch (...) {
            Dialogs::showCurrentError();
            return nullptr;
        }
    }
    QMdiSubWindow *sub = referenceSubWindow();
    sub->showNormal();
    m_mdi->setActiveSubWindow(sub);
    m_reference->grid()->setFocus();
    // Activation reports come only while the main window is active; opening it is the user's
    // intent to work in it either way.
    ResetSearch(m_reference->grid());
    return m_reference.data();
}

void HostMainWindow::subWindowActivated(QMdiSubWindow *sub)
{
    // A null area means the destructor is running.
    if (!m_mdi)
        return;
    // Null means the area lost the focus (a dialog of its own, another program): the grid
    // stays the target, so the find dialog finds in the window it was opened over.
    if (sub && m_reference) {
        if (sub == referenceSubWindow())
            ResetSearch(m_reference->grid());
        else if (m_searchGrid == m_reference->grid())
            ResetSearch(nullptr); // a module window registers its own grid as it activates
    }
    updateActions();
}

// --- find and export on the registered grid

bool HostMainWindow::findInSearchGrid(const QString &text)
{
    QTableView *view = searchTable();
    if (!view)
        return false;
    // findNextCell decides where the search continues from. A miss leaves the current cell and
    // scroll position unchanged.
    const QModelIndex found = findNextCell(*view, text);
    if (!found.isValid())
        return false;
    view->setCurrentIndex(found);
    view->scrollTo(found);
    return true;
}

QWidget *HostMainWindow::searchGridWindow() const
{
    // Looks for the window owning the search grid: the reference window, then any tracked module
    // window containing it, and otherwise the active module window.
    QTableView *view = searchTable();
    if (!view)
        return nullptr;
    if (m_reference && m_reference->isAncestorOf(view))
        return m_reference.data();
    for (QWidget *w : moduleWindows())
        if (w->isAncestorOf(view))
            return w;
    return activeModuleWindow();
}

GridPrintHeader HostMainWindow::searchGridHeader() const
{
    GridPrintHeader header;
    header.printedAt = QDateTime::currentDateTime();
    QWidget *window = searchGridWindow();
    QTableView *view = searchTable();
    // Without a grid or window, the header carries only the print time.
    if (!window || !view)
        return header;
    header.caption = window->windowTitle();
    // A window of several grids on tab pages: the page's caption too.
    QList<QWidget *> chain;
    // Collects the widgets from the grid up to, but not including, its window.
    for (QWidget *w = view; w && w != window; w = w->parentWidget())
        chain << w;
    // Each tab widget on that path adds the caption of whichever chain member is one of its pages,
    // with & markers removed. A grid on page "Detail" of window "Orders" gives "Orders - Detail",
    // and nested tab widgets each add their part.
    for (QWidget *w : chain) {
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            for (QWidget *page : chain) {
                const int index = tabs->indexOf(page);
                if (index >= 0) {
                    header.caption += QStringLiteral(" - ") + tabs->tabText(index).remove(QLatin1Char('&'));
                    break;
                }
            }
        }
    }
    // QueryCriteria is a property the window may set; without it the criteria are empty.
    header.criteria = window->property("QueryCriteria").toString();
    return header;
}

bool HostMainWindow::exportSearchGrid(const QString &path)
{
    QTableView *view = searchTable();
    if (!view)
        throw Error(QStringLiteral("当前窗口没有可导出的表格"));
    // The format comes from the file name's extension. An unknown extension is thrown to the
    // caller, which shows the error.
    const std::optional<GridExportFormat> format = exportFormatOf(path);
    if (!format)
        throw Error(QStringLiteral("无法导出到 %1：文件名须以 .csv、.xlsx 或 .pdf 结尾")
                        .arg(QDir::toNativeSeparators(path)));
    if (*format == GridExportFormat::Csv) {
        // CSV is written straight from the view with no progress window, and it reports success
        // once it returns.
        exportTableViewCsv(*view, path);
        return true;
    }
    // Excel and PDF work from a snapshot of the grid, with a progress window sized to its row
    // count. A false result means the export was cancelled through that window.
    const GridSnapshot grid(*view);
    const GridPrintHeader header = searchGridHeader();
    BusyCursor busy;
    ExportProgressWindow progress(this, QStringLiteral("导出 - %1").arg(header.caption), grid.rowCount());
    if (*format == GridExportFormat::Xlsx)
        return exportGridXlsx(grid, header.caption, path, progress.hook());
    return exportGridPdf(grid, GridPrintComponent::settingsFor(view), header, path, progress.hook());
}

void HostMainWindow::previewSearchGrid()
{
    QTableView *view = searchTable();
    if (!view)
        return;
    const GridSnapshot grid(*view);
    const GridPrintHeader header = searchGridHeader();
    const GridPrintSettings settings = GridPrintComponent::settingsFor(view);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(header.caption);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("printPreview"));
    dialog.setWindowTitle(QStringLiteral("打印预览 - %1").arg(header.caption));
    // The snapshot, header and settings are taken once before the dialog opens and captured by
    // reference, so every repaint of the preview draws from the same data.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *target) {
        try {
            BusyCursor busy;
            ExportProgressWindow progress(&dialog, QStringLiteral("打印预览 - %1").arg(header.caption),
                                          grid.rowCount());
            printGrid(*target, grid, settings, header, progress.hook());
        } catch (...) {
            // Errors are shown inside the handler, because it runs within the preview dialog's own
            // event loop.
            Dialogs::showCurrentError();
        }
    });
    dialog.resize(size() * 0.9);
    dialog.exec();
}

void HostMainWindow::printSearchGrid()
{
    QTableView *view = searchTable();
    if (!view)
        return;
    const GridSnapshot grid(*view);
    const GridPrintHeader header = searchGridHeader();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(header.caption);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印 - %1").arg(header.caption));
    // A cancelled printer dialog ends the command silently.
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        BusyCursor busy;
        ExportProgressWindow progress(this, QStringLiteral("打印 - %1").arg(header.caption), grid.rowCount());
        // printGrid returns false when printing was cancelled through the progress window.
        if (printGrid(printer, grid, GridPrintComponent::settingsFor(view), header, progress.hook()))
            statusBar()->showMessage(QStringLiteral("已送去打印：%1").arg(header.caption), 8000);
        else
            statusBar()->showMessage(QStringLiteral("打印已取消"), 8000);
    } catch (...) {
        Dialogs::showCurrentError();
    }
}

void HostMainWindow::askFind()
{
    if (!searchTable())
        return;
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("查找"), QStringLiteral("查找内容："),
                                               QLineEdit::Normal, m_lastFind, &ok);
    // A cancelled dialog or empty text changes nothing. m_lastFind pre-fills the next find dialog.
    if (!ok || text.isEmpty())
        return;
    m_lastFind = text;
    if (!findInSearchGrid(text))
        Dialogs::show(QStringLiteral("没有找到“%1”。").arg(text), QStringLiteral("查找"),
                      Dialogs::Icon::Information);
}

QString HostMainWindow::askSavePath(GridExportFormat format, const QString &suggested)
{
    QString title, filter;
    switch (format) {
    case GridExportFormat::Csv:
        title = QStringLiteral("导出 CSV");
        filter = QStringLiteral("CSV 文件 (*.csv)");
        break;
    case GridExportFormat::Xlsx:
        title = QStringLiteral("导出 Excel");
        filter = QStringLiteral("Excel 工作簿 (*.xlsx)");
        break;
    case GridExportFormat::Pdf:
        title = QStringLiteral("导出 PDF");
        filter = QStringLiteral("PDF 文件 (*.pdf)");
        break;
    }
    // The dialog opens in the suggested path's folder, with its file name preselected.
    QFileDialog dialog(this, title, QFileInfo(suggested).absolutePath(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(exportSuffix(format)); // a name typed without its extension gets it
    dialog.selectFile(QFileInfo(suggested).fileName());
    // A rejected dialog yields an empty path, which askExport treats as no export.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void HostMainWindow::askExport(GridExportFormat format)
{
    if (!searchTable())
        return;
    // The suggested path is built from the grid's header caption, today's date and the chosen
    // format.
    const QString suggested = exportSuggestedPath(searchGridHeader().caption, QDate::currentDate(), format);
    const QString path = askSavePath(format, suggested);
    if (path.isEmpty())
        return;
    try {
        if (exportSearchGrid(path))
            statusBar()->showMessage(QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(path)), 8000);
        else
            statusBar()->showMessage(QStringLiteral("导出已取消，没有写入文件"), 8000);
    } catch (...) {
        Dialogs::showCurrentError();
    }
}

void HostMainWindow::updateActions()
{
    // Module menu entries are usable only while the module is loaded.
    const bool module = m_module && m_module->isLoaded();
    if (m_moduleMenu) {
        for (QAction *a : m_moduleMenu->actions())
            a->setEnabled(module);
    }
    QWidget *w = activeModuleWindow();
    // A window registers its controls when it is shown, after it reported its activation:
    // whether it has them is asked when the command runs.
    if (m_queryAction)
        m_queryAction->setEnabled(w != nullptr);
    if (m_saveAction)
        m_saveAction->setEnabled(w != nullptr);
    if (m_deleteAction)
        m_deleteAction->setEnabled(w != nullptr);
    // Find, export, preview and print all need a registered search grid.
    const bool grid = searchTable() != nullptr;
    if (m_findAction)
        m_findAction->setEnabled(grid);
    for (QAction *a : {m_exportAction, m_excelAction, m_pdfAction, m_previewAction, m_printAction})
        if (a)
            a->setEnabled(grid);
    if (m_closeAllAction)
        m_closeAllAction->setEnabled(!moduleWindows().isEmpty() || m_reference);
}

void HostMainWindow::updateStatus()
{
    // Returns early until the constructor has made the label, because global values may be set
    // before then.
    if (!m_loginLabel)
        return;
    const QString name = globalValue(QStringLiteral("employeeName"));
    const QString code = globalValue(QStringLiteral("employeeCode"));
    const QString site = globalValue(QStringLiteral("site"));
    const QString center = globalValue(QStringLiteral("FinanceCenter"));
    // Any value other than the disconnected one, an empty value included, counts as online.
    const bool online = globalValue(QStringLiteral("Offline")) != kOfflineDisconnected;
    m_loginLabel->setText(QStringLiteral("操作员：%1（%2）  网点：%3  财务中心：%4  %5")
                              .arg(name, code, site, center,
                                   online ? QStringLiteral("在线") : QStringLiteral("脱机")));
    if (m_offlineAction)
        m_offlineAction->setChecked(!online);
    // The title keeps its plain form until a login site is known.
    if (!site.isEmpty())
        setWindowTitle(QStringLiteral("Korvane 大货业务 - %1 %2").arg(site, name));
}

} // namespace kv
