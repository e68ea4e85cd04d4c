#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "BrowserProgram.h"
#include "PgTestServer.h"
#include "browser/ListStatement.h"
#include "browser/LiveRefresh.h"
#include "store/DatabaseTuning.h"
#include "store/RecordChanges.h"
#include "store/StoreRows.h"

// A sorted list that changed records are placed in, by comparing them with the
// listed rows, must come out as the view's own statement lists it: same ids in
// the same order, ties, NULLs, empty texts, letters of both cases, Chinese, long
// texts and dates in every spelling included, on both engines; and the
// statistics line as a whole read counts it. On the team's server a
// colleague's save and one's own reach the list without a whole read.
class TestSortedPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void placedAsListed_data();
    void placedAsListed();
    void savesReadNoWholeView_data();
    void savesReadNoWholeView();
    void rowComparedWithChangesLater_data();
    void rowComparedWithChangesLater();
    void datesPickedSinceReadAgain_data();
    void datesPickedSinceReadAgain();
    void listThatFailedIsReadAgain_data();
    void listThatFailedIsReadAgain();
    void dateKeyOrderWalksAnIndex_data();
    void dateKeyOrderWalksAnIndex();

private:
    TestDatabase* database(TestDatabase::Engine engine);

    TestDatabase* m_embedded = nullptr;
    TestDatabase* m_server = nullptr;
    qint64 m_nextId = 100000;
};

namespace {

const QString longText = QString(3000, QChar(0x957f)) + QStringLiteral("x");

// Values the sorted columns tie on, differ in case only, hold nothing or NULL.
QVariant textValue(int i)
{
    static const QVariant values[] = {
        QString(),        QVariant(),        QStringLiteral("张三"), QStringLiteral("张三"), QStringLiteral("Alice"),
        QStringLiteral("alice"), QStringLiteral("ALICE"), QStringLiteral("Zeta"), QStringLiteral("zeta"),
        QStringLiteral("Ａ"),   QStringLiteral("a"),    QStringLiteral("a_b"),  QStringLiteral("%"),
        QStringLiteral("ä"),    QStringLiteral("Ä"),    QStringLiteral("王五"), QStringLiteral("138"),
    };
    return values[i % std::size(values)];
}

// Long texts too, where no index holds the column.
QVariant freeText(int i)
{
    if (i % 13 == 0)
        return longText;
    if (i % 13 == 1)
        return longText + QStringLiteral("a");
    return textValue(i);
}

// Dates as written, named or not, and texts the date column keeps as numbers.
QVariant dateValue(int i)
{
    static const QVariant values[] = {
        QStringLiteral("2024-03-05"), QStringLiteral("2024-03-05"), QStringLiteral("2024-3-5"),
        QStringLiteral("2024/03/05"), QStringLiteral("abc"),         QString(),
        QVariant(),                   QStringLiteral("20240305"),    QStringLiteral("3.50"),
        QStringLiteral("2024-03-05 10:30"), QStringLiteral("2024-02-30"), QStringLiteral("2023-12-31"),
        QStringLiteral("9999-12-31"), QStringLiteral("100-01-01"),   QStringLiteral("12:30"),
        QStringLiteral("-5"),         QStringLiteral("1e3"),         QStringLiteral("2024-03-06T09:15:00"),
        QStringLiteral("2024-01-31"),
    };
    return values[i % std::size(values)];
}

QVariant flagValue(int i)
{
    static const QVariant values[] = {QStringLiteral("是"), QStringLiteral("否"), QString(), QVariant(),
                                      QStringLiteral("是")};
    return values[i % std::size(values)];
}

// Enough records that a record's place takes more than one comparing statement.
constexpr int recordCount = 300;

bool fill(TestDatabase& data)
{
    for (int i = 0; i < recordCount; ++i) {
        if (data.add(dateValue(i), freeText(i * 3), freeText(i * 5 + 1), textValue(i * 7 + 2), textValue(i * 11 + 3),
                     freeText(i * 2 + 4), flagValue(i), freeText(i * 17 + 5), flagValue(i * 3 + 1)) == 0)
            return false;
    }
    return true;
}

// The table column a sort column orders by.
QString columnOf(int sortColumn)
{
    static const char* const columns[] = {"id",  "addtime", "addtime", "addtime", "zt",  "yys",
                                          "yps", "tel",     "msr",     "yndg",    "bs",  "yngs"};
    return QString::fromLatin1(columns[sortColumn]);
}

// A value that sorts elsewhere than most, for the column of sortColumn.
QVariant movedValue(int sortColumn, int variant)
{
    if (sortColumn <= 3)
        return dateValue(variant * 7 + 3);
    if (sortColumn == 9 || sortColumn == 11)
        return flagValue(variant + 1);
    return sortColumn == 6 || sortColumn == 7 ? textValue(variant * 5 + 1) : freeText(variant * 5 + 1);
}

const QString insertSql = QStringLiteral(
    "insert into main_qvzt_com (id, addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) values (?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?)");

}  // namespace

