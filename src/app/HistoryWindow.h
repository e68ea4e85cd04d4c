#pragma once

#include <QDialog>
#include <QThreadPool>
#include <functional>

#include "editing/RecordSave.h"
#include "records/RecordHistory.h"

class QPushButton;
class QTableWidget;
class Prompts;
class RecordStore;

// "修改历史": one record's history, newest first, a line per changed field
// (时间, 操作者, 操作, 字段, 原值, 新值). "恢复到此版本" writes the record back
// as it stood right after the chosen line's change, through the editor's save
// (its duplicate rule and its messages), recorded as 恢复. Reads and the
// restore run on a worker of the window's own: the team's server may be slow.
class HistoryWindow final : public QDialog {
    Q_OBJECT
public:
    enum Column { At = 0, Who, How, Field, Old, New, ColumnCount };

    // afterRestore: runs once a restore was saved (the list's refresh).
    HistoryWindow(RecordStore& db, Prompts& prompts, qint64 id, std::function<void()> afterRestore,
                  QWidget* parent = nullptr);
    ~HistoryWindow() override;

    QTableWidget* table() const { return m_table; }
    QPushButton* restoreButton() const { return m_restoreButton; }
    qint64 recordId() const { return m_id; }
    // Telephone numbers shown masked, as the list shows them.
    void setMaskedNumbers(bool masked);
    // An account that may only read sees the history and restores nothing.
    void setReadOnly(bool readOnly);
    // Reads the history again on the worker; shown() follows.
    void load();
    // Restores the version of the selected line; restoreEnded() follows.
    void restoreSelected();
    bool isBusy() const { return m_busy; }
    void reject() override;

Q_SIGNALS:
    // The history as read is on the screen (readable false: it could not be read).
    void shown(bool readable);
    // After the restore's message was shown (none for an empty applicant).
    void restoreEnded(RecordSave::Outcome outcome);

private:
    void arrived(const RecordHistory::Read& read);
    void restored(RecordSave::Outcome outcome);
    void showLines();
    void setBusy(bool busy);
    void updateButton();

    RecordStore& m_db;
    Prompts& m_prompts;
    qint64 m_id;
    std::function<void()> m_afterRestore;
    QTableWidget* m_table = nullptr;
    QPushButton* m_restoreButton = nullptr;
    QList<RecordHistory::Line> m_lines;
    bool m_masked = false;
    bool m_readOnly = false;
    bool m_busy = false;
    bool m_closeWhenDone = false;
    QThreadPool m_worker;  // one thread; waited for before the window goes
};
