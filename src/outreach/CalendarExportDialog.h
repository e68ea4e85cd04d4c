#pragma once

#include <QDialog>
#include <QStringList>

#include "outreach/CalendarExport.h"

class QComboBox;
class QDateEdit;
class QRadioButton;

// "导出日历": which interviews go into the calendar file: one day or a range of
// days, everyone's or one interviewer's.
class CalendarExportDialog final : public QDialog
{
    Q_OBJECT
public:
    CalendarExportDialog(const QDate& today, const QStringList& interviewers, QWidget* parent = nullptr);

    CalendarExport::Choice choice() const;
    QRadioButton* oneDayButton() const { return m_oneDay; }
    QRadioButton* rangeButton() const { return m_range; }
    QDateEdit* fromPicker() const { return m_from; }
    QDateEdit* toPicker() const { return m_to; }
    QComboBox* interviewerBox() const { return m_interviewer; }

private:
    void updateRange();

    QRadioButton* m_oneDay = nullptr;
    QRadioButton* m_range = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QComboBox* m_interviewer = nullptr;
};
