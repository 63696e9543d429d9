#pragma once

// What the host program and the module agree on. The module reaches the host's main window by
// name through QMetaObject (properties GlobalCdsAddr, GlobalValueAddr, ServerDateTime and the
// invokable ResetSearch); neither side includes the other's headers, only this one.

#include <QEvent>
#include <QLatin1String>
#include <QList>
#include <QObject>
#include <QPointer>

#include "util/platform_export.h"

class QWidget;

namespace kv {

class DataSet;

// GlobalCdsAddr: the address of the host's ordered list of global datasets; each dataset's
// objectName is its global name.
using GlobalDataSetList = QList<DataSet *>;
// GlobalValueAddr: the address of the host's ordered list of global values; each entry's
// objectName is the value's name and its "text" property the value.
using GlobalValueList = QList<QObject *>;

// The two texts of the global value Offline.
inline constexpr QLatin1String kOfflineConnected("Connection");
inline constexpr QLatin1String kOfflineDisconnected("DisConnection");

// The window messages between a work window and the host's main window (user range 1024 + n),
// delivered synchronously with QCoreApplication::sendEvent.
enum HostMessage : int {
    MsgWindowActivated = 1124, // window -> main window: activated
    MsgWindowClosed = 1125,    // window -> main window: really closes
    MsgCloseByHost = 1126,     // main window -> window: close without questions
    MsgWindowCreated = 1127,   // window -> main window: being created
};

inline QEvent::Type hostMessageType(HostMessage m)
{
    return QEvent::Type(QEvent::User + (int(m) - 1024));
}

class KV_PLATFORM_EXPORT HostMessageEvent : public QEvent {
public:
    HostMessageEvent(HostMessage message, QWidget *window)
        : QEvent(hostMessageType(message)), m_message(message), m_window(window) {}
    HostMessage message() const { return m_message; }
    QWidget *window() const { return m_window; }
    static bool is(const QEvent *e, HostMessage m) { return e->type() == hostMessageType(m); }

private:
    HostMessage m_message;
    QWidget *m_window;
};

// The signature of the module's exported entry point:
//   exec(application, screen, array of machine words, highest index, "frm_Name" + rights code)
// Element 0 of the array is the host's server connection (a kv::ServerConnection *). The name
// string is single-byte text in the host's code page (GBK).
using ExecFunction = void (*)(QObject *application, QObject *screen, const quintptr *args,
                              int highIndex, const char *nameAndRights);

} // namespace kv

// The host's price service: a plain C table whose address the host publishes, in decimal, as
// the global value CalcPrice. Text arguments are zero-terminated GBK; empty text is a null
// pointer. Argument positions follow the two calling forms.
extern "C" {
typedef double (*KvPrice11)(const char *a1, const char *a2, const char *a3, double a4,
                            const char *a5, const char *a6, const char *a7, const char *a8,
                            const char *a9, double a10, const char *a11);
typedef double (*KvPrice14)(const char *a1, const char *a2, const char *a3, const char *a4,
                            double a5, const char *a6, const char *a7, const char *a8,
                            const char *a9, const char *a10, double a11, const char *a12,
                            const char *a13, const char *a14);
struct KvPriceService {
    KvPrice11 price11;
    KvPrice14 price14;
};
}
