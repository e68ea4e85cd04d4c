#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "TestDatabase.h"
#include "ScriptedPrompts.h"
#include "stats/PieChart.h"
#include "stats/SliceColours.h"
#include "Accessibility.h"
#include "DateTyping.h"
#include "stats/StatisticsDialog.h"
#include "common/Clock.h"

namespace {

// A print dialog answered from the test: on OK it sends the job to a PDF file,
// as a user choosing to print into a file would. It remembers the paper the
// dialog was preset with.
class PdfPrompts final : public Prompts {
public:
    explicit PdfPrompts(QString path, bool ok) : m_path(std::move(path)), m_ok(ok) {}

    void notice(QWidget*, const QString&, const QString& text) override { m_messages.append(text); }
    void error(QWidget*, const QString&, const QString& text) override { m_messages.append(text); }
    bool question(QWidget*, const QString&, const QString& text) override {
        m_messages.append(text);
        return false;
    }
    QString chooseFile(QWidget*, const FileRequest&) override { return {}; }
    // The preset paper is noted first, before this method changes the printer itself. The file
    // path is set even when the answer is cancel, so a dialog that printed regardless would leave
    // a file for the test to find.
    bool choosePrinter(QWidget*, QPrinter& printer) override {
        ++m_dialogs;
        m_pageSize = printer.pageLayout().pageSize().id();
        m_orientation = printer.pageLayout().orientation();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_path);
        return m_ok;
    }

    QString m_path;
    bool m_ok;
    int m_dialogs = 0;
    // The starting values differ from the A4 and Portrait that the print test expects, so the test
    // cannot pass on values that were never filled in.
    QPageSize::PageSizeId m_pageSize = QPageSize::Custom;
    QPageLayout::Orientation m_orientation = QPageLayout::Landscape;
    QStringList m_messages;
};

// Looks a control up by its object name and type. A miss ends the test program through qFatal
// instead of returning null, so callers use the pointer unchecked. The dialog keeps ownership, and
// renaming a control there breaks the tests here.
template <typename T>
T* control(StatisticsDialog& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QLatin1String(name));
    if (!widget) qFatal("no control %s", name);
    return widget;
}

// Returns a reference that must not outlive the dialog. Tests that compare the chart before and
// after a command store a copy first.
const ChartItemList& chartOf(StatisticsDialog& dialog) {
    return control<PieChart>(dialog, "chart")->items();
}

QStringList namesOf(const ChartItemList& items) {
    QStringList names;
    for (const ChartItem& item : items.items()) names.append(item.name);
    return names;
}

// Leaves the colours out, so counts can be compared without working out what was drawn.
QList<double> valuesOf(const ChartItemList& items) {
    QList<double> values;
    for (const ChartItem& item : items.items()) values.append(item.value);
    return values;
}

// month runs from 1 to 12: monthValues(3, 2) has 2 at index 2 and zeros in the other eleven
// places.
QList<double> monthValues(int month, double value) {
    QList<double> values(12, 0.0);
    values[month - 1] = value;
    return values;
}

}  // namespace

class TestStatisticsDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void everyInputHasAName();
    void cleanup();

    void formControls();
    void openingOnEmptyDatabase();
    void execRunsTheOpening();
    void marchExample();
    void yearBoxTexts_data();
    void yearBoxTexts();
    void rangeThenMonth();
    void rangeOfTypedDates_data();
    void rangeOfTypedDates();
    void secondCommandWaitsForTheFirst();
    void unreadableRecordSet();
    void resizeFollowsOuterHeight();
    void opensAtOuterDesignSize();
    void enterFollowsTheLastLeftRow();
    void printsOnePageInsideTheBox();
    void cancelledPrintPrintsNothing();

private:
    // These two helpers stand outside the slots section, since Qt Test would run a private slot
    // without parameters as a test.
    void openAndWait(StatisticsDialog& dialog);
    void clickAndWait(StatisticsDialog& dialog, const char* button);
};

// Runs before each test and each data row. The fixed day, 15 June 2024, decides the years offered
// in the year box and the initial start and end dates, so it has to be in place before a dialog is
// constructed.
void TestStatisticsDialog::init() {
    Clock::pin(QDateTime(QDate(2024, 6, 15), QTime(10, 0)));
    SliceColours::shared().setTickSource([] { return quint32(4242); });
}

