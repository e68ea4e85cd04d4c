#pragma once

#include <QDate>
#include <QList>
#include <QString>

class RecordStore;

// The interviews of one day, for the tray notification "今天有N个面试".
class TodayInterviews {
public:
    static constexpr int listedAtMost = 5;

    struct Interview {
        QString applicant;
        QString inviter;
    };
    struct Day {
        int count = 0;
        QList<Interview> listed;  // the first ones, in booking order
    };
    struct Notification {
        QString title;  // empty: nothing to show
        QString message;
    };

    // Records dated day (a time of day after the date included), as the date
    // range of the statistics takes them.
    static Day read(RecordStore& db, const QDate& day);
    static Notification notification(const Day& day);
};
