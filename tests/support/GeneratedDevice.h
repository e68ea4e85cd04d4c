#pragma once

#include <QByteArray>
#include <QIODevice>
#include <cstring>

// A read-only device of any size that holds a start followed by one line
// repeated, made as it is read; so a test can hand a reader hundreds of
// megabytes without holding them, see how far it read, and make it fail.
class GeneratedDevice : public QIODevice {
public:
    GeneratedDevice(QByteArray start, QByteArray repeated, qint64 size, qint64 failAt = -1)
        : m_start(std::move(start)), m_repeated(std::move(repeated)), m_size(size), m_failAt(failAt)
    {
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    qint64 furthestRead() const { return m_furthest; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 from = pos();
        if (m_failAt >= 0 && from + maxSize > m_failAt)
            return -1;
        const qint64 count = qMin(maxSize, m_size - from);
        for (qint64 i = 0; i < count; ++i) {
            const qint64 at = from + i;
            data[i] = at < m_start.size() ? m_start[at] : m_repeated[(at - m_start.size()) % m_repeated.size()];
        }
        m_furthest = qMax(m_furthest, from + count);
        return qMax<qint64>(count, 0);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_start;
    QByteArray m_repeated;
    qint64 m_size;
    qint64 m_failAt;
    qint64 m_furthest = 0;
};
