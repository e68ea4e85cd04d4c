#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// This process's memory as the kernel counts it, for the memory benchmarks.
namespace ProcessMemory {

// A field of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:"); 0 when unknown.
inline long statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Starts a new peak: the kernel sets the high-water mark back to the current
// size, which is returned.
inline long resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusKilobytes("VmRSS:");
}

inline double megabytes(long kilobytes)
{
    return kilobytes / 1024.0;
}

}  // namespace ProcessMemory
