#pragma once

#include "store/PgEngine.h"
#include "store/RecordStore.h"
#include "store/IdleCheckpoint.h"
#include "store/SqliteEngine.h"

struct sqlite3;
struct pg_conn;

// What tests and benchmarks need of the engine under a store's face: the raw
// file connection to measure against or to trace, the team server's process
// that a notice names.
class StoreAccess {
public:
    static bool isTeam(const RecordStore& db) { return db.m_team && db.m_engine; }
    // The embedded file's connection; null in team mode or when nothing is open.
    static sqlite3* fileHandle(const RecordStore& db)
    {
        return db.m_team || !db.m_engine ? nullptr : static_cast<SqliteEngine*>(db.m_engine.get())->handle();
    }
    // Ends the embedded file's idle checkpoint, which would otherwise copy the
    // log back a second after the last write and hide a copy missing elsewhere.
    // False in team mode or before the file was settled in.
    static bool stopIdleCheckpoint(RecordStore& db)
    {
        if (db.m_team || !db.m_engine)
            return false;
        auto* file = static_cast<SqliteEngine*>(db.m_engine.get());
        const bool running = bool(file->m_idle);
        file->m_idle.reset();
        return running;
    }
    // The team server's connection; null on the file or when nothing is open.
    static pg_conn* teamConnection(const RecordStore& db)
    {
        return !db.m_team || !db.m_engine ? nullptr : static_cast<PgEngine*>(db.m_engine.get())->m_conn;
    }
    // How often a write on the embedded file's connection met a read of the same
    // connection older than the file and waited for it; 0 in team mode.
    static int olderReadWaits(const RecordStore& db)
    {
        return db.m_team || !db.m_engine ? 0 : static_cast<SqliteEngine*>(db.m_engine.get())->m_olderReadWaits.load();
    }
    // The team server's process serving the store's connection; 0 on the file.
    static int serverProcess(const RecordStore& db) { return db.m_engine ? db.m_engine->serverProcess() : 0; }
    // How soon the team store's own connection and its side reads' are given
    // back when idle, shorter than the program's for a test to see it.
    static void closeWhenIdle(RecordStore& db, int milliseconds, int sideMilliseconds)
    {
        if (!isTeam(db))
            return;
        static_cast<PgEngine*>(db.m_engine.get())->closeWhenIdle(milliseconds);
        if (db.m_side)
            static_cast<PgEngine*>(db.m_side->m_engine.get())->closeWhenIdle(sideMilliseconds);
    }
};
