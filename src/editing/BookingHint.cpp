#include "editing/BookingHint.h"

#include <QStringList>

#include "browser/DayInterviews.h"
#include "common/RecordText.h"

namespace BookingHint {

QString text(const QString& interviewer, const QDate& day, const BookingIndex::Clashes& clashes)
{
    QStringList parts;
    if (clashes.sameInterviewerTotal > 0) {
        QStringList named;
        for (const BookingIndex::Booking& booking : clashes.sameInterviewer) {
            const int minute = DayInterviews::minuteOfDay(booking.date);
            named.append(minute > 0 ? QStringLiteral("%1 %2:%3")
                                          .arg(booking.applicant)
                                          .arg(minute / 60)
                                          .arg(minute % 60, 2, 10, QChar(u'0'))
                                    : booking.applicant);
        }
        QString line = QStringLiteral("%1当天已有%2个面试：%3")
                           .arg(interviewer)
                           .arg(clashes.sameInterviewerTotal)
                           .arg(named.join(QStringLiteral("、")));
        if (clashes.sameInterviewerTotal > clashes.sameInterviewer.size())
            line += QStringLiteral("等");
        parts.append(line);
    }
    if (!clashes.sameApplicant.isEmpty()) {
        QStringList days;
        for (const BookingIndex::Booking& booking : clashes.sameApplicant) {
            const QDate booked = RecordText::readDay(booking.date);
            days.append(booked == day ? QStringLiteral("同一天")
                                      : QStringLiteral("%1月%2日").arg(booked.month()).arg(booked.day()));
        }
        parts.append(QStringLiteral("该应聘者%1天内已有预约：%2")
                         .arg(BookingIndex::nearDays)
                         .arg(days.join(QStringLiteral("、"))));
    }
    return parts.join(QStringLiteral("；"));
}

}  // namespace BookingHint
