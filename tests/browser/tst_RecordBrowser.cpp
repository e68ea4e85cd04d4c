#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "DateTyping.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/ListExport.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "browser/ViewCommands.h"
#include "store/DatabaseFile.h"

namespace {

// What a refresh hands an export: the ids of the rows in the order given, and
// how each pass ended.
class RecordedExport final : public ListExport {
public:
    void begin() override { ++begun; }
    void collect(const StoredRecord& record) override { ids.append(record.id); }
    void finish(bool completed) override { finished.append(completed); }

    int begun = 0;
    QList<qint64> ids;
    QList<bool> finished;
};

}  // namespace

class TestRecordBrowser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void startupListsEverything();
    void cellsOfARow();
    void statusFilters_data();
    void statusFilters();
    void fieldSearch_data();
    void fieldSearch();
    void searchThatDoesNothing_data();
    void searchThatDoesNothing();
    void dateRange_data();
    void dateRange();
    void dateRangeReadsPickersAtRefresh();
    void typedDateRange_data();
    void typedDateRange();
    void headerClicksCycle();
    void anotherHeaderStartsDescending();
    void sortKeptAcrossFilters();
    void burstEndsInLastViewState();
    void exportRidesOneRefresh_data();
    void exportRidesOneRefresh();
    void emptyViewShowsWelcome();
    void damagedDatabaseReportsFailure();

private:
    void addFixture();
    void waitIdle();
    QList<qint64> listedIds() const;
    void clickHeader(int column);
    // A header click refreshes on a worker, as every command does.
    void clickHeaderAndWait(int column);
    QString header(int column) const;
    QList<bool> marks() const;

    std::unique_ptr<WindowFixture> m_fx;
    TestDatabase* m_data = nullptr;  // m_fx's
    ScriptedPrompts m_prompts;
    MainWindow* m_window = nullptr;  // m_fx's, from open() on
    // Has no parent, so cleanup deletes it by hand.
    QAbstractItemModelTester* m_tester = nullptr;
};

