#include "store/RecordStore.h"

#include <pwd.h>
#include <unistd.h>

#include "common/Clock.h"
#include "store/AccessRecord.h"
#include "store/OwnConnections.h"
#include "store/PgEngine.h"
#include "store/RecordChanges.h"
#include "store/SqliteEngine.h"

RecordStore::RecordStore()
    : m_own(std::make_shared<OwnConnections>()), m_changes(new RecordChanges(m_own)),
      m_access(std::make_unique<AccessRecord>(*this))
{
}

RecordStore::~RecordStore()
{
    m_access.reset();
    close();
    replaceEngine(nullptr);
}

// The order matters: the old engine leaves the registry and the watch moves on before the
// assignment destroys it, so neither is left with a pointer to a dead engine. Null just drops the
// current engine.
void RecordStore::replaceEngine(std::unique_ptr<StoreEngine> engine)
{
    if (m_engine)
        m_own->remove(m_engine.get());
    m_changes->setEngine(engine.get());
    m_engine = std::move(engine);
    if (m_engine)
        m_own->add(m_engine.get());
}

// On failure the former engine stays in place but closed, and m_team keeps its value, so the two
// still match.
bool RecordStore::open(const QString& path, bool allowCreate)
{
    close();
    m_side.reset();
    auto engine = std::make_unique<SqliteEngine>();
    if (!engine->open(path, allowCreate))
        return false;
    replaceEngine(std::move(engine));
    m_team = false;
    return true;
}

bool RecordStore::openServer(const QString& connection)
{
    close();
    auto engine = std::make_unique<PgEngine>();
    const bool opened = engine->open(connection);
    engine->closeWhenIdle(idleCloseMilliseconds);
    // Kept even when the server is not there, so lastError() can say why.
    replaceEngine(std::move(engine));
    m_team = true;
    // Connects only when a read comes; one program, so its notices count as ours.
    auto side = std::make_unique<PgEngine>();
    side->setApplicationName(QByteArrayLiteral("tarsin-reader"));
    side->openLater(connection);
    side->closeWhenIdle(sideIdleMilliseconds);
    m_side = std::make_unique<RecordStore>();
    // The registry is shared before the engine goes in, since replaceEngine() adds the engine to
    // whichever registry m_own names then.
    m_side->m_own = m_own;
    m_side->m_changes->m_own = m_own;
    m_side->replaceEngine(std::move(side));
    // Set by hand because openServer() would give the side store a side store of its own; without
    // one, its sideReads() is itself.
    m_side->m_team = true;
    return opened;
}

bool RecordStore::isOpen() const
{
    return m_engine && m_engine->isOpen();
}

bool RecordStore::execute(const QString& sql, const QVariantList& params)
{
    return m_engine && m_engine->execute(sql, params, nullptr);
}

bool RecordStore::execute(const QString& sql, const QVariantList& params, qint64* changedRows)
{
    // Zeroed first, so the caller reads 0 even when no engine is there.
    if (changedRows)
        *changedRows = 0;
    return m_engine && m_engine->execute(sql, params, changedRows);
}

StoreRows RecordStore::query(const QString& sql, const QVariantList& params)
{
    if (!m_engine)
        return {};
    return StoreRows(m_engine->query(sql, params));
}

StoreRows RecordStore::walk(const QString& sql, const QVariantList& params)
{
    if (!m_engine)
        return {};
    return StoreRows(m_engine->walk(sql, params));
}

void RecordStore::close()
{
    // Entries of the access record added before still reach this database.
    if (m_access)
        m_access->waitForDone();
    if (m_side)
        m_side->close();
    if (m_engine)
        m_engine->close();
}

bool RecordStore::checkpoint(int waitMilliseconds)
{
    return m_engine && m_engine->checkpoint(waitMilliseconds);
}

RecordStore::LongWrite::LongWrite(RecordStore& db) : m_db(db)
{
    if (m_db.m_engine)
        m_db.m_engine->holdCheckpoints(true);
}

RecordStore::LongWrite::~LongWrite()
{
    if (m_db.m_engine)
        m_db.m_engine->holdCheckpoints(false);
}

bool RecordStore::beginSecureErase()
{
    return m_engine && m_engine->beginSecureErase();
}

bool RecordStore::endSecureErase(int waitMilliseconds)
{
    return m_engine && m_engine->endSecureErase(waitMilliseconds);
}

bool RecordStore::backupTo(const QString& path)
{
    return m_engine && m_engine->backupTo(path);
}

