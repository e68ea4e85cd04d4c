/*
 * Creates the value-list table on a test store and can turn a store's connection read-only.
 * createTable goes through prepareConnection first, so the collation exists before the statement
 * that names it runs.
 */
#include "ValueListTableFixture.h"

#include <sqlite3.h>

#include <QString>
#include <cstring>

#include "StoreAccess.h"
#include "store/RecordStore.h"
#include "store/TeamSchema.h"

namespace ValueListTableFixture {

namespace {

int compareBytes(void*, int leftSize, const void* left, int rightSize, const void* right)
{
    // Only the shared length is compared here; on a tie the shorter text sorts first: "ab" against
    // "abc" gives 0, then 2 - 3 = -1.
    const int common = std::memcmp(left, right, size_t(qMin(leftSize, rightSize)));
    return common != 0 ? common : leftSize - rightSize;
}

}  // namespace

bool prepareConnection(RecordStore& db)
{
    // No file handle, as on the team server, leaves nothing to register and counts as success.
    return !StoreAccess::fileHandle(db) ||
           sqlite3_create_collation_v2(StoreAccess::fileHandle(db), "C", SQLITE_UTF8, nullptr, compareBytes, nullptr) == SQLITE_OK;
}

bool createTable(RecordStore& db)
{
    if (!prepareConnection(db))
        return false;
    for (const char* statement : TeamSchema::createStatements) {
        const QString sql = QString::fromUtf8(statement);
        if (sql.startsWith(QLatin1String("create table if not exists ") + QLatin1String(TeamSchema::valueListsTable)))
            return db.execute(sql);
    }
    return false;
}

bool refuseWrites(RecordStore& db)
{
    // Each engine understands one of the two; the other is refused harmlessly.
    return db.execute(QStringLiteral("pragma query_only = 1")) ||
           db.execute(QStringLiteral("set default_transaction_read_only = on"));
}

}  // namespace ValueListTableFixture