void TestRecordBrowser::init()
{
    m_fx = std::make_unique<WindowFixture>(m_prompts);
    m_data = &m_fx->data();
    QVERIFY(m_data->isValid());
    addFixture();
    // Building and starting are separate steps so that the tester can be attached in between and
    // sees the first fill of the model too.
    QVERIFY(m_fx->build());
    m_window = &m_fx->window();
    m_tester =
        new QAbstractItemModelTester(m_window->recordModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_fx->start();
    waitIdle();
}

void TestRecordBrowser::cleanup()
{
    // The tester watches the window's model, so it has to go before the fixture takes the window
    // down.
    delete m_tester;
    m_fx.reset();
    m_window = nullptr;
    m_data = nullptr;
    m_prompts.reset();
}

// The five records differ in what the tests turn on: flags that are set, NULL or empty, a date
// that doesn't read, a date with a time of day, and a percent sign and an apostrophe in the
// remarks. Changing a value here changes expected ids and percentages further down.
void TestRecordBrowser::addFixture()
{
    // id 1..5
    m_data->add("2024-03-05", "Alpha公司", "邀1", "张三", "13800001111", "面1", "是", "迟到50%", "否");
    m_data->add("2024-03-31", "beta", "邀2", "李四", "13912345678", "面2", "否", "50分钟", "是");
    // The arrived flag is NULL here and an empty string in record 5. Both must count as not
    // arrived.
    m_data->add("2024-04-01", "主体丙", "邀3", "王五", "021-5555", "面3", QVariant(), QVariant(), "");
    m_data->add("不是日期", "主体丁", "邀4", "赵六", "021-1389", "面4", "是", "it's", "是");
    m_data->add("2024-03-31 18:30:00", "主体戊", "邀5", "张三丰", "", "面5", "", "", "否");
}

void TestRecordBrowser::waitIdle()
{
    QVERIFY(m_fx->waitIdle());
}

// Reads the id column as the list shows it, from top to bottom, so a comparison checks the order
// along with the contents.
QList<qint64> TestRecordBrowser::listedIds() const
{
    QList<qint64> ids;
    const RecordListModel* model = m_window->recordModel();
    for (int row = 0; row < model->rowCount(); ++row)
        ids.append(model->cellText(row, 0).toLongLong());
    return ids;
}

// Clicks the middle of the section, away from the edges where a press would resize it. The call
// returns without waiting for the refresh, which burstEndsInLastViewState relies on.
void TestRecordBrowser::clickHeader(int column)
{
    QHeaderView* headerView = m_window->recordList()->horizontalHeader();
    const int x = headerView->sectionViewportPosition(column) + headerView->sectionSize(column) / 2;
    QTest::mouseClick(headerView->viewport(), Qt::LeftButton, {}, QPoint(x, headerView->height() / 2));
}

void TestRecordBrowser::clickHeaderAndWait(int column)
{
    clickHeader(column);
    waitIdle();
}

QString TestRecordBrowser::header(int column) const
{
    return m_window->recordModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

// The position is the filter number that statusFilters uses: 0 for everything, then arrived, not
// arrived, tracked and not tracked.
QList<bool> TestRecordBrowser::marks() const
{
    QList<bool> checked;
    for (int entry = 0; entry < MainWindow::StatusEntryCount; ++entry)
        checked.append(m_window->statusAction(entry)->isChecked());
    return checked;
}

void TestRecordBrowser::startupListsEverything()
{
    // With no column chosen for sorting, the highest id comes first.
    QCOMPARE(listedIds(), (QList<qint64>{5, 4, 3, 2, 1}));
    QCOMPARE(m_window->leftStatus()->text(), QStringLiteral("所有信息"));
    QCOMPARE(marks(), (QList<bool>{true, false, false, false, false}));
    // Records 1 and 4 have arrived, 2 and 4 are tracked: 2 of 5 is 40% both times.
    QCOMPARE(m_window->rightStatus()->text(),
             QStringLiteral("当前共：5人，到岗的有：2人（占总人数的40%），录用跟踪的有：2人（占总人数的40%）"));
    QVERIFY(m_prompts.shown().isEmpty());
}

void TestRecordBrowser::cellsOfARow()
{
    const RecordListModel* model = m_window->recordModel();
    // Row 4 is id 1; row 1 is id 4 whose date does not read; row 2 is id 3 with NULLs.
    const QStringList first = {"1",    "3月份",       "2024-03-05", "周二", "Alpha公司", "邀1",
                               "张三", "13800001111", "面1",        "是",   "迟到50%",   "否"};
    for (int c = 0; c < 12; ++c)
        QCOMPARE(model->cellText(4, c), first[c]);
    // A date that doesn't read is shown as the first day of the year 100, hence January and a
    // Friday, and not as blank cells.
    QCOMPARE(model->cellText(1, 1), QStringLiteral("1月份"));
    QCOMPARE(model->cellText(1, 2), QStringLiteral("100-01-01"));
    QCOMPARE(model->cellText(1, 3), QStringLiteral("周五"));
    // NULL flags and remarks show as empty text.
    QCOMPARE(model->cellText(2, 9), QString());
    QCOMPARE(model->cellText(2, 10), QString());
    // A time of day after the date still reads as that day.
    QCOMPARE(model->cellText(0, 2), QStringLiteral("2024-03-31"));
    QCOMPARE(model->cellText(0, 3), QStringLiteral("周日"));
}

void TestRecordBrowser::statusFilters_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<QString>("statistics");

    QTest::newRow("all") << 0 << QList<qint64>{5, 4, 3, 2, 1}
                         << "当前共：5人，到岗的有：2人（占总人数的40%），录用跟踪的有：2人（占总人数的40%）";
    QTest::newRow("arrived") << 1 << QList<qint64>{4, 1}
                             << "当前共：2人，到岗的有：2人（占总人数的100%），录用跟踪的有：1人（占总人数的50%）";
    // Percentages refer to the listed rows, not to the whole table. Of the three listed here only
    // record 2 is tracked, and 33.3 is shown as 33.
    QTest::newRow("not arrived lists NULL and empty flags")
        << 2 << QList<qint64>{5, 3, 2}
        << "当前共：3人，到岗的有：0人（占总人数的0%），录用跟踪的有：1人（占总人数的33%）";
    QTest::newRow("tracked") << 3 << QList<qint64>{4, 2}
                             << "当前共：2人，到岗的有：1人（占总人数的50%），录用跟踪的有：2人（占总人数的100%）";
    QTest::newRow("not tracked") << 4 << QList<qint64>{5, 3, 1}
                                 << "当前共：3人，到岗的有：1人（占总人数的33%），录用跟踪的有：0人（占总人数的0%）";
}

void TestRecordBrowser::statusFilters()
{
    QFETCH(int, filter);
    QFETCH(QList<qint64>, ids);
    QFETCH(QString, statistics);

    // Leave a search first, so the filter has something to change.
    m_window->fieldBox()->setCurrentText(QStringLiteral("应聘者"));
    m_window->searchTextBox()->setText(QStringLiteral("张"));
    QTest::mouseClick(m_window->fieldSearchButton(), Qt::LeftButton);

    // The search has not been waited for, so its worker may still be reading when the filter
    // comes. The filter's rows must win either way.
    m_window->statusAction(filter)->trigger();
    waitIdle();
    QCOMPARE(listedIds(), ids);
    // Exactly one entry may be marked, so the mark on the startup entry has to move.
    QList<bool> expectedMarks(5, false);
    expectedMarks[filter] = true;
    QCOMPARE(marks(), expectedMarks);
    QCOMPARE(m_window->leftStatus()->text(), ViewCommands::statusFilterText(filter));
    QCOMPARE(m_window->rightStatus()->text(), statistics);
}

void TestRecordBrowser::fieldSearch_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<QString>("leftStatus");

    // The text may stand anywhere in the number: at the start of 13800001111, inside 021-1389.
    QTest::newRow("telephone contains 138") << "电话号码"
                                            << "138" << QList<qint64>{4, 1} << "根据电话号码，搜索：138 的结果";
    QTest::newRow("ASCII case ignored") << "主体"
                                        << "ALPHA" << QList<qint64>{1} << "根据主体，搜索：ALPHA 的结果";
    // The pattern asks for 张 and one more character, which both 张三 and 张三丰 have, since text may
    // follow the match.
    QTest::newRow("underscore is one character") << "应聘者"
                                                 << "张_" << QList<qint64>{5, 1} << "根据应聘者，搜索：张_ 的结果";
    // 张三 ends with 三 and leaves nothing for the underscore to match, so 张三丰 alone is found.
    QTest::newRow("underscore needs a character") << "应聘者"
                                                  << "三_" << QList<qint64>{5} << "根据应聘者，搜索：三_ 的结果";
    // The typed percent sign stands for any run of characters, an empty one included, so 50分钟 is
    // found as well as 迟到50%.
    QTest::newRow("percent is a wildcard") << "备注"
                                           << "50%" << QList<qint64>{2, 1} << "根据备注，搜索：50% 的结果";
    // The apostrophe has to reach the database as part of the text and must not end a string in
    // the statement.
    QTest::newRow("apostrophe") << "备注"
                                << "it's" << QList<qint64>{4} << "根据备注，搜索：it's 的结果";
    // Full-width spaces are stripped like ordinary ones before the search. The status text shows
    // the trimmed name, while the box keeps the spaces.
    QTest::newRow("spaces trimmed, full-width too")
        << "应聘者"
        << "　 李四 　" << QList<qint64>{2} << "根据应聘者，搜索：李四 的结果";
    QTest::newRow("nothing found") << "面试人"
                                   << "无此人" << QList<qint64>{} << "根据面试人，搜索：无此人 的结果";
}

