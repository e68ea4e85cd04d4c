#include "records/DayInterviews.h"

#include <algorithm>

#include "common/RecordText.h"
#include "store/RecordStatements.h"
#include "store/RecordStore.h"

namespace DayInterviews {

Day read(RecordStore& db, const QDate& day)
{
    Day result;
    result.day = day;
    // In the text order of the date first, the order the index gives on the
    // embedded file; then by the time each text names.
    StoreRows rows = db.query(Records::selectRecords() + QStringLiteral(" where ") +
                                  RecordStatements::indexedDateRangeCondition(db.dialect()) +
                                  QStringLiteral(" order by addtime, id"),
                              RecordStatements::dateRangeParams(day, day));
    if (!rows.start())
        return result;
    for (rows.moveNext(); !rows.atEnd(); rows.moveNext())
        result.interviews.append(Records::read(rows));
    result.ok = !rows.failed();
    rows.close();
    sortByTime(result.interviews);
    return result;
}

int minuteOfDay(const QString& addtime)
{
    // SQLite's date functions take a "T" between date and time too.
    QString text = addtime;
    if (text.size() > 10 && text[10] == u'T')
        text[10] = u' ';
    const QDateTime moment = RecordText::readDate(text);
    if (moment.date() == RecordText::invalidDate())
        return -1;
    return moment.time().hour() * 60 + moment.time().minute();
}

void sortByTime(QList<DayInterview>& interviews)
{
    QList<std::pair<int, qsizetype>> keys;
    keys.reserve(interviews.size());
    for (qsizetype i = 0; i < interviews.size(); ++i)
        keys.append({minuteOfDay(interviews[i].addtime), i});
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<DayInterview> sorted;
    sorted.reserve(interviews.size());
    for (const auto& key : keys)
        sorted.append(interviews[key.second]);
    interviews = std::move(sorted);
}

}  // namespace DayInterviews
