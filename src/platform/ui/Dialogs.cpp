#include "ui/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "util/Error.h"

namespace kv {

namespace {
std::shared_ptr<Dialogs> &installed()
{
    static std::shared_ptr<Dialogs> d;
    return d;
}
} // namespace

Dialogs::~Dialogs() = default;

Dialogs &Dialogs::instance()
{
    static QtDialogs fallback;
    auto &d = installed();
    return d ? *d : static_cast<Dialogs &>(fallback);
}

void Dialogs::install(std::shared_ptr<Dialogs> dialogs) { installed() = std::move(dialogs); }

Dialogs::Button Dialogs::show(const QString &text, const QString &caption, Icon icon, int buttons,
                              Button defaultButton)
{
    return instance().ask(Message{text, caption, icon, buttons, defaultButton, {}});
}

void Dialogs::showError(const std::exception &error)
{
    if (dynamic_cast<const Abort *>(&error))
        return;
    QString text;
    if (auto e = dynamic_cast<const Error *>(&error))
        text = e->message();
    else
        text = QString::fromUtf8(error.what());
    const QString caption = QApplication::applicationDisplayName().isEmpty()
                                ? QApplication::applicationName()
                                : QApplication::applicationDisplayName();
    show(text, caption, Icon::Error);
}

void Dialogs::showCurrentError()
{
    try {
        throw;
    } catch (const std::exception &e) {
        showError(e);
    } catch (...) {
        show(QStringLiteral("Unknown error"), QApplication::applicationName(), Icon::Error);
    }
}

Dialogs::Button QtDialogs::ask(const Message &m)
{
    QMessageBox box(QApplication::activeWindow());
    if (!m.details.isEmpty())
        box.setDetailedText(m.details);
    box.setText(m.text);
    box.setWindowTitle(m.caption);
    switch (m.icon) {
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Error:
    case Icon::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::None:
        break;
    }
    struct Map { Button ours; QMessageBox::StandardButton qt; };
    const Map map[] = {{Ok, QMessageBox::Ok}, {Cancel, QMessageBox::Cancel}, {Yes, QMessageBox::Yes},
                       {No, QMessageBox::No}};
    QMessageBox::StandardButtons buttons;
    for (const Map &x : map)
        if (m.buttons & x.ours)
            buttons |= x.qt;
    box.setStandardButtons(buttons);
    for (const Map &x : map)
        if (x.ours == m.defaultButton && (m.buttons & x.ours))
            box.setDefaultButton(x.qt);
    const int r = box.exec();
    for (const Map &x : map)
        if (x.qt == r)
            return x.ours;
    // Closing the box with Escape answers the cancelling choice it offers.
    if (m.buttons & Cancel)
        return Cancel;
    if (m.buttons & No)
        return No;
    return Ok;
}

} // namespace kv