void TestRecordBrowser::fieldSearch()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QList<qint64>, ids);
    QFETCH(QString, leftStatus);

    m_window->fieldBox()->setCurrentText(field);
    m_window->searchTextBox()->setText(text);
    QTest::mouseClick(m_window->fieldSearchButton(), Qt::LeftButton);
    // The field search, like every refresh, fills the list from a worker.
    waitIdle();
    QCOMPARE(listedIds(), ids);
    QCOMPARE(m_window->leftStatus()->text(), leftStatus);
    // A search belongs to none of the five menu entries, so the mark set at startup must be gone.
    QCOMPARE(marks(), QList<bool>(5, false));
    // The box keeps what the user typed.
    QCOMPARE(m_window->searchTextBox()->text(), text);
    // An empty list shows the greeting in place of the counts, where a percentage of 0 people
    // would have no meaning.
    if (ids.isEmpty())
        QCOMPARE(m_window->rightStatus()->text(), QStringLiteral("欢迎使用《Tarsin招聘系统》"));
}

void TestRecordBrowser::searchThatDoesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("no field chosen") << ""
                                     << "张三";
    QTest::newRow("only spaces") << "应聘者"
                                 << "  　 ";
    QTest::newRow("empty text") << "应聘者"
                                << "";
}

void TestRecordBrowser::searchThatDoesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    // Starting from the arrived filter gives a list, a status text and a view mode that would all
    // differ if the search went through.
    m_window->statusAction(MainWindow::Arrived)->trigger();
    waitIdle();
    // Made after the filter has finished, so that refresh isn't counted.
    QSignalSpy refreshes(&m_fx->browser(), &RecordBrowser::refreshFinished);

    // An empty field name in the data stands for no entry chosen, which is index -1 in the box.
    if (field.isEmpty())
        m_window->fieldBox()->setCurrentIndex(-1);
    else
        m_window->fieldBox()->setCurrentText(field);
    m_window->searchTextBox()->setText(text);
    QTest::mouseClick(m_window->fieldSearchButton(), Qt::LeftButton);
    // Lets events queued by the click be handled before the refreshes are counted.
    QCoreApplication::processEvents();

    QCOMPARE(refreshes.count(), 0);
    QCOMPARE(listedIds(), (QList<qint64>{4, 1}));
    QCOMPARE(m_window->leftStatus()->text(), QStringLiteral("已到岗"));
    // The state is checked as well as the labels: a refused search that still changed it would
    // show up at the next refresh.
    QCOMPARE(m_fx->browser().state().viewMode, QStringLiteral("已到岗"));
}

