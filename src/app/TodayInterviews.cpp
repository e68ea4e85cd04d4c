#include "app/TodayInterviews.h"

#include <QStringList>

#include "store/RecordStatements.h"
#include "common/RecordText.h"
#include "store/RecordStore.h"

TodayInterviews::Day TodayInterviews::read(RecordStore& db, const QDate& day)
{
    Day result;
    StoreRows rows =
        db.query(QStringLiteral("select yps, yys from main_qvzt_com where ") +
                     RecordStatements::dateRangeCondition(db.dialect()) + QStringLiteral(" order by id"),
                 {RecordText::storageDateText(day), RecordText::storageDateText(day.addDays(1))});
    if (!rows.start())
        return result;
    const int applicant = rows.columnIndex(u"yps");
    const int inviter = rows.columnIndex(u"yys");
    while (rows.moveNext()) {
        if (result.listed.size() < listedAtMost)
            result.listed.append({rows.textAt(applicant), rows.textAt(inviter)});
        ++result.count;
    }
    rows.close();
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
    if (day.count > day.listed.size())
        lines.append(QStringLiteral("……共%1人").arg(day.count));
    return {QStringLiteral("今天有%1个面试").arg(day.count), lines.join(u'\n')};
}
