/*
 * Keeps an INI text in memory through SimpleIni and moves it to and from a file or a string.
 * load() and loadText() replace the whole content; the read, write and remove calls work only on
 * memory; save() and saveAs() turn it into text and write it in one step. Each name and value
 * crosses to SimpleIni as UTF-8 and comes back through QString::fromUtf8. m_path is set by load()
 * even when the file is missing, so a later save() creates the file there.
 */
#include "util/IniFile.h"

#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "util/Error.h"

namespace kv {

struct IniFile::Impl {
    // Case-insensitive names (SimpleIni's "A" flavour; its "CaseA" one is the case-sensitive
    // one), single values per key, no multi-line values: the plain layout.
    CSimpleIniA ini{/*isUtf8*/ true, /*multiKey*/ false, /*multiLine*/ false};
    // With spaces turned off SimpleIni writes "key=value" rather than "key = value", so saved
    // lines keep the plain layout.
    Impl() { ini.SetSpaces(false); }
};

namespace {

QByteArray utf8(const QString &s) { return s.toUtf8(); }

// Sections refuse '[' and ']' and keys refuse '=', '[' and ';', besides line breaks. A blank
// section name is allowed (the check on "节" skips it), but a blank or all-space key is refused.
void checkName(const QString &what, const QString &name, const QString &forbidden)
{
    // A line break or one of the structural characters would write a line that reads back as
    // a different section or key; refuse rather than corrupt the file.
    for (const QChar c : name) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || forbidden.contains(c))
            throw Error(QStringLiteral("设置文件的%1名“%2”含有不允许的字符").arg(what, name));
    }
    if (name.trimmed().isEmpty() && what != QStringLiteral("节"))
        throw Error(QStringLiteral("设置文件的%1名不能为空").arg(what));
}

// SimpleIni hands names back in a list that is not in file order; sorting by LoadOrder puts them
// back in the order they were read or first written.
QStringList namesOf(const CSimpleIniA::TNamesDepend &names)
{
    CSimpleIniA::TNamesDepend sorted = names;
    sorted.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList out;
    for (const auto &e : sorted)
        out << QString::fromUtf8(e.pItem);
    return out;
}

} // namespace

IniFile::IniFile() : d(std::make_unique<Impl>()) {}

IniFile::IniFile(const QString &path) : IniFile() { load(path); }

IniFile::~IniFile() = default;

void IniFile::load(const QString &path)
{
    // The path is kept before anything is read, so a missing file or a failed read still leaves
    // save() aimed at this path.
    m_path = path;
    // Reset comes first: a failed or missing file then leaves an empty set, never the previous
    // file's entries mixed with new ones.
    d->ini.Reset();
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取设置文件 %1：%2").arg(path, file.errorString()));
    const QByteArray data = file.readAll();
    // readAll() reports no failure by itself; the device error is checked so a read cut short is
    // not parsed as a shorter file.
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("无法读取设置文件 %1：%2").arg(path, file.errorString()));
    if (d->ini.LoadData(data.constData(), size_t(data.size())) < 0)
        throw Error(QStringLiteral("设置文件 %1 的格式无法识别").arg(path));
}

bool IniFile::exists() const { return !m_path.isEmpty() && QFileInfo::exists(m_path); }

QString IniFile::toText() const
{
    std::string out;
    // The false asks SimpleIni not to put a UTF-8 signature at the start of the text.
    if (d->ini.Save(out, false) < 0)
        throw Error(QStringLiteral("无法生成设置文件内容"));
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

void IniFile::loadText(const QString &text)
{
    // m_path is not touched, so text loaded here is written back to the file loaded before on
    // save().
    d->ini.Reset();
    const QByteArray data = text.toUtf8();
    if (d->ini.LoadData(data.constData(), size_t(data.size())) < 0)
        throw Error(QStringLiteral("设置内容的格式无法识别"));
}

void IniFile::save()
{
    if (m_path.isEmpty())
        throw Error(QStringLiteral("设置文件没有路径，无法保存"));
    saveAs(m_path);
}

void IniFile::saveAs(const QString &path)
{
    std::string out;
    if (d->ini.Save(out, false) < 0)
        throw Error(QStringLiteral("无法生成设置文件 %1 的内容").arg(path));
    // SimpleIni's own SaveFile ignores write errors; QSaveFile checks every one and replaces
    // the file only when the whole text is on disk, so a full disk never leaves half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("无法写入设置文件 %1：%2").arg(path, file.errorString()));
    // A short write or a failed commit both raise; in either case QSaveFile leaves the file on
    // disk as it was.
    if (file.write(out.data(), qint64(out.size())) != qint64(out.size()) || !file.commit())
        throw Error(QStringLiteral("无法写入设置文件 %1：%2").arg(path, file.errorString()));
    m_path = path;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    // A null default tells a missing key from one whose value is empty: "w=" gives an empty
    // string, a missing "w" gives defaultValue.
    const char *v = d->ini.GetValue(utf8(section).constData(), utf8(key).constData(), nullptr);
    return v ? QString::fromUtf8(v) : defaultValue;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    checkName(QStringLiteral("节"), section, QStringLiteral("[]"));
    checkName(QStringLiteral("键"), key, QStringLiteral("=[;"));
    // A line break in the value would end the line early and make the rest read back as a new key
    // or section.
    for (const QChar c : value) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            throw Error(QStringLiteral("设置值不能含有换行（键 %1）").arg(key));
    }
    const QByteArray s = utf8(section), k = utf8(key), v = utf8(value);
    if (d->ini.SetValue(s.constData(), k.constData(), v.constData()) < 0)
        throw Error(QStringLiteral("无法写入设置项 %1/%2").arg(section, key));
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    // The text is trimmed before conversion, so " 80 " gives 80, while "80px", "12.5" or a missing
    // key fail toInt and give defaultValue.
    const int v = readString(section, key).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

QStringList IniFile::sections() const
{
    CSimpleIniA::TNamesDepend names;
    d->ini.GetAllSections(names);
    return namesOf(names);
}

QStringList IniFile::keys(const QString &section) const
{
    CSimpleIniA::TNamesDepend names;
    d->ini.GetAllKeys(utf8(section).constData(), names);
    return namesOf(names);
}

bool IniFile::hasSection(const QString &section) const
{
    return d->ini.GetSection(utf8(section).constData()) != nullptr;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    return d->ini.GetValue(utf8(section).constData(), utf8(key).constData(), nullptr) != nullptr;
}

bool IniFile::removeKey(const QString &section, const QString &key)
{
    // The true removes the section as well when this was its last key.
    return d->ini.Delete(utf8(section).constData(), utf8(key).constData(), true);
}

bool IniFile::removeSection(const QString &section)
{
    // A null key makes SimpleIni delete the section with every key in it.
    return d->ini.Delete(utf8(section).constData(), nullptr);
}

// Only the entries go; the path stays, so save() then writes an empty file there.
void IniFile::clear() { d->ini.Reset(); }

} // namespace kv