void TestRecordBrowser::dateRange_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<QString>("leftStatus");

    // Record 5 is stored as 2024-03-31 18:30:00, which as text sorts after 2024-03-31. A plain
    // comparison with the end date would lose it.
    QTest::newRow("March, the last day with its time of day")
        << QDate(2024, 3, 1) << QDate(2024, 3, 31) << QList<qint64>{5, 2, 1} << "从2024年3月1日到2024年3月31日的信息";
    QTest::newRow("one day") << QDate(2024, 4, 1) << QDate(2024, 4, 1) << QList<qint64>{3}
                             << "从2024年4月1日到2024年4月1日的信息";
    // A reversed range is neither swapped nor refused. It lists nothing, and the status text names
    // the dates as given.
    QTest::newRow("from after to lists nothing")
        << QDate(2024, 3, 31) << QDate(2024, 3, 1) << QList<qint64>{} << "从2024年3月31日到2024年3月1日的信息";
    // Records lie on 5 and 31 March, one day outside either end, so a bound that is off by a day
    // would list one.
    QTest::newRow("day before the range")
        << QDate(2024, 3, 6) << QDate(2024, 3, 30) << QList<qint64>{} << "从2024年3月6日到2024年3月30日的信息";
}

void TestRecordBrowser::dateRange()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QList<qint64>, ids);
    QFETCH(QString, leftStatus);

    m_window->fromDatePicker()->setDate(from);
    m_window->toDatePicker()->setDate(to);
    QTest::mouseClick(m_window->dateSearchButton(), Qt::LeftButton);
    waitIdle();
    QCOMPARE(listedIds(), ids);
    QCOMPARE(m_window->leftStatus()->text(), leftStatus);
    QCOMPARE(marks(), QList<bool>(5, false));
}

