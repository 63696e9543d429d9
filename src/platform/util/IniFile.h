#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "util/platform_export.h"

namespace kv {

// A settings file of plain "key=value" lines under "[section]" headers, UTF-8, the layout the
// grid frames keep their column widths and order in. Section and key names ignore case, as the
// workstation's settings files always have. Changes stay in memory until save(); a file that
// cannot be read or written raises kv::Error (a lost layout must not pass unnoticed).
class KV_PLATFORM_EXPORT IniFile {
public:
    IniFile();
    // Loads `path` when it exists; a missing file starts empty and is created by save().
    explicit IniFile(const QString &path);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    void load(const QString &path);
    // Writes every section to the path it was loaded from. The file's folder must exist.
    void save();
    void saveAs(const QString &path);
    QString path() const { return m_path; }
    bool exists() const; // whether the file is on disk

    // Text after a file was loaded, or since the last change; "key=value" lines.
    QString toText() const;
    void loadText(const QString &text);

    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = QString()) const;
    void writeString(const QString &section, const QString &key, const QString &value);
    // A value that is not a whole number gives the default, as the frames expect of a width.
    int readInteger(const QString &section, const QString &key, int defaultValue = 0) const;
    void writeInteger(const QString &section, const QString &key, int value);

    QStringList sections() const;                     // in file order
    QStringList keys(const QString &section) const;   // in file order
    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;
    bool removeKey(const QString &section, const QString &key);
    bool removeSection(const QString &section);
    void clear();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_path;
};

} // namespace kv
