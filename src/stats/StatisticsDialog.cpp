#include "stats/StatisticsDialog.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

#include "common/DatePicker.h"
#include "common/Prompts.h"
#include "common/WindowFrame.h"
#include "stats/EffectivenessDialog.h"
#include "stats/PieChart.h"
#include "stats/SliceColours.h"
#include "stats/YearText.h"
#include "common/Clock.h"
#include "store/AccessRecord.h"
#include "store/RecordStore.h"

namespace {

// The print box, in tenths of a millimetre.
const QRect printBox(30, 30, 750, 750);

QIcon printerIcon()
{
    QPixmap pixmap(16, 14);
    // A new pixmap holds undefined pixels, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(60, 60, 60));
    painter.setBrush(Qt::white);
    painter.drawRect(4, 0, 7, 5);  // paper going in
    painter.setBrush(QColor(170, 170, 170));
    // With a one-pixel pen drawRect covers one pixel more than its width, so 15 fills all 16
    // columns.
    painter.drawRect(0, 5, 15, 6);  // body
    painter.setBrush(Qt::white);
    painter.drawRect(3, 9, 9, 4);  // paper coming out
    painter.fillRect(12, 7, 2, 1, QColor(40, 160, 40));
    return QIcon(pixmap);
}

QLabel* label(const QString& text, const QRect& geometry, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

}  // namespace

StatisticsDialog::StatisticsDialog(RecordStore& db, Prompts& prompts, QWidget* parent)
    : QDialog(parent), m_db(db), m_prompts(prompts)
{
    setWindowTitle(QStringLiteral("占比图表"));
    // Must come first: the connections below need the buttons, and layoutChart uses m_chart on a
    // resize.
    buildControls();
    move(50, 50);
    WindowFrame::keepOuterSize(this, QSize(626, 536));

    // The watcher lives in the dialog's thread, so finished runs there and may touch the chart.
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this, &StatisticsDialog::finished);
    connect(m_monthButton, &QPushButton::clicked, this, &StatisticsDialog::runMonthProportions);
    connect(m_rangeButton, &QPushButton::clicked, this, &StatisticsDialog::runRangeProportions);
    connect(m_printButton, &QPushButton::clicked, this, &StatisticsDialog::print);

    // Ctrl+P prints as the button does, and not while the button is off.
    auto* printShortcut = new QAction(this);
    printShortcut->setShortcut(QKeySequence::Print);
    addAction(printShortcut);
    connect(printShortcut, &QAction::triggered, m_printButton, &QPushButton::click);
}

StatisticsDialog::~StatisticsDialog()
{
    // The worker reads the database until told to stop; it must not outlive us.
    m_pending.reset();
    // A walk under way sees the flag at its next poll, at most 1024 rows on, which ends the wait
    // below.
    m_stop = true;
    m_watcher.waitForFinished();
}

