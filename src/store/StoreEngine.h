#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

#include "store/AccountRights.h"
#include "store/SqlDialect.h"

class RecordChanges;
class RecordStore;

// The rows of one statement on one engine, behind StoreRows. The set's
// promises (empty reads for NULL, no row or an unknown index) are the engine's.
class EngineRows {
public:
    virtual ~EngineRows() = default;
    virtual bool rewind() = 0;
    virtual bool start() = 0;
    virtual int recordCount() const = 0;
    virtual bool moveNext() = 0;
    virtual bool atEnd() const = 0;
    virtual bool failed() const = 0;
    virtual int columnIndex(QStringView column) const = 0;
    virtual QString textAt(int index) const = 0;
    virtual QByteArrayView utf8At(int index) const = 0;
    virtual qint64 integerAt(int index) const = 0;
    virtual QStringList columnNames() const = 0;
};

// One database engine behind RecordStore: the embedded file or the team's server.
class StoreEngine {
public:
    virtual ~StoreEngine() = default;
    virtual bool isOpen() const = 0;
    // changedRows, when given, receives the rows the statements inserted, changed
    // or deleted.
    virtual bool execute(const QString& sql, const QVariantList& params, qint64* changedRows) = 0;
    // Null when the statement cannot run.
    virtual std::unique_ptr<EngineRows> query(const QString& sql, const QVariantList& params) = 0;
    // See RecordStore::walk. The embedded file's statements step row by row anyway.
    virtual std::unique_ptr<EngineRows> walk(const QString& sql, const QVariantList& params)
    {
        return query(sql, params);
    }
    virtual void close() = 0;
    virtual bool checkpoint(int waitMilliseconds) = 0;
    // See RecordStore::LongWrite: nothing on an engine without a log to copy.
    virtual void holdCheckpoints(bool /*hold*/) {}
    virtual bool backupTo(const QString& path) = 0;
    virtual qint64 changeCount() const = 0;
    virtual QString where() const = 0;
    virtual QString lastError() const = 0;
    virtual bool withApplicantLocked(const QString& yps, const QString& tel, const std::function<bool()>& body) = 0;
    // See RecordStore::settleIn; the argument is the store this engine runs under.
    virtual void settleIn(RecordStore&) {}
    // See RecordStore::behindPooler.
    virtual bool behindPooler() const { return false; }
    // See RecordStore::isSettled.
    virtual bool isSettled() const { return true; }
    // See RecordStore::transaction.
    virtual bool transaction(const std::function<bool()>& body) = 0;
    virtual const SqlDialect& dialect() const = 0;
    // See RecordStore::beginGroup. An engine without groups commits each call
    // by itself.
    virtual bool beginGroup() { return false; }
    virtual bool endGroup() { return true; }
    // True once a statement found the connection to a server gone, until one
    // gets through again; a file never loses its connection.
    virtual bool connectionLost() const { return false; }
    // Tells changes to changes from now on: each row written through this
    // engine where it sees them, the commits of every client where it hears
    // of them. Stops when the engine closes.
    virtual void watchChanges(RecordChanges& changes) = 0;
    // The team server's process serving this connection, which its change
    // notices name; 0 on a file or without a connection. Read without waiting.
    virtual int serverProcess() const { return 0; }
    // True when the last statement that failed was refused because the database
    // takes no writes from this client (a read-only server, no right to write);
    // a file's failures are the statement's own.
    virtual bool writeRefused() const { return false; }
    // See RecordStore::accountRights.
    virtual AccountRights accountRights() { return {}; }
    // See RecordStore::beginSecureErase. A server keeps its own files: nothing
    // of the program's data folder holds what its statements overwrite.
    virtual bool beginSecureErase() { return isOpen(); }
    virtual bool endSecureErase(int) { return isOpen(); }
};