void TestSortedPlacement::initTestCase()
{
    // The server counts what each statement sent.
    QString why;
    QVERIFY2(TestDatabase::countStatements(&why), qPrintable(why + TestDatabase::server().errorText()));

    m_embedded = new TestDatabase(TestDatabase::Engine::Embedded);
    QVERIFY(m_embedded->isValid());
    // As the program opens its file: the applicant index gives that sort its ties.
    QVERIFY(DatabaseTuning::apply(m_embedded->db()));
    m_server = new TestDatabase(TestDatabase::Engine::Server);
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorText()));
    QVERIFY(m_server->db().execute(QStringLiteral("create extension if not exists pg_stat_statements")));
    QVERIFY(fill(*m_embedded));
    QVERIFY(fill(*m_server));
}

void TestSortedPlacement::cleanupTestCase()
{
    delete m_embedded;
    delete m_server;
}

TestDatabase* TestSortedPlacement::database(TestDatabase::Engine engine)
{
    return engine == TestDatabase::Engine::Server ? m_server : m_embedded;
}

void TestSortedPlacement::placedAsListed_data()
{
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<int>("sortCounter");
    QTest::addColumn<QString>("viewMode");
    QTest::addColumn<QString>("change");

    const QStringList changes = {QStringLiteral("insert"),      QStringLiteral("insert tying"),
                                 QStringLiteral("update moving"), QStringLiteral("update to a listed key"),
                                 QStringLiteral("update of others"), QStringLiteral("key to NULL"),
                                 QStringLiteral("key to empty"), QStringLiteral("key to a long text"),
                                 QStringLiteral("delete"),      QStringLiteral("three at once")};
    for (const auto& [engine, engineName] : {std::pair{TestDatabase::Engine::Embedded, "embedded"},
                                             std::pair{TestDatabase::Engine::Server, "server"}}) {
        for (int column = 1; column < RecordColumns::Count; ++column) {
            for (int counter : {0, 1}) {
                for (const QString& change : changes)
                    QTest::addRow("%s, %s %s, %s", engineName, qPrintable(RecordColumns::title(column)),
                                  counter ? "asc" : "desc", qPrintable(change))
                        << engine << column << counter << QString() << change;
            }
        }
        // A filter view the changed records join and leave.
        for (int column : {2, 6, 10}) {
            for (const QString& change : {QStringLiteral("update of others"), QStringLiteral("insert"),
                                          QStringLiteral("three at once")})
                QTest::addRow("%s, 未到岗, %s desc, %s", engineName, qPrintable(RecordColumns::title(column)),
                              qPrintable(change))
                    << engine << column << 0 << QStringLiteral("未到岗") << change;
        }
    }
}

