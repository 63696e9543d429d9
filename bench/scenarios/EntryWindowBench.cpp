/*
 * Drives one entry window on a test host for the upload scenarios. The constructor builds the
 * host, gives it a fresh store folder, sets the globals the window reads and copies the scenarios'
 * sites and login into the host's site datasets. open runs the module on the host and keeps the
 * window it made. upload presses that window's hidden button while the upload's observer feeds a
 * PhaseClock, then compares the server's row count and the staging store with what was expected.
 * The destructor closes the window before releasing the host.
 */
#include "EntryWindowBench.h"

#include <QDir>
#include <QPushButton>

#include "SiteUploadFixture.h"
#include "entry/BigGoodsStaging.h"
#include "entry/EntryUpload.h"
#include "entry/ufrm_biggoodCenterInput.h"
#include "entry/ufrm_biggoodInput.h"
#include "staging/StagingDatabase.h"

namespace kvbench {

namespace {

// The login's row in a one-row site dataset of the host (loginSite, LoginSiteOwner).
void setLoginRow(kv::ClientDataSet *ds, const EntryLogin &login)
{
    // A missing or empty dataset is left alone. Otherwise only the first row is rewritten, and its
    // log is merged so the login row holds no pending edit.
    if (!ds || ds->isEmpty())
        return;
    ds->first();
    ds->edit();
    ds->fieldByName(QStringLiteral("SITE_NAME"))->setAsString(login.site);
    ds->fieldByName(QStringLiteral("type"))->setAsString(QStringLiteral("一级网点"));
    ds->fieldByName(QStringLiteral("SUPERIOR_SITE"))->setAsString(QString());
    ds->fieldByName(QStringLiteral("SUPERIOR_FINANCE_CENTER"))->setAsString(login.financeCenter);
    ds->post();
    ds->mergeChangeLog();
}

} // namespace

EntryWindowBench::EntryWindowBench(const QString &windowName, const EntryLogin &login, kvtest::Engine engine)
    : m_window(windowName)
{
    // The embedded server in a file, as the host keeps it.
    m_host = std::make_unique<kvtest::TestHost>(QString(), engine, kvtest::Workstations::Several);
    kvtest::TestHost &h = *m_host;
    // Needs m_host, so it follows the host's creation. It sets LocalDataFolder to the first store
    // folder, workstation1.
    freshStore();
    // The price object's address travels as a decimal string, so the object prices() returns must
    // stay alive while the window can read this value.
    h.setGlobalValue(QStringLiteral("CalcPrice"), QString::number(quintptr(&siteupload::prices())));
    // Bill codes the window accepts must be exactly twelve digits.
    h.setGlobalValue(QStringLiteral("AllBill"), QStringLiteral("^[0-9]{12}$"));
    h.setGlobalValue(QStringLiteral("employeeName"), login.employee);
    for (const char *name : {"site", "Site", "OwnerSite"})
        h.setGlobalValue(QString::fromLatin1(name), login.site);
    h.setGlobalValue(QStringLiteral("FinanceCenter"), login.financeCenter);

    // The scenarios' site network in the host's site list.
    kv::ClientDataSet *all = h.globalDataSet(QStringLiteral("AllSite"));
    const std::unique_ptr<kv::ClientDataSet> sites = siteupload::siteList();
    // Fields are matched by name, so AllSite's field order may differ from the source's, but every
    // source field must exist in AllSite.
    for (int i = 0; i < sites->recordCount(); ++i) {
        all->append();
        for (int f = 0; f < sites->fieldCount(); ++f)
            all->fieldByName(sites->field(f)->fieldName())->setValue(sites->rowAt(i)[f]);
        all->post();
    }
    all->mergeChangeLog();
    setLoginRow(h.globalDataSet(QStringLiteral("loginSite")), login);
    setLoginRow(h.globalDataSet(QStringLiteral("LoginSiteOwner")), login);
}

EntryWindowBench::~EntryWindowBench()
{
    // The host must still exist when the window is closed through it, so the reset comes second.
    close();
    m_host.reset();
}

QString EntryWindowBench::stagingFile() const { return kv::BigGoodsStaging::stagingFilePath(m_storeFolder); }

QString EntryWindowBench::freshStore()
{
    // The counter gives each call a new folder (workstation1, workstation2, ...) inside m_folder,
    // and the temporary directory removes them all when it goes.
    m_storeFolder = m_folder.filePath(QStringLiteral("workstation%1").arg(++m_stores));
    QDir().mkpath(m_storeFolder);
    m_host->setGlobalValue(QStringLiteral("LocalDataFolder"), m_storeFolder);
    return stagingFile();
}

QString EntryWindowBench::stagingPassword() { return kv::stagingPasswordSetting(); }

void EntryWindowBench::open(kv::ServerConnection *connection)
{
    close();
    // The window is found afterwards by name, so a module that opens nothing stops the process at
    // once.
    m_host->exec(m_window + QStringLiteral("111"), connection ? connection : &server());
    m_open = m_host->moduleWindow(m_window);
    if (!m_open)
        qFatal("%s did not open", qPrintable(m_window));
}

void EntryWindowBench::close()
{
    // A window the host has already closed is not in its list, so the pointer is only used while
    // the host still holds it.
    if (m_open && m_host->moduleWindows().contains(m_open))
        m_host->closeByHost(m_open);
    m_open = nullptr;
}

void EntryWindowBench::upload(PhaseClock &phases, int expectedRecords)
{
    auto *button = m_open ? m_open->findChild<QPushButton *>(QStringLiteral("Button1")) : nullptr;
    if (!button)
        qFatal("%s has no upload button", qPrintable(m_window));
    // From the upload's start to its end: the clerk's question before it and the result message
    // after it are the clerk's time, not the upload's.
    kv::EntryUpload *run = nullptr;
    // Only the two entry window types expose an upload. Any other window stops the process.
    if (auto *site = qobject_cast<kv::Tfrm_biggoodInput *>(m_open))
        run = &site->upload();
    else if (auto *center = qobject_cast<kv::Tfrm_biggoodCenterInput *>(m_open))
        run = &center->upload();
    if (!run)
        qFatal("%s is not an entry window", qPrintable(m_window));
    auto &observer = run->observer;
    // Both handlers capture phases by reference, so the observer is cleared right after the click
    // to keep them from outliving it.
    observer.phaseBegins = [&phases](kv::BigGoodsUpload::Phase phase) { phases.enter(int(phase)); };
    observer.finished = [&phases] { phases.stop(); };
    m_host->dialogs->clear();
    // Exactly one Yes is queued, for the confirmation asked before storing.
    m_host->dialogs->answers.enqueue(kv::Dialogs::Yes); // 确定要存储此运单吗?
    // Invoked on this thread, the call runs the click directly, so the upload has finished by the
    // next line.
    QMetaObject::invokeMethod(button, "click");
    observer = {};

    // value(0) falls back to an empty row and an invalid value, so an empty result reads as 0.
    const qlonglong onServer =
        server().open(QStringLiteral("select count(*) from TAB_BIG_GOODS")).rows.value(0).value(0).toLongLong();
    kv::StagingDatabase db(stagingFile(), stagingPassword());
    kv::StagingDatabase::Statement left(db, QStringLiteral("select count(*) from TAB_BIG_GOODS"));
    left.step();
    // The run passes only if the server holds exactly the expected rows and none stay staged. For
    // example, expected 500, server 500 and left 0 passes, while 499 on the server stops with the
    // dialogs' texts.
    if (onServer != expectedRecords || left.value(0).toLongLong() != 0)
        qFatal("%s: %lld on the server, %lld left staged; shown: %s", qPrintable(m_window), onServer,
               left.value(0).toLongLong(), qPrintable(m_host->dialogs->texts().join(QLatin1String(" | "))));
}

} // namespace kvbench
