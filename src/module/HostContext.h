#pragma once

#include <QDateTime>
#include <QString>

class QWidget;

namespace kv {

class DataSet;

// The host's main window: the application's top-level QMainWindow that publishes
// GlobalCdsAddr, GlobalValueAddr, ServerDateTime and ResetSearch. Null when there is none.
QWidget *hostMainWindow();

// The text of the host's global value of that name (names compared ignoring the case of A-Z);
// empty text when the host has none.
QString GlobalValue(const QString &name);

// The host's global dataset of that name; throws kv::Error "全局数据集"NAME"不存在！" when
// the host has none.
DataSet *GlobalCds(const QString &name);

// The host's ServerDateTime property.
QDateTime hostServerDateTime();

// Both remembered positions of GlobalValue/GlobalCds back to 0, as after load.
void resetGlobalLookupPositions();

} // namespace kv
