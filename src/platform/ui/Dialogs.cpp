#include "ui/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "server/ServerConnection.h"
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

namespace {

bool hasChinese(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

const QString kErrorCaption = QStringLiteral("错误");

} // namespace

void Dialogs::showError(const std::exception &error)
{
    if (dynamic_cast<const Abort *>(&error))
        return;
    Message m;
    m.caption = kErrorCaption;
    m.icon = Icon::Error;
    if (auto e = dynamic_cast<const Error *>(&error))
        m.text = e->message();
    else
        m.text = QString::fromUtf8(error.what());
    if (auto server = dynamic_cast<const ServerError *>(&error))
        m.details = server->details();
    // A clerk reads Chinese: the text of an engine or a library comes under a Chinese headline
    // and stays whole behind the details button, for whoever looks into the fault.
    if (!hasChinese(m.text)) {
        m.details = m.details.isEmpty() ? m.text : m.text + QLatin1Char('\n') + m.details;
        auto server = dynamic_cast<const ServerError *>(&error);
        if (server && server->refused())
            m.text = QStringLiteral("服务器拒绝了这次操作，数据没有保存。");
        else if (server)
            m.text = QStringLiteral("与服务器的通讯失败，操作没有完成。");
        else
            m.text = QStringLiteral("操作没有完成。");
    }
    show(m);
}

void Dialogs::showCurrentError()
{
    try {
        throw;
    } catch (const std::exception &e) {
        showError(e);
    } catch (...) {
        show(QStringLiteral("发生了未知错误，操作没有完成。"), kErrorCaption, Icon::Error);
    }
}

namespace {

// The window the keyboard goes back to after a box: the active one, or, when the box comes just
// as another window of the program closed (the question before an upload, the progress window),
// the program's main window.
QWidget *keyboardHome()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("QMainWindow"))
            return w;
    return nullptr;
}

} // namespace

Dialogs::Button QtDialogs::ask(const Message &m)
{
    const QPointer<QWidget> cameFrom = keyboardHome();
    QMessageBox box(cameFrom);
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
    // The keyboard goes back to the window the box came from. Without a window manager to hand
    // it back, that window would stay inactive: its keys still reach the control that had the
    // focus, but nothing in the program sees a focused control, so Enter and the exit checks of
    // the boxes would stop working.
    if (cameFrom && cameFrom->isVisible())
        cameFrom->activateWindow();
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
