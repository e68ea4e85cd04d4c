#pragma once

#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

#include "store/AccountRights.h"
#include "store/SqlDialect.h"
#include "store/StoreRows.h"

class AccessRecord;
class OwnConnections;
class RecordChanges;
class StoreEngine;

// The one road to the records, on the embedded database file or, in team mode,
// on the team's PostgreSQL server. Values always travel as bound parameters
// (QString as text, an empty QString as empty text, integral types as integers,
// a null QVariant as NULL); nothing here throws, logs or shows a message: every
// failure is a false or an empty record set, and the caller decides what to say.
// Several threads may call into the one object; a record set stays with the
// thread that made it.
class RecordStore {
public:
    RecordStore();
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Closes any database held before. With allowCreate false a missing file fails
    // and no file is created.
    bool open(const QString& path, bool allowCreate);
    // Team mode: connection is a libpq connection string ("service=tarsin",
    // "host=... dbname=... user=..."); libpq's service file and ~/.pgpass apply.
    bool openServer(const QString& connection);
    bool isOpen() const;
    // True exactly when the whole statement ran without error; false for an empty
    // statement or when no database is open.
    bool execute(const QString& sql, const QVariantList& params = {});
    // The same, telling how many rows the statement inserted, changed or deleted
    // (an update of a record deleted meanwhile changes none).
    bool execute(const QString& sql, const QVariantList& params, qint64* changedRows);
    // A statement that cannot be prepared yields an empty record set.
    StoreRows query(const QString& sql, const QVariantList& params = {});
    // The same for a walk over what may be every record, read forward once with
    // start(), never rewind(): on the team's server the rows come a chunk at a
    // time rather than all at once, and the walking thread holds the connection
    // until the set is closed, so the walk must not wait for another thread's
    // statement. A chunk that fails ends the rows early with failed() true.
    StoreRows walk(const QString& sql, const QVariantList& params = {});
    // Copies the write-ahead log back into the database file first (see checkpoint).
    void close();

    // How long a statement on the embedded file waits for another program's
    // write lock before it fails, no longer than the team server's answer
    // deadline; within a StoreCommand only until one statement waited it out.
    static constexpr int lockWaitMilliseconds = 5000;

    // Copies the write-ahead log back into the database file and empties it, so
    // that the file alone holds every committed record. True when that is so
    // afterwards, also for a file that keeps no log; false when no database is
    // open or a walk still in progress holds the log (try again later).
    // waitMilliseconds: how long to keep trying while a walk on another thread (a
    // page of the list, say) still reads an older state; 0 tries once.
    bool checkpoint(int waitMilliseconds = 0);

    // A long run of writes (an import) on the calling thread's store while
    // it lives: the embedded file's log is not copied back on the way, each
    // time it grew by a few megabytes, but once by the caller when the run
    // ends (checkpoint()), so its pages are written into the file once. The
    // log may grow to longWriteLogBytes meanwhile, and is copied back as it
    // reaches that. Nothing on the team's server. Runs may overlap.
    class LongWrite {
    public:
        explicit LongWrite(RecordStore& db);
        ~LongWrite();
        LongWrite(const LongWrite&) = delete;
        LongWrite& operator=(const LongWrite&) = delete;

    private:
        RecordStore& m_db;
    };
    static constexpr qint64 longWriteLogBytes = 256 * 1024 * 1024;

    // Secure erase, around statements that overwrite or delete values which
    // must leave no readable trace in the store's files (a record's personal
    // fields, their history). From beginSecureErase on, the embedded file's
    // engine zeroes whatever the program's statements free or overwrite
    // (SQLite's secure deletion, for every thread's statements on this store).
    // endSecureErase then rewrites the file so that no free page and no
    // unused space in a page keeps an older copy of anything (VACUUM), and
    // copies the write-ahead log back and truncates it (a TRUNCATE
    // checkpoint), so no older frame is left; waiting up to
    // waitMilliseconds each time for walks still reading an older state
    // on other threads (a page of the list, the telephone index's build) and
    // for another program's reader to let go. Calls nest: the outermost end
    // does the work. True when nothing overwritten or deleted before it is
    // left in the file, its log or its index; false when a reader held on
    // (the erased values may still be in the log): calling endSecureErase
    // again then tries again. On the team's server both are true at once: the
    // server keeps its own files.
    bool beginSecureErase();
    bool endSecureErase(int waitMilliseconds = 10000);

    // Writes a consistent copy of the records to path as an embedded database
    // file, replacing the file. False when nothing complete was written.
    bool backupTo(const QString& path);

