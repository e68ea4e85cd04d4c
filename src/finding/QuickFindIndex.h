#pragma once

#include <QList>
#include <QReadWriteLock>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

#include "finding/NamePool.h"
#include "store/RecordFollower.h"

class RecordStore;
class StoreRows;
class NameQuery;

// What quick find searches: every record's applicant, entity, inviter and
// interviewer as names (characters, pinyin, initials) and its telephone number
// as digits, in memory, built on a worker the first time quick find opens and
// kept current by the store's record changes as the telephone index is. A
// record is read back from the store only when it is among the first results,
// which also sweeps out deleted ones.
class QuickFindIndex
{
public:
    struct Hit {
        qint64 id = 0;
        QString date;  // addtime as stored
        QString entity, inviter, applicant, telephone, interviewer;
    };
    struct Result {
        QList<Hit> hits;  // newest record first
        int total = 0;    // every record that matched
    };
    using Progress = std::function<void(qint64 done, qint64 total)>;

    explicit QuickFindIndex(RecordStore& db);
    ~QuickFindIndex();
    QuickFindIndex(const QuickFindIndex&) = delete;
    QuickFindIndex& operator=(const QuickFindIndex&) = delete;

    // Builds on the worker, once; progress is told from the worker's thread.
    void start(Progress progress = {});
    bool isStarted() const { return m_follower.isStarted(); }
    bool isReady() const { return m_ready.load(); }
    void waitForWorker();

    // The records that typed finds, at most limit of them read; safe from any
    // thread, never the window's (it reads rows from the store).
    Result find(const QString& typed, int limit);

    qint64 recordCount() const;
    qint64 memoryBytes() const;

private:
    struct People {
        quint32 entity, inviter, interviewer;
        bool operator==(const People&) const = default;
    };

    void build(const Progress& progress);
    // Enters rows of (id, zt, yys, yps, tel, msr); false when they could not
    // be read whole.
    bool enterRows(StoreRows& rows, const Progress& progress = {}, qint64 total = 0);
    void place(qint64 id, QStringView entity, QStringView inviter, QStringView applicant, QStringView telephone,
               QStringView interviewer);
    quint32 peopleIndex(const People& people);
    void forget(const std::vector<qint64>& ids);
    std::vector<quint8> namesMatching(const NameQuery& query) const;

    RecordStore& m_db;
    std::atomic_bool m_ready{false};

    mutable QReadWriteLock m_lock;
    NamePool m_names;
    std::vector<People> m_people;
    std::vector<quint32> m_peopleSlots;  // open addressing: index + 1
    // One entry a record, ids ascending; a forgotten record keeps its place
    // with the applicant gone.
    std::vector<qint64> m_ids;
    std::vector<quint32> m_applicants;
    std::vector<quint32> m_peopleOf;
    std::vector<quint64> m_telephones;
    qint64 m_forgotten = 0;
    RecordFollower m_follower;  // last: its worker stops before the index goes
};
