#include "editing/BookingIndex.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstdlib>

#include "records/DayInterviews.h"
#include "common/RecordText.h"
#include "editing/TelephoneNumber.h"
#include "records/RecordTable.h"
#include "store/RecordStore.h"

namespace {

// id, then addtime, yps, tel and msr at 1 to 4.
QString followedColumns()
{
    return QStringLiteral("id, ") +
           RecordTable::joined({RecordTable::Addtime, RecordTable::Yps, RecordTable::Tel, RecordTable::Msr});
}
// Day numbers count from here, so sixteen bits reach past 2149.
const QDate firstDay(1970, 1, 1);
constexpr quint16 otherInterviewer = 0xFFFF;  // past the sixteen bits: read back to tell
constexpr size_t readBackAtMost = 50;

}  // namespace

BookingIndex::BookingIndex(RecordStore& db)
    : m_db(db), m_follower(db, followedColumns(), [this](StoreRows& rows) { return enterRows(rows); })
{
}

BookingIndex::~BookingIndex() = default;

void BookingIndex::start()
{
    m_follower.start([this] { build(); });
}

void BookingIndex::waitForWorker()
{
    m_follower.waitForWorker();
}

quint16 BookingIndex::dayNumber(const QDate& day)
{
    const qint64 n = firstDay.daysTo(day) + 1;
    return n >= 1 && n < 0xFFFF ? quint16(n) : 0;
}

quint32 BookingIndex::applicantKey(QStringView applicant, QStringView telephone)
{
    const quint64 tel = TelephoneNumber::key(TelephoneNumber::normalise(telephone));
    return quint32(qHashMulti(0, applicant.trimmed(), tel)) | 1;  // never 0, the empty slot
}

quint16 BookingIndex::interviewerIndex(const QString& name)
{
    if (name.isEmpty())
        return 0;
    auto it = m_interviewers.constFind(name);
    if (it != m_interviewers.constEnd())
        return *it;
    if (m_interviewers.size() + 1 >= otherInterviewer)
        return otherInterviewer;
    const quint16 index = quint16(m_interviewers.size() + 1);
    m_interviewers.insert(name, index);
    return index;
}

void BookingIndex::build()
{
    // Sized to the highest id once, so a million records take eight megabytes.
    StoreRows highest = m_db.sideReads().query(QStringLiteral("select max(id) as n from ") + RecordTable::table());
    if (highest.start() && highest.moveNext()) {
        const qint64 top = highest.readInteger(u"n");
        if (top > 0 && top <= 0x7FFFFFFF) {
            QMutexLocker lock(&m_lock);
            m_interviewerDay.resize(size_t(top) + 1, 0);
            m_applicants.resize(size_t(top) + 1, 0);
        }
    }
    highest.close();
    StoreRows rows = m_follower.readAll();
    // A build that could not read is made good by a read of every record later.
    if (!enterRows(rows))
        m_follower.rescan();
    m_ready.store(true);
}

bool BookingIndex::enterRows(StoreRows& rows)
{
    if (rows.start()) {
        bool more = true;
        while (more) {
            QMutexLocker lock(&m_lock);
            for (int n = 0; n < 4096; ++n) {
                if (!(more = rows.moveNext()))
                    break;
                const qint64 id = rows.integerAt(0);
                // Ids past what a slot array can hold are not indexed; they are
                // far beyond any id a store hands out.
                if (id < 1 || id > 0x7FFFFFFF)
                    continue;
                if (size_t(id) >= m_interviewerDay.size()) {
                    // New records come a few at a time: a little room ahead, not half again.
                    const size_t size =
                        std::max(size_t(id) + 1, m_interviewerDay.size() + std::max<size_t>(4096, m_interviewerDay.size() / 16));
                    m_interviewerDay.resize(size, 0);
                    m_applicants.resize(size, 0);
                }
                const quint16 day = dayNumber(RecordText::readDay(rows.textAt(1)));
                const quint16 interviewer = interviewerIndex(rows.textAt(4));
                m_interviewerDay[size_t(id)] = quint32(interviewer) << 16 | day;
                m_applicants[size_t(id)] = applicantKey(rows.textAt(2), rows.textAt(3));
            }
        }
    }
    const bool whole = !rows.failed();
    rows.close();
    return whole;
}

