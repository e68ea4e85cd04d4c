#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

#include "DateTyping.h"
#include "ModalWindow.h"
#include "PdfPrinting.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "stats/EffectivenessDialog.h"
#include "stats/StatisticsDialog.h"
#include "common/Clock.h"
#include "common/GbkCodec.h"

// The "招聘效果" window as the user reaches it: from the statistics window's
// "按人员…" button and with Ctrl+R, counting on a worker, sorting, exporting.
class TestEffectivenessDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void buttonAtRangeRowEndMovesNothing();
    void opensWithCurrentMonth();
    void groupingRecounts();
    void typedRangeRecounts_data();
    void typedRangeRecounts();
    void sortingKeepsTotalLast();
    void everyColumnFitsTheWindow();
    void exportWritesTable();
    void printsTableAndChartOnA4();
    void ctrlROpensFromMainWindow();

private:
    QStringList column(QTableWidget* table, int column) const;

    std::unique_ptr<WindowFixture> m_fx;
    TestDatabase* m_data = nullptr;  // m_fx's
    ScriptedPrompts m_prompts;
};

void TestEffectivenessDialog::init()
{
    // The clock is pinned before any window exists, because the default date range is taken from
    // the current month.
    Clock::pin(QDateTime(QDate(2024, 3, 20), QTime(9, 0)));
    m_fx = std::make_unique<WindowFixture>(m_prompts);
    m_data = &m_fx->data();
    QVERIFY(m_data->isValid());
    m_data->add("2024-03-01", "甲", "小王", "A", "1", "老李", "是", "", "否");
    m_data->add("2024-03-02", "甲", "小王", "B", "2", "老李", "否", "", "是");
    m_data->add("2024-03-03", "乙", "小李", "C", "3", "老赵", "是", "", "是");
    m_data->add("2024-03-04", "乙", QVariant(), "D", "4", "老赵", "是", "", "否");
    // Outside the default month; it counts only once a test moves the start date back to February.
    m_data->add("2024-02-04", "乙", "小李", "E", "5", "老赵", "是", "", "否");
}

void TestEffectivenessDialog::cleanup()
{
    // The fixture owns the database, so the plain pointer to it is cleared with it.
    m_fx.reset();
    m_data = nullptr;
    // One prompts object serves all tests; without the reset, messages and queued file names would
    // carry over into the next one.
    m_prompts.reset();
    Clock::unpin();
}

QStringList TestEffectivenessDialog::column(QTableWidget* table, int column) const
{
    QStringList texts;
    // A cell without an item gives an empty text, so that positions in the list still match the
    // table rows.
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

void TestEffectivenessDialog::buttonAtRangeRowEndMovesNothing()
{
    StatisticsDialog statistics(m_data->db(), m_prompts);
    auto* byPerson = statistics.findChild<QPushButton*>(QStringLiteral("byPersonButton"));
    QVERIFY(byPerson);
    QCOMPARE(byPerson->text(), QStringLiteral("按人员…"));
    auto* rangeButton = statistics.findChild<QPushButton*>(QStringLiteral("rangeButton"));
    // Pins the neighbour to its place. As right() is x + width - 1, here 474, the new button has
    // to start at 475 or later.
    QCOMPARE(rangeButton->geometry(), QRect(435, 38, 40, 24));
    QCOMPARE(byPerson->y(), rangeButton->y());
    QVERIFY(byPerson->x() > rangeButton->geometry().right());
    QVERIFY(byPerson->geometry().right() < 616);
    // Only direct children are compared, since their geometries share the dialog's coordinates.
    // The dialog has not been shown yet, so isVisible would be false for all of them; isVisibleTo
    // tells which will appear with it.
    for (QWidget* other : statistics.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != byPerson && other->isVisibleTo(&statistics))
            QVERIFY2(!other->geometry().intersects(byPerson->geometry()), qPrintable(other->objectName()));
    }

    bool opened = false;
    // The handler is registered before the click, because the dialog opens modally and the flag is
    // read as soon as click() returns.
    whenModal<EffectivenessDialog>(
        [&](EffectivenessDialog* dialog) { opened = dialog->windowTitle() == QStringLiteral("招聘效果"); });
    statistics.show();
    byPerson->click();
    QVERIFY(opened);
}