void TestSortedPlacement::placedAsListed()
{
    QFETCH(TestDatabase::Engine, engine);
    QFETCH(int, sortColumn);
    QFETCH(int, sortCounter);
    QFETCH(QString, viewMode);
    QFETCH(QString, change);
    TestDatabase& data = *database(engine);
    BrowserProgram program(data, true);
    RecordStore& db = program.store();
    program.browser->state().sortColumn = sortColumn;
    program.browser->state().sortCounter = sortCounter;
    program.browser->state().viewMode = viewMode;
    QSignalSpy finished(program.browser.get(), &RecordBrowser::refreshFinished);
    program.browser->refreshInBackground();
    QVERIFY(finished.wait(10000));
    const QList<qint64> before = program.model.ids();
    QVERIFY(before.size() > 150);

    const QString column = columnOf(sortColumn);
    const QString setKey = QStringLiteral("update main_qvzt_com set %1 = ? where id = ?").arg(column);
    QList<qint64> touched;
    auto insert = [&](const QVariant& key, const QVariant& arrived) {
        QVariantList values = {++m_nextId, dateValue(int(m_nextId)), textValue(1), textValue(2),
                               QStringLiteral("新人%1").arg(m_nextId), textValue(4), textValue(5), arrived,
                               textValue(6), flagValue(int(m_nextId))};
        const int index = QStringList{"addtime", "zt", "yys", "yps", "tel", "msr", "yndg", "bs", "yngs"}.indexOf(column);
        values[index + 1] = key;
        QVERIFY2(db.execute(insertSql, values), qPrintable(db.lastError()));
        touched.append(m_nextId);
    };
    auto update = [&](const QString& sql, const QVariantList& params, qint64 id) {
        QVERIFY2(db.execute(sql, params), qPrintable(db.lastError()));
        touched.append(id);
    };
    const qint64 middle = before.at(before.size() / 2);
    const QString keyOfFifth = data.value(before.at(5), column);
    if (change == QStringLiteral("insert")) {
        insert(movedValue(sortColumn, 2), QStringLiteral("否"));
    } else if (change == QStringLiteral("insert tying")) {
        insert(keyOfFifth, QStringLiteral("否"));
    } else if (change == QStringLiteral("update moving")) {
        update(setKey, {movedValue(sortColumn, 3), middle}, middle);
    } else if (change == QStringLiteral("update to a listed key")) {
        update(setKey, {keyOfFifth, middle}, middle);
    } else if (change == QStringLiteral("update of others")) {
        update(QStringLiteral("update main_qvzt_com set yndg = case when yndg = '是' then '否' else '是' end, "
                              "bs = 'x' where id = ?"),
               {middle}, middle);
    } else if (change == QStringLiteral("key to NULL")) {
        update(setKey, {QVariant(), middle}, middle);
    } else if (change == QStringLiteral("key to empty")) {
        update(setKey, {QString(), middle}, middle);
    } else if (change == QStringLiteral("key to a long text")) {
        update(setKey, {sortColumn == 6 || sortColumn == 7 ? QVariant(QStringLiteral("长长长")) : QVariant(longText), middle},
               middle);
    } else if (change == QStringLiteral("delete")) {
        update(QStringLiteral("delete from main_qvzt_com where id = ?"), {middle}, middle);
    } else {
        // Two new ones of one key and a listed one moved beside them.
        insert(movedValue(sortColumn, 4), QStringLiteral("否"));
        insert(movedValue(sortColumn, 4), QStringLiteral("是"));
        update(setKey, {movedValue(sortColumn, 4), before.at(1)}, before.at(1));
    }

    QSignalSpy started(program.browser.get(), &RecordBrowser::refreshStarted);
    QSignalSpy applied(program.browser.get(), &RecordBrowser::touchedApplied);
    program.browser->applyTouched(touched, program.list);
    QVERIFY(applied.wait(10000));
    QCOMPARE(started.count(), 0);

    RecordReader::Summary summary;
    const QList<qint64> expected = program.wholeRead(data.db(), &summary);
    QVERIFY(summary.opened);
    QCOMPARE(program.model.ids(), expected);
    QCOMPARE(program.right.text(), ListStatements::statisticsLine(summary.total, summary.arrived, summary.tracked));
}

