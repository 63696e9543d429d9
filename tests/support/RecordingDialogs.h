#pragma once

#include <QList>
#include <QQueue>
#include <gtest/gtest.h>

#include "ui/Dialogs.h"

namespace kvtest {

// Keeps every message the system shows and answers from a script (the default button when the
// script is empty). Installed for the life of the object.
class RecordingDialogs : public kv::Dialogs {
public:
    QList<Message> messages;
    QQueue<Button> answers;

    Button ask(const Message &message) override
    {
        messages.append(message);
        if (!answers.isEmpty())
            return answers.dequeue();
        return message.defaultButton;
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
};

// Installs a RecordingDialogs and removes it again when the scope ends.
class DialogsScope {
public:
    DialogsScope() : m_dialogs(std::make_shared<RecordingDialogs>()) { kv::Dialogs::install(m_dialogs); }
    ~DialogsScope() { kv::Dialogs::install(nullptr); }
    RecordingDialogs *operator->() const { return m_dialogs.get(); }
    RecordingDialogs &operator*() const { return *m_dialogs; }

private:
    std::shared_ptr<RecordingDialogs> m_dialogs;
};

} // namespace kvtest
