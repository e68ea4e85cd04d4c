#include <QTest>

#include "browser/ListStatement.h"

class TestListStatement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statement_data();
    void statement();
    void sortedHeaderTitles_data();
    void sortedHeaderTitles();
    void defaultOrderLeavesHeaders();
    void searchViews_data();
    void searchViews();
    void statisticsLine_data();
    void statisticsLine();
};

void TestListStatement::statement_data()
{
    QTest::addColumn<QString>("viewMode");
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<int>("sortCounter");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("clearsMarks");

    // The start of every expected statement; statement() relies on that when it cuts it off again.
    const QString all = QStringLiteral("select * from main_qvzt_com");
    QTest::newRow("all, default order") << "" << 0 << 0 << all + " order by id desc" << false;
    // Without a sort column the counter has no say: the order stays newest id first.
    QTest::newRow("default order ignores the counter") << "" << 0 << 1 << all + " order by id desc" << false;
    QTest::newRow("tracked") << "已录用跟踪" << 0 << 0 << all + " where yngs='是' order by id desc" << false;
    // In SQL a comparison with null is not true, so records whose flag was never set need the
    // second condition to be listed.
    QTest::newRow("not tracked") << "未录用跟踪" << 0 << 0
                                 << all + " where yngs<>'是' or yngs is null order by id desc" << false;
    QTest::newRow("arrived") << "已到岗" << 0 << 0 << all + " where yndg='是' order by id desc" << false;
    QTest::newRow("not arrived") << "未到岗" << 0 << 0
                                 << all + " where yndg<>'是' or yndg is null order by id desc" << false;
    QTest::newRow("arrived by entity descending")
        << "已到岗" << 4 << 0 << all + " where yndg='是' order by zt desc" << false;
    // A mode that is not known adds no condition but still clears the marks, unlike the full list
    // above.
    QTest::newRow("unknown view shows all") << "别的" << 0 << 0 << all + " order by id desc" << true;
    // Sorts by the month alone, so March 2023 and March 2024 stand together.
    QTest::newRow("month ascending") << "" << 1 << 1 << all + " order by strftime('%m',addtime) asc" << false;
    QTest::newRow("date descending") << "" << 2 << 0 << all + " order by addtime desc" << false;
    // SQLite's %w runs from 0 for Sunday to 6 for Saturday, so ascending begins with Sunday.
    QTest::newRow("weekday ascending") << "" << 3 << 1 << all + " order by strftime('%w',addtime) asc" << false;
    QTest::newRow("entity ascending") << "" << 4 << 1 << all + " order by zt asc" << false;
    QTest::newRow("inviter") << "" << 5 << 0 << all + " order by yys desc" << false;
    QTest::newRow("applicant") << "" << 6 << 0 << all + " order by yps desc" << false;
    QTest::newRow("telephone") << "" << 7 << 0 << all + " order by tel desc" << false;
    QTest::newRow("interviewer") << "" << 8 << 0 << all + " order by msr desc" << false;
    QTest::newRow("arrived flag") << "" << 9 << 0 << all + " order by yndg desc" << false;
    QTest::newRow("remark") << "" << 10 << 0 << all + " order by bs desc" << false;
    // An odd counter sorts ascending and an even one descending, so 5 acts like 1.
    QTest::newRow("tracked flag, counter 5 counts as ascending") << "" << 11 << 5 << all + " order by yngs asc"
                                                                 << false;
    QTest::newRow("field search sorted") << "电话号码" << 2 << 1 << all + " where tel like ? order by addtime asc"
                                         << true;
    // The upper bound is exclusive and bound to the day after the last one, so a time of day
    // stored with the last date still falls inside.
    QTest::newRow("date range") << "时间" << 0 << 0 << all + " where addtime>=? and addtime<? order by id desc"
                                << true;
}

void TestListStatement::statement()
{
    QFETCH(QString, viewMode);
    QFETCH(int, sortColumn);
    QFETCH(int, sortCounter);
    QFETCH(QString, sql);
    QFETCH(bool, clearsMarks);

    ViewState state;
    state.viewMode = viewMode;
    state.searchText = QStringLiteral("138");
    state.sortColumn = sortColumn;
    state.sortCounter = sortCounter;
    const ListStatement statement = ListStatements::build(state, QDate(2024, 3, 1), QDate(2024, 3, 31));
    QCOMPARE(statement.sql, sql);
    QCOMPARE(statement.clearMarks, clearsMarks);
    // The refresh's narrow select lists the same rows in the same order.
    const QString tail = sql.mid(ListStatements::selectAll().size());
    QCOMPARE(ListStatements::listedSql(statement), QStringLiteral("select id, yndg, yngs from main_qvzt_com") + tail);
}

void TestListStatement::sortedHeaderTitles_data()
{
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<int>("sortCounter");
    QTest::addColumn<QString>("title");

    QTest::newRow("month descending") << 1 << 0 << "月份 ↓";
    QTest::newRow("entity ascending") << 4 << 1 << "主体 ↑";
    // Columns 9 and 11 have shorter titles while sorted; unsorted they show the usual title.
    QTest::newRow("arrived uses the short title") << 9 << 0 << "到岗 ↓";
    QTest::newRow("remark") << 10 << 1 << "备注（未到岗原因） ↑";
    QTest::newRow("tracked uses the short title") << 11 << 1 << "录用 ↑";
}

