#pragma once

#include <QHash>
#include <QString>

// What this desk's calendar exports told each record's calendar entry: the
// date text it had and the entry's SEQUENCE, so an export after the date moved
// raises it and calendars take the new date as the newer version. Kept in a
// small file of the data folder, record id, sequence and date a line.
class CalendarSequences
{
public:
    explicit CalendarSequences(QString path);

    bool load();
    bool save() const;
    // The sequence to export for the record now, remembering its date.
    int sequenceFor(qint64 id, const QString& addtime);

private:
    struct Told {
        int sequence = 0;
        QString addtime;
    };
    QString m_path;
    QHash<qint64, Told> m_told;
};