// Runs after each test, failed ones included, so that the fixed time and ticks do not outlast it.
void TestStatisticsDialog::cleanup() {
    Clock::unpin();
    SliceColours::shared().setTickSource({});
}

void TestStatisticsDialog::openAndWait(StatisticsDialog& dialog) {
    dialog.show();
    QTRY_VERIFY(!dialog.isCounting());
}

// The wait works because isCounting() is already true when the click returns, which
// secondCommandWaitsForTheFirst checks. For a command that is refused, such as a bad year, no
// count starts and the wait ends at once.
void TestStatisticsDialog::clickAndWait(StatisticsDialog& dialog, const char* button) {
    QTest::mouseClick(control<QPushButton>(dialog, button), Qt::LeftButton);
    QTRY_VERIFY(!dialog.isCounting());
}

void TestStatisticsDialog::everyInputHasAName()
{
    TestDatabase records;
    QVERIFY(records.isValid());
    ScriptedPrompts prompts;
    StatisticsDialog dialog(records.db(), prompts);
    QCOMPARE(unnamedInputs(&dialog), QStringList());
}

void TestStatisticsDialog::formControls() {
    TestDatabase records;
    QVERIFY(records.isValid());
    ScriptedPrompts prompts;
    StatisticsDialog dialog(records.db(), prompts);

    QCOMPARE(dialog.windowTitle(), QStringLiteral("占比图表"));
    // Before the dialog is shown this is the size without a frame. Once shown, the same 626 x 536
    // applies to the window with its frame, as opensAtOuterDesignSize checks.
    QCOMPARE(dialog.size(), QSize(626, 536));
    // Before it opens the chart holds the form's placeholder items.
    QCOMPARE(chartOf(dialog), ChartItemList::placeholder());

    QCOMPARE(control<QComboBox>(dialog, "yearBox")->geometry(), QRect(46, 10, 56, 20));
    QVERIFY(control<QComboBox>(dialog, "yearBox")->isEditable());
    auto* measure = control<QComboBox>(dialog, "measureBox");
    QVERIFY(!measure->isEditable());
    QCOMPARE(measure->geometry(), QRect(173, 10, 112, 20));
    // The order matters as well as the texts: other tests pick measures by index, for example 1
    // for the arrived count.
    QStringList measures;
    for (int i = 0; i < measure->count(); ++i) measures.append(measure->itemText(i));
    QCOMPARE(measures, (QStringList{QStringLiteral("总人数占比"), QStringLiteral("到岗人数占比"),
                                    QStringLiteral("未到岗人数占比"), QStringLiteral("录用跟踪占比"),
                                    QStringLiteral("未录用跟踪占比")}));
    auto* rangeMeasure = control<QComboBox>(dialog, "rangeMeasureBox");
    QCOMPARE(rangeMeasure->currentText(), QStringLiteral("是否到岗占比"));
    QCOMPARE(rangeMeasure->itemText(1), QStringLiteral("是否录用跟踪占比"));
    QCOMPARE(rangeMeasure->geometry(), QRect(312, 40, 120, 20));

    auto* month = control<QPushButton>(dialog, "monthButton");
    auto* range = control<QPushButton>(dialog, "rangeButton");
    auto* print = control<QPushButton>(dialog, "printButton");
    QCOMPARE(month->text(), QStringLiteral("确定"));
    QCOMPARE(range->text(), QStringLiteral("确定"));
    QCOMPARE(print->text(), QStringLiteral("打印"));
    QVERIFY(!print->icon().isNull());
    // Enter presses the month button until a row is left.
    QVERIFY(month->isDefault());
    QVERIFY(!range->isDefault());
    QVERIFY(!print->isDefault());
    QCOMPARE(month->geometry(), QRect(293, 8, 40, 24));
    QCOMPARE(print->geometry(), QRect(403, 8, 72, 24));
    QCOMPARE(range->geometry(), QRect(435, 38, 40, 24));

    QCOMPARE(control<QDateEdit>(dialog, "startDate")->date(), QDate(2024, 6, 15));
    QCOMPARE(control<QDateEdit>(dialog, "endDate")->date(), QDate(2024, 6, 15));
    QCOMPARE(control<QDateEdit>(dialog, "startDate")->geometry(), QRect(56, 40, 110, 20));
    QCOMPARE(control<QDateEdit>(dialog, "endDate")->geometry(), QRect(184, 40, 110, 20));
    QCOMPARE(control<PieChart>(dialog, "chart")->pos(), QPoint(0, 80));
}