void TestEffectivenessDialog::opensWithCurrentMonth()
{
    EffectivenessDialog dialog(m_data->db(), m_prompts);
    QCOMPARE(dialog.startDate()->date(), QDate(2024, 3, 1));
    QCOMPARE(dialog.endDate()->date(), QDate(2024, 3, 31));
    QCOMPARE(dialog.groupingBox()->currentText(), QStringLiteral("邀约者"));
    // The count arrives from the worker; until then the table cannot be checked.
    QTRY_COMPARE(dialog.shownCounts(), 1);
    QTableWidget* table = dialog.table();
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("邀约者"));
    QCOMPARE(column(table, 0), (QStringList{"（未填）", "小李", "小王", "合计"}));
    QCOMPARE(column(table, 1), (QStringList{"1", "1", "2", "4"}));
    // Arrived of booked: 1 of 1, 1 of 1, 1 of 2, and 3 of 4 in the total, whose rate comes from
    // the summed counts and is not the mean of the rates above.
    QCOMPARE(column(table, 3), (QStringList{"100.0%", "100.0%", "50.0%", "75.0%"}));
    QCOMPARE(column(table, 5), (QStringList{"0.0%", "100.0%", "50.0%", "50.0%"}));
    // One bar for each inviter; the total row gets none.
    QCOMPARE(dialog.chart()->bars().size(), 3);
    QCOMPARE(dialog.chart()->bars()[2].percent, 50.0);
    // Switching to the tracked rate redraws from the counts already there, so the first bar is 0
    // at once, without waiting.
    dialog.rateBox()->setCurrentIndex(1);
    QCOMPARE(dialog.chart()->bars()[0].percent, 0.0);
}

void TestEffectivenessDialog::groupingRecounts()
{
    EffectivenessDialog dialog(m_data->db(), m_prompts);
    QTRY_COMPARE(dialog.shownCounts(), 1);
    dialog.groupingBox()->setCurrentIndex(1);
    dialog.startDate()->setDate(QDate(2024, 2, 1));
    // Two settings were changed in a row, so the test waits for the header and the figures it
    // expects and not for a certain number of counts.
    QTRY_COMPARE(dialog.table()->horizontalHeaderItem(0)->text(), QStringLiteral("面试人"));
    // From February on, 老李 has A and B, and 老赵 has C, D and E.
    QTRY_COMPARE(column(dialog.table(), 1), (QStringList{"2", "3", "5"}));
    QCOMPARE(column(dialog.table(), 0), (QStringList{"老李", "老赵", "合计"}));
}

void TestEffectivenessDialog::typedRangeRecounts_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("as shown") << "2024-02-04" << "2024-03-02";
    QTest::newRow("no separators") << "20240204" << "20240302";
    QTest::newRow("one-digit month and day") << "2024-2-4" << "2024-3-2";
    QTest::newRow("slashes") << "2024/2/4" << "2024/3/2";
}

void TestEffectivenessDialog::typedRangeRecounts()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    EffectivenessDialog dialog(m_data->db(), m_prompts);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTRY_COMPARE(dialog.shownCounts(), 1);
    QVERIFY(DateTyping::clickSection(dialog.startDate(), 0));
    QTest::keyClicks(dialog.startDate(), start);
    QVERIFY(DateTyping::clickSection(dialog.endDate(), 0));
    QTest::keyClicks(dialog.endDate(), end);
    QCOMPARE(dialog.startDate()->date(), QDate(2024, 2, 4));
    QCOMPARE(dialog.endDate()->date(), QDate(2024, 3, 2));
    // 4 February to 2 March: 小李's day in February, 小王's two in March.
    QTRY_COMPARE(column(dialog.table(), 0), (QStringList{"小李", "小王", "合计"}));
    QTRY_COMPARE(column(dialog.table(), 1), (QStringList{"1", "2", "3"}));
}

