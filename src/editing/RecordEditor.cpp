#include "editing/RecordEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>

#include "common/Clock.h"
#include "common/DatePicker.h"
#include "common/ProductTexts.h"
#include "common/Prompts.h"
#include "common/RecordText.h"
#include "editing/ComboFill.h"
#include "editing/EditorText.h"
#include "editing/RecordSave.h"
#include "editing/ValueListFile.h"
#include "editing/ValueListSource.h"
#include "editing/ValueListWindow.h"
#include "common/WindowFrame.h"
#include "store/ChangeCommand.h"

namespace {

const QString noticeTitle = ProductTexts::noticeTitle();

QLabel* transparentLabel(const char* name, const QString& text, const QRect& place, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setGeometry(place);
    return label;
}

}  // namespace

RecordEditor::RecordEditor(RecordStore& db, Prompts& prompts, ValueListSource& lists, const EditorInput& input,
                           std::function<void(qint64 savedId)> afterSave, QWidget* parent)
    : RecordEditor(db, prompts, lists, input, readValueLists(lists), std::move(afterSave), parent)
{
}

RecordEditor::RecordEditor(RecordStore& db, Prompts& prompts, ValueListSource& lists, const EditorInput& input,
                           const ValueListReads& readLists, std::function<void(qint64 savedId)> afterSave, QWidget* parent)
    : QDialog(parent), m_db(db), m_prompts(prompts), m_lists(lists), m_input(input), m_afterSave(std::move(afterSave))
{
    m_worker.setMaxThreadCount(1);
    build(readLists);
}

RecordEditor::~RecordEditor()
{
    // The jobs hold bare pointers to the store and the list source, so none may outlive the
    // editor. While this waits, the editor is still a live receiver for what they post; answers
    // not yet delivered are dropped with it.
    m_worker.waitForDone();
}

void RecordEditor::build(const ValueListReads& readLists)
{
    setObjectName(QStringLiteral("recordEditor"));
    setWindowTitle(editorModeText(m_input.mode) + QStringLiteral("招聘信息"));
    buildControls();

    if (m_input.mode == EditorMode::Change)
        fillFromCapturedRow();
    for (int box = 0; box < ListBoxCount; ++box)
        showList(box, readLists[size_t(box)]);
    showWeekday();
    connect(m_datePicker, &QDateEdit::dateChanged, this, &RecordEditor::showWeekday);
    WindowFrame::fixedSizeWithinScreen(this, QSize(337, 475));
}

