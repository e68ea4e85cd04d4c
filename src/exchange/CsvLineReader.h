#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

// Hands out the lines of a CSV file one by one, split at CR LF only, reading the
// device in small pieces: however large the file, no more than one line and one
// piece are held. A CR LF never lies inside a GBK or GB18030 character (no byte
// of one is 0x0D or 0x0A), so the bytes can be split before they are decoded.
class CsvLineReader {
public:
    static constexpr qsizetype chunkBytes = 64 * 1024;

    enum class Read {
        Line,     // *line holds the next line, without its CR LF
        TooLong,  // the next line was longer than allowed and has been passed over
        End,      // no line is left
        Failed,   // the device could not be read to the end
    };

    explicit CsvLineReader(QIODevice& device) : m_device(device) {}

    // The next line, up to maxBytes long. An empty piece after the last CR LF is
    // no line; the last line may end without CR LF. With passOver false a line
    // found too long is not read to its end: TooLong comes at once, and the
    // reader is not to be used further.
    Read next(QByteArray* line, qsizetype maxBytes, bool passOver = true);

    // Bytes of the lines handed out or passed over so far, CR LF included, and
    // the size of the whole device (0 when it has none); for progress reports.
    qint64 bytesDone() const { return m_done; }
    qint64 bytesTotal() const;

private:
    bool fill();  // false at the end of the device or when reading fails
    // Hands out the pending line, which ends at end; the next one starts at next.
    Read take(qsizetype end, qsizetype next, bool passedOver, qsizetype maxBytes, QByteArray* line);

    QIODevice& m_device;
    QByteArray m_buffer;
    qsizetype m_start = 0;    // where the pending line starts in m_buffer
    qsizetype m_scanned = 0;  // the pending line holds no CR LF before this
    qint64 m_done = 0;
    bool m_atEnd = false;
    bool m_failed = false;
};
