#include "store/SqliteEngine.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QThread>
#include <limits>
#include <utility>
#include <vector>

#include "common/PrivateFiles.h"
#include "store/BackgroundTuning.h"
#include "store/BoundValue.h"
#include "store/DatabaseTuning.h"
#include "store/IdleCheckpoint.h"
#include "store/RecordChanges.h"
#include "store/RecordWriteLock.h"
#include "store/ReplacementFile.h"
#include "store/RecordStore.h"
#include "store/SqliteHistory.h"
#include "store/SqliteRows.h"
#include "store/StoreCommand.h"
#include "store/SqliteStatementCache.h"

namespace {

// Set while this thread's checkpoint holds the connection: it tries once and
// its caller decides how long to go on.
thread_local bool triesOnce = false;

// The converted texts of a statement's values, when its caller keeps them
// alive until the statement is reset: SQLite then reads them where they are
// instead of copying each one (an import binds nine per line).
using KeptValues = std::vector<QByteArray>;

// Binds one value; false when it cannot be bound (the caller then fails the
// whole statement). With kept, the bytes stay there and SQLite takes no copy.
bool bindValue(sqlite3_stmt* stmt, int index, const QVariant& value, KeptValues* kept)
{
    switch (BoundValue::classify(value)) {
        case BoundValue::Kind::Null:
            return sqlite3_bind_null(stmt, index) == SQLITE_OK;
        case BoundValue::Kind::Text: {
            QByteArray utf8 = value.toString().toUtf8();
            // A null data pointer would bind NULL, so empty text gets a literal "".
            if (utf8.isEmpty())
                return sqlite3_bind_text(stmt, index, "", 0, SQLITE_STATIC) == SQLITE_OK;
            if (kept) {
                kept->push_back(std::move(utf8));
                return sqlite3_bind_text64(stmt, index, kept->back().constData(), sqlite3_uint64(kept->back().size()),
                                           SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
            }
            return sqlite3_bind_text64(stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                       SQLITE_UTF8) == SQLITE_OK;
        }
        case BoundValue::Kind::Integer:
            return sqlite3_bind_int64(stmt, index, value.toLongLong()) == SQLITE_OK;
        case BoundValue::Kind::Real:
            return sqlite3_bind_double(stmt, index, value.toDouble()) == SQLITE_OK;
        case BoundValue::Kind::Bytes: {
            const QByteArray bytes = value.toByteArray();
            if (bytes.isEmpty())
                return sqlite3_bind_zeroblob(stmt, index, 0) == SQLITE_OK;
            return sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                       SQLITE_TRANSIENT) == SQLITE_OK;
        }
        case BoundValue::Kind::Unbindable:
            break;
    }
    return false;
}

// Binds params[*next ...] to the statement's placeholders in order and advances *next.
bool bindParams(sqlite3_stmt* stmt, const QVariantList& params, qsizetype* next, KeptValues* kept = nullptr)
{
    const int count = sqlite3_bind_parameter_count(stmt);
    if (params.size() - *next < count)
        return false;
    for (int i = 1; i <= count; ++i) {
        if (!bindValue(stmt, i, params.at((*next)++), kept))
            return false;
    }
    return true;
}

bool nothingFollows(const char* begin, const char* end)
{
    for (const char* p = begin; p < end; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';')
            return false;
    }
    return true;
}

}  // namespace

SqliteEngine::SqliteEngine() = default;

SqliteEngine::~SqliteEngine()
{
    close();
}

