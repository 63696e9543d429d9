#pragma once

#include <QString>
#include <exception>
#include <string>

#include "platform_export.h"

namespace kv {

// Every error the platform raises carries a user-readable text; handlers show it as it stands.
class KV_PLATFORM_EXPORT Error : public std::exception {
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// The silent exception: it cancels the operation in progress (a post, an action) and the
// standard error display shows nothing for it.
class KV_PLATFORM_EXPORT Abort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void abortSilently() { throw Abort(); }

} // namespace kv
