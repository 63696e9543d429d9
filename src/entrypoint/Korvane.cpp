// The module's entry point, exec, and the library's load and unload handlers.

#include "entrypoint/Korvane.h"
#include "frames/frame_DataView.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "center/Ufrm_CenterEdit.h"
#include "center/Ufrm_CenterRecord.h"
#include "entry/ufrm_biggoodCenterInput.h"
#include "entry/ufrm_biggoodInput.h"
#include "hostapi/HostInterface.h"
#include "module/HostContext.h"
#include "module/IniPropStorage.h"
#include "module/udm_BasicData.h"
#include "module/udm_GlobalData.h"
#include "queries/Ufrm_CenterQuery.h"
#include "queries/Ufrm_acceptInput.h"
#include "queries/Ufrm_biggoodQuery.h"
#include "queries/Ufrm_dispGoodsQuery.h"
#include "queries/Ufrm_notAdvanceQuery.h"
#include "ui/Dialogs.h"
#include "util/Error.h"
#include "util/Gbk.h"

namespace kv {

namespace {

// Module-wide state is plain pointers and flags: the library's destructor may run after the
// C++ statics of this library are gone, so nothing it touches may have a destructor.
bool g_loaded = false;
IniPropStorageMan *g_storageManager = nullptr;

struct WindowKind {
    const char16_t *name;
    Tfrm_Basic *(*create)();
    bool ownRights; // false: the window always gets "000"
};

template <class T>
Tfrm_Basic *make()
{
    return new T();
}

const WindowKind kWindowKinds[] = {
    {u"frm_biggoodInput", &make<Tfrm_biggoodInput>, true},
    {u"frm_biggoodCenterInput", &make<Tfrm_biggoodCenterInput>, true},
    {u"frm_biggoodQuery", &make<Tfrm_biggoodQuery>, true},
    {u"frm_acceptInput", &make<Tfrm_acceptInput>, true},
    {u"frm_CenterQuery", &make<Tfrm_CenterQuery>, true},
    {u"frm_CenterEdit", &make<Tfrm_CenterEdit>, true},
    {u"frm_CenterRecord", &make<Tfrm_CenterRecord>, true},
    {u"frm_dispGoodsQuery", &make<Tfrm_dispGoodsQuery>, false},
    {u"frm_notAdvanceQuery", &make<Tfrm_notAdvanceQuery>, false},
};
constexpr int kWindowKindCount = int(sizeof(kWindowKinds) / sizeof(kWindowKinds[0]));

// One slot per window kind: the open window of that kind, emptied by the window when it really
// closes and cleared by itself when the host destroys the window without closing it.
QPointer<Tfrm_Basic> *instanceSlots()
{
    static QPointer<Tfrm_Basic> windows[kWindowKindCount];
    return windows;
}

QString dllCallCaption() { return QStringLiteral("DLL调用"); }

void openWindow(const QString &nameAndRights)
{
    // Window name, then the three characters of the rights code.
    const QString name = nameAndRights.size() > 3 ? nameAndRights.left(nameAndRights.size() - 3)
                                                  : QString();
    const QString rights = nameAndRights.right(3);

    for (int i = 0; i < kWindowKindCount; ++i) {
        const WindowKind &kind = kWindowKinds[i];
        if (name != QStringView(kind.name))
            continue;
        QPointer<Tfrm_Basic> &slot = instanceSlots()[i];
        if (slot) {
            slot->showForm();
            return;
        }
        Tfrm_Basic *window = kind.create();
        try {
            window->createForm();
        } catch (...) {
            delete window;
            throw;
        }
        slot = window;
        window->SetRights(kind.ownRights ? rights : QStringLiteral("000"));
        window->SetInstanceRef(&slot);
        window->showForm();
        return;
    }
    Dialogs::show(QStringLiteral("详细：此窗体不存在！"), dllCallCaption(), Dialogs::Icon::Stop);
}

} // namespace

bool moduleLoaded() { return g_loaded; }

void moduleLoad()
{
    if (g_loaded)
        return;
    g_loaded = true;
    resetGlobalLookupPositions();
    dm_BasicData = new Tdm_BasicData();
    dm_GlobalData = new Tdm_GlobalData();
    g_storageManager = new IniPropStorageMan();
    g_storageManager->setIniFileName(moduleIniFileName());
    setModuleStorageManager(g_storageManager);
    // The grid frames keep their column layouts in the same file; its folder comes with the
    // module, so a first start can save layouts too.
    QDir().mkpath(QFileInfo(moduleIniFileName()).absolutePath());
    TDataView::setDefaultSettingsPath(moduleIniFileName());
}

void moduleUnload()
{
    if (!g_loaded)
        return;
    g_loaded = false;
    delete dm_BasicData;
    dm_BasicData = nullptr;
    delete dm_GlobalData;
    dm_GlobalData = nullptr;
    setModuleStorageManager(nullptr);
    delete g_storageManager;
    g_storageManager = nullptr;
}

} // namespace kv

extern "C" __attribute__((visibility("default"))) void exec(QObject *application, QObject *screen,
                                                           const quintptr *args, int highIndex,
                                                           const char *nameAndRights)
{
    // One Qt runs in the process: the host's application and screen objects are already the
    // module's own, so there is nothing to adopt beyond them.
    Q_UNUSED(application);
    Q_UNUSED(screen);
    if (!kv::moduleLoaded())
        kv::moduleLoad();

    // The host's connection, before any window exists: windows put their datasets on it while
    // they are created. Not guarded: a connection that cannot be taken is the host's error.
    auto *connection =
        args && highIndex >= 0 ? reinterpret_cast<kv::ServerConnection *>(args[0]) : nullptr;
    kv::dm_BasicData->adoptHostConnection(connection);

    try {
        kv::openWindow(kv::fromGbk(nameAndRights));
    } catch (const kv::Abort &) {
        // The silent cancel stays silent here too.
    } catch (const std::exception &e) {
        const auto *error = dynamic_cast<const kv::Error *>(&e);
        const QString message = error ? error->message() : QString::fromUtf8(e.what());
        kv::Dialogs::show(QStringLiteral("详细：因为") + message + QStringLiteral("调用失败！"),
                          kv::dllCallCaption(), kv::Dialogs::Icon::Stop);
    } catch (...) {
        kv::Dialogs::show(QStringLiteral("详细：因为未知错误调用失败！"), kv::dllCallCaption(),
                          kv::Dialogs::Icon::Stop);
    }
}

extern "C" void korvaneUnload() { kv::moduleUnload(); }

namespace {

// Loaded by a running host (its main window exists): set up now. Loaded together with a
// program whose QApplication does not exist yet: the first exec sets up instead.
__attribute__((constructor)) void korvaneLoadHandler()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        kv::moduleLoad();
}

__attribute__((destructor)) void korvaneUnloadHandler() { kv::moduleUnload(); }

} // namespace