void TestStatisticsDialog::openingOnEmptyDatabase() {
    TestDatabase records;
    QVERIFY(records.isValid());
    ScriptedPrompts prompts;
    StatisticsDialog dialog(records.db(), prompts);
    openAndWait(dialog);

    auto* years = control<QComboBox>(dialog, "yearBox");
    QStringList texts;
    for (int i = 0; i < years->count(); ++i) texts.append(years->itemText(i));
    // The list starts at the year of the fixed clock and goes back four more years.
    QCOMPARE(texts, (QStringList{QStringLiteral("2024"), QStringLiteral("2023"), QStringLiteral("2022"),
                                 QStringLiteral("2021"), QStringLiteral("2020")}));
    QCOMPARE(years->currentText(), QStringLiteral("2024"));
    QCOMPARE(control<QComboBox>(dialog, "measureBox")->currentText(), QStringLiteral("总人数占比"));

    const ChartItemList& items = chartOf(dialog);
    QCOMPARE(items.count(), 12);
    QCOMPARE(items.at(0).name, QStringLiteral("1月份"));
    QCOMPARE(items.total(), 0.0);
    QVERIFY(prompts.shown().isEmpty());
}

void TestStatisticsDialog::execRunsTheOpening() {
    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.addDated(QStringLiteral("2024-02-01")) > 0);
    ScriptedPrompts prompts;
    StatisticsDialog dialog(records.db(), prompts);

    // exec() blocks in an event loop of its own, so the timer must be running beforehand and close
    // the dialog from inside that loop, once the opening count is done.
    QTimer closer;
    closer.setInterval(5);
    connect(&closer, &QTimer::timeout, &dialog, [&dialog] {
        if (dialog.isVisible() && !dialog.isCounting()) dialog.accept();
    });
    closer.start();
    dialog.exec();

    QCOMPARE(valuesOf(chartOf(dialog)), monthValues(2, 1));
}

void TestStatisticsDialog::marchExample() {
    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.addDated(QStringLiteral("2024-03-05")) > 0);
    QVERIFY(records.addDated(QStringLiteral("2024-03-31")) > 0);
    QVERIFY(records.addDated(QStringLiteral("2023-03-10")) > 0);
    ScriptedPrompts prompts;
    StatisticsDialog dialog(records.db(), prompts);
    openAndWait(dialog);

    const ChartItemList& items = chartOf(dialog);
    QCOMPARE(valuesOf(items), monthValues(3, 2));
    QCOMPARE(items.legendLine(2), QStringLiteral("3月份 2[100%]"));
    QCOMPARE(items.legendLine(0), QStringLiteral("1月份 0[0%]"));
    // Month colours reach at most 112 + 32767 = 32879, below 65536, so nothing is left after
    // shifting out the lower 16 bits.
    for (const ChartItem& item : items.items()) QCOMPARE(item.colour >> 16, quint32(0));

    // The other year is one pick away.
    control<QComboBox>(dialog, "yearBox")->setCurrentIndex(1);
    clickAndWait(dialog, "monthButton");
    // Index 1 is 2023, whose one record is dated 10 March.
    QCOMPARE(valuesOf(chartOf(dialog)), monthValues(3, 1));
}

// The limits themselves are refused: 2000 and 3000 do nothing, while 2001 and 2999 are counted. In
// the counted rows the month shows which year was read, because the years have their records in
// different months.
void TestStatisticsDialog::yearBoxTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("counts");
    QTest::addColumn<int>("month");  // the month of the one matching record, when it counts

    QTest::newRow("abc does nothing") << QStringLiteral("abc") << false << 0;
    QTest::newRow("2000 does nothing") << QStringLiteral("2000") << false << 0;
    QTest::newRow("3000 does nothing") << QStringLiteral("3000") << false << 0;
    QTest::newRow("2001 is counted") << QStringLiteral("2001") << true << 1;
    QTest::newRow("2999 is counted") << QStringLiteral("2999") << true << 12;
    QTest::newRow("typed 2010, not listed") << QStringLiteral("2010") << true << 10;
    QTest::newRow("2015年 is 2015") << QStringLiteral("2015年") << true << 5;
    QTest::newRow("full-width digits") << QStringLiteral("２０１５") << true << 5;
}

