#pragma once

#include <QString>
#include <optional>

#include "HostSettings.h"

class QWidget;

namespace kv {

// What the three flags of a window's rights code mean to the host: its query, save and delete
// commands. The flags are the window's (Right1..Right3, handed over by exec); a shared server's
// rights refuse the same saves and deletes whatever the flags say.
enum class HostCommand { Query = 1, Save = 2, Delete = 3 };

// Whether the window's flag for the command is set. A window that carries no flags at all (no
// module window) is not held back by them. The query flag holds the query command back only where
// the code is a shared server's for the login: elsewhere a code names the window's saves and
// deletes, and the embedded server's windows query as they always have (frm_CenterQuery000 --query).
bool commandGranted(const HostSettings &settings, const QWidget *window, HostCommand command);
// The message a clerk sees when the flag is not set.
QString commandRefusedText(const QWidget *window, HostCommand command);

// The exec string the host opens a window with: on a shared server the window must be one the
// login's kind of clerk works with (else nullopt, with the message in `refusal`), and the rights
// code is the server's for the login whatever the request said; elsewhere the request as it is.
// A name of no window goes to exec as it is, which says so itself.
std::optional<QString> execStringFor(const HostSettings &settings, const QString &nameAndRights, QString *refusal);

} // namespace kv
