/*
 * Chooses between the team's server and the local file, opens the chosen one if needed, then makes
 * it ready. Each failure travels back as an Opened value carrying the user's text, and a team
 * failure returns before the file branch is reached.
 */
#include "store/StoreOpening.h"

#include "store/DatabaseFile.h"
#include "store/RecordStore.h"
#include "store/TeamDatabase.h"

namespace {

StoreOpening::Opened failed(bool team, const QString& text)
{
    return {false, team, text};
}

StoreOpening::Opened prepareTeam(RecordStore& db, const QString& connection)
{
    QString notReady;
    if (TeamDatabase::prepare(db, &notReady) != TeamDatabase::Prepared::Ready)
        return failed(true, notReady);
    return {true, true, {}, TeamDatabase::hearsNotices(db, connection)};
}

}  // namespace

StoreOpening::Opened StoreOpening::openTeam(RecordStore& db, const QString& connection)
{
    if (!db.openServer(connection))
        return failed(true, TeamDatabase::unreachableText(db));
    return prepareTeam(db, connection);
}

StoreOpening::Opened StoreOpening::openConfigured(RecordStore& db, const QString& dataFolder)
{
    QString configProblem;
    if (const std::optional<QString> connection = TeamDatabase::connectionString(dataFolder, &configProblem)) {
        // An unreadable configuration still yields a connection string, an empty one, so the
        // problem is checked before the string is used.
        if (!configProblem.isEmpty())
            return failed(true, configProblem);
        if (db.isOpen())
            return prepareTeam(db, *connection);
        return openTeam(db, *connection);
    }
    DatabaseFile::ensure(dataFolder);
    if (!db.isOpen() && !db.open(DatabaseFile::databasePath(dataFolder), false))
        return failed(false, QStringLiteral("数据库打开失败！"));
    // Runs for a database that was already open too.
    db.settleIn();
    return {true, false, {}};
}
