#pragma once

#include <QDialog>
#include <QThreadPool>

#include "finding/PersonRecords.h"

class Prompts;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class RecordStore;

// "查找此人": what the records hold of one person, found by name and telephone
// number, to answer the person's request: every record and recycle-bin entry,
// and the chosen one's history. "导出…" writes it all to a workbook for the
// person (recorded in the access record); "删除此人的全部信息" takes it all
// out after a question that names the count, recorded as 删除个人信息 without
// the values, and from the automatic backups too; the closing message names
// the manual backups that may still hold it. Where the account may not
// erase, the button stays disabled and the window says why. Reads and writes
// run on a worker of the window's own.
class PersonDataWindow final : public QDialog {
    Q_OBJECT

public:
    struct Rules {
        bool mayErase = true;  // the embedded file's user; on the server the owner and tarsin_admin
        bool masked = false;   // telephone numbers shown as the list shows them under 个人信息保护
        // The data folder whose automatic backups lose the erased person too
        // (its manual ones are named); empty: no backups reached.
        QString programDir;
    };
    PersonDataWindow(RecordStore& store, Prompts& prompts, Rules rules, QWidget* parent = nullptr);
    ~PersonDataWindow() override;

    QLineEdit* nameBox() const { return m_name; }
    QLineEdit* telephoneBox() const { return m_telephone; }
    QPushButton* findButton() const { return m_find; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* eraseButton() const { return m_erase; }
    QTableWidget* recordTable() const { return m_records; }
    QTableWidget* historyTable() const { return m_history; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* eraseReasonLabel() const { return m_reason; }
    const PersonRecords::Found& found() const { return m_found; }
    // No find, export or erasure runs.
    bool isIdle() const { return m_idle; }

    // Why an account that may not erase sees the button disabled.
    static QString eraseRefusedText();

    void findPerson();
    void exportFound();
    void eraseFound();

Q_SIGNALS:
    // The records were found again (found() holds them).
    void presented();
    // Records were taken out: the list shows it at its next refresh.
    void erased(qint64 count);

private:
    void present(const PersonRecords::Found& found);
    void showHistory();
    void finishExport(bool written, qint64 count);
    void finishErase(qint64 gone, bool traceless, const BackupCleaning::Outcome& backups);
    void setIdle(bool idle);
    QString shownNumber(const QString& number) const;

    RecordStore& m_store;
    Prompts& m_prompts;
    const Rules m_rules;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_telephone = nullptr;
    QPushButton* m_find = nullptr;
    QTableWidget* m_records = nullptr;
    QTableWidget* m_history = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_reason = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_erase = nullptr;
    PersonRecords::Person m_person;  // whom m_found belongs to
    PersonRecords::Found m_found;
    bool m_idle = true;
    QThreadPool m_worker;  // last: gone first, waiting for its task
};
