#pragma once

#include <QStringView>
#include <QtGlobal>

#include <vector>

// Every distinct name quick find knows, once: applicants' names repeat little,
// the entities, inviters and interviewers a great deal. Texts sit side by side
// in one buffer with their clues, so the name pass of a query reads memory in
// order.
class NamePool
{
public:
    NamePool();

    quint32 intern(QStringView name);
    quint32 size() const { return quint32(m_clues.size()); }
    QStringView at(quint32 index) const
    {
        return QStringView(m_chars.data() + m_starts[index], m_starts[index + 1] - m_starts[index]);
    }
    quint32 cluesAt(quint32 index) const { return m_clues[index]; }
    qint64 memoryBytes() const;

private:
    void grow();

    std::vector<char16_t> m_chars;
    std::vector<quint32> m_starts;  // one more than names
    std::vector<quint32> m_clues;
    std::vector<quint32> m_slots;   // open addressing: name index + 1, 0 empty
};
