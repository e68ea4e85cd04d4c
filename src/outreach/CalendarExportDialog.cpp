#include "outreach/CalendarExportDialog.h"

#include "common/DatePicker.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString everyone = QStringLiteral("全部面试人");

}  // namespace

CalendarExportDialog::CalendarExportDialog(const QDate& today, const QStringList& interviewers, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("导出日历"));
    m_oneDay = new QRadioButton(QStringLiteral("某一天"), this);
    m_range = new QRadioButton(QStringLiteral("日期范围"), this);
    m_oneDay->setChecked(true);
    m_from = new DatePicker(today, this);
    m_to = new DatePicker(today, this);
    for (QDateEdit* picker : {m_from, m_to}) {
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    }
    m_interviewer = new QComboBox(this);
    m_interviewer->addItem(everyone);
    for (const QString& name : interviewers) {
        if (!name.trimmed().isEmpty())
            m_interviewer->addItem(name);
    }

    auto* fromLabel = new QLabel(QStringLiteral("日期："), this);
    fromLabel->setBuddy(m_from);
    auto* toLabel = new QLabel(QStringLiteral("至："), this);
    toLabel->setBuddy(m_to);
    auto* interviewerLabel = new QLabel(QStringLiteral("面试人："), this);
    interviewerLabel->setBuddy(m_interviewer);

    auto* form = new QFormLayout;
    form->addRow(m_oneDay, m_range);
    form->addRow(fromLabel, m_from);
    form->addRow(toLabel, m_to);
    form->addRow(interviewerLabel, m_interviewer);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("导出"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(m_range, &QRadioButton::toggled, this, &CalendarExportDialog::updateRange);
    connect(m_from, &QDateEdit::dateChanged, this, [this](const QDate& from) {
        if (m_to->date() < from)
            m_to->setDate(from);
    });
    updateRange();
}

void CalendarExportDialog::updateRange()
{
    m_to->setEnabled(m_range->isChecked());
}

CalendarExport::Choice CalendarExportDialog::choice() const
{
    CalendarExport::Choice choice;
    choice.from = m_from->date();
    choice.to = m_range->isChecked() ? m_to->date() : choice.from;
    if (m_interviewer->currentIndex() > 0)
        choice.interviewer = m_interviewer->currentText();
    return choice;
}
