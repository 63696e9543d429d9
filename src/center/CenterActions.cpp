/*
 * Runs window actions so that every error ends either quietly or in the standard error dialog, and
 * guards a new query against silently dropping pending edits.
 */
#include "center/CenterActions.h"

#include "data/ClientDataSet.h"
#include "ui/Dialogs.h"
#include "util/Error.h"

namespace kv {

void runCenterAction(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Abort &) {
    } catch (...) {
        Dialogs::showCurrentError();
    }
}

bool mayDropChanges(ClientDataSet &query, const QString &caption)
{
    if (!query.active())
        return true;
    // An edit that was opened but never changed counts as nothing pending, so it is cancelled
    // rather than asked about.
    if (query.isEditing() && !query.modified())
        query.cancel();
    if (query.changeCount() == 0 && !query.isEditing())
        return true;
    return Dialogs::show(QStringLiteral("详细：您所做的修改尚未保存，重新查询将放弃这些修改，确定要查询吗？"), caption,
                         Dialogs::Icon::Question, Dialogs::Ok | Dialogs::Cancel, Dialogs::Cancel) == Dialogs::Ok;
}

} // namespace kv
