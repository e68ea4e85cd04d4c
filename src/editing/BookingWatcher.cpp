#include "editing/BookingWatcher.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

#include "editing/BookingHint.h"
#include "editing/BookingIndex.h"
#include "editing/ElidedLabel.h"

BookingWatcher::BookingWatcher(QWidget* editor, BookingIndex& index, qint64 excludeId)
    : QObject(editor), m_index(index), m_excludeId(excludeId)
{
    setObjectName(QStringLiteral("bookingWatcher"));
    m_date = editor->findChild<QDateEdit*>(QStringLiteral("日期框1"));
    m_interviewer = editor->findChild<QComboBox*>(QStringLiteral("组合框3"));
    m_applicant = editor->findChild<QLineEdit*>(QStringLiteral("编辑框1"));
    m_tel = editor->findChild<QLineEdit*>(QStringLiteral("编辑框2"));

    // The strip between the date and the entity row: every designed control
    // keeps its place, as with the telephone hint.
    // Clear of the entity row's list button.
    m_hint = ElidedLabel::editorHint(editor, QStringLiteral("bookingHint"), QRect(95, 46, 163, 10));

    if (m_date)
        connect(m_date, &QDateEdit::dateChanged, this, &BookingWatcher::refresh);
    if (m_interviewer)
        connect(m_interviewer, &QComboBox::currentTextChanged, this, &BookingWatcher::refresh);
    if (m_applicant)
        connect(m_applicant, &QLineEdit::textChanged, this, &BookingWatcher::refresh);
    if (m_tel)
        connect(m_tel, &QLineEdit::textChanged, this, &BookingWatcher::refresh);
    refresh();
}

void BookingWatcher::refresh()
{
    if (!m_date || !m_interviewer)
        return;
    const QString interviewer = m_interviewer->currentText().trimmed();
    const QDate day = m_date->date();
    const QString applicant = m_applicant ? m_applicant->text() : QString();
    const QString tel = m_tel ? m_tel->text() : QString();
    const QString line =
        BookingHint::text(interviewer, day, m_index.lookup(interviewer, day, applicant, tel, m_excludeId));
    m_hint->setToolTip(line);
    // The whole line names the hint for a screen reader; only the painting is cut.
    m_hint->setText(line);
    m_hint->setVisible(!line.isEmpty());
}
