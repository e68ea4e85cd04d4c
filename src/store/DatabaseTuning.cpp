#include "store/DatabaseTuning.h"

#include <QSet>
#include <QString>
#include <QtDebug>

#include "store/RecordStore.h"
#include "store/SqlDialect.h"

namespace {

void reportFailure(const QString& step)
{
    qWarning().noquote() << QStringLiteral("database tuning failed: %1").arg(step);
}

}  // namespace

bool DatabaseTuning::holdsRecordTable(RecordStore& db)
{
    static const QSet<QString> columns{QStringLiteral("id"),  QStringLiteral("addtime"), QStringLiteral("zt"),
                                       QStringLiteral("yys"), QStringLiteral("yps"),     QStringLiteral("tel"),
                                       QStringLiteral("msr"), QStringLiteral("yndg"),    QStringLiteral("bs"),
                                       QStringLiteral("yngs")};
    StoreRows rows = db.query(QStringLiteral("select name from pragma_table_info('main_qvzt_com')"));
    if (!rows.start())
        return false;
    QSet<QString> found;
    int count = 0;
    for (rows.moveNext(); !rows.atEnd(); rows.moveNext()) {
        found.insert(rows.textAt(0).toLower());
        ++count;
    }
    return !rows.failed() && count == columns.size() && found == columns;
}

bool DatabaseTuning::lacksIndexes(RecordStore& db)
{
    if (!holdsRecordTable(db))
        return false;
    StoreRows indexes =
        db.query(QStringLiteral("select count(*) from sqlite_master where type = 'index' and name in (?, ?)"),
                 {QString::fromLatin1(applicantIndexName), QString::fromLatin1(dateIndexName)});
    return indexes.start() && indexes.moveNext() && indexes.integerAt(0) < 2;
}

bool DatabaseTuning::apply(RecordStore& db)
{
    if (!holdsRecordTable(db))
        return false;

    // The index comes first: building it reads every record, so a file damaged
    // within its records fails here, the build is rolled back, and the file is
    // not switched to the log either. Once the index exists the file was tuned
    // before and the steps below change nothing in it.
    // The date is held as text in date order, so a day is one range of the index
    // on its text (see SqlDialect::indexedDateRange).
    for (const QString& index :
         {QStringLiteral("create index if not exists %1 on main_qvzt_com (yps, tel)")
              .arg(QLatin1String(applicantIndexName)),
          QStringLiteral("create index if not exists %1 on main_qvzt_com %2")
              .arg(QLatin1String(dateIndexName), SqlDialect::sqlite().dateIndexKey(QLatin1StringView("addtime")))}) {
        if (!db.execute(index)) {
            reportFailure(index);
            return false;
        }
    }

    bool ok = true;
    // The journal mode stays with the file. The statement answers with the mode
    // now in force, which stays the old one when the switch was refused (another
    // connection reading, say).
    const QString wal = QStringLiteral("PRAGMA journal_mode=WAL");
    StoreRows mode = db.query(wal);
    mode.start();
    mode.moveNext();
    if (mode.textAt(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        reportFailure(wal);
        ok = false;
    }
    mode.close();

    // The sync level is per connection.
    for (const QString& setting : {QStringLiteral("PRAGMA synchronous=NORMAL"),
                                   QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(checkpointPages)}) {
        if (!db.execute(setting)) {
            reportFailure(setting);
            ok = false;
        }
    }
    return ok;
}
