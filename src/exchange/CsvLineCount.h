#pragma once

#include <QtGlobal>

class QIODevice;
class QString;

// Counts the lines of a CSV file as the import splits them (at CR LF), reading it
// in chunks so that a file of any size costs a fixed amount of memory. Used for the
// total of the import's progress before the import reads the file.
namespace CsvLineCount {

// Lines in the device from its current position: CR LF pairs, plus one for text
// after the last pair. A CR LF split between two chunks counts once.
qint64 lines(QIODevice& device, qint64 chunkSize = 1 << 16);
// The same for a file; 0 when it cannot be read.
qint64 fileLines(const QString& path);

}  // namespace CsvLineCount