bool SqliteEngine::open(const QString& path, bool allowCreate)
{
    close();
    // SQLite turns an empty name into a private temporary database; the program
    // means a file, so an empty path names nothing.
    if (path.isEmpty())
        return false;

    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (allowCreate) {
        flags |= SQLITE_OPEN_CREATE;
        // SQLite would make the file 0644 less the umask, and its -wal and -shm
        // files after it; a file made here first is the user's alone.
        if (!path.startsWith(QLatin1Char(':')) && !path.startsWith(QLatin1String("file:")))
            PrivateFiles::makeFile(path);
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A handle comes back even on failure and must still be released.
        sqlite3_close_v2(db);
        return false;
    }
    // Another program writing the same file holds its write lock for one
    // transaction at most; a statement waits for it rather than fail at once.
    sqlite3_busy_handler(db, &SqliteEngine::lockBusy, nullptr);
    m_db = db;
    m_statements = std::make_shared<SqliteStatementCache>();
    return true;
}

bool SqliteEngine::makeHistoryTables(bool takeBackUnlessChanged)
{
    // The first change to record brings the history's tables, in the
    // transaction of that change when there is one. A transaction rolled back
    // takes them with it; the next change brings them again. Under a save
    // point they go again when the statement then changes no record
    // (keepHistoryTables).
    if (takeBackUnlessChanged &&
        sqlite3_exec(m_db, "SAVEPOINT tarsin_history_first", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    const bool made = SqliteHistory::createTables(m_db);
    m_historyTables.store(made);
    if (!made && takeBackUnlessChanged)
        keepHistoryTables(false);
    return made;
}

void SqliteEngine::keepHistoryTables(bool changed)
{
    if (!changed) {
        sqlite3_exec(m_db, "ROLLBACK TO tarsin_history_first", nullptr, nullptr, nullptr);
        m_historyTables.store(false);
    }
    sqlite3_exec(m_db, "RELEASE tarsin_history_first", nullptr, nullptr, nullptr);
}

bool SqliteEngine::madeHistoryTables(bool takeBackUnlessChanged)
{
    return m_history.load() && SqliteHistory::missesTables(sqlite3_errmsg(m_db)) &&
           makeHistoryTables(takeBackUnlessChanged);
}

bool SqliteEngine::readyForChange(sqlite3_stmt* stmt, bool takeBackUnlessChanged)
{
    // A statement prepared before its history tables were there is prepared
    // again at its step, where a missing table would fail it.
    return m_history.load() && !m_historyTables.load() && SqliteHistory::changesRecords(stmt) &&
           makeHistoryTables(takeBackUnlessChanged);
}

bool SqliteEngine::execute(const QString& sql, const QVariantList& params, qint64* changedRows)
{
    if (!m_db)
        return false;
    // The count of changed rows is the connection's: no other thread may run a
    // statement between the step and the read.
    sqlite3_mutex* connection = sqlite3_db_mutex(m_db);
    sqlite3_mutex_enter(connection);
    auto leave = qScopeGuard([connection] { sqlite3_mutex_leave(connection); });
    if (changedRows)
        *changedRows = 0;
    // A text of one statement run before comes prepared: neither converted
    // nor parsed again.
    sqlite3_stmt* kept = m_statements->take(sql);
    const QByteArray utf8 = kept ? QByteArray() : sql.toUtf8();
    const char* tail = utf8.constData();
    const char* const end = tail + utf8.size();
    qsizetype nextParam = 0;
    bool ranAny = false;
    // Outlives every statement below: each is reset, or finalized, before the
    // return.
    KeptValues keptValues;
    keptValues.reserve(size_t(params.size()));

    // The history's tables were made for the statement running now.
    bool firstTables = false;
    // A text may hold several statements; each runs to its end, and the first
    // failure stops the rest (what already ran stays committed).
    while (kept || tail < end) {
        sqlite3_stmt* stmt = std::exchange(kept, nullptr);
        // Only a text that is one statement is kept for the next run.
        bool whole = true;
        if (!stmt) {
            const char* rest = end;
            if (sqlite3_prepare_v2(m_db, tail, int(end - tail), &stmt, &rest) != SQLITE_OK) {
                sqlite3_finalize(stmt);
                stmt = nullptr;
                firstTables = madeHistoryTables(true);
                if (!firstTables || sqlite3_prepare_v2(m_db, tail, int(end - tail), &stmt, &rest) != SQLITE_OK) {
                    sqlite3_finalize(stmt);
                    if (firstTables)
                        keepHistoryTables(false);
                    return false;
                }
            }
            whole = tail == utf8.constData() && nothingFollows(rest, end);
            tail = rest;
        }
        if (!stmt)
            continue;  // only white space or a comment was left
        ranAny = true;
        firstTables = readyForChange(stmt, true) || firstTables;

        bool ok = bindParams(stmt, params, &nextParam, &keptValues);
        // Parameters left over for the last statement mean the caller and the text
        // disagree; refuse before it changes anything.
        if (ok && nextParam != params.size() && nothingFollows(tail, end))
            ok = false;
        int rc = SQLITE_ROW;
        while (ok && rc == SQLITE_ROW)
            rc = sqlite3_step(stmt);
        // A statement prepared before the history came meets its tables missing
        // when it is prepared again at its step; it ran nothing and runs again.
        if (ok && rc != SQLITE_DONE && rc != SQLITE_ROW && !firstTables && madeHistoryTables(true)) {
            firstTables = true;
            sqlite3_reset(stmt);
            rc = SQLITE_ROW;
            while (rc == SQLITE_ROW)
                rc = sqlite3_step(stmt);
        }
        ok = ok && rc == SQLITE_DONE;
        if (ok && changedRows && !sqlite3_stmt_readonly(stmt))
            *changedRows += sqlite3_changes64(m_db);
        if (std::exchange(firstTables, false))
            keepHistoryTables(ok && sqlite3_changes64(m_db) > 0);
        if (whole)
            m_statements->giveBack(sql, stmt);
        else
            sqlite3_finalize(stmt);
        if (!ok)
            return false;
    }
    // Parameters left over mean the caller and the statement disagree.
    return ranAny && nextParam == params.size();
}

std::unique_ptr<EngineRows> SqliteEngine::query(const QString& sql, const QVariantList& params)
{
    if (!m_db)
        return {};
    // A change to the records (an insert that gives back its id) makes the
    // history's tables as execute() does; no other statement may come between.
    sqlite3_mutex* connection = sqlite3_db_mutex(m_db);
    sqlite3_mutex_enter(connection);
    auto leave = qScopeGuard([connection] { sqlite3_mutex_leave(connection); });
    // A text run before comes prepared: neither converted nor parsed again.
    sqlite3_stmt* stmt = m_statements->take(sql);
    if (!stmt) {
        const QByteArray utf8 = sql.toUtf8();
        const char* const end = utf8.constData() + utf8.size();
        const char* rest = end;
        if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, &rest) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
            if (SqliteHistory::writesRows(utf8.constData()) && madeHistoryTables(false))
                sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, &rest);
        }
        if (!stmt)
            return {};
        // A record set stands for one statement: a second one after it is
        // refused rather than silently dropped.
        if (rest && rest < end) {
            sqlite3_stmt* extra = nullptr;
            const int rc = sqlite3_prepare_v2(m_db, rest, int(end - rest), &extra, nullptr);
            const bool hasExtra = rc != SQLITE_OK || extra;
            sqlite3_finalize(extra);
            if (hasExtra) {
                sqlite3_finalize(stmt);
                return {};
            }
        }
    }
    readyForChange(stmt, false);

    KeptValues keptValues;
    keptValues.reserve(size_t(params.size()));
    qsizetype nextParam = 0;
    const bool bound = bindParams(stmt, params, &nextParam, &keptValues) && nextParam == params.size();
    // The statement goes back to the cache when the set is closed, or is
    // finalized if the connection was closed meanwhile; its bound texts live
    // until then.
    std::weak_ptr<SqliteStatementCache> cache = m_statements;
    auto release = [cache, sql, kept = std::move(keptValues)](sqlite3_stmt* done) {
        if (const auto statements = cache.lock())
            statements->giveBack(sql, done);
        else
            sqlite3_finalize(done);
    };
    if (!bound) {
        release(stmt);
        return {};
    }
    return std::make_unique<SqliteRows>(stmt, std::move(release));
}

