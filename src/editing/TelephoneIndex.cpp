#include "editing/TelephoneIndex.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <limits>

#include "editing/TelephoneNumber.h"
#include "records/Record.h"
#include "store/RecordChanges.h"
#include "store/RecordStore.h"

namespace {

constexpr size_t minimumSlots = 1024;

// The table is sized for this share of live entries after a build or a growth,
// and grows when entries and tombstones fill the larger share.
constexpr size_t sizedPercent = 70;
constexpr size_t fullPercent = 85;

bool fitsSlot(qint64 id)
{
    return id >= 1 && id <= qint64(std::numeric_limits<quint32>::max());
}

// Every record's id and number, for the index.
const QString& numbersSql()
{
    static const QString sql =
        QStringLiteral("select id, %1 from %2").arg(RecordTable::columnName(RecordTable::Tel), RecordTable::table());
    return sql;
}

}  // namespace

TelephoneIndex::TelephoneIndex(RecordStore& db) : m_db(db)
{
    m_worker.setMaxThreadCount(1);
    m_slots.resize(minimumSlots);
}

TelephoneIndex::~TelephoneIndex()
{
    QObject::disconnect(m_written);
    QObject::disconnect(m_noticed);
    m_burst.stop();
    m_retry.stop();
    m_worker.waitForDone();
}

void TelephoneIndex::start()
{
    if (m_started || !m_db.isOpen())
        return;
    m_started = true;
    // Writes are followed before the build reads, so no write falls between the
    // two; one seen by both is entered once. Told inside the writer's statement,
    // on its thread: no context object, so nothing is queued.
    RecordChanges& changes = m_db.changes();
    // A delete leaves its entry to be swept at the next look-up of its number.
    m_written = QObject::connect(&changes, &RecordChanges::written, [this](qint64 id) {
        m_writesTold.store(true, std::memory_order_relaxed);
        noteWrite(id);
    });
    // The team's server tells of commits instead, ours included: the records
    // they name are read again, every row when a notice names none.
    m_noticed = QObject::connect(&changes, &RecordChanges::noticed,
                                 [this](RecordChanges::Source, const QList<qint64>& ids) {
                                     if (ids.isEmpty())
                                         rescan();
                                     else
                                         noteChanged(ids);
                                 });
    changes.start();
    m_worker.start([this] { build(); });
}

void TelephoneIndex::rescan()
{
    // A burst of notices asks many times; one walk after the last ask covers all.
    if (!m_started || m_rescanQueued.exchange(true))
        return;
    m_worker.start([this] {
        m_rescanQueued.store(false);
        readEverything();
    });
}

void TelephoneIndex::readEverything()
{
    QMutexLocker drain(&m_drainLock);
    StoreRows rows = m_db.sideReads().query(numbersSql());
    if (insertRows(rows)) {
        m_retry.succeeded();
        return;
    }
    // Which writes the failed read missed is not known: all is read again.
    m_rescanOwed.store(true);
    retryLater();
}

void TelephoneIndex::retryLater()
{
    if (!m_retry.ask())
        return;
    m_worker.start([this] {
        if (!m_retry.pause())
            return;
        if (m_rescanOwed.exchange(false))
            readEverything();
        drainPending();
    });
}

void TelephoneIndex::noteChanged(const QList<qint64>& ids)
{
    if (!m_started)
        return;
    for (const qint64 id : ids)
        noteWrite(id);
}

void TelephoneIndex::waitForWorker()
{
    // The reads under way, not retries on a server that stays full.
    m_retry.stop();
    m_worker.waitForDone();
    m_retry.resume();
    bool owed = m_rescanOwed.load();
    {
        QMutexLocker lock(&m_pendingLock);
        owed = owed || !m_pending.empty();
    }
    if (owed)
        retryLater();
}

void TelephoneIndex::noteWrite(qint64 id)
{
    // Inside the writer's statement: the row cannot be read yet, only noted.
    m_burst.note();
    {
        QMutexLocker lock(&m_pendingLock);
        m_pending.push_back(id);
    }
    if (!m_drainQueued.exchange(true))
        m_worker.start([this] {
            m_burst.waitForPause();
            drainPending();
        });
}

