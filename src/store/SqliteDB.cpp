/*
 * Forwards each database call to the one engine held in m_engine: a SqliteEngine after open(), a
 * PgDB after openServer(). m_team records which of the two it is, and the downcasts below rely on
 * it, so the two members must change together. Until an engine is set, calls answer with false,
 * zero or an empty result. close() shuts the engine but keeps the object, so having an engine does
 * not mean being open.
 */
#include "store/SqliteDB.h"

#include "store/PgDB.h"
#include "store/SqliteEngine.h"

SqliteDB::SqliteDB() = default;

SqliteDB::~SqliteDB()
{
    close();
}

// The new engine is installed after it has opened. On failure the earlier engine stays, already
// closed, and m_team still matches it.
bool SqliteDB::open(const QString& path, bool allowCreate)
{
    close();
    auto engine = std::make_unique<SqliteEngine>();
    if (!engine->open(path, allowCreate))
        return false;
    m_engine = std::move(engine);
    m_team = false;
    return true;
}

bool SqliteDB::openServer(const QString& connection)
{
    close();
    auto engine = std::make_unique<PgDB>();
    const bool opened = engine->open(connection);
    // Kept even when the server is not there, so lastError() can say why.
    m_engine = std::move(engine);
    m_team = true;
    return opened;
}

bool SqliteDB::isOpen() const
{
    return m_engine && m_engine->isOpen();
}

bool SqliteDB::execute(const QString& sql, const QVariantList& params)
{
    return m_engine && m_engine->execute(sql, params, nullptr);
}

bool SqliteDB::execute(const QString& sql, const QVariantList& params, qint64* changedRows)
{
    // Cleared here because without an engine the call below is skipped, and SqliteEngine returns
    // before clearing it when it is closed.
    if (changedRows)
        *changedRows = 0;
    return m_engine && m_engine->execute(sql, params, changedRows);
}

SqliteDataset SqliteDB::query(const QString& sql, const QVariantList& params)
{
    if (!m_engine)
        return {};
    return SqliteDataset(m_engine->query(sql, params));
}

SqliteDataset SqliteDB::walk(const QString& sql, const QVariantList& params)
{
    if (!m_engine)
        return {};
    return SqliteDataset(m_engine->walk(sql, params));
}

void SqliteDB::close()
{
    if (m_engine)
        m_engine->close();
}

bool SqliteDB::checkpoint(int waitMilliseconds)
{
    return m_engine && m_engine->checkpoint(waitMilliseconds);
}

bool SqliteDB::backupTo(const QString& path)
{
    return m_engine && m_engine->backupTo(path);
}

qint64 SqliteDB::changeCount() const
{
    return m_engine ? m_engine->changeCount() : 0;
}

QString SqliteDB::where() const
{
    return m_engine ? m_engine->where() : QString();
}

QString SqliteDB::lastError() const
{
    return m_engine ? m_engine->lastError() : QString();
}

bool SqliteDB::withApplicantLocked(const QString& yps, const QString& tel, const std::function<bool()>& body)
{
    return m_engine && m_engine->withApplicantLocked(yps, tel, body);
}

bool SqliteDB::beginGroup()
{
    return m_engine && m_engine->beginGroup();
}

// With no engine there is no group to end, which counts as success, just as SqliteEngine returns
// true on a thread that has no group open.
bool SqliteDB::endGroup()
{
    return !m_engine || m_engine->endGroup();
}

bool SqliteDB::openServerLike(const SqliteDB& other)
{
    // Must come before the cast: m_team is what proves that the other engine is a PgDB.
    if (!other.m_team || !other.m_engine)
        return false;
    return openServer(static_cast<PgDB*>(other.m_engine.get())->connectionString());
}

const SqlDialect& SqliteDB::dialect() const
{
    return m_engine ? m_engine->dialect() : SqlDialect::sqlite();
}

bool SqliteDB::connectionLost() const
{
    return m_engine && m_engine->connectionLost();
}

// Null for a server, and also for a file engine that has been closed.
sqlite3* SqliteDB::handle() const
{
    return m_team || !m_engine ? nullptr : static_cast<SqliteEngine*>(m_engine.get())->handle();
}

int SqliteDB::backendPid() const
{
    return m_team && m_engine ? static_cast<PgDB*>(m_engine.get())->backendPid() : 0;
}
