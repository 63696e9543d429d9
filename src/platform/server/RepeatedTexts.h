#pragma once

#include <QByteArray>
#include <QHash>
#include <QVariant>

namespace kv {

// The values of one text column of a result, a text that comes again sharing the value made the
// first time. Most text columns of a list repeat a few hundred texts down thousands of rows (the
// sites, finance centers, clerks, the goods type), and a shared string costs no memory of its
// own. A column whose texts hardly repeat (waybill numbers) is no longer looked up once the
// table is full, so it costs little more than making every value.
class RepeatedTexts {
public:
    // make() turns the bytes into the value; it runs once per distinct text while the table
    // is kept.
    template <typename Make>
    QVariant value(const char *bytes, qsizetype length, Make &&make)
    {
        if (m_off)
            return make();
        const auto seen = m_seen.constFind(QByteArray::fromRawData(bytes, length));
        if (seen != m_seen.constEnd()) {
            ++m_repeats;
            return *seen;
        }
        QVariant v = make();
        if (m_seen.size() < kMostKept) {
            m_seen.insert(QByteArray(bytes, length), v);
        } else if (m_repeats < m_seen.size()) {
            // Fewer repeats than texts kept: the column is mostly distinct values.
            m_off = true;
            m_seen.clear();
        }
        return v;
    }

    static constexpr qsizetype kMostKept = 1024;

private:
    QHash<QByteArray, QVariant> m_seen;
    qsizetype m_repeats = 0;
    bool m_off = false;
};

} // namespace kv
