#pragma once

#include <QDate>
#include <QDateTime>

// The one source of "today" (date pickers, default backup name, the statistics
// year box), replaceable so tests can pin the date.
class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }

    // Tests pin the clock; an invalid value returns to the system clock.
    static void pin(const QDateTime& fixed);
    static void unpin() { pin(QDateTime()); }
    static bool isPinned();
};