// The date view stores no dates of its own: any refresh takes what the pickers hold at that
// moment, even one caused by a header click.
void TestRecordBrowser::dateRangeReadsPickersAtRefresh()
{
    m_window->fromDatePicker()->setDate(QDate(2024, 3, 1));
    m_window->toDatePicker()->setDate(QDate(2024, 3, 31));
    QTest::mouseClick(m_window->dateSearchButton(), Qt::LeftButton);
    waitIdle();
    m_window->fromDatePicker()->setDate(QDate(2024, 4, 1));
    m_window->toDatePicker()->setDate(QDate(2024, 4, 30));
    // Sorting reads the date view again, now for April, so record 3 replaces the three from March
    // and the status text follows.
    clickHeaderAndWait(2);
    QCOMPARE(listedIds(), (QList<qint64>{3}));
    QCOMPARE(m_window->leftStatus()->text(), QStringLiteral("从2024年4月1日到2024年4月30日的信息"));
}

void TestRecordBrowser::typedDateRange_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("as shown") << "2024/03/01" << "2024/03/31";
    QTest::newRow("no separators") << "20240301" << "20240331";
    QTest::newRow("dashes") << "2024-3-1" << "2024-3-31";
    QTest::newRow("one-digit month and day") << "2024/3/1" << "2024/3/31";
}

void TestRecordBrowser::typedDateRange()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QVERIFY(DateTyping::clickSection(m_window->fromDatePicker(), 0));
    QTest::keyClicks(m_window->fromDatePicker(), from);
    QVERIFY(DateTyping::clickSection(m_window->toDatePicker(), 0));
    QTest::keyClicks(m_window->toDatePicker(), to);
    QTest::mouseClick(m_window->dateSearchButton(), Qt::LeftButton);
    waitIdle();
    QCOMPARE(listedIds(), (QList<qint64>{5, 2, 1}));
    QCOMPARE(m_window->leftStatus()->text(), QStringLiteral("从2024年3月1日到2024年3月31日的信息"));
    QCOMPARE(m_window->fromDatePicker()->text(), QStringLiteral("2024/3/1"));
    QCOMPARE(m_window->toDatePicker()->text(), QStringLiteral("2024/3/31"));
}

void TestRecordBrowser::headerClicksCycle()
{
    clickHeaderAndWait(4);
    QCOMPARE(header(4), QStringLiteral("主体 ↓"));
    // Code-point order, descending: 主体戊 (U+620A), 主体丙 (U+4E19), 主体丁 (U+4E01), beta, Alpha公司.
    QCOMPARE(listedIds(), (QList<qint64>{5, 3, 4, 2, 1}));
    clickHeaderAndWait(4);
    QCOMPARE(header(4), QStringLiteral("主体 ↑"));
    QCOMPARE(listedIds(), (QList<qint64>{1, 2, 4, 3, 5}));
    // There is no unsorted step in the cycle: the third click brings the descending arrow back and
    // leaves the counter at 0.
    clickHeaderAndWait(4);
    QCOMPARE(header(4), QStringLiteral("主体 ↓"));
    QCOMPARE(m_fx->browser().state().sortCounter, 0);
}

void TestRecordBrowser::anotherHeaderStartsDescending()
{
    // Two clicks leave this column ascending. The next column must start descending regardless,
    // and this one must lose its arrow.
    clickHeaderAndWait(4);
    clickHeaderAndWait(4);
    clickHeaderAndWait(3);
    QCOMPARE(header(3), QStringLiteral("星期 ↓"));
    QCOMPARE(header(4), QStringLiteral("主体"));
    clickHeaderAndWait(3);
    // Ascending weekday puts Sunday first: 2024-03-31 is a Sunday, the undated row has no weekday key.
    QCOMPARE(header(3), QStringLiteral("星期 ↑"));
    const QList<qint64> ids = listedIds();
    // Record 4 has no weekday key and comes first when ascending. After it come 2 and 5 on a
    // Sunday, 3 on a Monday and 1 on a Tuesday. The two Sundays tie, so positions are compared
    // instead of the whole list.
    QCOMPARE(ids.first(), 4);
    QVERIFY(ids.indexOf(2) < ids.indexOf(1));  // Sunday before Tuesday
    clickHeaderAndWait(9);
    QCOMPARE(header(9), QStringLiteral("到岗 ↓"));
    QCOMPARE(header(3), QStringLiteral("星期"));
}

