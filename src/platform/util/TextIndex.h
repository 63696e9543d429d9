#pragma once

#include <QString>
#include <QStringView>
#include <QVector>

#include "util/platform_export.h"

namespace kv {

// A set of texts, each known by its number (the order it was added in): a batch that looks up a
// site or a waybill for every one of many records finds it with one probe of a compact table and
// one comparison against characters kept side by side, instead of chasing a separate heap block
// for every key. Texts are compared exactly (case and all).
class KV_PLATFORM_EXPORT TextIndex {
public:
    explicit TextIndex(qsizetype expected = 0);

    // The number of the text, added when it is new; `added` tells which.
    int insert(QStringView text, bool *added = nullptr);
    // The number of the text, or -1 when it is not in the set.
    int find(QStringView text) const;
    int size() const { return int(m_offsets.size()) - 1; }
    QStringView text(int number) const;

    // The hash the index files a text under, for tables of the same kind kept elsewhere.
    static quint32 hashOf(QStringView text);
    // Slots for a table of `texts` texts kept at most half full: a power of two.
    static qsizetype slotsFor(qsizetype texts);

private:
    struct Slot {
        quint32 hash = 0;
        qint32 number = -1; // -1: empty
        qint32 offset = 0;  // of the text's characters
        qint32 length = 0;
    };
    int probe(QStringView text, quint32 hash) const; // the slot holding the text, or the empty one ending the search
    void grow();

    QVector<Slot> m_slots;     // a power of two in size, at most half of it used
    QVector<char16_t> m_chars; // every text, one after the other
    QVector<qint32> m_offsets; // where each text starts, and where the last one ends
};

} // namespace kv
