#pragma once

#include <type_traits>

#include <QString>
#include <QVariant>
#include <QVector>

#include "util/platform_export.h"

namespace kv {

// Field types as the datasets present them. Values are stored normalised per type:
// String/Memo -> QString, Integer -> qlonglong, Float/Decimal -> double,
// DateTime -> QDateTime (local time), Boolean -> bool; a null is an invalid QVariant.
enum class FieldType { String, Memo, Integer, Float, Decimal, DateTime, Boolean };

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // declared width of a text column; 0 when the column has none (memo, numbers)
    bool required = false;
};

using FieldDefs = QVector<FieldDef>;
using Row = QVector<QVariant>;

// Index of a field by name, ignoring case; -1 when there is none.
KV_PLATFORM_EXPORT int indexOfField(const FieldDefs &defs, const QString &name);

// The type id of a value, read in place: a batch tests the type of several values of every
// record, and the library's accessor is a call or two each time. A type whose id the library
// has not yet handed out is asked for the library's way.
inline int typeIdOf(const QVariant &value)
{
    const QtPrivate::QMetaTypeInterface *type = value.data_ptr().typeInterface();
    if (!type)
        return QMetaType::UnknownType;
    const int id = type->typeId.loadRelaxed();
    return id ? id : value.typeId();
}

// The type a value of the field type is stored as.
inline int storedTypeId(FieldType type)
{
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        return QMetaType::QString;
    case FieldType::Integer:
        return QMetaType::LongLong;
    case FieldType::Float:
    case FieldType::Decimal:
        return QMetaType::Double;
    case FieldType::DateTime:
        return QMetaType::QDateTime;
    case FieldType::Boolean:
        return QMetaType::Bool;
    }
    return QMetaType::UnknownType;
}

// Whether the value is in the stored form of the type (a null is not).
inline bool storedAs(const QVariant &value, FieldType type) { return typeIdOf(value) == storedTypeId(type); }

// Whether two stored values are one value: the same type and the same value, a date also in
// the same time representation. A null text and an empty text are one value (the engines keep
// no empty text); a value of a type not stored by fields is never the same as another.
KV_PLATFORM_EXPORT bool sameStoredValue(const QVariant &a, const QVariant &b);
// The same rule for a text or a number not yet made a value: told in place, with no value made
// (a batch that sets every field of every record mostly sets what the field holds).
template <typename T>
inline bool sameStoredValue(const QVariant &held, const T &value)
{
    static_assert(std::is_same_v<T, QString> || std::is_same_v<T, double> || std::is_same_v<T, qlonglong>);
    constexpr int id = std::is_same_v<T, QString> ? QMetaType::QString
                       : std::is_same_v<T, double> ? QMetaType::Double
                                                   : QMetaType::LongLong;
    return typeIdOf(held) == id && *static_cast<const T *>(held.constData()) == value;
}

// Converts any value to the stored form of the given type; throws kv::Error with a
// conversion message when the text is not a valid value of that type.
KV_PLATFORM_EXPORT QVariant normaliseValue(const QVariant &value, FieldType type);

// The conversion messages a clerk sees for a text that is not a value of the type.
KV_PLATFORM_EXPORT QString notAnIntegerText(const QString &text);
KV_PLATFORM_EXPORT QString notANumberText(const QString &text);

} // namespace kv