void TelephoneIndex::build()
{
    // Beside the window's statements: a million numbers take a while to come.
    RecordStore& reads = m_db.sideReads();
    StoreRows count = reads.query(QStringLiteral("select count(*) as n from ") + RecordTable::table());
    if (count.start() && count.moveNext()) {
        QMutexLocker lock(&m_tableLock);
        grow(size_t(count.readInteger(u"n")));
    }
    count.close();

    StoreRows rows = reads.query(numbersSql());
    // A build that could not read is made good by a read of every row later.
    if (!insertRows(rows)) {
        m_rescanOwed.store(true);
        retryLater();
    }
    m_ready.store(true);
}

void TelephoneIndex::drainPending()
{
    QMutexLocker drain(&m_drainLock);
    // Cleared before taking, so a write noted after the take queues another drain.
    m_drainQueued.store(false);
    std::vector<qint64> ids;
    {
        QMutexLocker lock(&m_pendingLock);
        ids.swap(m_pending);
    }
    if (ids.empty())
        return;
    std::vector<qint64> missed = readIds(std::move(ids));
    if (missed.empty()) {
        m_retry.succeeded();
        return;
    }
    {
        QMutexLocker lock(&m_pendingLock);
        m_pending.insert(m_pending.end(), missed.begin(), missed.end());
    }
    retryLater();
}

std::vector<qint64> TelephoneIndex::readIds(std::vector<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // An import adds ids one after another: one statement per run of them. The
    // records it updates lie apart: a statement for idsPerRead of them.
    static const QString someIds = [] {
        QString sql = numbersSql() + QStringLiteral(" where id in (?");
        for (int i = 1; i < idsPerRead; ++i)
            sql += QStringLiteral(",?");
        return sql + QLatin1Char(')');
    }();
    std::vector<qint64> missed;
    QVariantList apart;
    const auto readApart = [&] {
        // The list is filled up with its last id, so one statement serves all.
        while (!apart.isEmpty() && apart.size() < idsPerRead)
            apart.append(apart.constLast());
        if (apart.isEmpty())
            return;
        StoreRows rows = m_db.sideReads().query(someIds, apart);
        if (!insertRows(rows)) {
            for (const QVariant& id : std::as_const(apart))
                missed.push_back(id.toLongLong());
        }
        apart.clear();
    };
    size_t first = 0;
    while (first < ids.size()) {
        size_t last = first;
        while (last + 1 < ids.size() && ids[last + 1] == ids[last] + 1)
            ++last;
        if (last - first + 1 >= 4) {
            StoreRows rows =
                m_db.sideReads().query(numbersSql() + QStringLiteral(" where id>=? and id<=?"), {ids[first], ids[last]});
            if (!insertRows(rows))
                missed.insert(missed.end(), ids.begin() + qsizetype(first), ids.begin() + qsizetype(last) + 1);
        } else {
            for (size_t i = first; i <= last; ++i) {
                apart.append(ids[i]);
                if (apart.size() == idsPerRead)
                    readApart();
            }
        }
        first = last + 1;
    }
    readApart();
    return missed;
}

bool TelephoneIndex::insertRows(StoreRows& rows)
{
    if (rows.start()) {
        const int idColumn = 0;
        const int telColumn = 1;
        QMutexLocker lock(&m_tableLock);
        while (rows.moveNext()) {
            const quint64 key = TelephoneNumber::key(TelephoneNumber::normalise(rows.textAt(telColumn)));
            if (key)
                insert(tableKey(key), rows.integerAt(idColumn));
        }
    }
    const bool whole = !rows.failed();
    rows.close();
    return whole;
}

quint32 TelephoneIndex::tableKey(quint64 key)
{
    // The key is already a hash; fold the high half in. 0 marks an empty slot.
    const quint32 folded = quint32(key ^ (key >> 32));
    return folded ? folded : 1;
}

size_t TelephoneIndex::slotFor(quint32 key) const
{
    // Spread once more and scaled to the table, whose size is no power of two.
    return size_t((quint64(key * 0x9E3779B1u) * m_slots.size()) >> 32);
}