void TestRecordBrowser::sortKeptAcrossFilters()
{
    // Two clicks give ascending order, which differs from the descending one a first click would
    // give, so a lost sort can't go unseen.
    clickHeaderAndWait(2);
    clickHeaderAndWait(2);
    QCOMPARE(header(2), QStringLiteral("日期 ↑"));
    m_window->statusAction(MainWindow::NotTracked)->trigger();
    waitIdle();
    // The untracked records in order of their dates: 5 March, 31 March and 1 April.
    QCOMPARE(listedIds(), (QList<qint64>{1, 5, 3}));
    QCOMPARE(header(2), QStringLiteral("日期 ↑"));

    m_window->fieldBox()->setCurrentText(QStringLiteral("电话号码"));
    m_window->searchTextBox()->setText(QStringLiteral("138"));
    QTest::mouseClick(m_window->fieldSearchButton(), Qt::LeftButton);
    waitIdle();
    clickHeaderAndWait(2);  // third click: descending
    // The engine sorts the stored text: the undated "不是日期" comes after every digit.
    QCOMPARE(listedIds(), (QList<qint64>{4, 1}));
    QCOMPARE(m_window->leftStatus()->text(), QStringLiteral("根据电话号码，搜索：138 的结果"));
}

void TestRecordBrowser::exportRidesOneRefresh_data()
{
    QTest::addColumn<bool>("running");  // a refresh already under way when the export is asked for
    QTest::newRow("nothing running") << false;
    QTest::newRow("a refresh running: the export rides the next") << true;
}

void TestRecordBrowser::exportRidesOneRefresh()
{
    QFETCH(bool, running);
    RecordBrowser& browser = m_fx->browser();
    RecordedExport recorded;
    QSignalSpy refreshes(&browser, &RecordBrowser::refreshFinished);
    if (running)
        browser.refreshInBackground();
    browser.refreshExporting(recorded);
    // Behind a running refresh the request waits; otherwise its refresh took it.
    QCOMPARE(browser.isExportWaiting(), running);
    waitIdle();
    QVERIFY(!browser.isExportWaiting());
    // The rows of the list, in its order, once.
    QCOMPARE(recorded.begun, 1);
    QCOMPARE(recorded.ids, listedIds());
    QCOMPARE(recorded.ids, (QList<qint64>{5, 4, 3, 2, 1}));
    QCOMPARE(recorded.finished, QList<bool>{true});

    // The request is spent: the next refresh exports nothing.
    browser.refreshInBackground();
    waitIdle();
    QCOMPARE(recorded.begun, 1);
    QCOMPARE(recorded.finished, QList<bool>{true});
    QVERIFY(refreshes.count() >= 2);
}