void RecordEditor::buildControls()
{
    auto* dateLabel = transparentLabel("透明标签1", QStringLiteral("日期："), QRect(24, 18, 63, 32), this);
    m_datePicker = new DatePicker(Clock::today(), this);
    m_datePicker->setObjectName(QStringLiteral("日期框1"));
    m_datePicker->setGeometry(95, 22, 110, 24);
    m_datePicker->setCalendarPopup(true);
    m_datePicker->setDisplayFormat(QStringLiteral("yyyy/M/d"));
    // A stored date that names no day reads as 100-01-01; the picker must hold it
    // rather than clamp it to its default minimum and save another date.
    m_datePicker->setMinimumDate(RecordText::invalidDate());
    m_datePicker->setAccessibleName(QStringLiteral("日期"));
    dateLabel->setBuddy(m_datePicker);
    m_weekdayLabel = transparentLabel("透明标签2", QStringLiteral("周几"), QRect(208, 18, 33, 32), this);

    struct BoxPlace {
        const char* labelName;
        const char* labelText;
        QRect labelPlace;
        const char* boxName;
        QRect boxPlace;
        const char* buttonName;
        QRect buttonPlace;
    };
    const BoxPlace places[ListBoxCount] = {
        {"透明标签3", "主体：", {24, 50, 63, 32}, "组合框1", {95, 56, 162, 20}, "超级按钮1", {260, 54, 24, 24}},
        {"透明标签4", "邀约者：", {24, 82, 63, 32}, "组合框2", {95, 88, 122, 20}, "超级按钮2", {218, 86, 24, 24}},
        {"透明标签7", "面试人：", {24, 178, 63, 32}, "组合框3", {95, 184, 122, 20}, "超级按钮3", {219, 182, 24, 24}},
    };
    const QStringList listNames = ValueListFile::listNames();
    for (int box = 0; box < ListBoxCount; ++box) {
        const BoxPlace& place = places[box];
        auto* label = transparentLabel(place.labelName, QString::fromUtf8(place.labelText), place.labelPlace, this);
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString::fromUtf8(place.boxName));
        combo->setGeometry(place.boxPlace);
        combo->setEditable(true);
        // The record gets what the box shows: typing must neither add entries nor
        // be completed into a longer entry behind the user's back.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        label->setBuddy(combo);
        m_boxes[size_t(box)] = combo;

        auto* button = new QPushButton(QStringLiteral("+"), this);
        button->setObjectName(QString::fromUtf8(place.buttonName));
        button->setGeometry(place.buttonPlace);
        button->setAutoDefault(false);
        button->setAccessibleName(QStringLiteral("管理") + listNames.at(box));
        connect(button, &QPushButton::clicked, this, [this, box] { editValueList(box); });
        m_listButtons[size_t(box)] = button;
    }

    auto* applicantLabel = transparentLabel("透明标签5", QStringLiteral("应聘者："), QRect(24, 114, 63, 32), this);
    m_applicant = new QLineEdit(this);
    m_applicant->setObjectName(QStringLiteral("编辑框1"));
    m_applicant->setGeometry(95, 118, 160, 24);
    m_applicant->setAccessibleName(QStringLiteral("应聘者"));
    applicantLabel->setBuddy(m_applicant);

    auto* telLabel = transparentLabel("透明标签6", QStringLiteral("联系电话："), QRect(24, 146, 63, 32), this);
    m_tel = new QLineEdit(this);
    m_tel->setObjectName(QStringLiteral("编辑框2"));
    m_tel->setGeometry(95, 150, 162, 24);
    m_tel->setAccessibleName(QStringLiteral("联系电话"));
    telLabel->setBuddy(m_tel);

    auto* remarkLabel = transparentLabel("透明标签8", QStringLiteral("备注："), QRect(24, 265, 63, 32), this);
    m_remark = new QPlainTextEdit(this);
    m_remark->setObjectName(QStringLiteral("编辑框3"));
    m_remark->setGeometry(95, 217, 208, 128);
    m_remark->setTabChangesFocus(true);
    m_remark->setAccessibleName(QStringLiteral("备注"));
    remarkLabel->setBuddy(m_remark);

    m_arrived = new QCheckBox(QStringLiteral("是否到岗"), this);
    m_arrived->setObjectName(QStringLiteral("选择框1"));
    m_arrived->setGeometry(24, 368, 80, 24);
    m_tracked = new QCheckBox(QStringLiteral("是否录用跟踪"), this);
    m_tracked->setObjectName(QStringLiteral("选择框2"));
    m_tracked->setGeometry(24, 400, 104, 24);

    m_saveButton = new QPushButton(QStringLiteral("保存"), this);
    m_saveButton->setObjectName(QStringLiteral("按钮1"));
    m_saveButton->setGeometry(168, 360, 136, 72);
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, &RecordEditor::save);

    QWidget* const order[] = {
        m_datePicker, m_boxes[ZtBox], m_listButtons[ZtBox], m_boxes[YysBox],       m_listButtons[YysBox],
        m_applicant,  m_tel,          m_boxes[MsrBox],      m_listButtons[MsrBox], m_remark,
        m_arrived,    m_tracked,      m_saveButton};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void RecordEditor::fillFromCapturedRow()
{
    const CapturedRow& row = m_input.row;
    m_datePicker->setDate(RecordText::readDate(row.addtime).date());
    m_applicant->setText(row.yps);
    m_tel->setText(row.tel);
    // As in the boxes: a long name shows its beginning.
    m_applicant->setCursorPosition(0);
    m_tel->setCursorPosition(0);
    // The edit box separates lines by itself; CR LF is how the record holds them.
    QString remark = row.bs;
    remark.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_remark->setPlainText(remark);
    m_arrived->setChecked(RecordText::isYes(row.yndg));
    m_tracked->setChecked(RecordText::isYes(row.yngs));
}

