#include "finding/QuickFindIndex.h"

#include <QHashFunctions>

#include <algorithm>
#include <thread>

#include "finding/NameQuery.h"
#include "finding/TelephoneDigits.h"
#include "records/Record.h"
#include "store/RecordStore.h"

namespace {

constexpr quint32 gone = 0xFFFFFFFF;

// What the index reads of each record.
QString followedColumns()
{
    return QStringLiteral("id, ") +
           RecordTable::joined({RecordTable::Zt, RecordTable::Yys, RecordTable::Yps, RecordTable::Tel, RecordTable::Msr});
}

int columnOf(const StoreRows& rows, RecordTable::Field field)
{
    return rows.columnIndex(QString(RecordTable::columnName(field)));
}

size_t peopleHash(quint32 a, quint32 b, quint32 c)
{
    return qHashMulti(0, a, b, c);
}

// The typed text as a run of telephone digits: only digits and what people
// write between them (spaces, dashes, a leading +86).
QString typedDigits(const QString& typed)
{
    for (QChar c : typed) {
        if (!c.isDigit() && c != u' ' && c != u'-' && c != u'+')
            return {};
    }
    return TelephoneDigits::digitsOf(typed);
}

}  // namespace

QuickFindIndex::QuickFindIndex(RecordStore& db)
    : m_db(db), m_follower(db, followedColumns(), [this](StoreRows& rows) { return enterRows(rows); })
{
    m_peopleSlots.resize(64, 0);
}

QuickFindIndex::~QuickFindIndex() = default;

void QuickFindIndex::start(Progress progress)
{
    m_follower.start([this, progress] { build(progress); });
}

void QuickFindIndex::waitForWorker()
{
    m_follower.waitForWorker();
}

void QuickFindIndex::build(const Progress& progress)
{
    RecordStore& reads = m_db.sideReads();
    qint64 total = 0;
    StoreRows count = reads.query(QStringLiteral("select count(*) as n from ") + RecordTable::table());
    if (count.start() && count.moveNext())
        total = count.readInteger(u"n");
    count.close();
    {
        QWriteLocker lock(&m_lock);
        m_ids.reserve(size_t(total));
        m_applicants.reserve(size_t(total));
        m_peopleOf.reserve(size_t(total));
        m_telephones.reserve(size_t(total));
    }
    StoreRows rows = m_follower.readAll(QStringLiteral("order by id"));
    // A build that could not read is made good by a read of every record later.
    if (!enterRows(rows, progress, total))
        m_follower.rescan();
    m_ready.store(true);
    if (progress)
        progress(total, total);
}

bool QuickFindIndex::enterRows(StoreRows& rows, const Progress& progress, qint64 total)
{
    qint64 entered = 0;
    if (rows.start()) {
        const int id = rows.columnIndex(u"id");
        const int zt = columnOf(rows, RecordTable::Zt);
        const int yys = columnOf(rows, RecordTable::Yys);
        const int yps = columnOf(rows, RecordTable::Yps);
        const int tel = columnOf(rows, RecordTable::Tel);
        const int msr = columnOf(rows, RecordTable::Msr);
        // Short write locks, so a query as the user types waits a batch at most.
        bool more = true;
        while (more) {
            QWriteLocker lock(&m_lock);
            for (int n = 0; n < 4096; ++n) {
                if (!(more = rows.moveNext()))
                    break;
                place(rows.integerAt(id), rows.textAt(zt), rows.textAt(yys), rows.textAt(yps), rows.textAt(tel),
                      rows.textAt(msr));
                ++entered;
            }
            lock.unlock();
            if (progress && more)
                progress(entered, total);
        }
    }
    const bool whole = !rows.failed();
    rows.close();
    return whole;
}

void QuickFindIndex::place(qint64 id, QStringView entity, QStringView inviter, QStringView applicant,
                           QStringView telephone, QStringView interviewer)
{
    const quint32 name = m_names.intern(applicant);
    const quint32 people =
        peopleIndex({m_names.intern(entity), m_names.intern(inviter), m_names.intern(interviewer)});
    const quint64 digits = TelephoneDigits::pack(TelephoneDigits::digitsOf(telephone));
    // Ids grow, so a build and an import append; a changed record is found.
    auto at = m_ids.end();
    if (!m_ids.empty() && m_ids.back() >= id)
        at = std::lower_bound(m_ids.begin(), m_ids.end(), id);
    const size_t i = size_t(at - m_ids.begin());
    if (at != m_ids.end() && *at == id) {
        if (m_applicants[i] == gone)
            --m_forgotten;
        m_applicants[i] = name;
        m_peopleOf[i] = people;
        m_telephones[i] = digits;
        return;
    }
    m_ids.insert(at, id);
    m_applicants.insert(m_applicants.begin() + qsizetype(i), name);
    m_peopleOf.insert(m_peopleOf.begin() + qsizetype(i), people);
    m_telephones.insert(m_telephones.begin() + qsizetype(i), digits);
}

