#include "TestDatabase.h"

#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <atomic>

#include "PgTestServer.h"
#include "store/DatabaseFile.h"
#include "store/TeamSchema.h"

TestDatabase::TestDatabase(Engine engine) : m_engine(engine)
{
    if (m_engine == Engine::Server) {
        openServerDatabase();
        return;
    }
    DatabaseFile::ensure(m_dir.path());
    m_db.open(path(), false);
}

TestDatabase::~TestDatabase()
{
    m_db.close();
    if (m_database.isEmpty() || !server().isValid())
        return;
    RecordStore admin;
    if (admin.openServer(server().connectionString()))
        admin.execute(QStringLiteral("drop database if exists %1 with (force)").arg(m_database));
}

bool TestDatabase::countStatements(QString* why)
{
    PgTestServer& pg = server();
    if (!pg.isValid())
        return false;
    {
        RecordStore admin;
        if (!admin.openServer(pg.connectionString()) ||
            !admin.execute(QStringLiteral("alter system set shared_preload_libraries = 'pg_stat_statements'"))) {
            if (why)
                *why = admin.lastError();
            return false;
        }
    }
    return pg.stop() && pg.start();
}

PgTestServer& TestDatabase::server()
{
    // Stopped while the application object still exists, so the stop command runs
    // as every other child process of the tests does.
    static PgTestServer* instance = [] {
        auto* started = new PgTestServer;
        qAddPostRoutine([] { delete instance; });
        return started;
    }();
    return *instance;
}

void TestDatabase::addEngineRows()
{
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::newRow("embedded") << Engine::Embedded;
    QTest::newRow("server") << Engine::Server;
}

bool TestDatabase::openServerDatabase()
{
    PgTestServer& pg = server();
    if (!pg.isValid()) {
        m_error = QStringLiteral("test server did not start: ") + pg.errorText();
        return false;
    }
    // A database of its own per fixture: ids start at 1 and nothing of an earlier
    // case is left, as with a fresh file.
    static std::atomic_int next{0};
    m_database = QStringLiteral("tarsin_test_%1").arg(++next);
    RecordStore admin;
    // The name is made here, never from input; "C" so texts order as SQLite's do.
    if (!admin.openServer(pg.connectionString()) ||
        !admin.execute(
            QStringLiteral("create database %1 template template0 encoding 'UTF8' locale 'C'").arg(m_database))) {
        m_error = QStringLiteral("cannot create the test database: ") + admin.lastError();
        m_database.clear();
        return false;
    }
    if (!m_db.openServer(pg.connectionString(m_database))) {
        m_error = m_db.lastError();
        return false;
    }
    // The whole schema a team's owner gets, history included.
    std::vector<const char*> schema(std::begin(TeamSchema::createStatements), std::end(TeamSchema::createStatements));
    schema.insert(schema.end(), std::begin(TeamSchema::historyStatements), std::end(TeamSchema::historyStatements));
    schema.insert(schema.end(), std::begin(TeamSchema::cleanStatements), std::end(TeamSchema::cleanStatements));
    schema.insert(schema.end(), std::begin(TeamSchema::erasureStatements), std::end(TeamSchema::erasureStatements));
    QStringList statements;
    for (const char* statement : schema)
        statements.append(QString::fromUtf8(statement));
    statements += TeamSchema::sortIndexStatements();
    for (const QString& statement : statements) {
        if (!m_db.execute(statement)) {
            m_error = QStringLiteral("schema: ") + m_db.lastError();
            m_db.close();
            return false;
        }
    }
    return true;
}

bool TestDatabase::connect(RecordStore& db) const
{
    if (m_engine == Engine::Server)
        return !m_database.isEmpty() && db.openServer(server().connectionString(m_database));
    return db.open(path(), false);
}

QString TestDatabase::address() const
{
    return m_engine == Engine::Server ? server().connectionString(m_database) : path();
}

QString TestDatabase::path() const
{
    if (m_engine == Engine::Server)
        return {};
    return DatabaseFile::databasePath(m_dir.path());
}

qint64 TestDatabase::add(const QVariant& addtime, const QVariant& zt, const QVariant& yys, const QVariant& yps,
                         const QVariant& tel, const QVariant& msr, const QVariant& yndg, const QVariant& bs,
                         const QVariant& yngs)
{
    // The same statement on both engines: the new id comes back with the insert.
    StoreRows rows = m_db.query(QStringLiteral("insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, "
                                                   "bs, yngs) values (?, ?, ?, ?, ?, ?, ?, ?, ?) returning id"),
                                    {addtime, zt, yys, yps, tel, msr, yndg, bs, yngs});
    if (!rows.start() || !rows.moveNext())
        return 0;
    const qint64 id = rows.readInteger(u"id");
    // Stepped to its end, so the embedded insert is complete before the set closes.
    while (rows.moveNext()) {
    }
    return rows.failed() ? 0 : id;
}

qint64 TestDatabase::add(const QString& date, const QString& applicant, const QString& tel, const QVariant& arrived,
                         const QVariant& tracked)
{
    return add(date, QStringLiteral("主体甲"), QStringLiteral("邀约甲"), applicant, tel, QStringLiteral("面试甲"),
               arrived, QString(), tracked);
}

qint64 TestDatabase::addDated(const QVariant& addtime, const QVariant& arrived, const QVariant& tracked)
{
    return add(addtime, QStringLiteral("主体"), QStringLiteral("邀约者"), QStringLiteral("应聘者"),
               QStringLiteral("13800000000"), QStringLiteral("面试人"), arrived, QString(), tracked);
}

int TestDatabase::count(const QString& where, const QVariantList& params)
{
    QString sql = QStringLiteral("select id from main_qvzt_com");
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where;
    StoreRows rows = m_db.query(sql, params);
    if (!rows.rewind())
        return -1;
    return rows.recordCount();
}

QString TestDatabase::value(qint64 id, const QString& column)
{
    // column comes from the test itself, never from input.
    StoreRows rows = m_db.query(QStringLiteral("select %1 from main_qvzt_com where id = ?").arg(column), {id});
    rows.rewind();
    rows.moveNext();
    return rows.readText(column);
}

bool TestDatabase::damageMiddlePages()
{
    if (m_engine == Engine::Server)
        return false;
    m_db.close();
    QFile file(path());
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 pageSize = 1024;  // as the program makes the file
    const qint64 pages = file.size() / pageSize;
    if (pages < 12)
        return false;  // too few rows to damage the middle and keep the ends
    for (qint64 page = pages / 3; page < pages / 2; ++page) {
        file.seek(page * pageSize);
        file.write(QByteArray(pageSize, char(0xA5)));
    }
    file.close();
    return m_db.open(path(), false);
}
