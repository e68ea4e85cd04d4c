#include "store/StoreOpening.h"

#include "store/DatabaseFile.h"
#include "store/RecordStore.h"
#include "store/TeamDatabase.h"

namespace {

StoreOpening::Opened failed(bool team, const QString& text)
{
    return {false, team, text};
}

StoreOpening::Opened prepareTeam(RecordStore& db)
{
    if (TeamDatabase::prepare(db) != TeamDatabase::Prepared::Ready)
        return failed(true, TeamDatabase::noTableText(db));
    return {true, true, {}};
}

}  // namespace

StoreOpening::Opened StoreOpening::openTeam(RecordStore& db, const QString& connection)
{
    if (!db.openServer(connection))
        return failed(true, TeamDatabase::unreachableText(db));
    return prepareTeam(db);
}

StoreOpening::Opened StoreOpening::openConfigured(RecordStore& db, const QString& dataFolder)
{
    if (const std::optional<QString> connection = TeamDatabase::connectionString(dataFolder)) {
        if (db.isOpen())
            return prepareTeam(db);
        return openTeam(db, *connection);
    }
    DatabaseFile::ensure(dataFolder);
    if (!db.isOpen() && !db.open(DatabaseFile::databasePath(dataFolder), false))
        return failed(false, QStringLiteral("数据库打开失败！"));
    db.settleIn();
    return {true, false, {}};
}
