#include "app/DaySheetDialog.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/DaySheetPrint.h"
#include "common/DatePicker.h"
#include "common/Clock.h"
#include "common/MaskedNumber.h"
#include "common/ProductTexts.h"
#include "common/Prompts.h"
#include "common/RecordText.h"
#include "common/WindowFrame.h"
#include "exchange/DaySheetWorkbook.h"
#include "store/RecordChanges.h"
#include "store/RecordStore.h"
#include "store/AccessRecord.h"

namespace {

// A sheet of 500 rows is still measured; one of 501 keeps the column widths it had before.
constexpr qsizetype fittedRows = 500;
// Limits in pixels, applied after 8 are added to the measured width: 40 becomes 48 and is raised
// to 60, 300 becomes 308 and is cut to 260.
constexpr int minColumnWidth = 60;
constexpr int maxColumnWidth = 260;

}  // namespace

DaySheetDialog::DaySheetDialog(RecordStore& db, Prompts& prompts, std::function<void()> afterSave, QWidget* parent)
    : QDialog(parent), m_db(db), m_prompts(prompts), m_afterSave(std::move(afterSave)), m_sheet(db)
{
    setObjectName(QStringLiteral("daySheetDialog"));
    setWindowTitle(QStringLiteral("今日面试"));
    m_worker.setMaxThreadCount(1);

    auto* dayLabel = new QLabel(QStringLiteral("日期："), this);
    m_dayPicker = new DatePicker(Clock::today(), this);
    m_dayPicker->setObjectName(QStringLiteral("dayPicker"));
    m_dayPicker->setCalendarPopup(true);
    m_dayPicker->setDisplayFormat(QStringLiteral("yyyy/M/d"));
    m_dayPicker->setAccessibleName(QStringLiteral("面试日期"));
    // Room for any date with the calendar's button beside it.
    m_dayPicker->setMinimumWidth(m_dayPicker->fontMetrics().horizontalAdvance(QStringLiteral("2026/12/29")) +
                                 m_dayPicker->fontMetrics().height() * 3);
    dayLabel->setBuddy(m_dayPicker);
    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));

    auto* top = new QHBoxLayout;
    top->addWidget(dayLabel);
    top->addWidget(m_dayPicker);
    top->addSpacing(12);
    top->addWidget(m_countLabel, 1);

    const QStringList titles = DaySheetWorkbook::columnTitles();
    m_list = new QTableWidget(0, int(titles.size()), this);
    m_list->setObjectName(QStringLiteral("interviewList"));
    m_list->setAccessibleName(QStringLiteral("面试名单"));
    m_list->setHorizontalHeaderLabels(titles);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setTabKeyNavigation(false);
    m_list->setAlternatingRowColors(true);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 8);
    m_list->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {130, 90, 110, 110, 80, 80, 70};
    for (int column = 0; column < int(titles.size()); ++column)
        m_list->setColumnWidth(column, widths[column]);

    m_markButton = new QPushButton(QStringLiteral("标记为已到岗"), this);
    m_markButton->setObjectName(QStringLiteral("markButton"));
    m_printButton = new QPushButton(QStringLiteral("打印"), this);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    m_workbookButton = new QPushButton(QStringLiteral("保存为Excel…"), this);
    m_workbookButton->setObjectName(QStringLiteral("workbookButton"));
    m_invitationsButton = new QPushButton(QStringLiteral("复制邀约短信"), this);
    m_invitationsButton->setObjectName(QStringLiteral("invitationsButton"));
    m_invitationsButton->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    m_invitationsButton->hide();
    // In the sheet's order, by time, whatever order the rows were selected in.
    connect(m_invitationsButton, &QPushButton::clicked, this, [this] {
        QModelIndexList rows = m_list->selectionModel()->selectedRows();
        std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        QList<qint64> ids;
        for (const QModelIndex& index : rows)
            ids.append(m_list->item(index.row(), 0)->data(Qt::UserRole).toLongLong());
        if (m_copyInvitations)
            m_copyInvitations(ids);
    });
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // Enter after choosing a day neither marks, prints nor saves anything.
    for (QPushButton* button : {m_markButton, m_printButton, m_workbookButton, m_invitationsButton, closeButton})
        button->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_markButton);
    buttons->addWidget(m_invitationsButton);
    buttons->addStretch(1);
    buttons->addWidget(m_printButton);
    buttons->addWidget(m_workbookButton);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    WindowFrame::resizeWithinScreen(this, QSize(760, 520), parent);

    connect(m_dayPicker, &QDateEdit::dateChanged, this, &DaySheetDialog::readDay);
    connect(m_markButton, &QPushButton::clicked, this, &DaySheetDialog::markSelected);
    connect(m_printButton, &QPushButton::clicked, this, &DaySheetDialog::print);
    connect(m_workbookButton, &QPushButton::clicked, this, &DaySheetDialog::saveWorkbook);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTableWidget::itemSelectionChanged, this, &DaySheetDialog::updateButtons);

    // A colleague's save on the team's server: the day is read again, once for
    // a burst of notices.
    m_rereadTimer.setSingleShot(true);
    m_rereadTimer.setInterval(200);
    connect(&m_rereadTimer, &QTimer::timeout, this, &DaySheetDialog::readDay);
    connect(&m_db.changes(), &RecordChanges::noticed, this, [this](RecordChanges::Source source) {
        if (source == RecordChanges::Source::Other)
            m_rereadTimer.start();
    });
    readDay();
}