void TestStatisticsDialog::yearBoxTexts() {
    QFETCH(QString, text);
    QFETCH(bool, counts);
    QFETCH(int, month);

    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.addDated(QStringLiteral("2001-01-20")) > 0);
    QVERIFY(records.addDated(QStringLiteral("2999-12-20")) > 0);
    QVERIFY(records.addDated(QStringLiteral("2010-10-20")) > 0);
    QVERIFY(records.addDated(QStringLiteral("2015-05-20")) > 0);
    // Belongs to the year the box shows on opening. If the typed text were ignored, the chart
    // would show June instead of the expected month.
    QVERIFY(records.addDated(QStringLiteral("2024-06-01")) > 0);
    ScriptedPrompts prompts;
    StatisticsDialog dialog(records.db(), prompts);
    openAndWait(dialog);
    // A range result first, so a refused year shows by leaving it untouched.
    clickAndWait(dialog, "rangeButton");
    const ChartItemList before = chartOf(dialog);
    // The range is still 15 June 2024 alone, which matches none of the records, so both items are
    // zero. Their number, two against twelve, is what sets this chart apart from a month chart.
    QCOMPARE(before.count(), 2);

    control<QComboBox>(dialog, "yearBox")->setEditText(text);
    clickAndWait(dialog, "monthButton");

    if (counts)
        QCOMPARE(valuesOf(chartOf(dialog)), monthValues(month, 1));
    else
        QCOMPARE(chartOf(dialog), before);
    QVERIFY(prompts.shown().isEmpty());
}

// 1 to 3 May tracked but not arrived, 4 May arrived but not tracked.
static bool addFourDaysOfMay(TestDatabase& records) {
    bool added = records.isValid();
    for (int day = 1; day <= 3; ++day)
        added = added && records.addDated(QStringLiteral("2024-05-0%1").arg(day), QStringLiteral("否"), QStringLiteral("是")) > 0;
    return added && records.addDated(QStringLiteral("2024-05-04"), QStringLiteral("是"), QStringLiteral("否")) > 0;
}

void TestStatisticsDialog::rangeThenMonth() {
    TestDatabase records;
    QVERIFY(addFourDaysOfMay(records));
    ScriptedPrompts prompts;
    StatisticsDialog dialog(records.db(), prompts);
    openAndWait(dialog);
    QCOMPARE(valuesOf(chartOf(dialog)), monthValues(5, 4));

    control<QDateEdit>(dialog, "startDate")->setDate(QDate(2024, 5, 1));
    control<QDateEdit>(dialog, "endDate")->setDate(QDate(2024, 5, 4));
    control<QComboBox>(dialog, "rangeMeasureBox")->setCurrentIndex(1);
    clickAndWait(dialog, "rangeButton");
    const ChartItemList& range = chartOf(dialog);
    QCOMPARE(range.count(), 2);
    QCOMPARE(range.legendLine(0), QStringLiteral("已跟踪 3[75%]"));
    QCOMPARE(range.legendLine(1), QStringLiteral("未跟踪 1[25%]"));

    control<QComboBox>(dialog, "measureBox")->setCurrentIndex(1);  // arrived
    clickAndWait(dialog, "monthButton");
    QCOMPARE(chartOf(dialog).count(), 12);
    QCOMPARE(namesOf(chartOf(dialog)).last(), QStringLiteral("12月份"));
    QCOMPARE(valuesOf(chartOf(dialog)), monthValues(5, 1));
}

void TestStatisticsDialog::rangeOfTypedDates_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("as shown") << "2024-05-02" << "2024-05-04";
    QTest::newRow("no separators") << "20240502" << "20240504";
    QTest::newRow("one-digit month and day") << "2024-5-2" << "2024-5-4";
    QTest::newRow("slashes") << "2024/5/2" << "2024/5/4";
}

