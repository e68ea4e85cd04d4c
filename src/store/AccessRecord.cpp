#include "store/AccessRecord.h"

#include "store/RecordStore.h"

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
    m_pool.start([this, command, records] {
        if (!write(m_db, command, records))
            m_failed.fetchAndAddRelaxed(1);
    });
}

void AccessRecord::addWholeStore(const QString& command)
{
    m_pool.start([this, command] {
        if (!write(m_db, command, m_db.recordCount()))
            m_failed.fetchAndAddRelaxed(1);
    });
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
