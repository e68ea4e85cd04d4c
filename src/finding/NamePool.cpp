#include "finding/NamePool.h"

#include "finding/NameQuery.h"

#include <QHashFunctions>

NamePool::NamePool()
{
    m_starts.push_back(0);
    m_slots.resize(1024, 0);
}

quint32 NamePool::intern(QStringView name)
{
    if ((size() + 1) * 10 > m_slots.size() * 7)
        grow();
    const size_t mask = m_slots.size() - 1;
    for (size_t i = qHash(name) & mask;; i = (i + 1) & mask) {
        const quint32 slot = m_slots[i];
        if (slot == 0) {
            const quint32 index = size();
            m_chars.insert(m_chars.end(), name.utf16(), name.utf16() + name.size());
            m_starts.push_back(quint32(m_chars.size()));
            m_clues.push_back(NameQuery::cluesOf(name));
            m_slots[i] = index + 1;
            return index;
        }
        if (at(slot - 1) == name)
            return slot - 1;
    }
}

void NamePool::grow()
{
    std::vector<quint32> slots(m_slots.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (quint32 index = 0; index < size(); ++index) {
        size_t i = qHash(at(index)) & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = index + 1;
    }
    m_slots.swap(slots);
}

qint64 NamePool::memoryBytes() const
{
    return qint64(m_chars.capacity() * sizeof(char16_t) + m_starts.capacity() * sizeof(quint32) +
                  m_clues.capacity() * sizeof(quint32) + m_slots.capacity() * sizeof(quint32));
}
