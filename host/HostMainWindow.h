#pragma once

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include "GridExport.h"
#include "GridPrint.h"
#include "HostGlobals.h"
#include "HostSettings.h"
#include "WindowRights.h"
#include "hostapi/HostInterface.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTableView;

namespace kv {

class DataSet;
class ModuleLoader;
class ServerConnection;
class ServerLink;
class SiteReferenceWindow;

// The host's main window: an MDI area for the module's work windows, the members the module
// reaches by name (GlobalCdsAddr, GlobalValueAddr, ServerDateTime, ResetSearch), the window
// messages 1124, 1125 and 1127, and the commands that reach the active window's query and save
// controls and the grid it registered for searching.
class HostMainWindow : public QMainWindow {
    Q_OBJECT
    Q_PROPERTY(qlonglong GlobalCdsAddr READ globalCdsAddr CONSTANT)
    Q_PROPERTY(qlonglong GlobalValueAddr READ globalValueAddr CONSTANT)
    Q_PROPERTY(QDateTime ServerDateTime READ serverDateTime)
public:
    explicit HostMainWindow(QWidget *parent = nullptr);
    ~HostMainWindow() override;

    qlonglong globalCdsAddr() const;
    qlonglong globalValueAddr() const;
    // The server's clock: the workstation's moved by the difference the server last told. It
    // never waits for the server, so a clock that ticks every second keeps ticking whatever the
    // line does.
    QDateTime serverDateTime() const;
    // The grid of the active work window (null: it has none); the target of find and export.
    Q_INVOKABLE void ResetSearch(QObject *grid);

    // --- the published lists (the window owns their entries)
    void setGlobalValue(const QString &name, const QString &text);
    QString globalValue(const QString &name) const; // names ignore case; empty when missing
    void addGlobalDataSet(DataSet *dataSet);        // published under its objectName
    DataSet *globalDataSet(const QString &name) const;
    const GlobalValueList &globalValues() const { return m_globals.values(); }
    const GlobalDataSetList &globalDataSets() const { return m_globals.dataSets(); }

    // The login values of the settings, the staging folder (LocalDataFolder) and the price
    // table's address (CalcPrice).
    void publishLogin(const HostSettings &settings, const KvPriceService *priceTable);
    // AllSite (every site), LoginSiteOwner (the login site and the sites under it) and
    // loginSite (the login site's row) from the server's site table. OwnerSite and
    // FinanceCenter, when the settings leave them empty, follow from the login site's row.
    void loadSiteDataSets(ServerConnection &server);

    // The server the windows use. The host follows whether it can be reached (ServerLink): the
    // global value Offline and the status bar say 在线 or 脱机.
    void setServer(ServerConnection *server);
    ServerConnection *server() const { return m_server; }
    ServerLink *serverLink() const { return m_link; }
    // 系统 → 脱机工作: the clerk's own choice, kept until taken back.
    void setWorkOffline(bool offline);
    void setModule(const ModuleLoader *module);
    void setSettings(const HostSettings &settings);
    const HostSettings &settings() const { return m_settings; }

    QMdiArea *mdiArea() const { return m_mdi; }
    QObject *searchGrid() const { return m_searchGrid; }
    QTableView *searchTable() const;
    // The module windows open now, in the order they were created.
    QList<QWidget *> moduleWindows() const;
    // The work window the host's commands act on: the current MDI window, or the last one that
    // reported its activation.
    QWidget *activeModuleWindow() const;

    // exec with an exec string (window name plus rights code). The module reports its own
    // failures ("详细：此窗体不存在！"); errors of the call itself go to the error display.
    void openModuleWindow(const QString &nameAndRights);
    // exec with the window's name and the rights code of the settings.
    void openWindowByName(const QString &name);
    // Clicks the active window's registered query or save control; false when it has none.
    // They honour the window's rights flags (query, save; see WindowRights.h).
    bool runQuery();
    bool runSave();
    // Deletes the current record of the active window's registered grid, when its grid allows
    // deleting and the window's delete flag is set (the grid asks first).
    bool runDelete();
    // Tells every module window that the host closes it (1126), then closes it.
    void closeAllModuleWindows();
    // Moves the search grid's current cell to the next cell containing the text, wrapping at
    // the end; false when no cell holds it.
    bool findInSearchGrid(const QString &text);
    // Exports the search grid to the file in the format its extension names: .csv (as before),
    // .xlsx (a workbook) or .pdf (the pages a print would give). A list of many rows shows the
    // progress window, whose cancel button stops the export and leaves no file; returns false
    // then. Throws kv::Error without a grid, for any other extension, or when the file cannot be
    // written.
    bool exportSearchGrid(const QString &path);
    // What a print or export of the search grid is headed with: the caption of its window (and
    // of its tab page, in a window of several grids), the window's query criteria, the time now.
    GridPrintHeader searchGridHeader() const;
    // The toolkit's print preview and print dialog over printGrid of the search grid.
    void previewSearchGrid();
    void printSearchGrid();

    // The host's own "网点资料" window over AllSite: brought to the front when it is open,
    // otherwise opened as a window of the MDI area. It becomes the target of find and export
    // whenever it is the active window. Null (after the error display) when AllSite is missing.
    SiteReferenceWindow *openSiteReference();
    SiteReferenceWindow *siteReferenceWindow() const;

    QMenu *windowsMenu() const { return m_windowsMenu; }
    // The about box: where the program, the module's settings and the staging file live.
    QString aboutText() const;

signals:
    void moduleWindowsChanged();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    // The 大货业务 menu shows the windows the login's kind of clerk works with.
    void offerClerkWindows();
    bool commandAllowed(HostCommand command);
    void rebuildWindowsMenu();
    void updateActions();
    void updateStatus();
    void updateClock();
    void subWindowActivated(QMdiSubWindow *sub);
    QMdiSubWindow *referenceSubWindow() const;
    bool clickRegistered(const char *property, const QString &missingText);
    void askFind();
    void askExport(GridExportFormat format);
    QString askSavePath(GridExportFormat format, const QString &suggested);
    // The module window (or the host's own window) that shows the search grid.
    QWidget *searchGridWindow() const;

    HostGlobals m_globals{this};
    ServerConnection *m_server = nullptr;
    const ModuleLoader *m_module = nullptr;
    HostSettings m_settings;
    ServerLink *m_link = nullptr;

    QMdiArea *m_mdi = nullptr;
    QList<QPointer<QWidget>> m_windows;
    QPointer<QWidget> m_active;
    QPointer<QObject> m_searchGrid;
    QPointer<SiteReferenceWindow> m_reference;
    QString m_lastFind;

    QMenu *m_windowsMenu = nullptr;
    QMenu *m_moduleMenu = nullptr;
    QAction *m_queryAction = nullptr;
    QAction *m_saveAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_findAction = nullptr;
    QAction *m_exportAction = nullptr;
    QAction *m_excelAction = nullptr;
    QAction *m_pdfAction = nullptr;
    QAction *m_previewAction = nullptr;
    QAction *m_printAction = nullptr;
    QAction *m_closeAllAction = nullptr;
    QAction *m_offlineAction = nullptr;
    QLabel *m_loginLabel = nullptr;
    QLabel *m_clockLabel = nullptr;
};

} // namespace kv