    // Rows written through this object from any thread since it was opened.
    qint64 changeCount() const;
    // The file or the server the records are on, for the user's eyes; never a
    // password.
    QString where() const;
    // The engine's last message, never a password.
    QString lastError() const;
    // Runs body, which counts the applicant and then adds or changes records, so
    // that no other writer of the same applicant (on this or any other client of
    // the team's server, or another program on the same file) runs between the
    // count and the write. False when body returned false or its writes could not
    // be kept.
    bool withApplicantLocked(const QString& yps, const QString& tel, const std::function<bool()>& body);
    // Runs body, whose statements are kept together when it returns true and
    // all undone otherwise; the connection serves the calling thread alone
    // meanwhile, so body must not wait for another thread's statement. False
    // when body returned false or anything failed. Not for use inside a group
    // or withApplicantLocked.
    bool transaction(const std::function<bool()>& body);
    // A group: the withApplicantLocked calls that follow on this thread, up to
    // endGroup, share one transaction, so that a long run of writes (an import)
    // pays for one commit rather than one a call. Keep it short: other writers
    // wait for its end. On the team's server the group holds the connection, so
    // other threads' statements wait too; a call that fails spoils the group at
    // once: it is rolled back (its applicants' locks go with it), and every
    // later call in it fails. On the embedded file the group holds the file's
    // write lock (other threads' reads go on); a call that fails takes back
    // what it did and the group goes on, unless the engine rolled the whole
    // transaction back, after which every later call in it fails. False when no
    // group could be begun: each call then commits by itself.
    bool beginGroup();
    // Commits the group. False when it could not be kept: nothing of it is.
    // After a false beginGroup, true.
    bool endGroup();
    // Opens a connection of its own to the team server other is on, for a long
    // run of writes that must not hold the window's one. False on the embedded
    // file or when the server cannot be reached.
    bool openServerLike(const RecordStore& other);
    const SqlDialect& dialect() const;
    // True after a statement failed because the team's server went away, until a
    // later one reaches it again: a long run of writes stops there rather than
    // counting every further one as failed. Always false on the embedded file.
    bool connectionLost() const;
    // True when the last statement that failed was refused because the team's
    // server takes no writes from this client: it is read-only, or this user may
    // not write. Always false on the embedded file.
    bool writeRefused() const;
    // True when the team's server is reached through a connection pooler
    // (PgBouncer, say), whose statements then go unnamed. Always false on the
    // embedded file.
    bool behindPooler() const;
    // What this account may do: on the team's server asked once (at the first
    // call after the store is opened) of the roles it has, so that a read-only
    // account's program can disable every writing command; everything on the
    // embedded file. A question that fails is asked again next time and
    // answers as if everything were allowed (the server refuses what is not).
    AccountRights accountRights();

    // Makes the program's own database ready for a day's work, once, right
    // after it is open: on the file the applicant index, the write-ahead log
    // and the log copied back whenever writes pause; nothing on the server,
    // which keeps its own. Only StoreOpening calls it. On a large file that
    // lacks the applicant index the index is built on a worker meanwhile.
    void settleIn();
    // True once what settleIn started is over (at once where nothing was left
    // to a worker).
    bool isSettled() const;

    // Records changed through this program and, in team mode, by anyone: one
    // object for the store's whole life, whichever database it opens.
    RecordChanges& changes() { return *m_changes; }

    // The store for reads that must not wait for this one's statements nor
    // hold them up: a live refresh's, while the window saves or searches. On
    // the team's server a store of its own on the same server, whose one
    // connection is made at its first statement and given back after
    // sideIdleMilliseconds without one; on the embedded file this store
    // itself, whose reads already go on beside its writes. Only for reads.
    RecordStore& sideReads() { return m_side ? *m_side : *this; }
    static constexpr int sideIdleMilliseconds = 10000;
    // On the team's server a store's own connection is given back after this
    // long without a statement, and made again at the next one, so that a
    // program left open holds only the connection that hears the notices.
    static constexpr int idleCloseMilliseconds = 30000;

    // The record of data taken out (store/AccessRecord), one for the store's
    // whole life: its entries are written on a worker of their own.
    AccessRecord& access() { return *m_access; }
    // One entry of it, on the calling thread: on the file in a table beside the
    // records, made at the first entry; on the team's server through the
    // function every role may call. False when it could not be kept.
    bool addAccessEntry(const QString& command, qint64 records);
    // Its entries, newest first: at (local "yyyy-MM-dd HH:mm:ss"), who,
    // command, records. Refused on the server to all but the administrators.
    StoreRows accessEntries();
    // How many records there are; -1 when they could not be counted.
    qint64 recordCount();

private:
    // Tests reach the engine under the face through it (tests/support).
    friend class StoreAccess;

    void replaceEngine(std::unique_ptr<StoreEngine> engine);
    // The embedded file holds the access record's table (or could not be asked).
    bool accessTableMade();

    std::shared_ptr<OwnConnections> m_own;
    std::unique_ptr<RecordChanges> m_changes;
    // Goes before the changes it tells.
    std::unique_ptr<StoreEngine> m_engine;
    std::unique_ptr<RecordStore> m_side;  // see sideReads
    // Goes first: its worker's last entries still reach the engine.
    std::unique_ptr<AccessRecord> m_access;
    bool m_team = false;
};
