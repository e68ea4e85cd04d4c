#include "editing/ValueListWindow.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>

#include "common/ProductTexts.h"
#include "common/Prompts.h"
#include "common/WindowFrame.h"
#include "editing/EditorText.h"
#include "editing/ValueListSource.h"

namespace {

ValueListRead readNow(ValueListSource& lists, const QString& listName)
{
    ValueListRead read;
    read.text = lists.read(listName, &read.state);
    return read;
}

}  // namespace

ValueListWindow::ValueListWindow(const QString& listName, ValueListSource& lists, Prompts& prompts, QWidget* parent)
    : ValueListWindow(listName, lists, readNow(lists, listName), prompts, parent)
{
}

ValueListWindow::ValueListWindow(const QString& listName, ValueListSource& lists, const ValueListRead& read,
                                 Prompts& prompts, QWidget* parent)
    : QDialog(parent), m_listName(listName), m_lists(lists), m_prompts(prompts)
{
    m_writer.setMaxThreadCount(1);
    build(read);
}

ValueListWindow::~ValueListWindow()
{
    m_writer.waitForDone();
}

void ValueListWindow::build(const ValueListRead& read)
{
    const QString& listName = m_listName;
    setObjectName(QStringLiteral("valueListWindow"));
    setWindowTitle(listName + QStringLiteral("管理"));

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

    m_loadedText = read.state == ValueListSource::ReadState::Read ? read.text : QString();
    m_editBox->setPlainText(m_loadedText);
    // A list that grew past the limit since the editor looked, or is out of reach
    // now, is not replaced by the empty box.
    m_readable = read.state == ValueListSource::ReadState::Read;
    m_saveButton->setEnabled(m_readable);
    m_loadedShown = m_editBox->document()->toRawText();
    WindowFrame::fixedSizeWithinScreen(this, QSize(286, 452));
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
    if (!m_readable || m_saving)
        return;
    // On the team's server the write may wait out its deadline: on the worker.
    m_saving = true;
    m_saveButton->setEnabled(false);
    setCursor(Qt::BusyCursor);
    ValueListSource* lists = &m_lists;
    const QString listName = m_listName;
    const QString text = listText();
    QPointer<ValueListWindow> self(this);
    m_writer.start([self, lists, listName, text] {
        const bool written = lists->write(listName, text);
        // Its combo box is loaded from the list as it now stands.
        const ValueListRead readBack = written ? readNow(*lists, listName) : ValueListRead();
        QMetaObject::invokeMethod(
            self,
            [self, written, readBack] {
                if (self)
                    self->finishSave(written, readBack);
            },
            Qt::QueuedConnection);
    });
}

void ValueListWindow::finishSave(bool written, const ValueListRead& readBack)
{
    m_saving = false;
    m_saveButton->setEnabled(true);
    unsetCursor();
    // A failed write leaves the window open with the text, so nothing typed is lost.
    if (!written) {
        if (m_closeAfterSave) {
            m_closeAfterSave = false;
            QDialog::reject();
        }
        return;
    }
    m_savedList = readBack;
    m_prompts.notice(this, ProductTexts::noticeTitle(), QStringLiteral("保存") + m_listName + QStringLiteral("成功！"));
    Q_EMIT saved(m_listName);
    accept();
}

void ValueListWindow::reject()
{
    if (m_saving) {
        m_closeAfterSave = true;
        return;
    }
    QDialog::reject();
}
