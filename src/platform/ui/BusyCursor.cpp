/*
 * Keeps the requested cursor number and holds at most one application override cursor: it is
 * pushed on entering CursorBusy and popped on leaving it.
 */
#include "ui/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace kv {

namespace {
int g_cursor = CursorDefault;
bool g_overridden = false;
} // namespace

void setScreenCursor(int cursor)
{
    g_cursor = cursor;
    const bool busy = cursor == CursorBusy;
    // Without a GUI application, only the number is recorded.
    if (busy == g_overridden || !qGuiApp)
        return;
    if (busy)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::restoreOverrideCursor();
    g_overridden = busy;
}

int screenCursor() { return g_cursor; }

BusyCursor::BusyCursor() : m_previous(screenCursor()) { setScreenCursor(CursorBusy); }

BusyCursor::~BusyCursor() { setScreenCursor(m_previous); }

} // namespace kv