void TestEffectivenessDialog::sortingKeepsTotalLast()
{
    EffectivenessDialog dialog(m_data->db(), m_prompts);
    QTRY_COMPARE(dialog.shownCounts(), 1);
    // Emitting the header's signal stands in for a mouse click. The first one sorts ascending, the
    // second on the same column descending.
    dialog.table()->horizontalHeader()->sectionClicked(1);
    QCOMPARE(column(dialog.table(), 0), (QStringList{"（未填）", "小李", "小王", "合计"}));
    dialog.table()->horizontalHeader()->sectionClicked(1);
    // The two rows with 1 booking keep their name order in the descending sort, and the total
    // stays at the end although its 4 is the largest value.
    QCOMPARE(column(dialog.table(), 0), (QStringList{"小王", "（未填）", "小李", "合计"}));
    QCOMPARE(dialog.table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
}

void TestEffectivenessDialog::everyColumnFitsTheWindow()
{
    // A very long name tries to push the count columns out of the window.
    m_data->add("2024-03-05", "甲", "欧阳诸葛司马长名邀约者之一二三四五六七", "F", "6", "老李", "是", "", "否");
    EffectivenessDialog dialog(m_data->db(), m_prompts);
    dialog.show();
    // Column widths are settled only when the window is laid out, so it has to be on screen before
    // they are measured.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_COMPARE(dialog.shownCounts(), 1);
    QTableWidget* table = dialog.table();
    QHeaderView* header = table->horizontalHeader();
    // A maximum of 0 means there is nothing to scroll to sideways.
    QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
    for (int column = 0; column < table->columnCount(); ++column) {
        QVERIFY2(header->sectionViewportPosition(column) + header->sectionSize(column) <= table->viewport()->width(),
                 qPrintable(table->horizontalHeaderItem(column)->text()));
        // A count's column is never narrower than its title.
        if (column > 0)
            QVERIFY(header->sectionSize(column) >= header->fontMetrics().horizontalAdvance(
                                                       table->horizontalHeaderItem(column)->text()));
    }
}

void TestEffectivenessDialog::exportWritesTable()
{
    EffectivenessDialog dialog(m_data->db(), m_prompts);
    QTRY_COMPARE(dialog.shownCounts(), 1);
    const QString path = m_data->programDir() + QStringLiteral("/效果.csv");
    // The name has to be queued before the click, which asks for it.
    m_prompts.queueFileName(path);
    dialog.exportButton()->click();
    // The whole list is compared, so a second message would fail the test too.
    QCOMPARE(m_prompts.messages(), QStringList{QStringLiteral("导出文档成功！")});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Comparing all bytes also rules out a byte order mark, other line ends or a missing last line
    // end.
    QCOMPARE(file.readAll(), Gbk::encode(QStringLiteral("邀约者,预约人数,到岗人数,到岗率,录用跟踪人数,录用跟踪率\r\n"
                                                        "（未填）,1,1,100.0%,0,0.0%\r\n"
                                                        "小李,1,1,100.0%,1,100.0%\r\n"
                                                        "小王,2,1,50.0%,1,50.0%\r\n"
                                                        "合计,4,3,75.0%,2,50.0%\r\n")));
}

void TestEffectivenessDialog::printsTableAndChartOnA4()
{
    PdfPrompts prompts(m_data->programDir() + QStringLiteral("/out.pdf"));
    EffectivenessDialog dialog(m_data->db(), prompts);
    QTRY_COMPARE(dialog.shownCounts(), 1);
    dialog.printButton()->click();
    QCOMPARE(prompts.m_pageSize, QPageSize::A4);
    QFile pdf(prompts.m_path);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // Latin-1 maps each byte to one character, so the binary file can be searched as text.
    const QString text = QString::fromLatin1(pdf.readAll());
    QVERIFY(text.startsWith(QStringLiteral("%PDF")));
    // The lookahead skips the /Pages node of the page tree, so only real pages are counted, and
    // everything has to fit on one.
    QCOMPARE(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))), 1);

    // The words on the page: the table with its total row and the chart's title.
    const QString words = pdfText(prompts.m_path);
    // 75.0% stands only in the total row, so finding it shows that this row was printed.
    for (const QString& word : {QStringLiteral("招聘效果"), QStringLiteral("邀约者"), QStringLiteral("小王"),
                                QStringLiteral("合计"), QStringLiteral("75.0%"), QStringLiteral("到岗率")})
        QVERIFY2(words.contains(word), qPrintable(word + QStringLiteral(" not in ") + words));
}

void TestEffectivenessDialog::ctrlROpensFromMainWindow()
{
    QVERIFY(m_fx->open());
    MainWindow& window = m_fx->window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(m_fx->waitIdle());
    // Stays -1 if the dialog never opens or its count never arrives, so the last comparison fails
    // in both cases.
    int rows = -1;
    whenModal<EffectivenessDialog>([&](EffectivenessDialog* dialog) {
        QTRY_COMPARE(dialog->shownCounts(), 1);
        rows = dialog->table()->rowCount();
    });
    // A shortcut reacts only in the active window, so the window is activated before the key is
    // sent.
    window.activateWindow();
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    // Three inviters in March and the total row.
    QCOMPARE(rows, 4);
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestEffectivenessDialog)
#include "tst_EffectivenessDialog.moc"
