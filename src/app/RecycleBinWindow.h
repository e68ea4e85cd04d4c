#pragma once

#include <QDialog>
#include <QList>
#include <QThreadPool>

#include "records/RecycleBin.h"
#include "store/AccountRights.h"

class Prompts;
class QLabel;
class QPushButton;
class QTableWidget;
class RecordStore;

// "回收站": the deleted records that wait to be restored, newest first, with
// when and by whom each was deleted. "恢复" puts the chosen record back with
// its id and values; the owner (rights.administers) may also take it out for
// good ("彻底删除"). A read-only account reads the bin and does neither. The
// bin is read and written on a worker of the window's own.
class RecycleBinWindow final : public QDialog {
    Q_OBJECT

public:
    // masked: telephone numbers shown as the list shows them under 个人信息保护.
    RecycleBinWindow(RecordStore& store, Prompts& prompts, AccountRights rights, bool masked,
                     QWidget* parent = nullptr);
    ~RecycleBinWindow() override;

    QTableWidget* table() const { return m_table; }
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* eraseButton() const { return m_erase; }
    const QList<RecycleBin::Entry>& entries() const { return m_entries; }
    // Once the bin was read (or failed to be), and no restore or erase runs.
    bool isIdle() const { return m_idle; }

    void restoreSelected();
    void eraseSelected();

Q_SIGNALS:
    // A record came back: the list shows it at its next refresh.
    void restored(qint64 recordId);
    // The bin was read again.
    void loaded();

private:
    void load();
    void present(const QList<RecycleBin::Entry>& entries, bool readable);
    void finishRestore(RecycleBin::Restored outcome, const RecycleBin::Entry& entry);
    void finishErase(bool erased);
    void updateButtons();
    const RecycleBin::Entry* selected() const;

    RecordStore& m_store;
    Prompts& m_prompts;
    const bool m_mayRestore;
    const bool m_mayErase;
    const bool m_masked;
    QTableWidget* m_table = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_erase = nullptr;
    QList<RecycleBin::Entry> m_entries;
    bool m_idle = false;
    QThreadPool m_worker;  // last: gone first, waiting for its task
};