void TestListStatement::sortedHeaderTitles()
{
    QFETCH(int, sortColumn);
    QFETCH(int, sortCounter);
    QFETCH(QString, title);

    ViewState state;
    state.sortColumn = sortColumn;
    state.sortCounter = sortCounter;
    // Null dates will do here, as no view mode is set and so no date condition is built.
    const ListStatement statement = ListStatements::build(state, {}, {});
    // Stops the test before the loop reads an optional that holds nothing.
    QVERIFY(statement.headerTitles.has_value());
    // Also checks the columns that are not sorted, so an arrow left on a second column is caught.
    // Column 0 is not compared.
    for (int c = 1; c < RecordColumns::Count; ++c) {
        const QString expected = c == sortColumn ? title : RecordColumns::title(c);
        QCOMPARE((*statement.headerTitles)[size_t(c)], expected);
    }
}

void TestListStatement::defaultOrderLeavesHeaders()
{
    ViewState state;
    // Only the counter is set, and that alone must not produce titles. An absent value is a
    // different answer from a list of plain titles.
    state.sortCounter = 1;
    QVERIFY(!ListStatements::build(state, {}, {}).headerTitles.has_value());
}

void TestListStatement::searchViews_data()
{
    QTest::addColumn<QString>("viewMode");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QString>("leftStatus");

    QTest::newRow("telephone") << "电话号码" << "138" << QVariantList{"%138%"} << "根据电话号码，搜索：138 的结果";
    QTest::newRow("apostrophe stays a bound value")
        << "备注" << "it's" << QVariantList{"%it's%"} << "根据备注，搜索：it's 的结果";
    // The text is wrapped in % but not escaped: _ still matches any one character and % any run of
    // them.
    QTest::newRow("wildcards keep their meaning")
        << "应聘者" << "张_%" << QVariantList{"%张_%%"} << "根据应聘者，搜索：张_% 的结果";
    // The status names the last day, 31 March, while the bound value is the day after, 1 April.
    QTest::newRow("date range, bounds as storage texts")
        << "时间" << "" << QVariantList{"2024-03-01", "2024-04-01"} << "从2024年3月1日到2024年3月31日的信息";
}

void TestListStatement::searchViews()
{
    QFETCH(QString, viewMode);
    QFETCH(QString, searchText);
    QFETCH(QVariantList, params);
    QFETCH(QString, leftStatus);

    ViewState state;
    state.viewMode = viewMode;
    state.searchText = searchText;
    const ListStatement statement = ListStatements::build(state, QDate(2024, 3, 1), QDate(2024, 3, 31));
    QCOMPARE(statement.params, params);
    // A missing status compares as an empty text, so the row fails instead of reading an empty
    // optional.
    QCOMPARE(statement.leftStatus.value_or(QString()), leftStatus);
    QVERIFY(statement.clearMarks);
    QVERIFY(statement.clearRightStatus);
    // Search text may travel only as a bound value, never inside the SQL. An empty text is
    // contained in every string, so it has to be left out of this check.
    if (!searchText.isEmpty())
        QVERIFY(!statement.sql.contains(searchText));
}

void TestListStatement::statisticsLine_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("arrived");
    QTest::addColumn<int>("tracked");
    QTest::addColumn<QString>("line");

    // With a total of 0 there is no share to compute, so the greeting takes the place of the
    // counts.
    QTest::newRow("nothing listed") << 0 << 0 << 0 << "欢迎使用《Tarsin招聘系统》";
    // 2 of 3 is 66.7 percent and becomes 67; 1 of 3 is 33.3 and becomes 33.
    QTest::newRow("3/2/1") << 3 << 2 << 1 << "当前共：3人，到岗的有：2人（占总人数的67%），录用跟踪的有：1人（占总人数的33%）";
    QTest::newRow("10/7/3") << 10 << 7 << 3
                            << "当前共：10人，到岗的有：7人（占总人数的70%），录用跟踪的有：3人（占总人数的30%）";
    QTest::newRow("12.5 rounds up") << 8 << 1 << 1
                                    << "当前共：8人，到岗的有：1人（占总人数的13%），录用跟踪的有：1人（占总人数的13%）";
    QTest::newRow("0.5 rounds up") << 200 << 1 << 0
                                   << "当前共：200人，到岗的有：1人（占总人数的1%），录用跟踪的有：0人（占总人数的0%）";
    QTest::newRow("all") << 7 << 7 << 0 << "当前共：7人，到岗的有：7人（占总人数的100%），录用跟踪的有：0人（占总人数的0%）";
    // 100 x 1/40000 = 0.0025 stays 0; 100 x 7/1400 = 0.5 exactly, computed with rounding noise.
    QTest::newRow("tiny share") << 40000 << 1 << 7 << "当前共：40000人，到岗的有：1人（占总人数的0%），录用跟踪的有：7人（占总人数的0%）";
    // 1393 of 1400 is 99.5 percent and goes up to 100 while 7 goes up to 1. Each share is rounded
    // by itself, so the two may add up to 101.
    QTest::newRow("half computed with noise") << 1400 << 7 << 1393
                                              << "当前共：1400人，到岗的有：7人（占总人数的1%），录用跟踪的有：1393人（占总人数的100%）";
}

void TestListStatement::statisticsLine()
{
    QFETCH(int, total);
    QFETCH(int, arrived);
    QFETCH(int, tracked);
    QFETCH(QString, line);
    QCOMPARE(ListStatements::statisticsLine(total, arrived, tracked), line);
}

// Only values and texts are handled here, so the tests run without an application object.
QTEST_APPLESS_MAIN(TestListStatement)
#include "tst_ListStatement.moc"