bool SqliteEngine::checkpoint(int waitMilliseconds)
{
    if (!m_db)
        return false;
    // A checkpoint that truncates the log would sit in the busy wait until every
    // reader is done, holding the connection all that time; it tries once here
    // and the caller's own wait decides how long to go on.
    sqlite3_mutex* connection = sqlite3_db_mutex(m_db);
    // Trying once: a long write on another thread holds the connection, and
    // the caller (the idle copy on the window's thread) must not wait for it.
    if (waitMilliseconds <= 0) {
        if (sqlite3_mutex_try(connection) != SQLITE_OK)
            return false;
    } else {
        sqlite3_mutex_enter(connection);
    }
    triesOnce = true;
    auto leave = qScopeGuard([connection] {
        triesOnce = false;
        sqlite3_mutex_leave(connection);
    });
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        int logFrames = 0;
        int copiedFrames = 0;
        const int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &copiedFrames);
        if (rc == SQLITE_OK)
            return true;
        // Readers are short (a page of rows, a few new telephone numbers): the
        // log can be copied back as soon as they are done.
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waited.elapsed() >= waitMilliseconds)
            return false;
        // Other threads' statements get the connection while this one waits.
        sqlite3_mutex_leave(connection);
        QThread::msleep(2);
        sqlite3_mutex_enter(connection);
    }
}

