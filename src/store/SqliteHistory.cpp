#include "store/SqliteHistory.h"

#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>
#include <QByteArray>
#include <QString>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>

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
    // The name lives as long as the connection.
    const auto* user = static_cast<const QByteArray*>(sqlite3_user_data(context));
    sqlite3_result_text(context, user->constData(), int(user->size()), SQLITE_STATIC);
}

QByteArray timeText(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
}

void currentTime(sqlite3_context* context, int, sqlite3_value**)
{
    if (Clock::isPinned()) {
        resultText(context, timeText(Clock::now()));
        return;
    }
    // The local time's text changes once a second, and telling it takes longer
    // than the rest of a change's row: an import's lines share it.
    thread_local qint64 second = -1;
    thread_local QByteArray text;
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (now != second) {
        text = timeText(QDateTime::fromSecsSinceEpoch(now));
        second = now;
    }
    resultText(context, text);
}

// The value as JSON: numbers stay numbers, so a value keeps its stored type.
void appendJson(QByteArray& out, sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
        case SQLITE_NULL:
            out += "null";
            return;
        case SQLITE_INTEGER:
            out += QByteArray::number(qlonglong(sqlite3_value_int64(value)));
            return;
        case SQLITE_FLOAT: {
            const double number = sqlite3_value_double(value);
            if (std::isfinite(number)) {
                out += QByteArray::number(number, 'g', 17);
                return;
            }
            break;  // no JSON number: kept as its text
        }
        default:
            break;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int size = sqlite3_value_bytes(value);
    out += '"';
    for (int i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    out += '"';
}

// Whether a field's value before and after differ, as "IS NOT" tells it.
bool differs(sqlite3_value* before, sqlite3_value* after)
{
    const int type = sqlite3_value_type(before);
    if (type != sqlite3_value_type(after))
        return true;
    switch (type) {
        case SQLITE_NULL:
            return false;
        case SQLITE_INTEGER:
            return sqlite3_value_int64(before) != sqlite3_value_int64(after);
        case SQLITE_FLOAT:
            return sqlite3_value_double(before) != sqlite3_value_double(after);
        default: {
            const void* a = type == SQLITE_BLOB ? sqlite3_value_blob(before) : sqlite3_value_text(before);
            const int aSize = sqlite3_value_bytes(before);
            const void* b = type == SQLITE_BLOB ? sqlite3_value_blob(after) : sqlite3_value_text(after);
            const int bSize = sqlite3_value_bytes(after);
            return aSize != bSize || (aSize > 0 && std::memcmp(a, b, size_t(aSize)) != 0);
        }
    }
}

// tarsin_fields(nine values before, nine after): the change's fields as one
// JSON object, {"tel": [old, new], ...} for each field whose value differs;
// NULL when none does. One value in the change's own row, where a row per
// field would cost each commit its own pages.
void changedFields(sqlite3_context* context, int count, sqlite3_value** values)
{
    constexpr int fieldCount = int(std::size(fields));
    if (count != 2 * fieldCount) {
        sqlite3_result_error(context, "tarsin_fields takes the nine values before and after", -1);
        return;
    }
    // Set for an update's function: a cleaning leaves out the personal values it took away.
    const bool cleaning = sqlite3_user_data(context) && std::strcmp(ChangeCommand::current(), ChangeCommand::clean) == 0;
    QByteArray json;
    json.reserve(256);
    for (int f = 0; f < fieldCount; ++f) {
        sqlite3_value* before = values[f];
        sqlite3_value* after = values[fieldCount + f];
        if (!differs(before, after))
            continue;
        json += json.isEmpty() ? "{\"" : ",\"";
        json += fields[f];
        json += "\":[";
        if (cleaning && isPersonal(fields[f]))
            json += "null";
        else
            appendJson(json, before);
        json += ',';
        appendJson(json, after);
        json += ']';
    }
    if (json.isEmpty()) {
        sqlite3_result_null(context);
        return;
    }
    json += '}';
    resultText(context, json);
}

// The nine fields of a row ("old" or "new"), or nine NULLs for none.
QByteArray values(const char* row)
{
    QByteArray list;
    for (const char* field : fields) {
        if (field != fields[0])
            list += ", ";
        list += row ? QByteArray(row) + "." + field : QByteArray("NULL");
    }
    return list;
}

// One trigger: the change's row, its fields in it.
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
    // An update names its function apart: a cleaning (清理) is recorded
    // without the personal values it took away.
    sql += " BEGIN INSERT INTO tarsin_history (record, at, who, how, kind, fields) VALUES (" + record +
           ", tarsin_now(), tarsin_user(), tarsin_command(), '" + kind + "', " +
           (before && after ? "tarsin_changed_fields(" : "tarsin_fields(") + values(before) + ", " + values(after) +
           ")); ";
    // A deleted record waits in the bin, its values those of its change (the
    // row just inserted: within a trigger the last one is the trigger's own).
    if (!after)
        sql += "INSERT INTO tarsin_history_bin (change, record) VALUES (last_insert_rowid(), " + record + "); ";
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
    static char update[] = "update";
    ok = ok && sqlite3_create_function_v2(db, "tarsin_fields", 18, flags, nullptr, changedFields, nullptr, nullptr,
                                          nullptr) == SQLITE_OK;
    ok = ok && sqlite3_create_function_v2(db, "tarsin_changed_fields", 18, flags, update, changedFields, nullptr,
                                          nullptr, nullptr) == SQLITE_OK;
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
    if (!message)
        return false;
    const QByteArray text(message);
    if (text.startsWith("no such table"))
        return text.contains(changesTable);
    // A history kept by an older program: its changes' fields still in rows of their own.
    return (text.startsWith("no such column") || text.contains("has no column named")) && text.contains("fields");
}

