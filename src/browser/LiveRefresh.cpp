#include "browser/LiveRefresh.h"

#include <QTableView>

#include "browser/RecordBrowser.h"

LiveRefresh::LiveRefresh(RecordBrowser& browser, QTableView& list, QObject* parent)
    : QObject(parent ? parent : &browser), m_browser(browser), m_list(&list)
{
    m_steady.start();
    m_now = [this] { return m_steady.elapsed(); };
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LiveRefresh::checkDue);
    // Any refresh that ends, a command's included, read after the notices before it.
    // A read dropped for a command's refresh says so too: notices that came
    // while it ran still want their refresh.
    for (auto finished :
         {&RecordBrowser::refreshFinished, &RecordBrowser::touchedApplied, &RecordBrowser::readingEnded}) {
        connect(&browser, finished, this, [this] {
            m_pacer.refreshEnded();
            checkDue();
        });
    }
    browser.setFollowingColleagues(true);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &LiveRefresh::retry);
    connect(&browser, &RecordBrowser::liveReadFailed, this, &LiveRefresh::readFailed);
    connect(&browser, &RecordBrowser::refreshFinished, this, [this] {
        if (!m_browser.isLiveBehind())
            m_retryMilliseconds = firstRetryMilliseconds;
    });
}

void LiveRefresh::readFailed()
{
    // The server may be full, down or switching to a standby: asked again a
    // little later, and more slowly while it keeps failing.
    if (m_retry.isActive())
        return;
    m_retry.start(m_retryMilliseconds);
    m_retryMilliseconds = qMin(m_retryMilliseconds * 2, lastRetryMilliseconds);
}

void LiveRefresh::retry()
{
    // Read whole: which writes the failed read missed is not known.
    if (!m_browser.isLiveBehind())
        return;
    m_touched.add(ChangedRecords::all(), placedLimit);
    m_pacer.noticeArrived(m_now());
    checkDue();
}

LiveRefresh* LiveRefresh::attach(RecordBrowser& browser, QTableView& list, RecordChanges& changes)
{
    auto* live = new LiveRefresh(browser, list);
    live->follow(changes);
    return live;
}

void LiveRefresh::follow(RecordChanges& changes)
{
    connect(&changes, &RecordChanges::noticed, this, &LiveRefresh::noticeFrom);
    changes.start();
}

void LiveRefresh::noticeFrom(RecordChanges::Source source, const QList<qint64>& ids)
{
    if (source == RecordChanges::Source::Self)
        return;
    m_touched.add(ids.isEmpty() ? ChangedRecords::all() : ChangedRecords{false, ids}, placedLimit);
    m_pacer.noticeArrived(m_now());
    checkDue();
}

void LiveRefresh::checkDue()
{
    if (!m_list)
        return;
    // A refresh under way may have read before the write; its end asks again.
    if (m_browser.isRefreshing()) {
        m_timer.stop();
        return;
    }
    const qint64 now = m_now();
    if (m_pacer.takeDue(now)) {
        m_timer.stop();
        const ChangedRecords touched = std::exchange(m_touched, ChangedRecords::none());
        if (touched.everything)
            m_browser.refreshKeepingPlace(*m_list);
        else
            m_browser.applyTouched(touched.ids, *m_list);
        return;
    }
    const qint64 wait = m_pacer.dueIn(now);
    if (wait >= 0)
        m_timer.start(int(qMin<qint64>(wait, 60000)));
    else
        m_timer.stop();
}
