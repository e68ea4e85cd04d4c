#include <QAbstractItemModelTester>
#include <QDateEdit>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "BrowserProgram.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "browser/LiveRefresh.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "browser/RecordPages.h"
#include "browser/RecordReader.h"
#include "store/RecordChanges.h"

// Two clients of one team database: a colleague writes, and this program's list,
// kept current from the ids the change notices name, ends up as a whole new read
// would show it (rows, order, cells, statistics line), reading it whole only
// where the view's order cannot place a row.
class TestLiveListing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listFollowsWrites_data();
    void listFollowsWrites();
    void manyRecordsAtOnce_data();
    void manyRecordsAtOnce();

private:
    struct Program;
};

namespace {

// The placeholders follow the column list, and fill passes its ten values in the same order.
const QString insertSql = QStringLiteral(
    "insert into main_qvzt_com (id, addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// Records of several months, applicants and flags: every sorted column has
// ties and differences.
bool fill(RecordStore& db)
{
    // Ids run 10, 20 and so on to 400, which leaves gaps for a later insert. For i = 20 the record
    // has id 200, date 2024-03-21, applicant 7, arrived 否 and tracked 是.
    for (int i = 1; i <= 40; ++i) {
        const QString date = QStringLiteral("2024-%1-%2").arg(i % 6 + 1, 2, 10, QLatin1Char('0')).arg(i % 27 + 1, 2, 10, QLatin1Char('0'));
        // The arrived flag is set for multiples of three and the tracked flag for multiples of
        // four, so all four combinations occur: 12 has both, 3 and 4 have one, 1 has neither.
        if (!db.execute(insertSql, {i * 10, date, QStringLiteral("主体%1").arg(i % 3), QStringLiteral("邀约%1").arg(i % 4),
                                    QStringLiteral("应聘者%1").arg(i % 13), QStringLiteral("1380000%1").arg(i % 7, 4, 10, QLatin1Char('0')),
                                    QStringLiteral("面试%1").arg(i % 2), i % 3 == 0 ? QStringLiteral("是") : QStringLiteral("否"),
                                    QStringLiteral("备注%1").arg(i % 5), i % 4 == 0 ? QStringLiteral("是") : QStringLiteral("否")}))
            return false;
    }
    return true;
}

}  // namespace

// One program's list over the team database, its date pickers on a range
// some records are in.
struct TestLiveListing::Program : BrowserProgram {
    explicit Program(TestDatabase& data) : BrowserProgram(data)
    {
        from.setDate(QDate(2024, 2, 1));
        to.setDate(QDate(2024, 4, 10));
    }
};

void TestLiveListing::listFollowsWrites_data()
{
    QTest::addColumn<QString>("viewMode");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<QString>("write");
    QTest::addColumn<bool>("own");
    QTest::addColumn<int>("readsAtMost");

    const QString insert = QStringLiteral(
        "insert into main_qvzt_com (id, addtime, yps, tel, yndg, yngs) values (1000, '2024-03-03', '应聘者5', "
        "'13900000000', '是', '是')");
    const QString insertBetween = QStringLiteral(
        "insert into main_qvzt_com (id, addtime, yps, yndg, yngs) values (205, '2024-03-04', '新人', '是', '否')");
    const QString arrive = QStringLiteral("update main_qvzt_com set yndg = '是', bs = '已来' where id in (10, 20)");
    const QString leave = QStringLiteral("update main_qvzt_com set yndg = '否' where id in (30, 60)");
    const QString rename = QStringLiteral("update main_qvzt_com set yps = '改名' where id = 50");
    const QString remove = QStringLiteral("delete from main_qvzt_com where id in (10, 400)");
    const QString moveId = QStringLiteral("update main_qvzt_com set id = 5 where id = 200");

    const QString arrived = QStringLiteral("已到岗");
    const QString notArrived = QStringLiteral("未到岗");
    const QString applicant = QStringLiteral("应聘者");

    QTest::newRow("all: insert") << "" << "" << 0 << insert << false << 0;
    QTest::newRow("all: insert between") << "" << "" << 0 << insertBetween << false << 0;
    QTest::newRow("all: flags change") << "" << "" << 0 << arrive << false << 0;
    QTest::newRow("all: delete") << "" << "" << 0 << remove << false << 0;
    QTest::newRow("all: id moved") << "" << "" << 0 << moveId << false << 0;
    QTest::newRow("arrived: joins") << arrived << "" << 0 << arrive << false << 0;
    QTest::newRow("arrived: leaves") << arrived << "" << 0 << leave << false << 0;
    QTest::newRow("arrived: insert") << arrived << "" << 0 << insert << false << 0;
    QTest::newRow("not arrived: leaves") << notArrived << "" << 0 << arrive << false << 0;
    QTest::newRow("search: insert") << applicant << "应聘者5" << 0 << insert << false << 0;
    QTest::newRow("search: leaves") << applicant << "应聘者5" << 0 << rename << false << 0;
    QTest::newRow("search: delete") << applicant << "应聘者1" << 0 << remove << false << 0;
    QTest::newRow("date range: insert inside") << "时间" << "" << 0 << insert << false << 0;
    QTest::newRow("date range: flags change") << "时间" << "" << 0 << arrive << false << 0;
    QTest::newRow("sorted by month: insert") << "" << "" << 1 << insert << false << 0;
    QTest::newRow("sorted by date: flags change") << "" << "" << 2 << arrive << false << 0;
    QTest::newRow("sorted by weekday: insert") << "" << "" << 3 << insert << false << 0;
    QTest::newRow("sorted by applicant: rename") << "" << "" << 6 << rename << false << 0;
    QTest::newRow("sorted by telephone: insert") << "" << "" << 7 << insert << false << 0;
    QTest::newRow("sorted by arrived: flags change") << "" << "" << 9 << arrive << false << 0;
    QTest::newRow("sorted by date: delete") << "" << "" << 2 << remove << false << 0;
    QTest::newRow("own write") << "" << "" << 0 << insert << true << 0;
    QTest::newRow("own write, sorted") << "" << "" << 6 << rename << true << 0;
}

void TestLiveListing::listFollowsWrites()
{
    QFETCH(QString, viewMode);
    QFETCH(QString, searchText);
    QFETCH(int, sortColumn);
    QFETCH(QString, write);
    QFETCH(bool, own);
    QFETCH(int, readsAtMost);

    TestDatabase data(TestDatabase::Engine::Server);
    QVERIFY2(data.isValid(), qPrintable(data.errorText()));
    QVERIFY(fill(data.db()));
    Program program(data);
    program.browser->state().viewMode = viewMode;
    program.browser->state().searchText = searchText;
    program.browser->state().sortColumn = sortColumn;
    QSignalSpy finished(program.browser.get(), &RecordBrowser::refreshFinished);
    program.browser->refreshInBackground();
    QTRY_COMPARE(finished.count(), 1);
    // The top rows' texts are shown, so stale ones would show.
    for (int row = 0; row < program.model.rowCount(); ++row)
        program.model.cellText(row, 6);

    RecordStore colleague;
    QVERIFY(data.connect(colleague));
    RecordStore& writer = own ? program.own : colleague;
    RecordChanges& changes = program.own.changes();
    LiveRefresh* live = LiveRefresh::attach(*program.browser, program.list, changes);
    live->setPacing(0, 0);
    QTRY_VERIFY(changes.isListening());
    const QList<qint64> before = program.model.ids();
    QSignalSpy heard(&changes, &RecordChanges::noticed);
    QSignalSpy started(program.browser.get(), &RecordBrowser::refreshStarted);
    QSignalSpy applied(program.browser.get(), &RecordBrowser::touchedApplied);

    QVERIFY2(writer.execute(write), qPrintable(writer.lastError()));
    QTRY_VERIFY(!heard.isEmpty());

    // What a whole new read under the same view shows.
    const ListStatement statement =
        ListStatements::build(program.browser->state(), program.from.date(), program.to.date(), data.db().dialect());
    QList<qint64> expected;
    const RecordReader::Summary summary =
        RecordReader::read(data.db(), statement, [&expected](QList<qint64>&& batch) { expected.append(batch); });
    QVERIFY(summary.opened);
    if (own) {
        // Left to the command that wrote: nothing read, nothing changed.
        QCoreApplication::processEvents();
        QTRY_VERIFY(!live->isWaiting());
        QCOMPARE(started.count(), 0);
        QCOMPARE(applied.count(), 0);
        QCOMPARE(program.model.ids(), before);
        return;
    }
    QTRY_VERIFY(!program.browser->isRefreshing() && !live->isWaiting());
    QCOMPARE(program.model.ids(), expected);
    QVERIFY2(started.count() <= readsAtMost, qPrintable(QString::number(started.count())));
    QCOMPARE(program.right.text(), ListStatements::statisticsLine(summary.total, summary.arrived, summary.tracked));
    QHash<qint64, ListedRecord> stored;
    for (qsizetype first = 0; first < expected.size(); first += RecordPages::pageRows)
        QVERIFY(RecordPages::readCells(data.db(), expected.constData() + first,
                                       int(qMin<qsizetype>(RecordPages::pageRows, expected.size() - first)), stored));
    for (int row = 0; row < expected.size(); ++row) {
        for (int column = 1; column < RecordColumns::Count; ++column)
            QCOMPARE(program.model.cellText(row, column), stored.value(expected.at(row)).cellText(column));
    }
}

void TestLiveListing::manyRecordsAtOnce_data()
{
    QTest::addColumn<bool>("oneStatement");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("reads");
    // An import writes a line a statement, many in one transaction.
    QTest::newRow("import of 1,200 lines") << false << 1200 << 0;
    // What counts is the number of rows in one statement, not the total: 1,200 inserts of one row
    // are followed without a whole read, while 501 rows from a single insert lead to one.
    QTest::newRow("one statement of 501 rows") << true << 501 << 1;
}

void TestLiveListing::manyRecordsAtOnce()
{
    QFETCH(bool, oneStatement);
    QFETCH(int, records);
    QFETCH(int, reads);
    TestDatabase data(TestDatabase::Engine::Server);
    QVERIFY2(data.isValid(), qPrintable(data.errorText()));
    QVERIFY(fill(data.db()));
    Program program(data);
    QSignalSpy finished(program.browser.get(), &RecordBrowser::refreshFinished);
    program.browser->refreshInBackground();
    QTRY_COMPARE(finished.count(), 1);

    RecordChanges& changes = program.own.changes();
    LiveRefresh* live = LiveRefresh::attach(*program.browser, program.list, changes);
    live->setPacing(1000, 100);
    QTRY_VERIFY(changes.isListening());
    QSignalSpy started(program.browser.get(), &RecordBrowser::refreshStarted);

    RecordStore colleague;
    QVERIFY(data.connect(colleague));
    if (oneStatement) {
        QVERIFY(colleague.execute("insert into main_qvzt_com (id, yps, yndg) select 10000 + i, '导入', '是' "
                                  "from generate_series(1, ?) i",
                                  {records}));
    } else {
        QVERIFY(colleague.execute("begin"));
        for (int i = 1; i <= records; ++i)
            QVERIFY(colleague.execute("insert into main_qvzt_com (id, yps, yndg) values (?, ?, '是')",
                                      {10000 + i, QStringLiteral("导入%1").arg(i)}));
        QVERIFY(colleague.execute("commit"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(program.model.rowCount(), 40 + records, 20000);
    QTRY_VERIFY(!program.browser->isRefreshing() && !live->isWaiting());
    QCOMPARE(started.count(), reads);
    const ListStatement statement = ListStatements::build(program.browser->state(), QDate(), QDate());
    QList<qint64> expected;
    const RecordReader::Summary summary =
        RecordReader::read(data.db(), statement, [&expected](QList<qint64>&& batch) { expected.append(batch); });
    QCOMPARE(program.model.ids(), expected);
    QCOMPARE(program.right.text(), ListStatements::statisticsLine(summary.total, summary.arrived, summary.tracked));
}

QTEST_MAIN(TestLiveListing)
#include "tst_LiveListing.moc"
