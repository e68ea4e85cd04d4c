#pragma once

#include <QDialog>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <utility>

#include "editing/DaySheet.h"

class Prompts;
class QDateEdit;
class QLabel;
class QPrinter;
class QPushButton;
class QTableWidget;
class RecordStore;

// "今日面试": the interviews of a chosen day (today at first), by time, with
// marking arrivals, printing and saving as a workbook. The list logic is
// DaySheet's; the day is read on a worker and the last day asked for is shown.
class DaySheetDialog final : public QDialog {
    Q_OBJECT
public:
    // afterSave runs after an arrival was saved, as the editor's does.
    DaySheetDialog(RecordStore& db, Prompts& prompts, std::function<void()> afterSave, QWidget* parent = nullptr);
    ~DaySheetDialog() override;

    QDateEdit* dayPicker() const { return m_dayPicker; }
    QTableWidget* interviewList() const { return m_list; }
    QLabel* countLabel() const { return m_countLabel; }
    QPushButton* markButton() const { return m_markButton; }
    QPushButton* printButton() const { return m_printButton; }
    QPushButton* workbookButton() const { return m_workbookButton; }
    QPushButton* invitationsButton() const { return m_invitationsButton; }
    // What "复制邀约短信" does with the selected rows' ids; the button shows once set.
    void setCopyInvitations(std::function<void(const QList<qint64>&)> copy);
    const DaySheet& sheet() const { return m_sheet; }
    // The list, the print and the workbook show MaskedNumber's form of every
    // telephone number (the default: the sheet lies on the front desk); the
    // marking takes the stored records all the same.
    void setMaskedNumbers(bool masked);
    bool masksNumbers() const { return m_maskedNumbers; }
    // An account that may only read: nothing is marked.
    void setReadOnly(bool readOnly);
    // Days read and shown so far; tests wait on it.
    int shownReads() const { return m_shownReads; }

    // Marks the selected rows' applicants as arrived. The saves run on the
    // worker, as the editor's does; their messages and the list follow when
    // they have ended, and a close asked for meanwhile waits for them.
    void markSelected();
    bool isMarking() const { return m_marking; }
    void reject() override;
    void print();
    void saveWorkbook();
    void printInto(QPrinter& printer);

Q_SIGNALS:
    void dayShown();
    // After the saves of one markSelected() and their messages.
    void markingEnded();

private:
    void readDay();
    void showDay(int generation, const DayInterviews::Day& day);
    void fill();
    void updateButtons();
    // The day's interviews as the list, the print and the workbook show them.
    QList<DayInterview> shownInterviews() const;
    void finishMarking(const QList<std::pair<qint64, RecordSave::Outcome>>& outcomes);

    RecordStore& m_db;
    Prompts& m_prompts;
    std::function<void()> m_afterSave;
    DaySheet m_sheet;
    QDateEdit* m_dayPicker = nullptr;
    QLabel* m_countLabel = nullptr;
    QTableWidget* m_list = nullptr;
    QPushButton* m_markButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_workbookButton = nullptr;
    QPushButton* m_invitationsButton = nullptr;
    std::function<void(const QList<qint64>&)> m_copyInvitations;
    QTimer m_rereadTimer;
    QThreadPool m_worker;
    int m_generation = 0;
    int m_shownReads = 0;
    bool m_maskedNumbers = true;
    bool m_readOnly = false;
    bool m_reading = false;
    bool m_marking = false;
    bool m_closeAfterMarking = false;
};
