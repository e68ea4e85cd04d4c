#include "store/DatabaseTuning.h"

#include <QString>

#include "store/SqliteDB.h"

void DatabaseTuning::apply(SqliteDB& db)
{
    db.execute(QStringLiteral("create index if not exists %1 on main_qvzt_com (yps, tel)")
                   .arg(QLatin1String(applicantIndexName)));
    // The journal mode stays with the file; the sync level is per connection.
    db.execute(QStringLiteral("PRAGMA journal_mode=WAL"));
    db.execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // The log is copied back into the file, with a disk sync on each side, every
    // so many pages; the default 1,000 pages is a few hundred single-line commits.
    db.execute(QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(checkpointPages));
}
