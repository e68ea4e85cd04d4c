#include "store/AccessRecord.h"

#include <QThread>

#include "store/RecordStore.h"
#include "store/StoreCommand.h"

namespace {

// How long an entry waits for the file's write lock that another program
// holds, in short steps, before it counts as failed.
constexpr int retryMilliseconds = 10000;
constexpr int retryStepMilliseconds = 100;

}  // namespace

AccessRecord::AccessRecord(RecordStore& db)
    : m_db(db)
{
    // Entries keep their order: one writer.
    m_pool.setMaxThreadCount(1);
}

AccessRecord::~AccessRecord()
{
    waitForDone();
}

void AccessRecord::add(const QString& command, qint64 records)
{
    m_pool.start([this, command, records] { keep(command, records); });
}

void AccessRecord::addWholeStore(const QString& command)
{
    m_pool.start([this, command] { keep(command, m_db.recordCount()); });
}

void AccessRecord::keep(const QString& command, qint64 records)
{
    for (int waited = 0;; waited += retryStepMilliseconds) {
        {
            // Tried at once: the busy wait would hold the connection, and the
            // user's own commands with it, while another program holds the
            // file's lock. The entry waits here instead, between tries.
            StoreCommand once;
            StoreCommand::noteLockWaitedOut();
            if (write(m_db, command, records))
                return;
        }
        if (waited >= retryMilliseconds || m_db.connectionLost() || !m_db.isOpen())
            break;
        QThread::msleep(retryStepMilliseconds);
    }
    m_failed.fetchAndAddRelaxed(1);
}

void AccessRecord::waitForDone()
{
    m_pool.waitForDone();
}

bool AccessRecord::write(RecordStore& db, const QString& command, qint64 records)
{
    return db.addAccessEntry(command, records);
}

QList<AccessRecord::Entry> AccessRecord::read(RecordStore& db, bool* ok)
{
    QList<Entry> entries;
    StoreRows rows = db.accessEntries();
    const bool started = rows.start();
    while (started && rows.moveNext()) {
        Entry entry;
        entry.at = QDateTime::fromString(rows.textAt(0), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        entry.who = rows.textAt(1);
        entry.command = rows.textAt(2);
        entry.records = rows.integerAt(3);
        entries.append(entry);
    }
    const bool readable = started && !rows.failed();
    if (ok)
        *ok = readable;
    return entries;
}
