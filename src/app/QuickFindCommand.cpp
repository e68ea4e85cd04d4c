#include "app/QuickFindCommand.h"

#include <QLineEdit>
#include <QPointer>
#include <QTableView>

#include "app/MainWindow.h"
#include "browser/RecordListModel.h"
#include "editing/EditingCommands.h"
#include "finding/QuickFindWindow.h"

QuickFindCommand::QuickFindCommand(RecordStore& store, MainWindow& window, EditingCommands& editing)
    : m_window(window), m_editing(editing), m_index(store)
{
}

QuickFindCommand::~QuickFindCommand()
{
    // The index's worker may still tell the window of its progress.
    m_index.waitForWorker();
}

void QuickFindCommand::show()
{
    if (!m_findWindow) {
        m_findWindow = std::make_unique<QuickFindWindow>(m_index, &m_window);
        connect(m_findWindow.get(), &QuickFindWindow::activated, this, &QuickFindCommand::choose);
        m_findWindow->results()->setMaskedNumbers(m_masked);
    }
    if (!m_index.isStarted()) {
        QPointer<QuickFindWindow> findWindow = m_findWindow.get();
        m_index.start([findWindow](qint64 done, qint64 total) {
            // From the index's worker: the window hears it on its own thread.
            QMetaObject::invokeMethod(
                findWindow, [findWindow, done, total] {
                    if (!findWindow)
                        return;
                    if (done == total)
                        findWindow->buildFinished();
                    else
                        findWindow->showBuildProgress(done, total);
                },
                Qt::QueuedConnection);
        });
    }
    m_findWindow->show();
    m_findWindow->raise();
    m_findWindow->activateWindow();
    m_findWindow->queryBox()->setFocus();
    m_findWindow->queryBox()->selectAll();
}

void QuickFindCommand::setMaskedNumbers(bool masked)
{
    m_masked = masked;
    if (m_findWindow)
        m_findWindow->results()->setMaskedNumbers(masked);
}

void QuickFindCommand::choose(qint64 id)
{
    const int row = m_window.recordModel()->rowOf(id);
    if (row >= 0) {
        QTableView* list = m_window.recordList();
        list->selectRow(row);
        list->scrollTo(m_window.recordModel()->index(row, 1));
        m_window.raise();
        m_window.activateWindow();
        return;
    }
    m_editing.openForChange(id);
}
