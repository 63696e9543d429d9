/*
 * Turns values set into fields into the stored form of each field type, tells whether two stored
 * values are the same, and finds a field by name. normaliseValue keeps a value that already has
 * the stored type as it is. It parses text according to the type and throws kv::Error for text it
 * cannot read, with messages from notAnIntegerText, notANumberText or a date message.
 * sameStoredValue matches the two type ids first and then reads the payloads in place, mostly
 * through the template overload declared with it.
 */
#include "data/FieldDef.h"

#include <QDateTime>

#include "util/Error.h"

namespace kv {

// A linear scan where the first match wins. Example: for defs {"Id", "NAME"}, the name "name"
// gives 1, and a missing name gives -1.
int indexOfField(const FieldDefs &defs, const QString &name)
{
    for (int i = 0; i < defs.size(); ++i)
        if (defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Tries the formats in order and returns the first valid result. A text with no time part matches
// only the date-only formats, and its time is midnight.
static QDateTime parseDateTimeText(const QString &text)
{
    // A text with milliseconds fails the first format and matches the second. Order matters only
    // when several formats could read the same text.
    static const char *formats[] = {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm:ss.zzz",
                                    "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd",
                                    "yyyy/MM/dd hh:mm:ss", "yyyy/MM/dd"};
    for (const char *f : formats) {
        QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(f));
        if (dt.isValid())
            return dt;
    }
    // An invalid QDateTime tells the caller that no format matched.
    return {};
}

// Told in place for the stored types: a batch compares several values of every record. A value
// it cannot tell counts as changed, which only writes or keeps a value more than needed.
bool sameStoredValue(const QVariant &a, const QVariant &b)
{
    // Values of different types are never the same, so qlonglong 1 and double 1.0 count as
    // different.
    const int type = typeIdOf(a);
    if (type != typeIdOf(b))
        return false;
    switch (type) {
    // Two invalid variants, the stored null, are the same value.
    case QMetaType::UnknownType:
        return true;
    case QMetaType::QString:
        // The overload checks a's type again and compares the QString payload in place; QString's
        // == treats a null and an empty string as equal.
        return sameStoredValue(a, *static_cast<const QString *>(b.constData()));
    case QMetaType::LongLong:
        return sameStoredValue(a, *static_cast<const qlonglong *>(b.constData()));
    case QMetaType::Double:
        return sameStoredValue(a, *static_cast<const double *>(b.constData()));
    case QMetaType::Bool:
        return *static_cast<const bool *>(a.constData()) == *static_cast<const bool *>(b.constData());
    case QMetaType::QDateTime: {
        const QDateTime &x = *static_cast<const QDateTime *>(a.constData());
        const QDateTime &y = *static_cast<const QDateTime *>(b.constData());
        // QDateTime's == compares instants only. The extra checks make a UTC and a local-time
        // value of the same instant count as different, so a change of representation is still
        // written.
        return x == y && x.timeSpec() == y.timeSpec() && x.offsetFromUtc() == y.offsetFromUtc();
    }
    default:
        // Types not stored by fields (QDate, int, ...) never match, so the caller treats them as
        // changed.
        return false;
    }
}

QVariant normaliseValue(const QVariant &value, FieldType type)
{
    // Null input gives an invalid QVariant, the stored null, for every field type.
    if (!value.isValid() || value.isNull())
        return {};
    // Most values set are already in their stored form (texts into text fields, numbers into
    // number fields): they are kept as they are, without a detour through a conversion.
    if (value.typeId() == storedTypeId(type))
        return value;
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text = isText ? value.toString() : QString();
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        // Dates become text in one fixed format. Doubles keep up to 15 significant digits, so 0.1
        // becomes "0.1" and not a long expansion.
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (value.typeId() == QMetaType::Double)
            return QString::number(value.toDouble(), 'g', 15);
        return value.toString();
    case FieldType::Integer: {
        if (isText) {
            const QString t = text.trimmed();
            // Blank or whitespace-only text becomes null instead of raising an error.
            if (t.isEmpty())
                return {};
            bool ok = false;
            // toLongLong accepts whole numbers only: " 42 " gives 42 after trimming, while "3.5"
            // throws.
            qlonglong v = t.toLongLong(&ok);
            if (!ok)
                throw Error(notAnIntegerText(text));
            return v;
        }
        if (value.typeId() == QMetaType::Double)
            return qlonglong(value.toDouble());
        return value.toLongLong();
    }
    case FieldType::Float:
    case FieldType::Decimal: {
        if (isText) {
            const QString t = text.trimmed();
            if (t.isEmpty())
                return {};
            bool ok = false;
            double v = t.toDouble(&ok);
            if (!ok)
                throw Error(notANumberText(text));
            return v;
        }
        return value.toDouble();
    }
    case FieldType::DateTime: {
        if (value.typeId() == QMetaType::QDateTime)
            return value;
        if (value.typeId() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        // Values that are neither text nor a date go through their text form and are parsed like
        // typed text.
        const QString t = value.toString().trimmed();
        if (t.isEmpty())
            return {};
        QDateTime dt = parseDateTimeText(t);
        if (!dt.isValid())
            throw Error(QStringLiteral("'%1' 不是有效的日期时间").arg(t));
        return dt;
    }
    case FieldType::Boolean:
        if (isText) {
            const QString t = text.trimmed().toLower();
            if (t.isEmpty())
                return {};
            // Only "1" and "true" (any case) give true. Any other non-blank text, such as "yes",
            // gives false without an error.
            return t == QLatin1String("1") || t == QLatin1String("true");
        }
        return value.toBool();
    }
    // Reached only for a FieldType value outside the enum; the value comes back unchanged.
    return value;
}

// Kept as a function so other code can raise the same message as the Integer conversion.
QString notAnIntegerText(const QString &text) { return QStringLiteral("'%1' 不是有效的整数").arg(text); }

QString notANumberText(const QString &text) { return QStringLiteral("'%1' 不是有效的数值").arg(text); }

} // namespace kv
