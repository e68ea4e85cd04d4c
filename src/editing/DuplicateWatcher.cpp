#include "editing/DuplicateWatcher.h"

#include <QLineEdit>

#include "editing/DuplicateHint.h"
#include "editing/ElidedLabel.h"
#include "editing/TelephoneIndex.h"

DuplicateWatcher::DuplicateWatcher(QWidget* editor, TelephoneIndex& index, qint64 excludeId)
    : QObject(editor), m_index(index), m_excludeId(excludeId)
{
    setObjectName(QStringLiteral("duplicateWatcher"));
    m_tel = editor->findChild<QLineEdit*>(QStringLiteral("编辑框2"));
    auto* applicant = editor->findChild<QLineEdit*>(QStringLiteral("编辑框1"));

    // The strip between the interviewer row and the remark box is the only free
    // room near the telephone field; every designed control keeps its place.
    m_hint = ElidedLabel::editorHint(editor, QStringLiteral("duplicateHint"), QRect(95, 206, 236, 11));

    if (m_tel)
        connect(m_tel, &QLineEdit::textChanged, this, &DuplicateWatcher::refresh);
    if (applicant)
        connect(applicant, &QLineEdit::textChanged, this, &DuplicateWatcher::refresh);
    refresh();
}

void DuplicateWatcher::refresh()
{
    const QString line = m_tel ? DuplicateHint::text(m_index.lookup(m_tel->text(), m_excludeId)) : QString();
    m_hint->setToolTip(line);
    // The whole line, which names the hint for a screen reader; only the painting is cut.
    m_hint->setText(line);
    m_hint->setVisible(!line.isEmpty());
}