DaySheetDialog::~DaySheetDialog()
{
    // The jobs use the store and post to this dialog, so both must exist until the last job has
    // ended. Answers still queued by then are dropped by Qt together with the dialog.
    m_worker.waitForDone();
}

void DaySheetDialog::readDay()
{
    const QDate day = m_dayPicker->date();
    // Numbers this request. If the day changes while read 4 runs, the new request makes
    // m_generation 5, and showDay() drops answer 4 when it arrives.
    const int generation = ++m_generation;
    // Stays set until the newest read is shown, so the buttons cannot mark, print or export while
    // the picker and the table may stand on different days.
    m_reading = true;
    m_countLabel->setText(QStringLiteral("正在读取…"));
    updateButtons();
    QPointer<DaySheetDialog> self(this);
    RecordStore* db = &m_db;
    m_worker.start([self, db, day, generation] {
        const DayInterviews::Day read = DayInterviews::read(*db, day);
        QMetaObject::invokeMethod(
            self, [self, generation, read] { self->showDay(generation, read); }, Qt::QueuedConnection);
    });
}

void DaySheetDialog::showDay(int generation, const DayInterviews::Day& day)
{
    // A later day was asked for meanwhile: its read is the one to show.
    if (generation != m_generation)
        return;
    // Cleared before fill(), which ends by setting the buttons from it. An outdated answer has
    // returned above and leaves it set.
    m_reading = false;
    m_sheet.take(day);
    fill();
    ++m_shownReads;
    Q_EMIT dayShown();
}

void DaySheetDialog::setMaskedNumbers(bool masked)
{
    // Before the first day is shown there is nothing to show again.
    if (std::exchange(m_maskedNumbers, masked) != masked && m_shownReads > 0)
        fill();
}

void DaySheetDialog::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    updateButtons();
}

QList<DayInterview> DaySheetDialog::shownInterviews() const
{
    QList<DayInterview> interviews = m_sheet.interviews();
    if (m_maskedNumbers) {
        for (DayInterview& interview : interviews)
            interview.tel = MaskedNumber::shown(interview.tel);
    }
    return interviews;
}

void DaySheetDialog::fill()
{
    const QList<DayInterview> interviews = shownInterviews();
    QSet<qint64> selected;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        selected.insert(m_list->item(index.row(), 0)->data(Qt::UserRole).toLongLong());
    m_list->clearSelection();
    m_list->setRowCount(int(interviews.size()));
    for (int row = 0; row < int(interviews.size()); ++row) {
        const DayInterview& interview = interviews[row];
        const QStringList cells{interview.addtime, interview.yps, interview.tel, interview.zt,
                                interview.yys,     interview.msr, interview.yndg};
        for (int column = 0; column < int(cells.size()); ++column) {
            QTableWidgetItem* item = m_list->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                m_list->setItem(row, column, item);
            }
            item->setText(cells[column]);
        }
        m_list->item(row, 0)->setData(Qt::UserRole, interview.id);
        if (selected.contains(interview.id))
            m_list->selectRow(row);
    }
    // A day's sheet is short: its columns fit their texts. Measuring every row
    // of a few thousand would hold the window.
    if (interviews.size() <= fittedRows) {
        m_list->resizeColumnsToContents();
        // The last one takes what is left.
        for (int column = 0; column + 1 < m_list->columnCount(); ++column)
            m_list->setColumnWidth(column, qBound(minColumnWidth, m_list->columnWidth(column) + 8, maxColumnWidth));
    }
    QString count = DaySheet::countText(int(interviews.size()));
    if (!m_sheet.readOk())
        count += QStringLiteral("（读取失败）");
    m_countLabel->setText(DaySheet::title(m_sheet.day()) + QStringLiteral("，") + count);
    updateButtons();
}

