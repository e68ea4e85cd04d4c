#include "stats/EffectivenessDialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/DatePicker.h"
#include "common/ProductTexts.h"
#include "common/Prompts.h"
#include "common/WindowFrame.h"
#include "exchange/CsvExporter.h"
#include "common/Clock.h"
#include "store/AccessRecord.h"
#include "store/RecordStore.h"

EffectivenessDialog::EffectivenessDialog(RecordStore& db, Prompts& prompts, QWidget* parent)
    : QDialog(parent), m_db(db), m_prompts(prompts)
{
    setObjectName(QStringLiteral("effectivenessDialog"));
    setWindowTitle(QStringLiteral("招聘效果"));
    WindowFrame::resizeWithinScreen(this, QSize(900, 540), parent);
    m_worker.setMaxThreadCount(1);

    const QDate today = Clock::today();
    m_start = new DatePicker(QDate(today.year(), today.month(), 1), this);
    m_end = new DatePicker(QDate(today.year(), today.month(), today.daysInMonth()), this);
    for (QDateEdit* picker : {m_start, m_end}) {
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    m_start->setObjectName(QStringLiteral("startDate"));
    m_start->setAccessibleName(QStringLiteral("起始日期"));
    m_end->setObjectName(QStringLiteral("endDate"));
    m_end->setAccessibleName(QStringLiteral("结束日期"));
    m_grouping = new QComboBox(this);
    m_grouping->setObjectName(QStringLiteral("groupingBox"));
    m_grouping->addItems(Effectiveness::groupingNames());
    m_rate = new QComboBox(this);
    m_rate->setObjectName(QStringLiteral("rateBox"));
    m_rate->addItems({QStringLiteral("到岗率"), QStringLiteral("录用跟踪率")});
    m_printButton = new QPushButton(QStringLiteral("打印"), this);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    m_exportButton = new QPushButton(QStringLiteral("导出…"), this);
    m_exportButton->setObjectName(QStringLiteral("exportButton"));
    for (QPushButton* button : {m_printButton, m_exportButton})
        button->setAutoDefault(false);

    auto* inputs = new QHBoxLayout;
    auto addLabelled = [this, inputs](const QString& text, QWidget* field) {
        auto* label = new QLabel(text, this);
        label->setBuddy(field);
        inputs->addWidget(label);
        inputs->addWidget(field);
    };
    addLabelled(QStringLiteral("从"), m_start);
    addLabelled(QStringLiteral("到"), m_end);
    addLabelled(QStringLiteral("按"), m_grouping);
    addLabelled(QStringLiteral("图表"), m_rate);
    inputs->addStretch();
    inputs->addWidget(m_printButton);
    inputs->addWidget(m_exportButton);

    m_table = new QTableWidget(0, Effectiveness::ColumnCount, this);
    m_table->setObjectName(QStringLiteral("effectivenessTable"));
    m_table->setAccessibleName(QStringLiteral("招聘效果表"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    m_table->horizontalHeader()->setSectionsClickable(true);
    // All six columns fit the window: the counts as wide as they need (a few
    // rows only), the names take the rest and are cut with "…" when long.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(Effectiveness::Name, QHeaderView::Stretch);
    m_chart = new BarChart(this);
    m_chart->setObjectName(QStringLiteral("effectivenessChart"));
    m_chart->setAccessibleName(QStringLiteral("比率条形图"));
    m_chart->setMinimumWidth(300);

    auto* body = new QHBoxLayout;
    body->addWidget(m_table, 3);
    body->addWidget(m_chart, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(inputs);
    layout->addLayout(body);

    connect(m_start, &QDateEdit::dateChanged, this, &EffectivenessDialog::recount);
    connect(m_end, &QDateEdit::dateChanged, this, &EffectivenessDialog::recount);
    connect(m_grouping, &QComboBox::currentIndexChanged, this, &EffectivenessDialog::recount);
    connect(m_rate, &QComboBox::currentIndexChanged, this, &EffectivenessDialog::fillChart);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, &EffectivenessDialog::sortBy);
    connect(m_printButton, &QPushButton::clicked, this, &EffectivenessDialog::print);
    connect(m_exportButton, &QPushButton::clicked, this, &EffectivenessDialog::exportTable);
    recount();
}

EffectivenessDialog::~EffectivenessDialog()
{
    // Tasks reach m_db through this, so the members must outlive them. Waiting here cannot
    // deadlock, as a task posts its result without waiting for this thread to take it.
    m_worker.waitForDone();
}

Effectiveness::Grouping EffectivenessDialog::grouping() const
{
    // A combo box without a selection has index -1, which becomes 0, the inviter grouping.
    return Effectiveness::Grouping(qMax(0, m_grouping->currentIndex()));
}

void EffectivenessDialog::recount()
{
    // Each request takes the next number. If two quick changes get 5 and 6, both counts run, but
    // showTable drops the result of 5 because m_generation is 6 by then. The inputs are copied
    // here because widgets may be read only on their own thread.
    const int generation = ++m_generation;
    const QDate start = m_start->date();
    const QDate end = m_end->date();
    const Effectiveness::Grouping by = grouping();
    QPointer<EffectivenessDialog> self(this);
    m_worker.start([this, self, generation, start, end, by] {
        const Effectiveness::Table table = Effectiveness::count(m_db, start, end, by);
        // The queued call runs on the dialog's thread, where widgets may be touched, and Qt
        // discards it if the dialog is destroyed first.
        QMetaObject::invokeMethod(
            self, [this, generation, table, by] { showTable(generation, table, by); }, Qt::QueuedConnection);
    });
}

void EffectivenessDialog::showTable(int generation, const Effectiveness::Table& table, Effectiveness::Grouping by)
{
    if (generation != m_generation)
        return;  // a later request is on its way
    m_data = table;
    // The grouping is stored with its rows, so titles drawn later fit the data shown even when the
    // combo box has moved on and the next count is still running.
    m_dataGrouping = by;
    // The rows arrive ordered by name; the user's chosen order is applied again so that it
    // survives a recount.
    Effectiveness::sort(m_data.rows, Effectiveness::Column(m_sortColumn), m_sortOrder);
    fillTable();
    fillChart();
    ++m_shownCounts;
    Q_EMIT counted();
}

void EffectivenessDialog::sortBy(int column)
{
    // A second click on the same column turns ascending into descending and a third turns it back;
    // another column starts ascending. m_sortColumn must be updated after this test, which
    // compares against the old one.
    m_sortOrder =
        column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortColumn = column;
    // Sorts m_data itself, so the chart, the printed page and the exported file follow the order
    // on screen.
    Effectiveness::sort(m_data.rows, Effectiveness::Column(column), m_sortOrder);
    fillTable();
    fillChart();
}

void EffectivenessDialog::fillTable()
{
    QStringList titles;
    for (int column = 0; column < Effectiveness::ColumnCount; ++column)
        titles.append(Effectiveness::columnTitle(Effectiveness::Column(column), m_dataGrouping));
    m_table->setHorizontalHeaderLabels(titles);
    m_table->horizontalHeader()->setSortIndicator(m_sortColumn, m_sortOrder);

    // The total row stays last whatever the order of the others.
    m_table->setRowCount(int(m_data.rows.size()) + 1);
    auto fillRow = [this](int r, const Effectiveness::Row& row) {
        for (int column = 0; column < Effectiveness::ColumnCount; ++column) {
            auto* item = new QTableWidgetItem(Effectiveness::cellText(row, Effectiveness::Column(column)));
            if (column != Effectiveness::Name)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces, so refilling
            // does not leak.
            m_table->setItem(r, column, item);
        }
    };
    for (int r = 0; r < m_data.rows.size(); ++r)
        fillRow(r, m_data.rows.at(r));
    fillRow(int(m_data.rows.size()), m_data.total);
}

void EffectivenessDialog::fillChart()
{
    const bool arrived = m_rate->currentIndex() == 0;
    QList<BarChart::Bar> bars;
    for (const Effectiveness::Row& row : m_data.rows) {
        // The name goes through cellText so that an empty one gets the same placeholder as in the
        // table. The total row has no bar.
        bars.append(
            {Effectiveness::cellText(row, Effectiveness::Name),
             arrived ? Effectiveness::rate(row.arrived, row.booked) : Effectiveness::rate(row.tracked, row.booked)});
    }
    m_chart->setBars(m_rate->currentText(), bars);
}

void EffectivenessDialog::drawPage(QPainter& painter, const QRectF& page) const
{
    painter.save();
    const QFontMetricsF metrics(painter.font(), painter.device());
    const qreal line = metrics.height() * 1.3;
    qreal y = page.top();
    painter.drawText(QRectF(page.left(), y, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("招聘效果  %1 至 %2")
                         .arg(m_start->date().toString(QStringLiteral("yyyy-MM-dd")),
                              m_end->date().toString(QStringLiteral("yyyy-MM-dd"))));
    y += line * 1.5;

    const qreal nameWidth = page.width() * 0.25;
    // The names take a quarter of the width and the other five columns share the rest, 15% each.
    const qreal otherWidth = (page.width() - nameWidth) / (Effectiveness::ColumnCount - 1);
    auto drawRow = [&](const QStringList& cells) {
        qreal x = page.left();
        for (int column = 0; column < cells.size(); ++column) {
            const qreal width = column == 0 ? nameWidth : otherWidth;
            // One average character is kept free in each cell, so cut texts do not run into the
            // next column.
            painter.drawText(QRectF(x, y, width, line),
                             (column == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                             metrics.elidedText(cells.at(column), Qt::ElideRight, width - metrics.averageCharWidth()));
            x += width;
        }
        // y is captured by reference: each drawRow moves it down, and the lines, the limit test
        // and the chart below rely on it.
        y += line;
    };
    QStringList titles;
    for (int column = 0; column < Effectiveness::ColumnCount; ++column)
        titles.append(Effectiveness::columnTitle(Effectiveness::Column(column), m_dataGrouping));
    drawRow(titles);
    painter.drawLine(QPointF(page.left(), y), QPointF(page.right(), y));
    auto cells = [](const Effectiveness::Row& row) {
        QStringList texts;
        for (int column = 0; column < Effectiveness::ColumnCount; ++column)
            texts.append(Effectiveness::cellText(row, Effectiveness::Column(column)));
        return texts;
    };
    // Half the page for the table at most; rows beyond it are left off the paper.
    const qreal tableLimit = page.top() + page.height() / 2;
    for (const Effectiveness::Row& row : m_data.rows) {
        // Room is kept for this row and the total. With a limit of 400 and a line of 20, a row at
        // 360 is drawn, but at 380 the loop stops and the total takes 380 to 400. The total still
        // counts the rows left out.
        if (y + line * 2 > tableLimit)
            break;
        drawRow(cells(row));
    }
    painter.drawLine(QPointF(page.left(), y), QPointF(page.right(), y));
    drawRow(cells(m_data.total));
    y += line;
    // The chart takes the rest of the page and reuses the title and bars on screen, including bars
    // of rows cut from the table.
    BarChart::draw(painter, QRectF(page.left(), y, page.width(), page.bottom() - y), m_chart->title(), m_chart->bars(),
                   std::nullopt);
    painter.restore();
}

void EffectivenessDialog::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    if (!m_prompts.choosePrinter(this, printer))
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    // Fonts and lines in points whatever the printer's resolution.
    const QRectF page = printer.pageLayout()
                            .paintRectPixels(printer.resolution())
                            .translated(-printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
    drawPage(painter, page);
    if (painter.end())
        m_db.access().add(QStringLiteral("招聘效果 打印"), m_data.total.booked);
}

void EffectivenessDialog::exportTable()
{
    Prompts::FileRequest request;
    request.save = true;
    request.title = QStringLiteral("选择导出的文件名");
    request.fileName = QStringLiteral("招聘效果.csv");
    request.filter = QStringLiteral("*.csv (*.csv)");
    request.defaultSuffix = QStringLiteral("csv");
    request.confirmOverwrite = true;
    const QString path = m_prompts.chooseFile(this, request);
    // An empty path means no file was chosen, so nothing is written and no message appears.
    if (path.isEmpty())
        return;
    // Writes the last table shown, in its current order, without counting again.
    if (CsvExporter::writeFile(path, Effectiveness::csvBytes(m_data, m_dataGrouping)))
        m_prompts.notice(this, QStringLiteral("恭喜："), QStringLiteral("导出文档成功！"));
    else
        m_prompts.error(this, ProductTexts::noticeTitle(), ProductTexts::operationFailed());
}
