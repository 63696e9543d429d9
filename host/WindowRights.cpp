/*
 * Decides which of a window's query, save and delete commands are allowed, from its Right1..Right3
 * properties, and words the refusal. It also rewrites the string a window is opened with, so that
 * on a role-bound login the rights code comes from the settings rather than the request.
 */
#include "WindowRights.h"

#include <QVariant>
#include <QWidget>

namespace kv {

namespace {

// Delete, and any value outside the three cases, reads Right3.
const char *flagProperty(HostCommand command)
{
    switch (command) {
    case HostCommand::Query:
        return "Right1";
    case HostCommand::Save:
        return "Right2";
    case HostCommand::Delete:
        break;
    }
    return "Right3";
}

QString commandName(HostCommand command)
{
    switch (command) {
    case HostCommand::Query:
        return QStringLiteral("查询");
    case HostCommand::Save:
        return QStringLiteral("保存");
    case HostCommand::Delete:
        break;
    }
    return QStringLiteral("删除");
}

QString roleName(ClerkRole role)
{
    return role == ClerkRole::Center ? QStringLiteral("中转中心") : QStringLiteral("网点");
}

} // namespace

bool commandGranted(const HostSettings &settings, const QWidget *window, HostCommand command)
{
    if (!window)
        return false;
    // Without server rights, query is allowed whatever Right1 says; save and delete still follow
    // their flags.
    if (command == HostCommand::Query && settings.serverRights.isEmpty())
        return true;
    const QVariant flag = window->property(flagProperty(command));
    // A missing property counts as granted; a present one is read as a boolean.
    return !flag.isValid() || flag.toBool();
}

QString commandRefusedText(const QWidget *window, HostCommand command)
{
    return QStringLiteral("详细：本登录在“%1”中没有%2的权限。")
        .arg(window ? window->windowTitle() : QString(), commandName(command));
}

std::optional<QString> execStringFor(const HostSettings &settings, const QString &nameAndRights, QString *refusal)
{
    // The last three characters are the rights code: "frm_X101" splits into the name "frm_X" and
    // the code "101". A role of Any, or a string of three characters or fewer, passes unchanged.
    if (settings.clerkRole == ClerkRole::Any || nameAndRights.size() <= 3)
        return nameAndRights;
    const QString name = nameAndRights.left(nameAndRights.size() - 3);
    const ModuleWindowInfo *window = moduleWindowInfo(name);
    if (!window)
        return nameAndRights;
    if (!windowOffered(settings.clerkRole, *window)) {
        if (refusal)
            *refusal = QStringLiteral("详细：本登录是%1的操作员，不能使用“%2”窗口。")
                           .arg(roleName(settings.clerkRole), window->caption);
        return std::nullopt;
    }
    // The requested code is dropped and replaced by the one the settings give for this name.
    return name + settings.rightsFor(name);
}

} // namespace kv
