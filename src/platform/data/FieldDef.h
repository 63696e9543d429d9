#pragma once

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

// Whether the value is in the stored form of the type (a null is not).
KV_PLATFORM_EXPORT bool storedAs(const QVariant &value, FieldType type);

// Converts any value to the stored form of the given type; throws kv::Error with a
// conversion message when the text is not a valid value of that type.
KV_PLATFORM_EXPORT QVariant normaliseValue(const QVariant &value, FieldType type);

} // namespace kv