void TestSortedPlacement::savesReadNoWholeView_data()
{
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<bool>("own");
    QTest::addColumn<int>("wholeReads");
    for (int column : {2, 6, 10}) {
        QTest::addRow("colleague's save, %s", qPrintable(RecordColumns::title(column)))
            << TestDatabase::Engine::Server << column << false << 0;
        QTest::addRow("own save, %s", qPrintable(RecordColumns::title(column)))
            << TestDatabase::Engine::Server << column << true << 0;
    }
    // The embedded file hears no notices: its own save ends with the list refresh.
    QTest::newRow("own save on the embedded file") << TestDatabase::Engine::Embedded << 2 << true << 1;
}

void TestSortedPlacement::savesReadNoWholeView()
{
    QFETCH(TestDatabase::Engine, engine);
    QFETCH(int, sortColumn);
    QFETCH(bool, own);
    QFETCH(int, wholeReads);
    TestDatabase& data = *database(engine);
    BrowserProgram program(data, false);
    RecordStore& db = program.store();
    program.browser->state().sortColumn = sortColumn;
    QSignalSpy finished(program.browser.get(), &RecordBrowser::refreshFinished);
    program.browser->refreshInBackground();
    QTRY_COMPARE(finished.count(), 1);
    RecordChanges& changes = db.changes();
    LiveRefresh* live = LiveRefresh::attach(*program.browser, program.list, changes);
    live->setPacing(0, 0);
    if (engine == TestDatabase::Engine::Server)
        QTRY_VERIFY(changes.isListening());
    const int listed = program.model.rowCount();

    RecordStore colleague;
    if (engine == TestDatabase::Engine::Server) {
        QVERIFY(data.connect(colleague));
        QVERIFY(m_server->db().execute(QStringLiteral("select pg_stat_statements_reset()")));
    }
    RecordStore& writer = own ? db : colleague;
    QSignalSpy started(program.browser.get(), &RecordBrowser::refreshStarted);
    QSignalSpy applied(program.browser.get(), &RecordBrowser::touchedApplied);
    const qint64 id = ++m_nextId;
    QVERIFY(writer.execute(insertSql, {id, QStringLiteral("2024-03-05"), QStringLiteral("主体"), QStringLiteral("邀约"),
                                       QStringLiteral("新人"), QStringLiteral("139"), QStringLiteral("面试"),
                                       QStringLiteral("是"), QStringLiteral("备注"), QStringLiteral("否")}));
    if (own)
        program.browser->placeOwnWrites({id});
    QTRY_VERIFY(program.model.ids().contains(id));
    QTRY_VERIFY(!program.browser->isRefreshing() && !live->isWaiting());
    QCOMPARE(started.count(), wholeReads);
    if (engine == TestDatabase::Engine::Server) {
        QCOMPARE(applied.count(), 1);
        // Rows the server sent for it, to anyone but the writer and this count.
        StoreRows sent = m_server->db().query(QStringLiteral(
            "select coalesce(sum(rows), 0)::bigint, coalesce(max(rows / greatest(calls, 1)), 0)::bigint, "
            "count(*) filter (where query like 'select id, yndg, yngs from main_qvzt_com%') from "
            "pg_stat_statements where query not like 'insert%' and query not like '%pg_stat_statements%'"));
        QVERIFY(sent.start() && sent.moveNext());
        QVERIFY2(sent.integerAt(0) <= 50, qPrintable(QString::number(sent.integerAt(0))));
        QVERIFY2(sent.integerAt(0) < listed / 4, qPrintable(QString::number(sent.integerAt(0))));
        QVERIFY2(sent.integerAt(1) <= 2, qPrintable(QString::number(sent.integerAt(1))));
        QCOMPARE(sent.integerAt(2), 0);
    }

    RecordReader::Summary summary;
    const QList<qint64> expected = program.wholeRead(data.db(), &summary);
    QCOMPARE(program.model.ids(), expected);
    QCOMPARE(program.right.text(), ListStatements::statisticsLine(summary.total, summary.arrived, summary.tracked));
}

