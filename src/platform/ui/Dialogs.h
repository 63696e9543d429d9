#pragma once

#include <QString>
#include <exception>
#include <memory>

#include "util/platform_export.h"

class QWidget;

namespace kv {

// Every message box of the system goes through this service. The host installs the Qt
// implementation; tests install a recorder that answers from a script.
class KV_PLATFORM_EXPORT Dialogs {
public:
    enum class Icon { None, Information, Warning, Error, Stop, Question };
    enum Button { Ok = 1, Cancel = 2, Yes = 4, No = 8 };

    struct Message {
        QString text;
        QString caption;
        Icon icon = Icon::None;
        int buttons = Ok;
        Button defaultButton = Ok;
        // Longer text behind a "details" button (a list of refused waybills, say); empty: none.
        QString details;
    };

    virtual ~Dialogs();

    // Shows a message and returns the button pressed.
    virtual Button ask(const Message &message) = 0;

    // --- the installed service
    static Dialogs &instance();
    static void install(std::shared_ptr<Dialogs> dialogs); // null restores the Qt boxes

    // Convenience forms.
    static Button show(const QString &text, const QString &caption, Icon icon,
                       int buttons = Ok, Button defaultButton = Ok);
    static Button show(const Message &message) { return instance().ask(message); }
    // The standard error display for an error no handler caught. A silent abort shows nothing.
    static void showError(const std::exception &error);
    static void showCurrentError(); // call inside a catch block: shows std::exception_ptr's error
};

// Message boxes over QMessageBox, parented to the active window.
class KV_PLATFORM_EXPORT QtDialogs : public Dialogs {
public:
    Button ask(const Message &message) override;
};

} // namespace kv