void TestRecordBrowser::burstEndsInLastViewState()
{
    // Enough rows that worker refreshes are still running while the next command comes.
    m_data->db().execute(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 30000) "
        "insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
        "select printf('2023-%02d-%02d', i % 12 + 1, i % 28 + 1), 'z' || i, 'y', 'p' || i, 't' || i, 'm', "
        "case when i % 3 = 0 then '是' else '否' end, '', case when i % 5 = 0 then '是' else '否' end from n"));
    QSignalSpy refreshes(&m_fx->browser(), &RecordBrowser::refreshFinished);

    // Nothing waits between these commands, so each may come while an earlier read is still
    // running. The header click sets a sort that must outlast the later views, and the last filter
    // replaces the date range.
    m_window->statusAction(MainWindow::NotArrived)->trigger();
    m_window->statusAction(MainWindow::Arrived)->trigger();
    clickHeader(2);
    m_window->statusAction(MainWindow::ShowAll)->trigger();
    m_window->fromDatePicker()->setDate(QDate(2023, 1, 1));
    m_window->toDatePicker()->setDate(QDate(2023, 6, 30));
    QTest::mouseClick(m_window->dateSearchButton(), Qt::LeftButton);
    m_window->statusAction(MainWindow::Tracked)->trigger();
    waitIdle();

    // One generated row in five is tracked, 6,000 of 30,000, and records 2 and 4 of the fixture
    // make it 6,002.
    const int expected = m_data->count(QStringLiteral("yngs='是'"));
    QCOMPARE(m_window->recordModel()->rowCount(), expected);
    const QList<qint64> ids = listedIds();
    // An id listed twice would mean that rows of an overtaken read had slipped in among those of
    // the last one.
    QCOMPARE(QSet<qint64>(ids.begin(), ids.end()).size(), ids.size());
    // Date descending, as the header click left it: the order of the engine's own statement.
    QList<qint64> engineOrder;
    // The generated rows have just 84 different dates, so about 71 tracked rows share each one.
    // Asking with the same filter and order makes the sequence within a date comparable too.
    StoreRows rows =
        m_data->db().query(QStringLiteral("select * from main_qvzt_com where yngs='是' order by addtime desc"));
    QVERIFY(rows.rewind());
    // After rewind the first moveNext steps onto the first row, so the loop misses none, and an
    // empty result would end it at once.
    for (rows.moveNext(); !rows.atEnd(); rows.moveNext())
        engineOrder.append(rows.readInteger(u"id"));
    QCOMPARE(ids, engineOrder);
    QCOMPARE(header(2), QStringLiteral("日期 ↓"));
    QCOMPARE(marks(), (QList<bool>{false, false, false, true, false}));
    QCOMPARE(m_window->leftStatus()->text(), QStringLiteral("已录用跟踪"));
    QVERIFY(m_window->rightStatus()->text().startsWith(QStringLiteral("当前共：%1人").arg(expected)));
    QVERIFY(m_prompts.shown().isEmpty());
}

void TestRecordBrowser::emptyViewShowsWelcome()
{
    // The rows are deleted directly in the database, so the list still holds them until the next
    // command reads again.
    m_data->db().execute(QStringLiteral("delete from main_qvzt_com"));
    m_window->statusAction(MainWindow::ShowAll)->trigger();
    waitIdle();
    QCOMPARE(m_window->recordModel()->rowCount(), 0);
    QCOMPARE(m_window->rightStatus()->text(), QStringLiteral("欢迎使用《Tarsin招聘系统》"));
}

void TestRecordBrowser::damagedDatabaseReportsFailure()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("date")));
    QFile damaged(DatabaseFile::databasePath(dir.path()));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // A page full of one letter is no database, yet the file exists and can be opened, so the
    // failure comes with the first query.
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();

    // The folder, connection and prompts are declared before the fixture and so outlive the window
    // that uses them.
    RecordStore db;
    ScriptedPrompts prompts;
    WindowFixture program(db, prompts, dir.path());
    QVERIFY(program.open(false));  // the file opens; the first query fails
    // The read runs on a worker, so its message may come after open has returned.
    QTRY_COMPARE(prompts.shown().size(), 1);
    QVERIFY(program.waitIdle());
    MainWindow& window = program.window();
    QCOMPARE(prompts.shown().at(0).kind, ScriptedPrompts::Kind::Error);
    QCOMPARE(prompts.shown().at(0).title, QStringLiteral("提示"));
    QCOMPARE(prompts.shown().at(0).text, QStringLiteral("记录集没打开！"));
    QCOMPARE(window.recordModel()->rowCount(), 0);
    // The view is still named on the left although its read failed and the list is empty.
    QCOMPARE(window.leftStatus()->text(), QStringLiteral("所有信息"));
    // The file is never replaced.
    QFile check(DatabaseFile::databasePath(dir.path()));
    // Reading the same 4096 bytes back shows that the failed read neither repaired nor recreated
    // the file.
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), QByteArray(4096, 'x'));
}

QTEST_MAIN(TestRecordBrowser)
#include "tst_RecordBrowser.moc"
