#include "editing/ValueListWindow.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include "common/ProductTexts.h"
#include "common/Prompts.h"
#include "editing/EditorText.h"
#include "editing/ValueListSource.h"

ValueListWindow::ValueListWindow(const QString& listName, ValueListSource& lists, Prompts& prompts, QWidget* parent)
    : QDialog(parent), m_listName(listName), m_lists(lists), m_prompts(prompts)
{
    setObjectName(QStringLiteral("valueListWindow"));
    setWindowTitle(listName + QStringLiteral("管理"));
    setFixedSize(286, 452);

    m_label = new QLabel(QStringLiteral("一行一个："), this);
    m_label->setObjectName(QStringLiteral("透明标签1"));
    m_label->setAttribute(Qt::WA_TranslucentBackground);
    m_label->setGeometry(8, 8, 264, 16);
    m_label->setText(QStringLiteral("一行一个") + listName + QStringLiteral("："));

    m_editBox = new QPlainTextEdit(this);
    m_editBox->setObjectName(QStringLiteral("编辑框1"));
    m_editBox->setGeometry(0, 31, 280, 336);
    m_editBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editBox->setAccessibleName(m_label->text());
    m_label->setBuddy(m_editBox);

    m_saveButton = new QPushButton(QStringLiteral("保存"), this);
    m_saveButton->setObjectName(QStringLiteral("按钮1"));
    m_saveButton->setGeometry(152, 376, 96, 40);
    // Enter belongs to the edit box: it starts a new entry.
    m_saveButton->setAutoDefault(false);
    connect(m_saveButton, &QPushButton::clicked, this, &ValueListWindow::save);

    auto state = ValueListSource::ReadState::Read;
    m_loadedText = m_lists.read(listName, &state);
    m_editBox->setPlainText(m_loadedText);
    // A list that grew past the limit since the editor looked, or is out of reach
    // now, is not replaced by the empty box.
    m_saveButton->setEnabled(state == ValueListSource::ReadState::Read);
    m_loadedShown = m_editBox->document()->toRawText();
}

QString ValueListWindow::listText() const
{
    // Unchanged, the list's own text goes back byte for byte, odd line ends
    // included: the edit box shows a bare LF or CR as a line break too, and would
    // otherwise turn it into a separator.
    const QString shown = m_editBox->document()->toRawText();
    if (shown == m_loadedShown)
        return m_loadedText;
    return EditorText::withCrLf(shown);
}

void ValueListWindow::save()
{
    // A failed write leaves the window open with the text, so nothing typed is lost.
    if (!m_saveButton->isEnabled() || !m_lists.write(m_listName, listText()))
        return;
    m_prompts.notice(this, ProductTexts::noticeTitle(), QStringLiteral("保存") + m_listName + QStringLiteral("成功！"));
    Q_EMIT saved(m_listName);
    accept();
}