void StatisticsDialog::buildControls()
{
    QLabel* yearLabel = label(QStringLiteral("查看"), QRect(14, 8, 32, 24), this);

    m_yearBox = new QComboBox(this);
    m_yearBox->setObjectName(QStringLiteral("yearBox"));
    m_yearBox->setEditable(true);
    m_yearBox->setInsertPolicy(QComboBox::NoInsert);
    m_yearBox->addItems({QStringLiteral("2015"), QStringLiteral("2016"), QStringLiteral("2017")});
    m_yearBox->setGeometry(46, 10, 56, 20);

    QLabel* measureLabel = label(QStringLiteral("年每个月的"), QRect(110, 8, 64, 24), this);

    m_measureBox = new QComboBox(this);
    m_measureBox->setObjectName(QStringLiteral("measureBox"));
    m_measureBox->addItems({QStringLiteral("总人数占比"), QStringLiteral("到岗人数占比"),
                            QStringLiteral("未到岗人数占比"), QStringLiteral("录用跟踪占比"),
                            QStringLiteral("未录用跟踪占比")});
    m_measureBox->setGeometry(173, 10, 112, 20);

    // Qt keeps a single default button per dialog: until a row is left, the month
    // button is the one Enter presses.
    m_monthButton = new QPushButton(QStringLiteral("确定"), this);
    m_monthButton->setObjectName(QStringLiteral("monthButton"));
    m_monthButton->setDefault(true);
    m_monthButton->setGeometry(293, 8, 40, 24);

    m_printButton = new QPushButton(printerIcon(), QStringLiteral("打印"), this);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    m_printButton->setIconSize(QSize(16, 14));
    m_printButton->setGeometry(403, 8, 72, 24);

    QLabel* startLabel = label(QStringLiteral("查看从"), QRect(14, 38, 42, 24), this);

    m_startDate = new DatePicker(Clock::today(), this);
    m_startDate->setObjectName(QStringLiteral("startDate"));
    m_startDate->setCalendarPopup(true);
    m_startDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_startDate->setGeometry(56, 40, 110, 20);

    QLabel* endLabel = label(QStringLiteral("到"), QRect(169, 38, 24, 24), this);

    m_endDate = new DatePicker(Clock::today(), this);
    m_endDate->setObjectName(QStringLiteral("endDate"));
    m_endDate->setCalendarPopup(true);
    m_endDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_endDate->setGeometry(184, 40, 110, 20);

    QLabel* rangeLabel = label(QStringLiteral("的"), QRect(297, 38, 24, 24), this);

    m_rangeMeasureBox = new QComboBox(this);
    m_rangeMeasureBox->setObjectName(QStringLiteral("rangeMeasureBox"));
    m_rangeMeasureBox->addItems({QStringLiteral("是否到岗占比"), QStringLiteral("是否录用跟踪占比")});
    m_rangeMeasureBox->setGeometry(312, 40, 120, 20);

    m_rangeButton = new QPushButton(QStringLiteral("确定"), this);
    m_rangeButton->setObjectName(QStringLiteral("rangeButton"));
    m_rangeButton->setGeometry(435, 38, 40, 24);

    // At the free right end of the range row; opens the per-person counts.
    auto* byPerson = new QPushButton(QStringLiteral("按人员…"), this);
    byPerson->setObjectName(QStringLiteral("byPersonButton"));
    byPerson->setGeometry(520, 38, 88, 24);
    byPerson->setAutoDefault(false);
    connect(byPerson, &QPushButton::clicked, this, [this] {
        EffectivenessDialog dialog(m_db, m_prompts, this);
        dialog.exec();
    });

    // Enter presses the default button only, never the one that merely has the focus.
    for (QPushButton* button : {m_monthButton, m_printButton, m_rangeButton})
        button->setAutoDefault(false);

    // Screen readers name each field by its label; a date field also by a name of
    // its own, a drop-down list by its chosen entry.
    yearLabel->setBuddy(m_yearBox);
    measureLabel->setBuddy(m_measureBox);
    startLabel->setBuddy(m_startDate);
    endLabel->setBuddy(m_endDate);
    rangeLabel->setBuddy(m_rangeMeasureBox);
    m_startDate->setAccessibleName(QStringLiteral("起始日期"));
    m_endDate->setAccessibleName(QStringLiteral("结束日期"));
    m_monthButton->setAccessibleName(QStringLiteral("按月统计"));
    m_rangeButton->setAccessibleName(QStringLiteral("按日期范围统计"));

    m_chart = new PieChart(this);
    m_chart->setObjectName(QStringLiteral("chart"));
    m_chart->setAccessibleName(QStringLiteral("占比饼图"));
    m_chart->setGeometry(0, 80, 616, 529);

    for (QWidget* control :
         {static_cast<QWidget*>(m_yearBox), static_cast<QWidget*>(m_measureBox), static_cast<QWidget*>(m_startDate),
          static_cast<QWidget*>(m_endDate), static_cast<QWidget*>(m_rangeMeasureBox)})
        control->installEventFilter(this);
}

// A spontaneous show comes from the window system, such as restoring a minimised window; it must
// not reset the chosen year or count again. The years are filled in first because
// runMonthProportions reads the box's text.
void StatisticsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    refillYears();
    runMonthProportions();
}

void StatisticsDialog::refillYears()
{
    const int year = Clock::today().year();
    m_yearBox->clear();
    // Five years, newest first: in 2024 the list runs from 2024 down to 2020.
    for (int y = year; y > year - 5; --y)
        m_yearBox->addItem(QString::number(y));
    m_yearBox->setCurrentIndex(m_yearBox->findText(QString::number(year)));
}

// A text that is not an accepted year ends the command silently and leaves the chart as it is.
void StatisticsDialog::runMonthProportions()
{
    const double year = YearText::readNumber(m_yearBox->currentText());
    if (!YearText::isAccepted(year))
        return;
    request(MonthRequest{year, m_measureBox->currentText()});
}

// The dates are passed on unchecked: with a start after the end no row matches, both counts are 0
// and the chart draws nothing but its background.
void StatisticsDialog::runRangeProportions()
{
    request(RangeRequest{m_startDate->date(), m_endDate->date(), m_rangeMeasureBox->currentText()});
}