BookingIndex::Clashes BookingIndex::lookup(const QString& interviewer, const QDate& day, const QString& applicant,
                                           const QString& telephone, qint64 excludeId, int limit)
{
    Clashes clashes;
    const quint16 dayKey = dayNumber(day);
    if (!m_ready.load() || dayKey == 0)
        return clashes;
    // A save a moment ago counts at once.
    m_follower.drainPending();

    std::vector<qint64> sameDay, nearby;
    const bool byApplicant = !applicant.trimmed().isEmpty();
    const quint32 wanted = byApplicant ? applicantKey(applicant, telephone) : 0;
    {
        QMutexLocker lock(&m_lock);
        // An interviewer the index never saw has no interview yet; past the
        // sixteen bits every further one shares a mark and is told by reading back.
        quint32 pairKey = 0;
        if (!interviewer.isEmpty()) {
            const auto found = m_interviewers.constFind(interviewer);
            if (found != m_interviewers.constEnd())
                pairKey = quint32(*found) << 16 | dayKey;
            else if (m_interviewers.size() + 1 >= otherInterviewer)
                pairKey = quint32(otherInterviewer) << 16 | dayKey;
        }
        // One pass over both arrays, in order: memory is read once.
        const quint32* pairs = m_interviewerDay.data();
        const quint32* keys = m_applicants.data();
        const size_t slots = m_interviewerDay.size();
        const quint32 applicantWanted = byApplicant ? wanted : 0;
        for (size_t id = 0; id < slots; ++id) {
            const quint32 pair = pairs[id];
            if (pair == pairKey && pairKey)
                sameDay.push_back(qint64(id));
            if (keys[id] == applicantWanted && applicantWanted) {
                const int booked = int(pair & 0xFFFF);
                if (booked != 0 && std::abs(booked - int(dayKey)) <= nearDays)
                    nearby.push_back(qint64(id));
            }
        }
    }

    // The candidates read back, a statement for them all: what is gone is
    // swept, what only shares a key is passed.
    std::vector<qint64> gone;
    struct Stored {
        Booking booking;
        QString tel;
    };
    auto readBack = [&](std::vector<qint64> ids) {
        QHash<qint64, Stored> found;
        ids.erase(std::remove(ids.begin(), ids.end(), excludeId), ids.end());
        if (ids.empty())
            return found;
        QString marks = QStringLiteral("?");
        QVariantList params{ids.front()};
        for (size_t i = 1; i < ids.size(); ++i) {
            marks += QStringLiteral(",?");
            params.append(ids[i]);
        }
        StoreRows rows = m_db.query(QStringLiteral("select %1 from %2 where id in (%3)")
                                        .arg(followedColumns(), RecordTable::table(), marks),
                                    params);
        if (!rows.start())
            return found;
        while (rows.moveNext())
            found.insert(rows.integerAt(0), {{rows.integerAt(0), rows.textAt(2), rows.textAt(1), rows.textAt(4)},
                                             rows.textAt(3)});
        if (!rows.failed()) {
            for (const qint64 id : ids) {
                if (!found.contains(id))
                    gone.push_back(id);
            }
        }
        return found;
    };
    // A day of an interviewer holds a handful: each is read back to name and
    // time them. Past readBackAtMost the index's count stands, unread.
    const int indexedSameDay =
        int(sameDay.size()) - int(std::count(sameDay.begin(), sameDay.end(), excludeId));
    if (sameDay.size() > readBackAtMost)
        sameDay.resize(readBackAtMost);
    QList<Booking> interviews;
    const QHash<qint64, Stored> dayRows = readBack(sameDay);
    for (const qint64 id : sameDay) {
        const auto it = dayRows.constFind(id);
        if (it == dayRows.constEnd())
            continue;
        if (it->booking.interviewer == interviewer && RecordText::readDay(it->booking.date) == day)
            interviews.append(it->booking);
    }
    std::stable_sort(interviews.begin(), interviews.end(), [](const Booking& a, const Booking& b) {
        return DayInterviews::minuteOfDay(a.date) < DayInterviews::minuteOfDay(b.date);
    });
    clashes.sameInterviewerTotal =
        indexedSameDay > int(readBackAtMost) ? indexedSameDay : int(interviews.size());
    clashes.sameInterviewer = interviews.mid(0, limit);

    const QString typedNumber = TelephoneNumber::normalise(telephone);
    if (nearby.size() > readBackAtMost)
        nearby.resize(readBackAtMost);
    const QHash<qint64, Stored> nearRows = readBack(nearby);
    for (const qint64 id : nearby) {
        const auto it = nearRows.constFind(id);
        if (it == nearRows.constEnd())
            continue;
        const Booking& booking = it->booking;
        const QDate booked = RecordText::readDay(booking.date);
        if (booking.applicant.trimmed() == applicant.trimmed() && TelephoneNumber::normalise(it->tel) == typedNumber &&
            std::abs(booked.daysTo(day)) <= nearDays)
            clashes.sameApplicant.append(booking);
    }
    std::sort(clashes.sameApplicant.begin(), clashes.sameApplicant.end(), [&](const Booking& a, const Booking& b) {
        return std::abs(RecordText::readDay(a.date).daysTo(day)) < std::abs(RecordText::readDay(b.date).daysTo(day));
    });
    if (!gone.empty()) {
        QMutexLocker lock(&m_lock);
        for (const qint64 id : gone) {
            if (size_t(id) < m_interviewerDay.size()) {
                m_interviewerDay[size_t(id)] = 0;
                m_applicants[size_t(id)] = 0;
            }
        }
    }
    return clashes;
}

qint64 BookingIndex::memoryBytes() const
{
    QMutexLocker lock(&m_lock);
    return qint64((m_interviewerDay.capacity() + m_applicants.capacity()) * sizeof(quint32));
}