void TestStatisticsDialog::rangeOfTypedDates() {
    QFETCH(QString, start);
    QFETCH(QString, end);
    TestDatabase records;
    QVERIFY(addFourDaysOfMay(records));
    ScriptedPrompts prompts;
    StatisticsDialog dialog(records.db(), prompts);
    openAndWait(dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    auto* startDate = control<QDateEdit>(dialog, "startDate");
    auto* endDate = control<QDateEdit>(dialog, "endDate");
    QVERIFY(DateTyping::clickSection(startDate, 0));
    QTest::keyClicks(startDate, start);
    QVERIFY(DateTyping::clickSection(endDate, 0));
    QTest::keyClicks(endDate, end);
    control<QComboBox>(dialog, "rangeMeasureBox")->setCurrentIndex(1);
    clickAndWait(dialog, "rangeButton");
    // The record of 1 May lies before the range typed.
    const ChartItemList& range = chartOf(dialog);
    QCOMPARE(range.count(), 2);
    QCOMPARE(range.legendLine(0), QStringLiteral("已跟踪 2[67%]"));
    QCOMPARE(range.legendLine(1), QStringLiteral("未跟踪 1[33%]"));
    QCOMPARE(startDate->text(), QStringLiteral("2024-05-02"));
    QCOMPARE(endDate->text(), QStringLiteral("2024-05-04"));
}

void TestStatisticsDialog::secondCommandWaitsForTheFirst() {
    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.addDated(QStringLiteral("2024-05-01"), QStringLiteral("是")) > 0);
    QVERIFY(records.addDated(QStringLiteral("2024-07-01"), QStringLiteral("否")) > 0);
    ScriptedPrompts prompts;
    StatisticsDialog dialog(records.db(), prompts);
    openAndWait(dialog);
    control<QDateEdit>(dialog, "startDate")->setDate(QDate(2024, 1, 1));
    control<QDateEdit>(dialog, "endDate")->setDate(QDate(2024, 12, 31));

    // Both clicks land before the first count can report back.
    QTest::mouseClick(control<QPushButton>(dialog, "monthButton"), Qt::LeftButton);
    QVERIFY(dialog.isCounting());
    QTest::mouseClick(control<QPushButton>(dialog, "rangeButton"), Qt::LeftButton);
    // isCounting() has to stay true until the waiting range command is done as well; if it dropped
    // between the two, this wait could end on the month chart.
    QTRY_VERIFY(!dialog.isCounting());
    QCOMPARE(namesOf(chartOf(dialog)), (QStringList{QStringLiteral("已到岗"), QStringLiteral("未到岗")}));
    QCOMPARE(valuesOf(chartOf(dialog)), (QList<double>{1, 1}));

    // The same with the order reversed, which shows that the later command wins, not that the
    // range command always does.
    QTest::mouseClick(control<QPushButton>(dialog, "rangeButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(dialog, "monthButton"), Qt::LeftButton);
    QTRY_VERIFY(!dialog.isCounting());
    QCOMPARE(chartOf(dialog).count(), 12);
    QList<double> expected = monthValues(5, 1);
    expected[6] = 1;
    QCOMPARE(valuesOf(chartOf(dialog)), expected);
}

void TestStatisticsDialog::unreadableRecordSet() {
    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.addDated(QStringLiteral("2024-05-01"), QStringLiteral("是")) > 0);
    ScriptedPrompts prompts;
    StatisticsDialog dialog(records.db(), prompts);
    openAndWait(dialog);
    control<QDateEdit>(dialog, "startDate")->setDate(QDate(2024, 1, 1));
    clickAndWait(dialog, "rangeButton");
    // A copy, because the chart is compared with it after two failed commands.
    const ChartItemList range = chartOf(dialog);
    QVERIFY(records.db().execute(QStringLiteral("drop table main_qvzt_com")));

    clickAndWait(dialog, "rangeButton");
    QCOMPARE(prompts.shown().size(), 1);
    QCOMPARE(prompts.shown().at(0).kind, ScriptedPrompts::Kind::Error);
    QCOMPARE(prompts.shown().at(0).title, QStringLiteral("提示"));
    QCOMPARE(prompts.shown().at(0).text, QStringLiteral("记录集没打开！"));
    QCOMPARE(chartOf(dialog), range);

    // The month command has already made twelve items when it finds the set unreadable.
    clickAndWait(dialog, "monthButton");
    // The list of messages keeps growing, so the second entry belongs to the month command: each
    // failed command reports once.
    QCOMPARE(prompts.messages(), (QStringList{QStringLiteral("记录集没打开！"), QStringLiteral("记录集没打开！")}));
    const ChartItemList& months = chartOf(dialog);
    QCOMPARE(months.count(), 12);
    QCOMPARE(months.at(0), range.at(0));
    QCOMPARE(months.at(1), range.at(1));
    QCOMPARE(months.at(2), ChartItem{});
}

void TestStatisticsDialog::resizeFollowsOuterHeight() {
    TestDatabase records;
    QVERIFY(records.isValid());
    ScriptedPrompts prompts;
    StatisticsDialog dialog(records.db(), prompts);
    openAndWait(dialog);
    auto* chart = control<PieChart>(dialog, "chart");
    auto* print = control<QPushButton>(dialog, "printButton");

    // The chart follows the outer height and ignores the width: height is outer height - 7, width
    // outer height + 73. For 600 that gives 593 and 673, for the opening height 536 it gives 529
    // and 609. Even a window 400 wide keeps a chart of 673.
    for (int width : {400, 626, 1000}) {
        // resize() takes the size without the frame, so the height of the frame is subtracted to
        // reach 600 outside.
        dialog.resize(width, 600 - (dialog.frameGeometry().height() - dialog.height()));
        QTRY_COMPARE(dialog.frameGeometry().height(), 600);
        QCOMPARE(chart->geometry(), QRect(0, 80, 673, 593));
        QCOMPARE(print->geometry(), QRect(403, 8, 72, 24));
    }
}

void TestStatisticsDialog::opensAtOuterDesignSize() {
    TestDatabase records;
    QVERIFY(records.isValid());
    ScriptedPrompts prompts;
    StatisticsDialog dialog(records.db(), prompts);
    openAndWait(dialog);
    // The frame is only known once shown; without one the check would hold trivially.
    QTRY_VERIFY(dialog.frameGeometry().size() != dialog.size());
    QTRY_COMPARE(dialog.frameGeometry().size(), QSize(626, 536));
    QCOMPARE(control<PieChart>(dialog, "chart")->geometry(), QRect(0, 80, 609, 529));
}

void TestStatisticsDialog::enterFollowsTheLastLeftRow() {
    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.addDated(QStringLiteral("2024-05-01")) > 0);
    ScriptedPrompts prompts;
    StatisticsDialog dialog(records.db(), prompts);
    openAndWait(dialog);
    // Focus changes take effect only in an active window, so the steps below depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* years = control<QComboBox>(dialog, "yearBox");
    auto* startDate = control<QDateEdit>(dialog, "startDate");
    auto* rangeMeasure = control<QComboBox>(dialog, "rangeMeasureBox");
    auto* month = control<QPushButton>(dialog, "monthButton");
    auto* range = control<QPushButton>(dialog, "rangeButton");

    // Leaving a range control makes the range button the default...
    rangeMeasure->setFocus();
    years->setFocus();
    QTRY_VERIFY(years->hasFocus());
    QVERIFY(range->isDefault());
    QVERIFY(!month->isDefault());
    // The focus is now in the year row, yet Enter must press the range button: the row left last
    // decides, not the row that has the focus. The two items show that the range count ran.
    QTest::keyClick(years, Qt::Key_Return);
    QTRY_VERIFY(!dialog.isCounting());
    QCOMPARE(chartOf(dialog).count(), 2);

    // ...and leaving the year box for the start date hands it back to the month button.
    startDate->setFocus();
    QTRY_VERIFY(startDate->hasFocus());
    QVERIFY(month->isDefault());
    QVERIFY(!range->isDefault());
    // The reverse case: the focus is on a range control, but Enter runs the month count and gives
    // twelve items.
    QTest::keyClick(startDate, Qt::Key_Return);
    QTRY_VERIFY(!dialog.isCounting());
    QCOMPARE(chartOf(dialog).count(), 12);
    QCOMPARE(valuesOf(chartOf(dialog)), monthValues(5, 1));
}

