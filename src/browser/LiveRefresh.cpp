#include "browser/LiveRefresh.h"

#include <QTableView>

#include "browser/RecordBrowser.h"
#include "store/PgChangeListener.h"

LiveRefresh::LiveRefresh(RecordBrowser& browser, QTableView& list, OwnPid ownPid, QObject* parent)
    : QObject(parent ? parent : &browser), m_browser(browser), m_list(&list), m_ownPid(std::move(ownPid))
{
    m_steady.start();
    m_now = [this] { return m_steady.elapsed(); };
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LiveRefresh::checkDue);
    // Any refresh that ends, a command's included, read after the notices before it.
    for (auto finished : {&RecordBrowser::refreshFinished, &RecordBrowser::touchedApplied}) {
        connect(&browser, finished, this, [this] {
            m_pacer.refreshEnded();
            checkDue();
        });
    }
}

LiveRefresh* LiveRefresh::attach(RecordBrowser& browser, QTableView& list, PgChangeListener& listener, OwnPid ownPid)
{
    auto* live = new LiveRefresh(browser, list, std::move(ownPid));
    connect(&listener, &PgChangeListener::touched, live, &LiveRefresh::touchedBy);
    listener.start();
    return live;
}

void LiveRefresh::touchedBy(int sender, const ChangedRecords& records)
{
    if (sender != 0 && m_ownPid && m_ownPid(sender))
        return;
    m_touched.add(records, placedLimit);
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