void TestSortedPlacement::rowComparedWithChangesLater_data()
{
    TestDatabase::addEngineRows();
}

// A record is placed by comparing it with listed rows as they are stored now;
// one of those may have changed already, its notice still on the way. When
// that notice comes, the record placed against it is placed again.
void TestSortedPlacement::rowComparedWithChangesLater()
{
    QFETCH(TestDatabase::Engine, engine);
    TestDatabase data(engine);
    QVERIFY2(data.isValid(), qPrintable(data.errorText()));
    QVERIFY(DatabaseTuning::apply(data.db()) || engine == TestDatabase::Engine::Server);
    for (int i = 0; i < recordCount; ++i)
        QVERIFY(data.add(QStringLiteral("2024-03-05"), QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')),
                         QStringLiteral("138%1").arg(i)) > 0);
    BrowserProgram program(data, true);
    program.browser->state().sortColumn = 6;
    program.browser->state().sortCounter = 1;
    QSignalSpy finished(program.browser.get(), &RecordBrowser::refreshFinished);
    program.browser->refreshInBackground();
    QVERIFY(finished.wait(10000));
    QCOMPARE(program.model.rowCount(), recordCount);

    // Row 103 is one the new record is compared with first; it has moved
    // meanwhile to just before the new record, whose place is after row 95.
    RecordStore& db = program.store();
    const qint64 moved = program.model.idAt(103);
    QVERIFY(db.execute(QStringLiteral("update main_qvzt_com set yps = 'k095w' where id = ?"), {moved}));
    const qint64 added = data.add(QStringLiteral("2024-03-05"), QStringLiteral("k095x"), QStringLiteral("139"));
    QVERIFY(added > 0);
    QSignalSpy started(program.browser.get(), &RecordBrowser::refreshStarted);
    QSignalSpy applied(program.browser.get(), &RecordBrowser::touchedApplied);
    program.browser->applyTouched({added}, program.list);
    QVERIFY(applied.wait(10000));
    program.browser->applyTouched({moved}, program.list);
    QVERIFY(applied.wait(10000));
    QCOMPARE(started.count(), 0);

    RecordReader::Summary summary;
    QCOMPARE(program.model.ids(), program.wholeRead(data.db(), &summary));
}

void TestSortedPlacement::datesPickedSinceReadAgain_data()
{
    TestDatabase::addEngineRows();
}

// The date-range view reads the pickers whenever it is read: moved since the
// list was read, they name other rows, which a whole read shows.
void TestSortedPlacement::datesPickedSinceReadAgain()
{
    QFETCH(TestDatabase::Engine, engine);
    TestDatabase& data = *database(engine);
    BrowserProgram program(data, true);
    program.browser->state().viewMode = ViewModes::dateRange();
    program.browser->state().sortColumn = 2;
    program.from.setDate(QDate(2024, 3, 1));
    program.to.setDate(QDate(2024, 3, 31));
    QSignalSpy finished(program.browser.get(), &RecordBrowser::refreshFinished);
    program.browser->refreshInBackground();
    QVERIFY(finished.wait(10000));
    const int before = program.model.rowCount();
    QVERIFY(before > 0);

    program.to.setDate(QDate(2024, 3, 5));
    RecordStore& db = program.store();
    QVERIFY(db.execute(insertSql, {++m_nextId, QStringLiteral("2024-03-04"), QString(), QString(),
                                   QStringLiteral("新人"), QString(), QString(), QStringLiteral("是"), QString(),
                                   QString()}));
    program.browser->applyTouched({m_nextId}, program.list);
    QVERIFY(finished.wait(10000));
    RecordReader::Summary summary;
    QCOMPARE(program.model.ids(), program.wholeRead(data.db(), &summary));
    QVERIFY(program.model.rowCount() < before);
    QCOMPARE(program.left.text(), QStringLiteral("从2024年3月1日到2024年3月5日的信息"));
}

void TestSortedPlacement::listThatFailedIsReadAgain_data()
{
    QTest::addColumn<int>("sortColumn");
    QTest::newRow("default order") << 0;
    QTest::newRow("sorted by date") << 2;
}