void TestStatisticsDialog::printsOnePageInsideTheBox() {
    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.addDated(QStringLiteral("2024-05-01"), QStringLiteral("是")) > 0);
    QVERIFY(records.addDated(QStringLiteral("2024-05-02"), QStringLiteral("否")) > 0);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    PdfPrompts prompts(pdf, true);
    StatisticsDialog dialog(records.db(), prompts);
    openAndWait(dialog);
    control<QDateEdit>(dialog, "startDate")->setDate(QDate(2024, 5, 1));
    clickAndWait(dialog, "rangeButton");
    const ChartItemList shown = chartOf(dialog);

    QTest::mouseClick(control<QPushButton>(dialog, "printButton"), Qt::LeftButton);
    // Nothing waits here, so the print command must have asked for the printer and finished the
    // file by the time the click returns.
    QCOMPARE(prompts.m_dialogs, 1);
    QCOMPARE(prompts.m_pageSize, QPageSize::A4);
    QCOMPARE(prompts.m_orientation, QPageLayout::Portrait);
    QVERIFY(prompts.m_messages.isEmpty());
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The page objects of the file: exactly one page.
    const QString pdfText = QString::fromLatin1(file.readAll());
    // The lookahead keeps out /Pages, the node that holds the page list. Its /Count entry is
    // checked separately below.
    QCOMPARE(pdfText.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))), 1);
    QVERIFY(pdfText.contains(QRegularExpression(QStringLiteral("/Count\\s+1\\b"))));

    // Looking at the page itself needs outside tools. Without them the test is reported as
    // skipped, but the checks above have already run.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdftoppm.isEmpty() || pdfinfo.isEmpty())
        QSKIP("pdftoppm and pdfinfo (poppler-utils) are needed to look at the printed page");

    QProcess info;
    info.start(pdfinfo, {pdf});
    QVERIFY(info.waitForFinished());
    const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(infoText.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(infoText));
    QVERIFY2(infoText.contains(QStringLiteral("(A4)")), qPrintable(infoText));

    // 100 dots per inch: the page is 827 x 1169, the box starts at 3 mm and spans 75 mm.
    const int dpi = 100;
    QProcess render;
    // With -singlefile no page number is added to the name, so the image is found as page.png.
    render.start(pdftoppm, {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                            QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
    QVERIFY(render.waitForFinished());
    QImage page(dir.filePath(QStringLiteral("page.png")));
    QVERIFY(!page.isNull());
    page = page.convertToFormat(QImage::Format_RGB32);

    const double perMm = dpi / 25.4;
    // The page's printable area starts at its margins; the box is measured from there.
    QPrinter reference(QPrinter::HighResolution);
    // Set up for PDF and A4 like the printer that was used, only to learn the default margins that
    // the box is measured from.
    reference.setOutputFormat(QPrinter::PdfFormat);
    reference.setPageSize(QPageSize(QPageSize::A4));
    const QMarginsF margins = reference.pageLayout().marginsPoints();
    // Margins come in points, 72 to the inch, hence the factor 25.4 / 72 to get millimetres. At
    // 100 dpi one millimetre is about 3.94 pixels: 3 mm are 11.8 pixels and the 75 mm side is
    // 295.3.
    const QRectF box((3 + margins.left() * 25.4 / 72) * perMm, (3 + margins.top() * 25.4 / 72) * perMm, 75 * perMm,
                     75 * perMm);
    // toAlignedRect rounds outwards to whole pixels; one more on each side leaves room for
    // softened edges.
    const QRect allowed = box.toAlignedRect().adjusted(-1, -1, 1, 1);

    int inked = 0;
    QList<int> slicePixels(shown.count(), 0);
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor pixel = page.pixelColor(x, y);
            if (pixel == Qt::white) continue;
            ++inked;
            QVERIFY2(allowed.contains(x, y), qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
            for (int i = 0; i < shown.count(); ++i) {
                // Only exact matches count, so softened edges, outlines and the darker wall of the
                // pie are left out.
                if (pixel == PieChart::colourOf(shown.at(i).colour)) ++slicePixels[i];
            }
        }
    }
    // A blank page would pass the box check above without testing anything; this rules it out.
    QVERIFY(inked > 1000);
    // Both slices of the chart as shown, each about half of the pie.
    QVERIFY(slicePixels[0] > 500);
    QVERIFY(slicePixels[1] > 500);
    // The range holds one yes and one no record, so the slices should be equal. A quarter of the
    // first is allowed as difference, since the wall and outlines do not take equally from both.
    QVERIFY(qAbs(slicePixels[0] - slicePixels[1]) < slicePixels[0] / 4);
}

void TestStatisticsDialog::cancelledPrintPrintsNothing() {
    TestDatabase records;
    QVERIFY(records.isValid());
    QVERIFY(records.addDated(QStringLiteral("2024-06-01")) > 0);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    PdfPrompts prompts(pdf, false);
    StatisticsDialog dialog(records.db(), prompts);
    openAndWait(dialog);

    QTest::mouseClick(control<QPushButton>(dialog, "printButton"), Qt::LeftButton);
    // The print dialog did come up once, so the missing file is due to the cancel answer and not
    // to a click that had no effect.
    QCOMPARE(prompts.m_dialogs, 1);
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(prompts.m_messages.isEmpty());
}

QTEST_MAIN(TestStatisticsDialog)
#include "tst_StatisticsDialog.moc"