void DaySheetDialog::updateButtons()
{
    m_markButton->setEnabled(!m_readOnly && !m_reading && !m_marking && m_list->selectionModel()->hasSelection());
    m_printButton->setEnabled(!m_reading && !m_marking);
    m_workbookButton->setEnabled(!m_reading && !m_marking);
    m_invitationsButton->setEnabled(!m_reading && m_list->selectionModel()->hasSelection());
}

void DaySheetDialog::setCopyInvitations(std::function<void(const QList<qint64>&)> copy)
{
    m_copyInvitations = std::move(copy);
    m_invitationsButton->setVisible(bool(m_copyInvitations));
    updateButtons();
}

void DaySheetDialog::markSelected()
{
    if (m_readOnly || m_reading || m_marking)
        return;
    QList<qint64> ids;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows()) {
        const qint64 id = m_list->item(index.row(), 0)->data(Qt::UserRole).toLongLong();
        const qsizetype row = m_sheet.rowOf(id);
        // One marked already is not saved again.
        if (row >= 0 && !m_sheet.interviews()[row].arrived())
            ids.append(id);
    }
    if (ids.isEmpty())
        return;
    std::sort(ids.begin(), ids.end());
    // A server that stops answering holds the statements up to its deadline:
    // they wait on the worker, the window does not.
    m_marking = true;
    updateButtons();
    QPointer<DaySheetDialog> self(this);
    RecordStore* db = &m_db;
    m_worker.start([self, db, ids] {
        QList<std::pair<qint64, RecordSave::Outcome>> outcomes;
        for (const qint64 id : ids)
            outcomes.append({id, DaySheet::saveArrival(*db, id)});
        QMetaObject::invokeMethod(
            self,
            [self, outcomes] {
                if (self)
                    self->finishMarking(outcomes);
            },
            Qt::QueuedConnection);
    });
}

void DaySheetDialog::finishMarking(const QList<std::pair<qint64, RecordSave::Outcome>>& outcomes)
{
    // Cleared before fill(), or the buttons would stay disabled.
    m_marking = false;
    bool saved = false;
    for (const auto& [id, outcome] : outcomes) {
        m_sheet.noteOutcome(id, outcome);
        if (outcome == RecordSave::Outcome::Saved) {
            saved = true;
            continue;
        }
        // What the editor says for the same outcome.
        const QString message = RecordSave::message(outcome);
        if (!message.isEmpty())
            m_prompts.notice(this, ProductTexts::noticeTitle(), message);
    }
    fill();
    // Once for the whole batch, and only if a save succeeded: three saved out of five give one
    // call. The callback may be empty.
    if (saved && m_afterSave)
        m_afterSave();
    Q_EMIT markingEnded();
    // The flag is reset as it is read, and the base class is called directly, since no saves are
    // left to wait for.
    if (std::exchange(m_closeAfterMarking, false))
        QDialog::reject();
}

// The close button, Escape and the window frame's own close button all end here.
void DaySheetDialog::reject()
{
    // Closing now would leave the saves' answers without a window to tell them.
    if (m_marking) {
        m_closeAfterMarking = true;
        return;
    }
    QDialog::reject();
}

void DaySheetDialog::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    // The sheet's own day, not the picker's: the picker may already stand on a day whose read has
    // not come back. The workbook's file name follows the same rule.
    printer.setDocName(DaySheet::title(m_sheet.day()));
    if (!m_prompts.choosePrinter(this, printer))
        return;
    printInto(printer);
}

void DaySheetDialog::printInto(QPrinter& printer)
{
    const auto shown = shownInterviews();
    if (!DaySheetPrint::paint(printer, m_sheet.day(), shown))
        m_prompts.error(this, ProductTexts::noticeTitle(), ProductTexts::operationFailed());
    else
        m_db.access().add(QStringLiteral("今日面试 打印"), shown.size());
}

void DaySheetDialog::saveWorkbook()
{
    Prompts::FileRequest request;
    request.save = true;
    request.title = QStringLiteral("保存面试名单");
    request.fileName = QStringLiteral("面试名单%1.xlsx").arg(RecordText::storageDateText(m_sheet.day()));
    request.filter = QStringLiteral("Excel工作簿 (*.xlsx)");
    request.defaultSuffix = QStringLiteral("xlsx");
    request.confirmOverwrite = true;
    const QString path = m_prompts.chooseFile(this, request);
    if (path.isEmpty())
        return;
    const auto shown = shownInterviews();
    if (DaySheetWorkbook::write(path, m_sheet.day(), shown)) {
        m_db.access().add(QStringLiteral("今日面试 保存为Excel…"), shown.size());
        m_prompts.notice(this, QStringLiteral("恭喜："), QStringLiteral("导出文档成功！"));
    }
    else
        m_prompts.error(this, ProductTexts::noticeTitle(), ProductTexts::operationFailed());
}
