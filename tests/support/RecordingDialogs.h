#pragma once

#include <QList>
#include <QQueue>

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
    const Message &last() const { return messages.last(); }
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
