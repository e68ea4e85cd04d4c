/*
 * Counts CR LF pairs byte by byte, with flags that carry over from chunk to chunk.
 */
#include "exchange/CsvLineCount.h"

#include <QByteArray>
#include <QFile>

namespace CsvLineCount {

qint64 lines(QIODevice& device, qint64 chunkSize)
{
    qint64 count = 0;
    bool afterCr = false;
    bool textAfterLastBreak = false;
    // At least one byte, since a zero-length read would look like the end.
    QByteArray chunk(qMax<qint64>(chunkSize, 1), Qt::Uninitialized);
    for (;;) {
        const qint64 read = device.read(chunk.data(), chunk.size());
        if (read <= 0)
            break;
        for (qint64 i = 0; i < read; ++i) {
            const char c = chunk[i];
            if (c == '\n' && afterCr) {
                ++count;
                // The pair's CR had set this; "a\r\nb" gives 1 + 1 = 2, "a\r\n" just 1.
                textAfterLastBreak = false;
            } else {
                textAfterLastBreak = true;
            }
            afterCr = c == '\r';
        }
    }
    return count + (textAfterLastBreak ? 1 : 0);
}

qint64 fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return lines(file);
}

}  // namespace CsvLineCount