// A list whose read failed is empty, not the view: a write is not placed in
// it, the list is read again.
void TestSortedPlacement::listThatFailedIsReadAgain()
{
    QFETCH(int, sortColumn);
    TestDatabase data;
    QVERIFY(data.isValid());
    QVERIFY(fill(data));
    QVERIFY(data.damageMiddlePages());
    BrowserProgram program(data, true);
    program.browser->state().sortColumn = sortColumn;
    QSignalSpy finished(program.browser.get(), &RecordBrowser::refreshFinished);
    program.browser->refreshInBackground();
    QVERIFY(finished.wait(10000));
    QCOMPARE(program.model.rowCount(), 0);
    QCOMPARE(program.prompts.messages(), QStringList{QStringLiteral("记录集没打开！")});

    QSignalSpy started(program.browser.get(), &RecordBrowser::refreshStarted);
    QSignalSpy applied(program.browser.get(), &RecordBrowser::touchedApplied);
    program.browser->applyTouched({1}, program.list);
    QVERIFY(finished.wait(10000));
    QCOMPARE(started.count(), 1);
    QCOMPARE(applied.count(), 0);
}


void TestSortedPlacement::dateKeyOrderWalksAnIndex_data()
{
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<int>("sortCounter");
    QTest::addColumn<QString>("viewMode");
    QTest::addColumn<QString>("index");
    for (const QString& mode : {QString(), ViewModes::statusFilterText(ViewModes::NotArrived)}) {
        const QString filtered = mode.isEmpty() ? QString() : QStringLiteral(", filtered");
        QTest::addRow("月份 up%s", qPrintable(filtered)) << 1 << 1 << mode << "main_qvzt_com_month";
        QTest::addRow("月份 down%s", qPrintable(filtered)) << 1 << 0 << mode << "main_qvzt_com_month_desc";
        QTest::addRow("星期 up%s", qPrintable(filtered)) << 3 << 1 << mode << "main_qvzt_com_weekday";
        QTest::addRow("星期 down%s", qPrintable(filtered)) << 3 << 0 << mode << "main_qvzt_com_weekday_desc";
        QTest::addRow("日期 up%s", qPrintable(filtered)) << 2 << 1 << mode << "main_qvzt_com_date_order";
        QTest::addRow("日期 down%s", qPrintable(filtered)) << 2 << 0 << mode << "main_qvzt_com_date_order_desc";
    }
}

// The list sorted by a date, month or weekday walks its index on the server,
// rows coming as the walk goes, instead of sorting every row's worked-out
// keys before the first answer: the statement's keys and directions are the
// index's.
void TestSortedPlacement::dateKeyOrderWalksAnIndex()
{
    QFETCH(int, sortColumn);
    QFETCH(int, sortCounter);
    QFETCH(QString, viewMode);
    QFETCH(QString, index);
    ViewState state;
    state.sortColumn = sortColumn;
    state.sortCounter = sortCounter;
    state.viewMode = viewMode;
    const ListStatement statement = ListStatements::build(state, {}, {}, SqlDialect::postgres());
    RecordStore& db = m_server->db();
    QVERIFY(db.execute(QStringLiteral("begin")));
    const auto rollback = qScopeGuard([&db] { db.execute(QStringLiteral("rollback")); });
    // A plan that sorts is taken only where no index gives the order.
    QVERIFY(db.execute(QStringLiteral("set local enable_sort = off")));
    StoreRows plan = db.query(QStringLiteral("explain ") + ListStatements::listedSql(statement), statement.params);
    QVERIFY(plan.start());
    QStringList lines;
    while (plan.moveNext())
        lines.append(plan.textAt(0));
    const QString text = lines.join(QLatin1Char('\n'));
    QVERIFY2(!text.contains(QStringLiteral("Sort")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(" using ") + index + QStringLiteral(" on ")), qPrintable(text));
}

QTEST_MAIN(TestSortedPlacement)
#include "tst_SortedPlacement.moc"
