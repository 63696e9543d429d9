#include "util/TextIndex.h"

#include <QHash>
#include <cstring>

namespace kv {

quint32 TextIndex::hashOf(QStringView text)
{
    // A fixed seed: the table is private to the process and its order is never shown. It is
    // not zero: the library then hashes with the processor's AES instructions where it has them,
    // several times faster on the short texts (sites, waybills) these tables hold.
    const size_t h = qHash(text, 1);
    return quint32(h ^ (quint64(h) >> 32));
}

qsizetype TextIndex::slotsFor(qsizetype texts)
{
    qsizetype n = 16;
    while (n < texts * 2)
        n *= 2;
    return n;
}

TextIndex::TextIndex(qsizetype expected) : m_slots(slotsFor(expected)), m_offsets{0} {}

int TextIndex::probe(QStringView text, quint32 hash) const
{
    const qsizetype mask = m_slots.size() - 1;
    qsizetype i = qsizetype(hash) & mask;
    for (;; i = (i + 1) & mask) {
        const Slot &s = m_slots[i];
        if (s.number < 0)
            return int(i);
        if (s.hash == hash && s.length == text.size() &&
            std::memcmp(m_chars.constData() + s.offset, text.utf16(), size_t(text.size()) * sizeof(char16_t)) == 0)
            return int(i);
    }
}

int TextIndex::find(QStringView text) const { return m_slots[probe(text, hashOf(text))].number; }

int TextIndex::insert(QStringView text, bool *added)
{
    const quint32 hash = hashOf(text);
    int at = probe(text, hash);
    if (m_slots[at].number >= 0) {
        if (added)
            *added = false;
        return m_slots[at].number;
    }
    if ((size() + 1) * 2 > m_slots.size()) {
        grow();
        at = probe(text, hash);
    }
    const int number = size();
    m_slots[at] = {hash, number, qint32(m_chars.size()), qint32(text.size())};
    const qsizetype start = m_chars.size();
    m_chars.resize(start + text.size());
    std::memcpy(m_chars.data() + start, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    m_offsets.append(qint32(m_chars.size()));
    if (added)
        *added = true;
    return number;
}

QStringView TextIndex::text(int number) const
{
    return QStringView(m_chars.constData() + m_offsets[number], m_offsets[number + 1] - m_offsets[number]);
}

void TextIndex::grow()
{
    QVector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    const qsizetype mask = m_slots.size() - 1;
    for (const Slot &s : std::as_const(old)) {
        if (s.number < 0)
            continue;
        qsizetype i = qsizetype(s.hash) & mask;
        while (m_slots[i].number >= 0)
            i = (i + 1) & mask;
        m_slots[i] = s;
    }
}

} // namespace kv
