#include "module/HostContext.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

#include "data/DataSet.h"
#include "hostapi/HostInterface.h"
#include "util/Error.h"

namespace kv {

namespace {

// One remembered position per list: windows tend to ask for the same name several times in a
// row, so the entry found last is tried before the list is walked.
int g_valuePosition = 0;
int g_dataSetPosition = 0;

// Names are compared with A-Z folded to a-z and nothing else folded, as the host's own lookup does.
bool sameNameAZ(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x += u'a' - u'A';
        if (y >= u'A' && y <= u'Z')
            y += u'a' - u'A';
        if (x != y)
            return false;
    }
    return true;
}

QWidget *requireMainWindow()
{
    QWidget *w = hostMainWindow();
    if (!w)
        throw Error(QStringLiteral("宿主程序的主窗体不存在！"));
    return w;
}

template <class List>
const List &hostList(const char *property)
{
    const QVariant v = requireMainWindow()->property(property);
    const quintptr address = quintptr(v.toULongLong());
    if (!v.isValid() || address == 0)
        throw Error(QStringLiteral("宿主程序的主窗体没有发布%1！").arg(QLatin1String(property)));
    return *reinterpret_cast<const List *>(address);
}

// The position of the entry named `name`, or -1. Updates `remembered` when it walks the list.
template <class List>
int find(const List &list, const QString &name, int &remembered)
{
    if (remembered >= 0 && remembered < list.size() && list[remembered] &&
        sameNameAZ(list[remembered]->objectName(), name))
        return remembered;
    for (int i = 0; i < list.size(); ++i) {
        if (list[i] && sameNameAZ(list[i]->objectName(), name)) {
            remembered = i;
            return i;
        }
    }
    return -1;
}

} // namespace

void resetGlobalLookupPositions()
{
    g_valuePosition = 0;
    g_dataSetPosition = 0;
}

QWidget *hostMainWindow()
{
    // Host values are read before every post of a record: the window found last is kept while
    // it lives, instead of walking every top-level widget each time.
    static QPointer<QWidget> found;
    if (found && found->isWindow())
        return found;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops) {
        if (qobject_cast<QMainWindow *>(w) && w->property("GlobalValueAddr").isValid())
            return found = w;
    }
    return nullptr;
}

QString GlobalValue(const QString &name)
{
    const auto &list = hostList<GlobalValueList>("GlobalValueAddr");
    const int i = find(list, name, g_valuePosition);
    return i < 0 ? QString() : list[i]->property("text").toString();
}

DataSet *GlobalCds(const QString &name)
{
    const auto &list = hostList<GlobalDataSetList>("GlobalCdsAddr");
    const int i = find(list, name, g_dataSetPosition);
    if (i < 0)
        throw Error(QStringLiteral("全局数据集\"%1\"不存在！").arg(name));
    return list[i];
}

QDateTime hostServerDateTime()
{
    return requireMainWindow()->property("ServerDateTime").toDateTime();
}

} // namespace kv
