#pragma once

#include <QMutex>

// Held around every "count the applicant, then insert or update" pair (the
// editor's save, each CSV import line), so two writers never both see an
// applicant missing and add it twice.
namespace RecordWriteLock {

inline QMutex& mutex()
{
    static QMutex lock;
    return lock;
}

}  // namespace RecordWriteLock