void SqliteEngine::holdCheckpoints(bool hold)
{
    if (!m_db)
        return;
    sqlite3_mutex* connection = sqlite3_db_mutex(m_db);
    sqlite3_mutex_enter(connection);
    auto leave = qScopeGuard([connection] { sqlite3_mutex_leave(connection); });
    if (hold && m_longWrites++ == 0) {
        // The size in force now (the program's tuning or the engine's own), to
        // come back to.
        sqlite3_stmt* stmt = nullptr;
        m_checkpointPages = DatabaseTuning::defaultCheckpointPages;
        if (sqlite3_prepare_v2(m_db, "PRAGMA wal_autocheckpoint", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            m_checkpointPages = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        int pageBytes = 4096;
        if (sqlite3_prepare_v2(m_db, "PRAGMA page_size", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            pageBytes = qMax(512, sqlite3_column_int(stmt, 0));
        sqlite3_finalize(stmt);
        const qint64 pages = RecordStore::longWriteLogBytes / pageBytes;
        sqlite3_wal_autocheckpoint(m_db, int(qMax<qint64>(pages, m_checkpointPages)));
    } else if (!hold && m_longWrites > 0 && --m_longWrites == 0) {
        sqlite3_wal_autocheckpoint(m_db, m_checkpointPages);
    }
}

bool SqliteEngine::beginSecureErase()
{
    QMutexLocker lock(&m_erasingLock);
    if (!m_db)
        return false;
    if (m_erasing == 0 && !m_erasePending) {
        sqlite3_stmt* ask = nullptr;
        m_secureDeleteBefore = 0;
        if (sqlite3_prepare_v2(m_db, "PRAGMA secure_delete", -1, &ask, nullptr) == SQLITE_OK &&
            sqlite3_step(ask) == SQLITE_ROW)
            m_secureDeleteBefore = sqlite3_column_int(ask, 0);
        sqlite3_finalize(ask);
        if (sqlite3_exec(m_db, "PRAGMA secure_delete = ON", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
    }
    ++m_erasing;
    return true;
}

bool SqliteEngine::endSecureErase(int waitMilliseconds)
{
    QMutexLocker lock(&m_erasingLock);
    if (!m_db)
        return false;
    if (m_erasing > 0 && --m_erasing > 0)
        return true;
    m_erasePending = true;
    // The rewrite leaves no free page and builds every page afresh, so an
    // older copy of a value in a page's unused space (from a write made
    // before secure deletion was on) goes too. Its frames in the log are the
    // newest of every page: the truncating copy after it takes them alone and
    // empties the log, older frames with it.
    const bool settled = runWhenIdle("VACUUM", waitMilliseconds) && checkpoint(waitMilliseconds);
    if (!settled)
        return false;
    m_erasePending = false;
    if (!m_secureDeleteBefore)
        sqlite3_exec(m_db, "PRAGMA secure_delete = OFF", nullptr, nullptr, nullptr);
    return true;
}

bool SqliteEngine::runWhenIdle(const char* sql, int waitMilliseconds)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        sqlite3_mutex* connection = sqlite3_db_mutex(m_db);
        sqlite3_mutex_enter(connection);
        // A walk of another thread still stepping, or a transaction open.
        bool busy = !sqlite3_get_autocommit(m_db);
        for (sqlite3_stmt* s = sqlite3_next_stmt(m_db, nullptr); s && !busy; s = sqlite3_next_stmt(m_db, s))
            busy = sqlite3_stmt_busy(s);
        bool ok = false;
        if (!busy) {
            // Another program's lock: tried once here, the wait is this loop's.
            triesOnce = true;
            const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
            triesOnce = false;
            ok = rc == SQLITE_OK;
            busy = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
        }
        sqlite3_mutex_leave(connection);
        if (ok)
            return true;
        if (!busy || waited.elapsed() >= waitMilliseconds)
            return false;
        // Other threads' statements get the connection meanwhile.
        QThread::msleep(2);
    }
}

int SqliteEngine::lockBusy(void*, int tries)
{
    // Each lock the statement asks for starts its own wait.
    thread_local QElapsedTimer waiting;
    if (triesOnce || !StoreCommand::mayWaitForLock())
        return 0;
    if (tries == 0)
        waiting.start();
    const qint64 left = RecordStore::lockWaitMilliseconds - waiting.elapsed();
    if (left <= 0) {
        StoreCommand::noteLockWaitedOut();
        return 0;
    }
    // Short naps first: another program's transaction is mostly short.
    sqlite3_sleep(int(qMin<qint64>(left, tries < 5 ? qint64(1) << tries : 25)));
    return 1;
}

void SqliteEngine::watchChanges(RecordChanges& changes)
{
    if (m_db)
        sqlite3_update_hook(m_db, &SqliteEngine::rowWritten, &changes);
}

void SqliteEngine::rowWritten(void* changes, int op, const char*, const char* table, long long rowid)
{
    if (op != SQLITE_DELETE && qstrcmp(table, "main_qvzt_com") == 0)
        static_cast<RecordChanges*>(changes)->noteWritten(rowid);
}

void SqliteEngine::close()
{
    if (!m_db)
        return;
    // A first start's index build ends before the file it builds on goes.
    m_tuning.reset();
    // The engine copies the log back itself only when the last connection to the
    // file closes; another program reading the file would leave it behind.
    checkpoint(0);
    m_statements->clear();
    m_statements.reset();
    // A record set still alive may outlive the store that was told of its writes.
    sqlite3_update_hook(m_db, nullptr, nullptr);
    // close_v2: a record set still alive keeps the connection until it is closed,
    // instead of the close failing and leaking the handle.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_history.store(false);
    m_historyTables.store(false);
}

bool SqliteEngine::backupTo(const QString& path)
{
    if (!m_db || path.isEmpty())
        return false;
    const QFileInfo target(path);

    // Replacing the file this connection works on would cut it off from its own data.
    const char* ownName = sqlite3_db_filename(m_db, "main");
    if (ownName && *ownName) {
        const QString own = QFileInfo(QString::fromUtf8(ownName)).canonicalFilePath();
        if (!own.isEmpty() && own == target.canonicalFilePath())
            return false;
    }

    // Written beside the target and moved over it only when the copy is complete.
    ReplacementFile copy(path);
    if (!copy.isValid())
        return false;
    const QString tempPath = copy.path();

    sqlite3* dest = nullptr;
    bool ok = sqlite3_open_v2(tempPath.toUtf8().constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                              nullptr) == SQLITE_OK;
    // The copy's own rollback journal stays in memory: a copy that fails (a
    // full disk) would leave its journal beside the target, and a copy is
    // thrown away whole rather than rolled back.
    ok = ok && sqlite3_exec(dest, "pragma journal_mode = memory", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_backup* backup = sqlite3_backup_init(dest, "main", m_db, "main");
        ok = backup != nullptr;
        if (backup) {
            // One step over all pages: the source is locked for the whole copy, so
            // writes from other threads wait and the copy is one consistent state.
            ok = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
            ok = sqlite3_backup_finish(backup) == SQLITE_OK && ok;
        }
    }
    // The copy was synced by its own commit; closing releases it before the move.
    ok = sqlite3_close_v2(dest) == SQLITE_OK && ok;
    if (!ok)
        return false;

    return copy.replaceTarget();
}

qint64 SqliteEngine::changeCount() const
{
    if (!m_db)
        return 0;
    // Rows written on the connection from any thread since it was opened. The
    // window's thread asks while writes pause (IdleCheckpoint); a long write
    // on a worker (a cleaning's run, the file's rewrite) holds the connection,
    // and waiting for it would stop the window: one more than last told
    // stands for "still writing".
    sqlite3_mutex* connection = sqlite3_db_mutex(m_db);
    if (sqlite3_mutex_try(connection) != SQLITE_OK)
        return m_lastChangeCount.load() + 1;
    const qint64 count = sqlite3_total_changes64(m_db);
    sqlite3_mutex_leave(connection);
    m_lastChangeCount.store(count);
    return count;
}

QString SqliteEngine::where() const
{
    const char* name = m_db ? sqlite3_db_filename(m_db, "main") : nullptr;
    return name ? QDir::toNativeSeparators(QString::fromUtf8(name)) : QString();
}

QString SqliteEngine::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
}

bool SqliteEngine::beginWriting(sqlite3_mutex* connection)
{
    QElapsedTimer waited;
    for (;;) {
        if (sqlite3_exec(m_db, "begin immediate", nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        if (sqlite3_extended_errcode(m_db) != SQLITE_BUSY_SNAPSHOT || !StoreCommand::mayWaitForLock())
            return false;
        if (!waited.isValid()) {
            waited.start();
            ++m_olderReadWaits;
        } else if (waited.elapsed() >= RecordStore::lockWaitMilliseconds) {
            StoreCommand::noteLockWaitedOut();
            return false;
        }
        sqlite3_mutex_leave(connection);
        QThread::msleep(1);
        sqlite3_mutex_enter(connection);
        // Another thread's statement may have begun a transaction meanwhile.
        if (inTransaction())
            return false;
    }
}

bool SqliteEngine::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

bool SqliteEngine::withApplicantLocked(const QString&, const QString&, const std::function<bool()>& body)
{
    if (m_groupThread.load() == QThread::currentThread()) {
        // The group holds both locks already. A group the engine rolled back by
        // itself (a full disk, a trigger's RAISE(ROLLBACK)) keeps nothing, so no
        // later call in it may count as kept.
        if (!inTransaction())
            return false;
        // A call that fails leaves nothing behind, as it would by itself: a
        // statement failing part-way may keep what it did so far. No other
        // thread's statement may fall between the save point and its end.
        sqlite3_mutex* connection = sqlite3_db_mutex(m_db);
        sqlite3_mutex_enter(connection);
        auto leave = qScopeGuard([connection] { sqlite3_mutex_leave(connection); });
        if (!execute(QStringLiteral("savepoint applicant"), {}, nullptr))
            return false;
        const bool ok = body();
        if (!inTransaction())
            return false;
        if (!ok)
            execute(QStringLiteral("rollback to applicant"), {}, nullptr);
        return execute(QStringLiteral("release applicant"), {}, nullptr) && ok;
    }
    // Writers of this process wait for each other here, another program's in the
    // file's write lock, which "begin immediate" takes before the count reads:
    // count and write see one state of the file.
    QMutexLocker lock(&RecordWriteLock::mutex());
    if (!m_db)
        return false;
    // The connection serves this thread alone until the body's writes are
    // committed: another thread's statement would otherwise join them and be
    // kept or rolled back with them.
    sqlite3_mutex* connection = sqlite3_db_mutex(m_db);
    sqlite3_mutex_enter(connection);
    auto leave = qScopeGuard([connection] { sqlite3_mutex_leave(connection); });
    // Inside a transaction the caller began, its commit decides.
    if (!sqlite3_get_autocommit(m_db))
        return body();
    // The count and the write in one transaction, whose commit is the last word:
    // a constraint checked only at commit refuses writes whose statements ran.
    if (!beginWriting(connection))
        return false;
    bool ok = body();
    ok = ok && execute(QStringLiteral("commit"), {}, nullptr);
    // A refused commit leaves the transaction open.
    if (!sqlite3_get_autocommit(m_db))
        execute(QStringLiteral("rollback"), {}, nullptr);
    return ok;
}

void SqliteEngine::settleIn(RecordStore& face)
{
    // The program's own file records its changes; any other stays as it is.
    if (!m_history.load() && DatabaseTuning::holdsRecordTable(face))
        m_history.store(SqliteHistory::install(m_db));
    if (!m_tuning) {
        m_tuning = std::make_unique<BackgroundTuning>(face, where());
        m_tuning->start();
    }
    if (!m_idle)
        m_idle = std::make_unique<IdleCheckpoint>(face);
}

bool SqliteEngine::isSettled() const
{
    return !m_tuning || m_tuning->isDone();
}

bool SqliteEngine::transaction(const std::function<bool()>& body)
{
    if (!m_db)
        return false;
    // The connection serves this thread alone meanwhile: another thread's
    // statement would otherwise join the transaction or end it.
    sqlite3_mutex* connection = sqlite3_db_mutex(m_db);
    sqlite3_mutex_enter(connection);
    auto leave = qScopeGuard([connection] { sqlite3_mutex_leave(connection); });
    if (!sqlite3_get_autocommit(m_db) || !beginWriting(connection))
        return false;
    if (body() && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

bool SqliteEngine::beginGroup()
{
    if (!m_db)
        return false;
    RecordWriteLock::mutex().lock();
    sqlite3_mutex* connection = sqlite3_db_mutex(m_db);
    sqlite3_mutex_enter(connection);
    const bool begun = !inTransaction() && beginWriting(connection);
    sqlite3_mutex_leave(connection);
    if (!begun) {
        RecordWriteLock::mutex().unlock();
        return false;
    }
    m_groupThread.store(QThread::currentThread());
    return true;
}

bool SqliteEngine::endGroup()
{
    if (m_groupThread.load() != QThread::currentThread())
        return true;
    m_groupThread.store(nullptr);
    auto unlock = qScopeGuard([] { RecordWriteLock::mutex().unlock(); });
    // Rolled back by the engine on the way: nothing of it was kept.
    if (!inTransaction())
        return false;
    if (execute(QStringLiteral("commit"), {}, nullptr))
        return true;
    // A refused commit leaves the transaction open.
    if (inTransaction())
        execute(QStringLiteral("rollback"), {}, nullptr);
    return false;
}

const SqlDialect& SqliteEngine::dialect() const
{
    return SqlDialect::sqlite();
}
