#include "app/TodayInterviews.h"

#include <QStringList>
#include <algorithm>

#include "records/DayInterviews.h"

TodayInterviews::Day TodayInterviews::read(RecordStore& db, const QDate& day)
{
    Day result;
    QList<DayInterview> interviews = DayInterviews::read(db, day).interviews;
    // The tray names the first ones booked, not the first by time.
    std::sort(interviews.begin(), interviews.end(),
              [](const DayInterview& a, const DayInterview& b) { return a.id < b.id; });
    // Taken before the list is cut, so the count also covers interviews beyond listedAtMost.
    result.count = int(interviews.size());
    for (qsizetype i = 0; i < interviews.size() && i < listedAtMost; ++i)
        result.listed.append({interviews[i].yps, interviews[i].yys});
    return result;
}

TodayInterviews::Notification TodayInterviews::notification(const Day& day)
{
    if (day.count <= 0)
        return {};
    QStringList lines;
    for (const Interview& interview : day.listed) {
        const QString inviter = interview.inviter.isEmpty() ? QStringLiteral("（未填）") : interview.inviter;
        lines.append(QStringLiteral("%1（邀约者：%2）").arg(interview.applicant, inviter));
    }
    // With 7 interviews, five names are followed by a line giving the total 7; with exactly 5 no
    // such line appears.
    if (day.count > day.listed.size())
        lines.append(QStringLiteral("……共%1人").arg(day.count));
    return {QStringLiteral("今天有%1个面试").arg(day.count), lines.join(u'\n')};
}