qint64 RecordStore::changeCount() const
{
    return m_engine ? m_engine->changeCount() : 0;
}

QString RecordStore::where() const
{
    return m_engine ? m_engine->where() : QString();
}

QString RecordStore::lastError() const
{
    return m_engine ? m_engine->lastError() : QString();
}

bool RecordStore::withApplicantLocked(const QString& yps, const QString& tel, const std::function<bool()>& body)
{
    return m_engine && m_engine->withApplicantLocked(yps, tel, body);
}

void RecordStore::settleIn()
{
    if (m_engine)
        m_engine->settleIn(*this);
}

bool RecordStore::behindPooler() const
{
    return m_engine && m_engine->behindPooler();
}

AccountRights RecordStore::accountRights()
{
    return m_engine ? m_engine->accountRights() : AccountRights();
}

bool RecordStore::isSettled() const
{
    // Without an engine nothing is pending, so this is true where the other queries give false.
    return !m_engine || m_engine->isSettled();
}

bool RecordStore::transaction(const std::function<bool()>& body)
{
    return m_engine && m_engine->transaction(body);
}

bool RecordStore::beginGroup()
{
    return m_engine && m_engine->beginGroup();
}

bool RecordStore::endGroup()
{
    return !m_engine || m_engine->endGroup();
}

bool RecordStore::openServerLike(const RecordStore& other)
{
    // m_team is true only beside a PgEngine, which is what makes the cast below valid.
    if (!other.m_team || !other.m_engine || &other == this)
        return false;
    const QString connection = static_cast<PgEngine*>(other.m_engine.get())->connectionString();
    // One program: the notices of either connection are its own.
    replaceEngine(nullptr);
    m_side.reset();
    // Changed only once the old engine is gone, as replaceEngine() must remove it from the
    // registry it was added to.
    m_own = other.m_own;
    m_changes->m_own = m_own;
    return openServer(connection);
}

const SqlDialect& RecordStore::dialect() const
{
    return m_engine ? m_engine->dialect() : SqlDialect::sqlite();
}

bool RecordStore::connectionLost() const
{
    return m_engine && m_engine->connectionLost();
}

bool RecordStore::writeRefused() const
{
    return m_engine && m_engine->writeRefused();
}

namespace {

// The operating system's name of the user running the program.
QString osUserName()
{
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    const QString fromEnvironment = qEnvironmentVariable("USER");
    return fromEnvironment.isEmpty() ? QString::number(qulonglong(getuid())) : fromEnvironment;
}

}  // namespace

bool RecordStore::addAccessEntry(const QString& command, qint64 records)
{
    if (!m_engine)
        return false;
    if (m_team)
        return execute(QStringLiteral("select tarsin_access_add(?, ?)"), {command, records});
    const QString insert = QStringLiteral("insert into tarsin_access (at, who, command, records) values (?, ?, ?, ?)");
    const QVariantList entry{Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), osUserName(), command,
                             records};
    if (execute(insert, entry))
        return true;
    // Made at the first entry, so the first-start file stays as it was; only
    // then, since a table statement wants the file's write lock even where the
    // table is there.
    if (accessTableMade())
        return false;
    return execute(QStringLiteral("create table if not exists tarsin_access (id integer primary key, "
                                  "at text not null, who text not null, command text not null, "
                                  "records integer not null)")) &&
           execute(insert, entry);
}

StoreRows RecordStore::accessEntries()
{
    if (m_team)
        return query(QStringLiteral("select to_char(at, 'YYYY-MM-DD HH24:MI:SS') as at, who, command, records "
                                    "from tarsin_access order by id desc"));
    // A file without entries has no table yet: no rows, and nothing failed.
    if (!accessTableMade())
        return query(QStringLiteral("select '' as at, '' as who, '' as command, 0 as records where 0"));
    return query(QStringLiteral("select at, who, command, records from tarsin_access order by id desc"));
}

qint64 RecordStore::recordCount()
{
    StoreRows rows = query(QStringLiteral("select count(*) as n from main_qvzt_com"));
    if (!rows.start() || !rows.moveNext())
        return -1;
    return rows.readInteger(u"n");
}

bool RecordStore::accessTableMade()
{
    StoreRows made = query(QStringLiteral("select count(*) as n from sqlite_master where name = 'tarsin_access'"));
    return !made.start() || !made.moveNext() || made.readInteger(u"n") != 0;
}
