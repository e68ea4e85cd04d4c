#include "store/SqliteHistory.h"

#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>
#include <QByteArray>
#include <QString>
#include <cctype>
#include <cstring>

#include "common/Clock.h"
#include "store/ChangeCommand.h"

namespace {

// The record's stored fields, in table order: what each change compares.
constexpr const char* fields[] = {"addtime", "zt", "yys", "yps", "tel", "msr", "yndg", "bs", "yngs"};

// The applicant's name, number and remark: what a cleaning takes away.
bool isPersonal(const char* field)
{
    return std::strcmp(field, "yps") == 0 || std::strcmp(field, "tel") == 0 || std::strcmp(field, "bs") == 0;
}

// The operating system's name of the user running the program.
QByteArray userName()
{
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name)
        return QByteArray(entry->pw_name);
    const QByteArray fromEnvironment = qgetenv("USER");
    return fromEnvironment.isEmpty() ? QByteArray::number(qulonglong(getuid())) : fromEnvironment;
}

void resultText(sqlite3_context* context, const QByteArray& text)
{
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void currentCommand(sqlite3_context* context, int, sqlite3_value**)
{
    sqlite3_result_text(context, ChangeCommand::current(), -1, SQLITE_STATIC);
}

void currentUser(sqlite3_context* context, int, sqlite3_value**)
{
    resultText(context, *static_cast<const QByteArray*>(sqlite3_user_data(context)));
}

void currentTime(sqlite3_context* context, int, sqlite3_value**)
{
    resultText(context, Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8());
}

// One trigger: a change row, then a field row for each field whose value
// differs between before and after ("old", "new" or NULL for none).
QByteArray trigger(const char* name, const char* event, const char* kind, const char* before, const char* after)
{
    const QByteArray record = QByteArray(after ? after : before) + ".id";
    QByteArray sql =
        QByteArray("CREATE TEMP TRIGGER IF NOT EXISTS ") + name + " AFTER " + event + " ON main.main_qvzt_com";
    if (before && after) {
        // A save that changes nothing leaves no trace.
        sql += " WHEN";
        for (const char* field : fields)
            sql += QByteArray(field == fields[0] ? " " : " OR ") + "old." + field + " IS NOT new." + field;
    }
    sql += " BEGIN INSERT INTO tarsin_history (record, at, who, how, kind) VALUES (" + record +
           ", tarsin_now(), tarsin_user(), tarsin_command(), '" + kind + "'); ";
    sql +=
        "INSERT INTO tarsin_history_fields (change, field, old, new) "
        "SELECT (SELECT max(id) FROM tarsin_history), field, before, after FROM (";
    for (const char* field : fields) {
        if (field != fields[0])
            sql += " UNION ALL ";
        QByteArray oldValue = before ? QByteArray(before) + "." + field : QByteArray("NULL");
        // A cleaning (清理) is recorded without the personal values it took away.
        if (before && after && isPersonal(field))
            oldValue = "CASE WHEN tarsin_command() = '" + QByteArray(ChangeCommand::clean) + "' THEN NULL ELSE " +
                       oldValue + " END";
        sql += QByteArray("SELECT '") + field + "' AS field, " + oldValue + " AS before, " +
               (after ? QByteArray(after) + "." + field : "NULL") + " AS after";
    }
    sql += ") WHERE before IS NOT after; ";
    // A deleted record waits in the bin, its values those of its change.
    if (!after)
        sql += "INSERT INTO tarsin_history_bin (change, record) VALUES ((SELECT max(id) FROM tarsin_history), " +
               record + "); ";
    sql += "END";
    return sql;
}

}  // namespace

bool SqliteHistory::install(sqlite3* db)
{
    // The user data lives as long as the connection: SQLite deletes it.
    auto* user = new QByteArray(userName());
    const int flags = SQLITE_UTF8;
    bool ok = sqlite3_create_function_v2(db, "tarsin_command", 0, flags, nullptr, currentCommand, nullptr, nullptr,
                                         nullptr) == SQLITE_OK;
    ok = ok && sqlite3_create_function_v2(db, "tarsin_user", 0, flags, user, currentUser, nullptr, nullptr,
                                          [](void* data) { delete static_cast<QByteArray*>(data); }) == SQLITE_OK;
    if (!ok)
        return false;
    ok = sqlite3_create_function_v2(db, "tarsin_now", 0, flags, nullptr, currentTime, nullptr, nullptr, nullptr) ==
         SQLITE_OK;
    for (const QByteArray& sql : {trigger("tarsin_history_added", "INSERT", "added", nullptr, "new"),
                                  trigger("tarsin_history_changed", "UPDATE", "changed", "old", "new"),
                                  trigger("tarsin_history_deleted", "DELETE", "deleted", "old", nullptr)})
        ok = ok && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    return ok;
}

bool SqliteHistory::changesRecords(sqlite3_stmt* stmt)
{
    return stmt && !sqlite3_stmt_readonly(stmt) && writesRows(sqlite3_sql(stmt));
}

bool SqliteHistory::writesRows(const char* sql)
{
    // The access record's entries change no record.
    if (sql && std::strstr(sql, "tarsin_access"))
        return false;
    // Not an index or a table of its own (the file's tuning makes those).
    QByteArray first;
    for (const char* c = sql; c && *c && first.size() < 8; ++c) {
        if (std::isalpha(static_cast<unsigned char>(*c)))
            first += char(std::tolower(static_cast<unsigned char>(*c)));
        else if (!first.isEmpty())
            break;
    }
    return first == "insert" || first == "update" || first == "delete" || first == "replace" || first == "with";
}

bool SqliteHistory::missesTables(const char* message)
{
    return message && QByteArray(message).startsWith("no such table") && QByteArray(message).contains(changesTable);
}

bool SqliteHistory::createTables(sqlite3* db)
{
    // Field values keep the type they had in the record: the columns declare none.
    static const char sql[] =
        "CREATE TABLE IF NOT EXISTS main.tarsin_history (id INTEGER PRIMARY KEY, record INTEGER NOT NULL, "
        "at TEXT NOT NULL, who TEXT NOT NULL, how TEXT NOT NULL, kind TEXT NOT NULL);"
        "CREATE INDEX IF NOT EXISTS main.tarsin_history_record ON tarsin_history (record, id);"
        "CREATE TABLE IF NOT EXISTS main.tarsin_history_fields (change INTEGER NOT NULL, field TEXT NOT NULL, "
        "old, new, PRIMARY KEY (change, field)) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS main.tarsin_history_bin (change INTEGER PRIMARY KEY, record INTEGER NOT NULL);";
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}
