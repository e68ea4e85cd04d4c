#pragma once

#include <QMetaType>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

#include "store/RecordStore.h"

class PgTestServer;

// A fresh program folder with the database file made as the program makes it,
// opened; or, on the server engine, a fresh database of the test program's own
// PostgreSQL server with the team's schema. Records are added with bound values
// (a null QVariant stores NULL).
class TestDatabase {
public:
    enum class Engine { Embedded, Server };

    explicit TestDatabase(Engine engine = Engine::Embedded);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // False also when the server could not be started: a test that needs it fails.
    bool isValid() const { return m_db.isOpen(); }
    Engine engine() const { return m_engine; }
    RecordStore& db() { return m_db; }
    QString programDir() const { return m_dir.path(); }
    // The database file; empty on the server.
    QString path() const;
    // Why isValid() is false, for the failure message.
    QString errorText() const { return m_error; }

    // Opens another connection to the same database, as a second client would.
    bool connect(RecordStore& db) const;
    // What a process of its own opens to reach the same database: the file's
    // path, or the server's connection string.
    QString address() const;

    // The one server of the test program, started at its first use and stopped
    // when the program ends.
    static PgTestServer& server();
    // Restarts the shared server with pg_stat_statements loaded, so a test can
    // count what each statement sent (each database still creates the
    // extension). False, with the server's words in server().errorText() or
    // the reason in why, when it did not come back.
    static bool countStatements(QString* why = nullptr);
    // A global or per-function data column "engine" with the rows "embedded"
    // and "server", for tables that must hold on both engines.
    static void addEngineRows();

    // addtime, zt, yys, yps, tel, msr, yndg, bs, yngs. Returns the new id, 0 on failure.
    qint64 add(const QVariant& addtime, const QVariant& zt, const QVariant& yys, const QVariant& yps,
               const QVariant& tel, const QVariant& msr, const QVariant& yndg, const QVariant& bs,
               const QVariant& yngs);
    // A record that differs from the others only in its date and flags, for the
    // counting tests; addtime may be NULL.
    qint64 addDated(const QVariant& addtime, const QVariant& arrived = QStringLiteral("否"),
                    const QVariant& tracked = QStringLiteral("否"));
    // A record with just the fields most tests care about.
    qint64 add(const QString& date, const QString& applicant, const QString& tel = QString(),
               const QVariant& arrived = QStringLiteral("否"), const QVariant& tracked = QStringLiteral("否"));

    // Closes the file, overwrites a run of pages in its middle with bytes no page
    // has, and opens it again: the schema still reads, statements prepare and
    // the first rows come, but a walk over every row meets the damage. False on
    // the server, which keeps no file of ours.
    bool damageMiddlePages();

    int count(const QString& where = QString(), const QVariantList& params = {});
    // One column of one row, "" for NULL.
    QString value(qint64 id, const QString& column);

private:
    bool openServerDatabase();

    Engine m_engine;
    QTemporaryDir m_dir;
    QString m_database;  // the server database's name
    QString m_error;
    RecordStore m_db;
};

Q_DECLARE_METATYPE(TestDatabase::Engine)

// Skips the server row of a case that only the embedded file can hold, in a
// test class over the engine rows that has onServer().
#define FILE_ONLY(reason)                \
    do {                                 \
        if (onServer())                  \
            QSKIP("file only: " reason); \
    } while (false)
