#include "exchange/CsvLineReader.h"

#include <QIODevice>

qint64 CsvLineReader::bytesTotal() const
{
    return m_device.isSequential() ? 0 : m_device.size();
}

bool CsvLineReader::fill()
{
    if (m_atEnd || m_failed)
        return false;
    // The lines handed out are dropped here, once per piece rather than per line.
    m_buffer.remove(0, m_start);
    m_scanned -= m_start;
    m_start = 0;
    const qsizetype old = m_buffer.size();
    m_buffer.resize(old + chunkBytes);
    const qint64 got = m_device.read(m_buffer.data() + old, chunkBytes);
    m_buffer.resize(old + qMax<qint64>(got, 0));
    if (got < 0)
        m_failed = true;
    else if (got == 0)
        m_atEnd = true;
    return got > 0;
}

CsvLineReader::Read CsvLineReader::take(qsizetype end, qsizetype next, bool passedOver, qsizetype maxBytes,
                                        QByteArray* line)
{
    const qsizetype length = end - m_start;
    const bool tooLong = passedOver || length > maxBytes;
    if (!tooLong)
        *line = m_buffer.sliced(m_start, length);
    m_done += next - m_start;
    m_start = next;
    m_scanned = next;
    return tooLong ? Read::TooLong : Read::Line;
}

CsvLineReader::Read CsvLineReader::next(QByteArray* line, qsizetype maxBytes, bool passOver)
{
    bool passedOver = false;  // part of the line was dropped for being too long
    for (;;) {
        const qsizetype end = m_buffer.indexOf("\r\n", m_scanned);
        if (end >= 0)
            return take(end, end + 2, passedOver, maxBytes, line);
        // A CR at the very end may be the first half of a CR LF.
        m_scanned = qMax(m_start, m_buffer.size() - 1);
        if (m_scanned - m_start > maxBytes) {
            if (!passOver)
                return Read::TooLong;
            // Only the place of the next CR LF matters now; the bytes are dropped,
            // so a line of any length costs no more than maxBytes.
            passedOver = true;
            m_done += m_scanned - m_start;
            m_start = m_scanned;
        }
        if (!fill()) {
            if (m_failed)
                return Read::Failed;
            if (m_start == m_buffer.size() && !passedOver)
                return Read::End;
            return take(m_buffer.size(), m_buffer.size(), passedOver, maxBytes, line);
        }
    }
}
