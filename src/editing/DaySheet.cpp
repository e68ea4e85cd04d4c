#include "editing/DaySheet.h"

#include "common/RecordText.h"
#include "store/ChangeCommand.h"
#include "store/RecordStore.h"

void DaySheet::take(const DayInterviews::Day& day)
{
    m_day = day;
}

qsizetype DaySheet::rowOf(qint64 id) const
{
    for (qsizetype row = 0; row < m_day.interviews.size(); ++row) {
        if (m_day.interviews[row].id == id)
            return row;
    }
    return -1;
}

QString DaySheet::title(const QDate& day)
{
    return QStringLiteral("%1年%2月%3日 %4 面试名单")
        .arg(day.year())
        .arg(day.month())
        .arg(day.day())
        .arg(RecordText::weekdayName(day));
}

QString DaySheet::countText(int count)
{
    return QStringLiteral("共%1人").arg(count);
}

RecordSave::Outcome DaySheet::markArrived(qint64 id)
{
    const RecordSave::Outcome outcome = saveArrival(m_db, id);
    noteOutcome(id, outcome);
    return outcome;
}

RecordSave::Outcome DaySheet::saveArrival(RecordStore& db, qint64 id)
{
    const ChangeCommand::Scope command(ChangeCommand::daySheet);
    // The record as stored now, not as the sheet read it: a colleague's change
    // to another column since stays.
    StoreRows rows = db.query(Records::selectRecords() + QStringLiteral(" where id = ?"), {id});
    const bool read = rows.start() && (rows.moveNext(), !rows.failed());
    const bool found = read && !rows.atEnd();
    Record values;
    if (found) {
        values = Records::read(rows);
        values.yndg = RecordText::yesNoText(true);
    }
    rows.close();
    RecordSave::Outcome outcome = RecordSave::Outcome::Gone;
    if (!read)
        // Told as the save tells a lost server.
        outcome = db.connectionLost() ? RecordSave::Outcome::Unreachable : RecordSave::Outcome::Failed;
    else if (found)
        outcome = RecordSave::save(db, EditorMode::Change, id, values);
    return outcome;
}

void DaySheet::noteOutcome(qint64 id, RecordSave::Outcome outcome)
{
    // Looked up by id now, since take() may have replaced the day meanwhile; -1 changes nothing,
    // as does any outcome but Saved and Gone.
    const qsizetype row = rowOf(id);
    if (outcome == RecordSave::Outcome::Saved && row >= 0)
        m_day.interviews[row].yndg = RecordText::yesNoText(true);
    else if (outcome == RecordSave::Outcome::Gone && row >= 0)
        m_day.interviews.removeAt(row);
}
