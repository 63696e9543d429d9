#pragma once

#include <QFrame>
#include <QLabel>
#include <QString>

namespace kv {

// A control under its component name, as tests and the host find it.
template <typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// The caption boxes beside the entry windows' controls: framed text that takes no focus.
inline QLabel *captionBox(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFrameShape(QFrame::StyledPanel);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(64);
    return l;
}

} // namespace kv
