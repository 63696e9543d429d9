#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QQueue>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "ui/Dialogs.h"

namespace kvtest {

// Keeps every message the system shows and answers from a script (the default button when the
// script is empty). Installed for the life of the object.
//
// In the modal mode every message is shown as the host shows it, in a real modal message box
// with its own event loop, and closed by a key queued to it as a clerk closes it: Enter for the
// default button, Escape for a cancelling answer, Space on the button otherwise. The release of
// the key that closed the box then reaches the control that has the focus, as it does in the
// host. What a window does while a box is open (timers, queued events, a second key) runs as it
// runs for the clerk.
class RecordingDialogs : public kv::Dialogs {
public:
    enum class Mode { Immediate, Modal };

    QList<Message> messages;
    QQueue<Button> answers;
    Mode mode = Mode::Immediate;

    Button ask(const Message &message) override
    {
        messages.append(message);
        const Button answer = answers.isEmpty() ? message.defaultButton : answers.dequeue();
        if (mode == Mode::Immediate)
            return answer;
        return askModal(message, answer);
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Message &m : messages)
            out << m.text;
        return out;
    }
    // The last message shown; a test that expected one and finds none fails here, with a
    // message, instead of stopping the whole binary.
    const Message &last() const
    {
        static const Message none;
        if (messages.isEmpty()) {
            ADD_FAILURE() << "no message was shown";
            return none;
        }
        return messages.last();
    }
    void clear() { messages.clear(); }

private:
    Button askModal(const Message &message, Button answer)
    {
        const QPointer<QWidget> before = QApplication::activeWindow();
        int closeKey = Qt::Key_Return;
        // The key is sent once the box runs its own loop, so it is the box that takes it.
        QTimer::singleShot(0, [answer, message, &closeKey] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box) {
                ADD_FAILURE() << "the message box is not modal: " << message.text.toStdString();
                return;
            }
            QWidget *target = box->focusWidget() ? box->focusWidget() : box;
            if (answer != message.defaultButton) {
                if (answer == Cancel || (answer == No && !(message.buttons & Cancel))) {
                    closeKey = Qt::Key_Escape;
                } else {
                    closeKey = Qt::Key_Space;
                    target = buttonFor(box, answer);
                    if (!target) {
                        ADD_FAILURE() << "the box offers no button for the scripted answer";
                        target = box;
                        closeKey = Qt::Key_Escape;
                    }
                    target->setFocus();
                }
            }
            QKeyEvent press(QEvent::KeyPress, closeKey, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            if (closeKey == Qt::Key_Space) {
                QKeyEvent release(QEvent::KeyRelease, closeKey, Qt::NoModifier);
                QApplication::sendEvent(target, &release);
            }
        });
        const Button shown = kv::QtDialogs().ask(message);
        // The clerk's next key comes once the box is gone and the window it came from has the
        // keyboard again; a window that never gets it back is the fault a clerk meets as dead keys.
        if (before && !QTest::qWaitForWindowActive(before))
            ADD_FAILURE() << "the window the box came from did not get the keyboard back: " << message.text.toStdString();
        if (closeKey != Qt::Key_Space) {
            QWidget *focus = QApplication::focusWidget();
            if (!focus && before)
                focus = before->focusWidget();
            if (focus)
                QApplication::postEvent(focus, new QKeyEvent(QEvent::KeyRelease, closeKey, Qt::NoModifier));
        }
        EXPECT_EQ(shown, answer) << "the box closed with another answer than the script's";
        return shown;
    }

    static QWidget *buttonFor(QWidget *box, Button answer)
    {
        auto *messageBox = qobject_cast<QMessageBox *>(box);
        if (!messageBox)
            return nullptr;
        const QMessageBox::StandardButton standard = answer == Yes ? QMessageBox::Yes
                                                     : answer == No ? QMessageBox::No
                                                     : answer == Ok ? QMessageBox::Ok
                                                                    : QMessageBox::Cancel;
        return messageBox->button(standard);
    }
};

// Installs a RecordingDialogs and removes it again when the scope ends.
class DialogsScope {
public:
    explicit DialogsScope(RecordingDialogs::Mode mode = RecordingDialogs::Mode::Immediate)
        : m_dialogs(std::make_shared<RecordingDialogs>())
    {
        m_dialogs->mode = mode;
        kv::Dialogs::install(m_dialogs);
    }
    ~DialogsScope() { kv::Dialogs::install(nullptr); }
    RecordingDialogs *operator->() const { return m_dialogs.get(); }
    RecordingDialogs &operator*() const { return *m_dialogs; }

private:
    std::shared_ptr<RecordingDialogs> m_dialogs;
};

} // namespace kvtest
