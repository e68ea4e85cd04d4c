#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <vector>

#include "store/RecordFollower.h"

class RecordStore;

// Which interviews clash with the one being edited: the interviewer's other
// interviews of the day, and the same applicant (name and telephone number)
// booked within a week of it. The editor keeps a day, not a time, so bookings
// clash by day. Eight bytes a record in memory, indexed by id: a look-up scans
// them (well under a millisecond at a million records) and reads only the few
// candidates back, which also sweeps out deleted records. Built on a worker at
// start and kept current by the store's record changes, as the telephone index.
class BookingIndex
{
public:
    struct Booking {
        qint64 id = 0;
        QString applicant;
        QString date;  // addtime as stored, with its time of day where it has one
        QString interviewer;
    };
    struct Clashes {
        QList<Booking> sameInterviewer;  // that day, by time; at most the limit asked for
        int sameInterviewerTotal = 0;
        QList<Booking> sameApplicant;    // within a week, nearest first
    };
    static constexpr int nearDays = 7;

    explicit BookingIndex(RecordStore& db);
    ~BookingIndex();
    BookingIndex(const BookingIndex&) = delete;
    BookingIndex& operator=(const BookingIndex&) = delete;

    void start();
    bool isReady() const { return m_ready.load(); }
    void waitForWorker();

    Clashes lookup(const QString& interviewer, const QDate& day, const QString& applicant, const QString& telephone,
                   qint64 excludeId = 0, int limit = 3);

    qint64 memoryBytes() const;

private:
    void build();
    // False when the rows could not be read whole.
    bool enterRows(StoreRows& rows);
    quint16 interviewerIndex(const QString& name);
    static quint32 applicantKey(QStringView applicant, QStringView telephone);
    static quint16 dayNumber(const QDate& day);

    RecordStore& m_db;
    std::atomic_bool m_ready{false};

    mutable QMutex m_lock;
    QHash<QString, quint16> m_interviewers;  // 0: none
    // Indexed by id: interviewer << 16 | day number (0: no record or no day),
    // and the applicant's key.
    std::vector<quint32> m_interviewerDay;
    std::vector<quint32> m_applicants;
    RecordFollower m_follower;  // last: its worker stops before the index goes
};
