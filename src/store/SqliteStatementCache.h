#pragma once

#include <QMutex>
#include <QString>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The statements the embedded file runs again and again (each import line's
// count and write, an editor's save) kept prepared: parsing a statement costs
// more than running it against the applicant index. A statement is taken out
// while in use, so two threads never share one, and given back once done.
// Once full, the statement used longest ago makes room for the one given back:
// a connection that ran many different statements before (the window's, by the
// time the user imports) still keeps the ones it runs now.
class SqliteStatementCache {
public:
    SqliteStatementCache() = default;
    ~SqliteStatementCache();
    SqliteStatementCache(const SqliteStatementCache&) = delete;
    SqliteStatementCache& operator=(const SqliteStatementCache&) = delete;

    // The kept statement for this text, now the caller's; null when none is kept.
    // Looked up by the text as the caller wrote it, so a hit costs no conversion.
    sqlite3_stmt* take(const QString& sql);
    // Resets stmt, a statement prepared from exactly sql, and keeps it as the
    // latest used, finalizing the one used longest ago when the cache is full;
    // finalizes stmt instead when the cache already holds one for sql.
    void giveBack(const QString& sql, sqlite3_stmt* stmt);
    // Finalizes every kept statement; before the connection closes.
    void clear();

    // Statements kept at most: the few the program repeats, not every search.
    static constexpr size_t capacity = 32;

private:
    QMutex m_lock;
    // Oldest use first; searched from the newest end, where the hot ones are.
    std::vector<std::pair<QString, sqlite3_stmt*>> m_kept;
};
