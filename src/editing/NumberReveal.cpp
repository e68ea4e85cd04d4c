#include "editing/NumberReveal.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "common/MaskedNumber.h"

NumberReveal::NumberReveal(QWidget* editor) : QObject(editor)
{
    setObjectName(QStringLiteral("numberReveal"));
    m_tel = editor->findChild<QLineEdit*>(QStringLiteral("编辑框2"));
    if (!m_tel) {
        m_revealed = true;
        return;
    }
    m_masked = new QLineEdit(MaskedNumber::shown(m_tel->text()), editor);
    m_masked->setObjectName(QStringLiteral("maskedTel"));
    m_masked->setGeometry(m_tel->geometry());
    m_masked->setReadOnly(true);
    // The same name as the field it stands for: a screen reader hears one telephone box.
    m_masked->setAccessibleName(m_tel->accessibleName());
    m_masked->setCursorPosition(0);
    // The free room right of the field; every designed control keeps its place.
    m_button = new QPushButton(QStringLiteral("显示"), editor);
    m_button->setObjectName(QStringLiteral("revealNumber"));
    m_button->setGeometry(m_tel->geometry().right() + 5, m_tel->y(), 44, m_tel->height());
    m_button->setAutoDefault(false);
    m_tel->hide();

    auto* applicant = editor->findChild<QLineEdit*>(QStringLiteral("编辑框1"));
    auto* interviewer = editor->findChild<QComboBox*>(QStringLiteral("组合框3"));
    if (applicant && interviewer) {
        QWidget::setTabOrder(applicant, m_masked);
        QWidget::setTabOrder(m_masked, m_button);
        QWidget::setTabOrder(m_button, m_tel);
        QWidget::setTabOrder(m_tel, interviewer);
    }
    connect(m_button, &QPushButton::clicked, this, &NumberReveal::reveal);
}

void NumberReveal::reveal()
{
    if (m_revealed)
        return;
    m_revealed = true;
    m_tel->show();
    m_masked->hide();
    m_button->hide();
    m_tel->setFocus(Qt::OtherFocusReason);
    Q_EMIT revealed();
}