// The default branch serves the interviewer's box. A number outside the boxes would get that value
// too, so callers check the range first.
QString RecordEditor::capturedValue(int box) const
{
    switch (box) {
        case ZtBox:
            return m_input.row.zt;
        case YysBox:
            return m_input.row.yys;
        default:
            return m_input.row.msr;
    }
}

// Reads the list on the calling thread and fills the box again; a number outside the boxes is
// ignored.
void RecordEditor::loadComboBox(int box)
{
    if (box < 0 || box >= ListBoxCount)
        return;
    ValueListRead read;
    read.text = m_lists.read(ValueListFile::listNames().at(box), &read.state);
    showList(box, read);
}

void RecordEditor::showList(int box, const ValueListRead& read)
{
    // Refused rather than read: the box then offers the captured value alone (so
    // does a list out of reach, which the record's own save will report anyway).
    if (read.state == ValueListSource::ReadState::TooLarge)
        m_prompts.notice(this, noticeTitle, ValueListFile::tooLargeText(ValueListFile::listNames().at(box)));
    // With only 张三丰 in the list and 张三 captured, Change puts 张三 in front and selects it, while Add
    // selects 张三丰 as the first entry beginning with it.
    const ComboFill fill = ComboFill::make(read.text, capturedValue(box), m_input.mode);

    QComboBox* combo = m_boxes[size_t(box)];
    combo->clear();
    combo->addItems(fill.entries);
    // Filling an empty combo box selects its first entry by itself, so the index is set even when
    // it is -1.
    combo->setCurrentIndex(fill.selected);
    if (fill.selected < 0)
        combo->setEditText(QString());
    // A name longer than the box shows its beginning, not its tail.
    if (QLineEdit* edit = combo->lineEdit())
        edit->setCursorPosition(0);
}

void RecordEditor::editValueList(int box)
{
    if (box < 0 || box >= ListBoxCount || m_readingList || m_readOnly)
        return;
    m_readingList = true;
    markBusy(true);
    ValueListSource* lists = &m_lists;
    const QString listName = ValueListFile::listNames().at(box);
    QPointer<RecordEditor> self(this);
    m_worker.start([self, lists, listName, box] {
        ValueListRead read;
        read.text = lists->read(listName, &read.state);
        QMetaObject::invokeMethod(
            self,
            [self, box, read] {
                if (self)
                    self->openValueList(box, read);
            },
            Qt::QueuedConnection);
    });
}

// Runs on the UI thread once the read has arrived, and ends the busy state that editValueList
// began.
void RecordEditor::openValueList(int box, const ValueListRead& read)
{
    markBusy(false);
    const QString listName = ValueListFile::listNames().at(box);
    // The window would show either list empty, and saving would throw it away.
    if (read.state == ValueListSource::ReadState::TooLarge) {
        m_prompts.notice(this, noticeTitle, ValueListFile::tooLargeText(listName));
    } else if (read.state == ValueListSource::ReadState::Unreadable) {
        m_prompts.error(this, noticeTitle, ProductTexts::operationFailed());
    } else {
        ValueListWindow window(listName, m_lists, read, m_prompts, this);
        // Capturing the local window by reference works because it is also the sender: the
        // connection ends when the window is destroyed.
        connect(&window, &ValueListWindow::saved, this, [this, box, &window] { showList(box, window.savedList()); });
        window.exec();
    }
    // Reached by all three branches; leaving earlier would keep the "+" buttons dead.
    m_readingList = false;
}