void StatisticsDialog::request(const Request& request)
{
    // Both commands write the same chart items: one counts at a time.
    if (m_busy) {
        // There is one waiting place: if B and then C are requested while A counts, B is dropped
        // and C runs after A. The request holds the field values of the moment it was made.
        m_pending = request;
        return;
    }
    start(request);
}

// Call only while no count is running: the watcher follows a single future, and setting another
// would lose the result of the first.
void StatisticsDialog::start(const Request& request)
{
    // The twelve items stand while the worker counts, and remain if the record set cannot be read.
    if (std::holds_alternative<MonthRequest>(request))
        m_chart->setItemCount(12);

    m_busy = true;
    RecordStore* db = &m_db;
    const std::atomic_bool* stop = &m_stop;
    // The request is captured by value, because the caller's object may be gone before the worker
    // reads it; finished, for one, passes a local. The two pointers stay valid because the
    // destructor waits for the worker.
    m_watcher.setFuture(QtConcurrent::run([db, stop, request]() {
        // The result carries its request, so finished knows which of the two counts to apply.
        Result result{request, {}, {}};
        if (const auto* month = std::get_if<MonthRequest>(&request))
            result.months = MonthProportions::count(*db, month->year, month->measure, stop);
        else if (const auto* range = std::get_if<RangeRequest>(&request))
            result.range = RangeProportions::count(*db, range->start, range->end, range->measure, stop);
        return result;
    }));
}

// Runs once per completed count. It changes a copy of the chart's items and hands it back in one
// step, so the chart never shows half of a result.
void StatisticsDialog::finished()
{
    m_busy = false;
    const Result result = m_watcher.result();
    bool opened = false;
    ChartItemList items = m_chart->items();
    if (const auto* month = std::get_if<MonthRequest>(&result.request)) {
        Q_UNUSED(month);
        opened = result.months.opened;
        // The counts of a stopped walk are partial, so the items stay as they were.
        if (!result.months.stopped)
            MonthProportions::apply(items, result.months, SliceColours::shared());
    } else if (const auto* range = std::get_if<RangeRequest>(&result.request)) {
        // The names come from the measure in the request, not from the drop-down list, which may
        // have been changed since.
        opened = result.range.opened;
        if (!result.range.stopped)
            RangeProportions::apply(items, result.range, RangeProportions::measure(range->measure),
                                    SliceColours::shared());
    }
    m_chart->setItems(items);

    // The next command starts before any message, so the box never holds it up.
    if (m_pending) {
        const Request next = *m_pending;
        // Cleared before the start, or the same request would run again when its own count
        // finishes.
        m_pending.reset();
        start(next);
    }
    // Reports on the result just handled, not on the request started above: opened is a local, so
    // a later count cannot change it while the message is up.
    if (!opened)
        m_prompts.error(this, QStringLiteral("提示"), QStringLiteral("记录集没打开！"));
}

void StatisticsDialog::print()
{
    QPrinter printer(QPrinter::HighResolution);
    // Set before the prompt, so that the choice of printer starts from A4 portrait.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    if (!m_prompts.choosePrinter(this, printer))
        return;
    printChart(printer);
}

void StatisticsDialog::printChart(QPrinter& printer) const
{
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    m_chart->printInto(printer, painter, printBox);
    if (painter.end())
        m_db.access().add(QStringLiteral("统计图 打印"), 0);
}

void StatisticsDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutChart();
}

void StatisticsDialog::layoutChart()
{
    // The chart follows the window's outer height only; its width is derived from it.
    const int chartHeight = frameGeometry().height() - 7;
    // An outer height of 536 gives a chart 529 high and 609 wide.
    m_chart->setGeometry(0, 80, chartHeight + 80, chartHeight);
}

// Opening a drop-down list or calendar also takes the focus, with the popup reason, but the field
// has not been left then. Events are only observed here and go on to the base class, so the fields
// behave as usual.
bool StatisticsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        if (watched == m_yearBox || watched == m_measureBox)
            setLastLeftRow(Row::Month);
        else if (watched == m_startDate || watched == m_endDate || watched == m_rangeMeasureBox)
            setLastLeftRow(Row::Range);
    }
    return QDialog::eventFilter(watched, event);
}

// Makes Enter press the button of the row whose field was left last. The other button gives up the
// default first, so the two never hold it together.
void StatisticsDialog::setLastLeftRow(Row row)
{
    QPushButton* chosen = row == Row::Month ? m_monthButton : m_rangeButton;
    QPushButton* other = row == Row::Month ? m_rangeButton : m_monthButton;
    other->setDefault(false);
    chosen->setDefault(true);
}