void TelephoneIndex::insert(quint32 key, qint64 id)
{
    if (!fitsSlot(id)) {
        for (const WideEntry& entry : m_wide) {
            if (entry.key == key && entry.id == id)
                return;
        }
        m_wide.push_back({key, id});
        ++m_live;
        return;
    }
    if ((m_used + 1) * 100 > m_slots.size() * fullPercent)
        grow((m_live + 1) * 3 / 2);
    size_t free = SIZE_MAX;
    for (size_t i = slotFor(key);; i = nextSlot(i)) {
        Entry& slot = m_slots[i];
        if (slot.key == 0) {
            if (free == SIZE_MAX) {
                free = i;
                ++m_used;
            }
            break;
        }
        if (slot.id == 0) {
            if (free == SIZE_MAX)
                free = i;
        } else if (slot.key == key && slot.id == quint32(id)) {
            return;  // a rewrite of the same number
        }
    }
    m_slots[free] = {key, quint32(id)};
    ++m_live;
}

void TelephoneIndex::remove(quint32 key, qint64 id)
{
    if (!fitsSlot(id)) {
        for (auto entry = m_wide.begin(); entry != m_wide.end(); ++entry) {
            if (entry->key == key && entry->id == id) {
                m_wide.erase(entry);
                --m_live;
                return;
            }
        }
        return;
    }
    for (size_t i = slotFor(key); m_slots[i].key != 0; i = nextSlot(i)) {
        if (m_slots[i].key == key && m_slots[i].id == quint32(id)) {
            m_slots[i].id = 0;
            --m_live;
            return;
        }
    }
}

void TelephoneIndex::grow(size_t live)
{
    const size_t size = std::max(minimumSlots, live * 100 / sizedPercent + 1);
    if (size < m_slots.size() && m_used * 100 <= m_slots.size() * fullPercent)
        return;
    std::vector<Entry> old(size);
    old.swap(m_slots);
    m_used = 0;
    m_live = m_wide.size();
    for (const Entry& entry : old) {
        if (entry.key != 0 && entry.id != 0)
            insert(entry.key, entry.id);
    }
}

TelephoneIndex::Result TelephoneIndex::lookup(const QString& typed, qint64 excludeId, int limit)
{
    Result result;
    const QString number = TelephoneNumber::normalise(typed);
    const quint64 key = TelephoneNumber::key(number);
    if (!key || !m_ready.load())
        return result;
    // Writes the file told and the worker has not reached yet are read here, so
    // a look-up right after a save already sees it. The team server's notices
    // are read by the worker alone, beside the window's statements: a look-up
    // as the user types never waits for such a read.
    if (m_writesTold.load(std::memory_order_relaxed))
        drainPending();

    const quint32 slotKey = tableKey(key);
    std::vector<qint64> candidates;
    {
        QMutexLocker lock(&m_tableLock);
        for (size_t i = slotFor(slotKey); m_slots[i].key != 0; i = nextSlot(i)) {
            if (m_slots[i].key == slotKey && m_slots[i].id != 0)
                candidates.push_back(m_slots[i].id);
        }
        for (const WideEntry& entry : m_wide) {
            if (entry.key == slotKey)
                candidates.push_back(entry.id);
        }
    }

    std::vector<qint64> stale;
    for (const qint64 id : candidates) {
        StoreRows row = m_db.query(Records::selectRecords() + QStringLiteral(" where id=?"), {id});
        if (!row.start() || !row.moveNext()) {
            // Gone, or the read failed: only a row that is certainly gone is dropped.
            if (!row.failed())
                stale.push_back(id);
            continue;
        }
        const Record record = Records::read(row);
        const QString stored = TelephoneNumber::normalise(record.tel);
        if (stored != number) {
            // A changed number has its new entry already; another number that only
            // shares the key keeps its entry.
            if (tableKey(TelephoneNumber::key(stored)) != slotKey)
                stale.push_back(id);
            continue;
        }
        if (id == excludeId)
            continue;
        result.matches.append({id, record.yps, record.addtime, record.yndg});
    }
    if (!stale.empty()) {
        QMutexLocker lock(&m_tableLock);
        for (const qint64 id : stale)
            remove(slotKey, id);
    }

    std::sort(result.matches.begin(), result.matches.end(),
              [](const Match& a, const Match& b) { return a.date != b.date ? a.date > b.date : a.id > b.id; });
    result.total = int(result.matches.size());
    if (result.matches.size() > limit)
        result.matches.resize(limit);
    return result;
}

int TelephoneIndex::entryCount() const
{
    QMutexLocker lock(&m_tableLock);
    return int(m_live);
}

qint64 TelephoneIndex::memoryBytes() const
{
    QMutexLocker lock(&m_tableLock);
    return qint64(m_slots.capacity() * sizeof(Entry) + m_wide.capacity() * sizeof(WideEntry));
}