namespace {

bool answersYes(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    bool yes = false;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        yes = sqlite3_column_int(stmt, 0) != 0;
    sqlite3_finalize(stmt);
    return yes;
}

// A history that an older program kept holds each change's fields in rows of
// tarsin_history_fields: they move into their change's row, and the table is
// left empty (an older program writing the file again fills it; the next
// change moves its rows again).
bool upgradeFields(sqlite3* db)
{
    if (!answersYes(db, "SELECT count(*) FROM pragma_table_info('tarsin_history', 'main') WHERE name = 'fields'") &&
        sqlite3_exec(db, "ALTER TABLE main.tarsin_history ADD COLUMN fields", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    if (!answersYes(
            db, "SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND name = 'tarsin_history_fields'") ||
        !answersYes(db, "SELECT EXISTS (SELECT 1 FROM main.tarsin_history_fields)"))
        return true;
    static const char move[] =
        "UPDATE main.tarsin_history SET fields = (SELECT json_group_object(f.field, json_array(f.old, f.new)) "
        "FROM main.tarsin_history_fields f WHERE f.change = tarsin_history.id) "
        "WHERE id IN (SELECT change FROM main.tarsin_history_fields);"
        "DELETE FROM main.tarsin_history_fields;";
    return sqlite3_exec(db, move, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

bool SqliteHistory::createTables(sqlite3* db)
{
    // Field values keep the type they had in the record: JSON numbers stay numbers.
    static const char sql[] =
        "CREATE TABLE IF NOT EXISTS main.tarsin_history (id INTEGER PRIMARY KEY, record INTEGER NOT NULL, "
        "at TEXT NOT NULL, who TEXT NOT NULL, how TEXT NOT NULL, kind TEXT NOT NULL, fields);"
        "CREATE INDEX IF NOT EXISTS main.tarsin_history_record ON tarsin_history (record, id);"
        "CREATE TABLE IF NOT EXISTS main.tarsin_history_bin (change INTEGER PRIMARY KEY, record INTEGER NOT NULL);";
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK && upgradeFields(db);
}