quint32 QuickFindIndex::peopleIndex(const People& people)
{
    if ((m_people.size() + 1) * 10 > m_peopleSlots.size() * 7) {
        std::vector<quint32> slots(m_peopleSlots.size() * 2, 0);
        const size_t mask = slots.size() - 1;
        for (quint32 k = 0; k < m_people.size(); ++k) {
            const People& p = m_people[k];
            size_t i = peopleHash(p.entity, p.inviter, p.interviewer) & mask;
            while (slots[i])
                i = (i + 1) & mask;
            slots[i] = k + 1;
        }
        m_peopleSlots.swap(slots);
    }
    const size_t mask = m_peopleSlots.size() - 1;
    for (size_t i = peopleHash(people.entity, people.inviter, people.interviewer) & mask;; i = (i + 1) & mask) {
        if (!m_peopleSlots[i]) {
            m_people.push_back(people);
            m_peopleSlots[i] = quint32(m_people.size());
            return quint32(m_people.size() - 1);
        }
        if (m_people[m_peopleSlots[i] - 1] == people)
            return m_peopleSlots[i] - 1;
    }
}

void QuickFindIndex::forget(const std::vector<qint64>& ids)
{
    QWriteLocker lock(&m_lock);
    for (const qint64 id : ids) {
        const auto at = std::lower_bound(m_ids.begin(), m_ids.end(), id);
        if (at != m_ids.end() && *at == id && m_applicants[size_t(at - m_ids.begin())] != gone) {
            m_applicants[size_t(at - m_ids.begin())] = gone;
            ++m_forgotten;
        }
    }
}

std::vector<quint8> QuickFindIndex::namesMatching(const NameQuery& query) const
{
    const quint32 count = m_names.size();
    std::vector<quint8> matched(count, 0);
    const quint32 clues = query.clues();
    auto pass = [&](quint32 from, quint32 to) {
        for (quint32 i = from; i < to; ++i) {
            if ((clues & ~m_names.cluesAt(i)) == 0 && query.matches(m_names.at(i)))
                matched[i] = 1;
        }
    };
    // Applicants' names are nearly all distinct: a million of them are split
    // over the cores.
    const unsigned threads = count < 65536 ? 1 : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    if (threads == 1) {
        pass(0, count);
        return matched;
    }
    std::vector<std::thread> workers;
    const quint32 step = (count + threads - 1) / threads;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(pass, std::min(count, t * step), std::min(count, (t + 1) * step));
    for (std::thread& worker : workers)
        worker.join();
    return matched;
}

QuickFindIndex::Result QuickFindIndex::find(const QString& typed, int limit)
{
    Result result;
    const NameQuery query(typed);
    const TelephoneDigits::Run digits(typedDigits(typed));
    if (query.isEmpty() || !m_ready.load())
        return result;
    // The program's own writes not reached by the worker yet are read here, so
    // a record saved a moment ago is found.
    m_follower.drainPending();

    std::vector<qint64> ids;
    {
        QReadLocker lock(&m_lock);
        const std::vector<quint8> names = namesMatching(query);
        std::vector<quint8> people(m_people.size(), 0);
        for (size_t k = 0; k < m_people.size(); ++k) {
            const People& p = m_people[k];
            people[k] = names[p.entity] | names[p.inviter] | names[p.interviewer];
        }
        for (size_t i = m_ids.size(); i-- > 0;) {
            if (m_applicants[i] == gone)
                continue;
            if (names[m_applicants[i]] || people[m_peopleOf[i]] ||
                (!digits.isEmpty() && digits.within(m_telephones[i]))) {
                ++result.total;
                if (int(ids.size()) < limit)
                    ids.push_back(m_ids[i]);
            }
        }
    }

    // The first screen is read over the window's own connection, as the
    // telephone hints are: the side connection may be busy with a long walk
    // (an index's build) that a keystroke must not wait for.
    std::vector<qint64> missing;
    RecordStore& reads = m_db;
    for (const qint64 id : ids) {
        StoreRows row = reads.query(Records::selectRecords() + QStringLiteral(" where id=?"), {id});
        if (!row.start() || !row.moveNext()) {
            if (!row.failed())
                missing.push_back(id);  // deleted since
            continue;
        }
        const Record record = Records::read(row);
        result.hits.append({id, record.addtime, record.zt, record.yys, record.yps, record.tel, record.msr});
    }
    if (!missing.empty()) {
        forget(missing);
        result.total -= int(missing.size());
    }
    return result;
}

qint64 QuickFindIndex::recordCount() const
{
    QReadLocker lock(&m_lock);
    return qint64(m_ids.size()) - m_forgotten;
}

qint64 QuickFindIndex::memoryBytes() const
{
    QReadLocker lock(&m_lock);
    return m_names.memoryBytes() + qint64(m_people.capacity() * sizeof(People)) +
           qint64(m_peopleSlots.capacity() * sizeof(quint32)) + qint64(m_ids.capacity() * sizeof(qint64)) +
           qint64(m_applicants.capacity() * sizeof(quint32)) + qint64(m_peopleOf.capacity() * sizeof(quint32)) +
           qint64(m_telephones.capacity() * sizeof(quint64));
}