// Counts jobs, so that overlapping ones share the cursor: a save during a list read takes m_busy
// through 1, 2, 1, 0. The cursor is set at the first 1 and reset only at 0.
void RecordEditor::markBusy(bool busy)
{
    m_busy += busy ? 1 : -1;
    if (m_busy == 1 && busy)
        setCursor(Qt::BusyCursor);
    else if (m_busy == 0)
        unsetCursor();
}

void RecordEditor::showWeekday()
{
    m_weekdayLabel->setText(RecordText::weekdayName(m_datePicker->date()));
}

// Undoes the line-break replacement of fillFromCapturedRow, so a remark stored with CR LF comes
// back the same. The raw text is used because toPlainText would turn no-break spaces into ordinary
// ones.
QString RecordEditor::remarkText() const
{
    return EditorText::withCrLf(m_remark->document()->toRawText());
}

void RecordEditor::setReadOnly()
{
    m_readOnly = true;
    m_saveButton->setEnabled(false);
    for (QPushButton* button : m_listButtons)
        button->setEnabled(false);
}

void RecordEditor::save()
{
    if (m_saving || m_readOnly)
        return;
    m_applicant->setText(RecordText::trimSpaces(m_applicant->text()));
    m_tel->setText(RecordText::trimSpaces(m_tel->text()));

    RecordSave::Form form;
    form.date = m_datePicker->date();
    form.zt = m_boxes[ZtBox]->currentText();
    form.yys = m_boxes[YysBox]->currentText();
    form.applicant = m_applicant->text();
    form.tel = m_tel->text();
    form.msr = m_boxes[MsrBox]->currentText();
    form.arrived = m_arrived->isChecked();
    form.remark = remarkText();
    form.tracked = m_tracked->isChecked();

    const Record values = RecordSave::values(form);
    if (values.yps.isEmpty()) {
        Q_EMIT saveEnded(RecordSave::Outcome::EmptyApplicant);
        return;
    }
    // A server that stops answering holds the statements up to its deadline:
    // they wait on the worker, the window does not.
    m_saving = true;
    m_saveButton->setEnabled(false);
    markBusy(true);
    RecordStore* db = &m_db;
    const EditorMode mode = m_input.mode;
    const qint64 id = m_input.row.id;
    QPointer<RecordEditor> self(this);
    m_worker.start([self, db, mode, id, values] {
        const ChangeCommand::Scope command(ChangeCommand::save);
        qint64 savedId = 0;
        const RecordSave::Outcome outcome = RecordSave::save(*db, mode, id, values, &savedId);
        QMetaObject::invokeMethod(
            self,
            [self, outcome, savedId] {
                if (self)
                    self->finishSave(outcome, savedId);
            },
            Qt::QueuedConnection);
    });
}

void RecordEditor::finishSave(RecordSave::Outcome outcome, qint64 savedId)
{
    m_saving = false;
    m_saveButton->setEnabled(true);
    markBusy(false);
    const QString message = RecordSave::message(outcome);
    if (!message.isEmpty())
        m_prompts.notice(this, noticeTitle, message);
    Q_EMIT saveEnded(outcome);
    if (outcome == RecordSave::Outcome::Saved) {
        if (m_afterSave)
            m_afterSave(savedId);
        accept();
    } else if (m_closeAfterSave) {
        m_closeAfterSave = false;
        QDialog::reject();
    }
}

// Escape and the window's close button both end up here. During a save the wish is only noted, and
// finishSave carries it out once the outcome has been told.
void RecordEditor::reject()
{
    // Closing now would leave the save's answer without a window to tell it.
    if (m_saving) {
        m_closeAfterSave = true;
        return;
    }
    QDialog::reject();
}
