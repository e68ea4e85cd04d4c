/*
 * Looks for a new date on every timer tick or direct call of check(), reads that day on a single
 * worker thread, and brings the result back through the event loop to show(), which emits told().
 */
#include "app/TodayNotifier.h"

#include <QPointer>
#include <QSystemTrayIcon>

#include "app/TodayInterviews.h"
#include "common/Clock.h"

TodayNotifier::TodayNotifier(RecordStore& db, QSystemTrayIcon* tray, QObject* parent)
    : QObject(parent), m_db(db), m_tray(tray)
{
    setObjectName(QStringLiteral("todayNotifier"));
    m_worker.setMaxThreadCount(1);
    // A minute is soon enough after midnight, and costs nothing in between.
    m_timer.setInterval(60 * 1000);
    connect(&m_timer, &QTimer::timeout, this, &TodayNotifier::check);
    m_timer.start();
}

TodayNotifier::~TodayNotifier()
{
    m_worker.waitForDone();
}

void TodayNotifier::check()
{
    const QDate today = Clock::today();
    if (today == m_day)
        return;
    // Set before the read is queued, so later ticks of the same day return early.
    m_day = today;
    const int generation = ++m_generation;
    QPointer<TodayNotifier> self(this);
    m_worker.start([this, self, today, generation] {
        const TodayInterviews::Notification note = TodayInterviews::notification(TodayInterviews::read(m_db, today));
        QMetaObject::invokeMethod(
            self, [this, generation, note] { show(generation, note.title, note.message); }, Qt::QueuedConnection);
    });
}

void TodayNotifier::show(int generation, const QString& title, const QString& message)
{
    // If the first day's read ends after the next day's check, it carries generation 1 against 2
    // and is dropped.
    if (generation != m_generation)
        return;
    if (!title.isEmpty() && m_tray && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages())
        m_tray->showMessage(title, message, QSystemTrayIcon::Information);
    Q_EMIT told(title, message);
}
