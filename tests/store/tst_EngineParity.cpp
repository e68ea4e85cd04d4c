#include <QBuffer>
#include <QTest>

#include "PgTestServer.h"
#include "TestDatabase.h"
#include "app/TodayInterviews.h"
#include "browser/ListStatement.h"
#include "browser/RecordPages.h"
#include "browser/RecordReader.h"
#include "common/GbkCodec.h"
#include "exchange/CsvExportStream.h"
#include "exchange/CsvExporter.h"
#include "exchange/CsvImporter.h"
#include "records/RecordsById.h"
#include "stats/Effectiveness.h"
#include "stats/MonthProportions.h"
#include "stats/RangeProportions.h"
#include "store/DatabaseTuning.h"

// Every command that reads or writes records, run on the embedded file and on the
// team's server filled with the same records: rows, order, counts, statistics and
// CSV bytes must come out the same, byte for byte.
class TestEngineParity : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void listRefresh_data();
    void listRefresh();
    void pagesOfCells();
    void monthProportions_data();
    void monthProportions();
    void rangeProportions_data();
    void rangeProportions();
    void effectiveness_data();
    void effectiveness();
    void todayInterviews_data();
    void todayInterviews();
    void importGivesTheSameRecords();

private:
    void fill(TestDatabase& data);

    // Both are made in initTestCase and shared by the cases that follow, which may only read from
    // them: a write would change what later cases compare. Starting as null keeps the deletes in
    // cleanupTestCase harmless when initTestCase stops early.
    TestDatabase* m_embedded = nullptr;
    TestDatabase* m_server = nullptr;
};

namespace {

// What one list refresh gives: the ids in order, the statistics line and the
// export of the view.
struct Listing {
    // Without this flag, two reads that both failed would give equal, empty listings.
    bool opened = false;
    QList<qint64> ids;
    QString statistics;
    QByteArray csv;
};

// Builds the statement for the store's own dialect and reads it once. That one pass feeds the ids,
// the totals for the statistics line and the CSV, so the three describe the same set of records.
Listing listing(RecordStore& db, const ViewState& state, const QDate& from, const QDate& to)
{
    const ListStatement statement = ListStatements::build(state, from, to, db.dialect());
    Listing result;
    // The buffer writes straight into result.csv, so the exporter has to be ended before result is
    // returned.
    QBuffer csv(&result.csv);
    csv.open(QIODevice::WriteOnly);
    CsvExportStream exporter;
    exporter.begin(&csv);
    // The ids arrive in lists and are appended in the order they come, while the records come one
    // at a time and go on to the exporter. Nothing is sorted here, so a difference in order
    // between the engines stays visible.
    const RecordReader::Summary summary = RecordReader::read(
        db, statement, [&](QList<qint64>&& ids) { result.ids += ids; },
        [&](const StoredRecord& record) { exporter.add(record); });
    exporter.end();
    result.opened = summary.opened;
    result.statistics = ListStatements::statisticsLine(summary.total, summary.arrived, summary.tracked);
    return result;
}

// Every column of every record, by id, as texts; NULL told apart from empty.
QStringList dump(RecordStore& db)
{
    // The two case columns give 'null' for a NULL addtime or bs, so that a NULL and an empty text
    // there make different lines.
    QStringList lines;
    StoreRows rows =
        db.query(QStringLiteral("select id, addtime, zt, yys, yps, tel, msr, yndg, bs, yngs, "
                                "case when addtime is null then 'null' end, case when bs is null then 'null' end "
                                "from main_qvzt_com order by id"));
    // This line cannot be mistaken for a record, since a record's line has eleven separators.
    if (!rows.start())
        return {QStringLiteral("not readable")};
    while (rows.moveNext()) {
        QStringList cells;
        // Ten columns of the table and the two NULL markers.
        for (int c = 0; c < 12; ++c)
            cells.append(rows.textAt(c));
        lines.append(cells.join(u'|'));
    }
    return lines;
}

// A null pointer gives an invalid QVariant, the fixture's NULL, whereas "" gives a valid but empty
// text. The two must stay apart because the engines may sort and compare them differently.
QVariant text(const char* value)
{
    return value ? QVariant(QString::fromUtf8(value)) : QVariant();
}

// addtime, zt, yys, yps, tel, msr, yndg, bs, yngs. Ties in every column, NULLs,
// empty texts, ASCII and other letters in both cases, LIKE's wildcards and the
// characters other engines would take for escapes, and date texts that name no
// date or a date in an unusual spelling.
constexpr const char* records[][9] = {
    {"2024-03-05", "主体甲", "Alice", "张三", "13800000001", "面试甲", "是", "", "否"},
    {"2024-03-05", "主体乙", "alice", "张三", "13800000002", "面试乙", "否", "备注", "是"},
    {"2024-01-31", "主体甲", "ALICE", "李四", "13800000001", "面试甲", "是", "50%off", "是"},
    {"2023-12-31", "", "Bob", "Ärger", "", "", "否", "a_b", "否"},
    {"2023-07-04", nullptr, "bob", "ärger", nullptr, nullptr, nullptr, "a\\b", nullptr},
    {nullptr, "主体丙", "BOB", "O'Brien", "021-555", "msr", "是", "it''s", "是"},
    {"", "Zeta", "zeta", "zeta", "0", "Zeta", "", "%", ""},
    {"2024-02-30", "zeta", "Zeta", "Zeta", "0", "zeta", "是", "_", "否"},
    {"2024-3-5", "Ａ", "ａ", "a", "a", "A", "否", "A_B", "是"},
    {"2024/03/05", "a", "A", "A", "A", "a", "是", "ab", "否"},
    {"abc", "主体甲", "邀约", "张三丰", "13800000001", "面试甲", "否", "\r\n", "否"},
    {"2024-03-05 10:30", "主体甲", "邀约", "张三", "13800000001", "面试甲", "是", "早,晚", "否"},
    {"2024-03-06T09:15:00.5", "主体乙", "邀约", "王五", "139", "面试乙", "否", "=1+1", "是"},
    {"2024-13-01", "主体乙", "邀约", "王五", "139", "面试乙", "否", "-x", "否"},
    {"100-01-01", "主体乙", "邀约", "赵六", "140", "面试乙", "是", "'", "是"},
    {"0100-01-01", "主体乙", "邀约", "赵六", "141", "面试乙", "是", "\"", "否"},
    {"9999-12-31", "主体丙", "邀约", "孙七", "142", "面试丙", "否", "", "是"},
    {"2024-02-29", "主体丙", "邀约", "孙七", "142", "面试丙", "是", "", "否"},
    {"2023-02-29", "主体丙", "邀约", "周八", "143", "面试丙", "否", "", "否"},
    {"2024-12-01", "主体丙", "邀约", "周八", "144", "面试丙", "否", nullptr, "是"},
    {"2024-03-05 24:00", "主体丙", "邀约", "吴九", "145", "面试丙", "否", "", "是"},
    {"2024-03-05T23:30-05:00", "主体丙", "邀约", "吴九", "146", "面试丙", "否", "", "是"},
    {"2024-03-05 01:00 +05:00", "主体丙", "邀约", "吴九", "147", "面试丙", "否", "", "是"},
    {"2024-02-30 10:00+01:00", "主体丙", "邀约", "吴九", "148", "面试丙", "否", "", "是"},
    {"-2024-03-05", "主体丙", "邀约", "郑十", "149", "面试丙", "否", "", "是"},
    {"2024-03-05  T 10:30z ", "主体丙", "邀约", "郑十", "150", "面试丙", "否", "", "是"},
    {"2024-03-0510:30", "主体丙", "邀约", "郑十", "151", "面试丙", "否", "", "是"},
    {"0000-01-01", "主体丙", "邀约", "郑十", "152", "面试丙", "否", "", "是"},
    {" 2024-03-05", "主体丙", "邀约", "郑十", "153", "面试丙", "否", "", "是"},
    {"2024-03-05 10:30:61", "主体丙", "邀约", "郑十", "154", "面试丙", "否", "", "是"},
    {"2024-03-05 10:30 +15:00", "主体丙", "邀约", "郑十", "155", "面试丙", "否", "", "是"},
    {"12:30", "主体丙", "邀约", "郑十", "156", "面试丙", "否", "", "是"},
    {"23:30-01:00", "主体丙", "邀约", "郑十", "157", "面试丙", "否", "", "是"},
    {"2024", "主体丁", "邀约", "钱一", "160", "面试丁", "否", "", "是"},
    {"20240305", "主体丁", "邀约", "钱一", "161", "面试丁", "是", "", "是"},
    {"2460000.5", "主体丁", "邀约", "钱一", "162", "面试丁", "否", "", "否"},
    {"3.50", "主体丁", "邀约", "钱一", "163", "面试丁", "否", "", "是"},
    {"1e3", "主体丁", "邀约", "钱一", "164", "面试丁", "是", "", "否"},
    {" 7 ", "主体丁", "邀约", "钱一", "165", "面试丁", "否", "", "是"},
    {"-5", "主体丁", "邀约", "钱一", "166", "面试丁", "否", "", "是"},
    {"0x10", "主体丙", "邀约", "郑十", "158", "面试丙", "否", "", "是"},
};

}  // namespace

// Adds the records in array order, so a fresh database numbers them from 1 upwards and both
// engines give the same record the same id. Comparing ids directly rests on this. A QVERIFY that
// fails here leaves only this helper; the caller goes on, though the test counts as failed.
void TestEngineParity::fill(TestDatabase& data)
{
    for (const auto& record : records) {
        QVERIFY(data.add(text(record[0]), text(record[1]), text(record[2]), text(record[3]), text(record[4]),
                         text(record[5]), text(record[6]), text(record[7]), text(record[8])) > 0);
    }
}

void TestEngineParity::initTestCase()
{
    m_embedded = new TestDatabase(TestDatabase::Engine::Embedded);
    QVERIFY(m_embedded->isValid());
    // As the program opens its file: with the applicant index, whose order the
    // server is told to follow.
    QVERIFY(DatabaseTuning::apply(m_embedded->db()));
    m_server = new TestDatabase(TestDatabase::Engine::Server);
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorText()));
    // The embedded file is filled after its index exists, so the index grows record by record, as
    // it does in use.
    fill(*m_embedded);
    fill(*m_server);
}

void TestEngineParity::cleanupTestCase()
{
    delete m_embedded;
    delete m_server;
}

// Crosses each view with each sort column and both directions. A view is a mode, a search text and
// a range of dates; the parts it does not need stay empty or invalid.
void TestEngineParity::listRefresh_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");

    struct View {
        QString name;
        QString mode;
        QString search;
        QDate from;
        QDate to;
    };
    QList<View> views;
    views.append({QStringLiteral("all"), QString(), QString(), {}, {}});
    // The filter's text serves both as the name of the row and as the mode handed to the view.
    for (int filter = ViewModes::Arrived; filter < ViewModes::StatusFilterCount; ++filter)
        views.append({ViewModes::statusFilterText(filter), ViewModes::statusFilterText(filter), QString(), {}, {}});
    views.append(
        {QStringLiteral("range March 2024"), ViewModes::dateRange(), QString(), QDate(2024, 3, 1), QDate(2024, 3, 31)});
    // The range ends one day before the fixture's 9999-12-31, so that a record lies just past its
    // upper end.
    views.append(
        {QStringLiteral("range of years"), ViewModes::dateRange(), QString(), QDate(100, 1, 1), QDate(9999, 12, 30)});
    // These patterns hold LIKE's wildcards, a backslash, quotes and letters whose case folding may
    // differ between engines. "138%1" tells the two readings of % apart: as a wildcard it fits
    // 13800000001, as a plain character it fits no record. The empty pattern is tried with every
    // field too.
    const QStringList patterns = {QStringLiteral("alice"), QStringLiteral("BOB"),  QStringLiteral("ä"),
                                  QStringLiteral("Ä"),     QStringLiteral("ａ"),   QStringLiteral("%"),
                                  QStringLiteral("_"),     QStringLiteral("a_b"),  QStringLiteral("\\"),
                                  QStringLiteral("'"),     QStringLiteral("''"),   QStringLiteral("张三"),
                                  QStringLiteral(""),      QStringLiteral("zeta"), QStringLiteral("138%1")};
    for (const QString& field : ListStatements::searchFieldNames()) {
        for (const QString& pattern : patterns)
            views.append({field + QStringLiteral(" ") + pattern, field, pattern, {}, {}});
    }

    for (const View& view : views) {
        for (int column = 0; column < RecordColumns::Count; ++column) {
            for (int counter : {0, 1}) {
                // Column 0 gets one row only, the one with counter 0.
                if (column == 0 && counter == 1)
                    continue;
                // listRefresh reads the sort back out of this name, so "sort", the column and the
                // direction must stay last and keep their spacing.
                QTest::addRow("%s, sort %d %s", qPrintable(view.name), column, counter ? "asc" : "desc")
                    << view.mode << view.search << view.from << view.to;
            }
        }
    }
}

void TestEngineParity::listRefresh()
{
    QFETCH(QString, mode);
    QFETCH(QString, search);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    // The sort comes from the row's name, which both loops above wrote.
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    // The last "sort " is looked for because the view's name comes before it and holds free text.
    // For "range March 2024, sort 3 asc", the text five characters on is "3 asc", whose first word
    // gives column 3. "desc" does not end with "asc", so the check for the direction cannot mix
    // them up.
    const qsizetype at = tag.lastIndexOf(QStringLiteral("sort "));
    ViewState state;
    state.viewMode = mode;
    state.searchText = search;
    state.sortColumn = tag.mid(at + 5).section(u' ', 0, 0).toInt();
    state.sortCounter = tag.endsWith(QStringLiteral("asc")) ? 1 : 0;

    const Listing embedded = listing(m_embedded->db(), state, from, to);
    const Listing server = listing(m_server->db(), state, from, to);
    QVERIFY(embedded.opened);
    QVERIFY(server.opened);
    // The lists are compared in order, so records that tie in the sort column must also come out
    // in the same order.
    QCOMPARE(server.ids, embedded.ids);
    QCOMPARE(server.statistics, embedded.statistics);
    QCOMPARE(server.csv, embedded.csv);
}

void TestEngineParity::pagesOfCells()
{
    QList<qint64> ids;
    for (qint64 id = 1; id <= qint64(std::size(records)); ++id)
        ids.append(id);
    QHash<qint64, ListedRecord> embeddedCells;
    QHash<qint64, ListedRecord> serverCells;
    QVERIFY(RecordPages::readCells(m_embedded->db(), ids.constData(), int(ids.size()), embeddedCells));
    QVERIFY(RecordPages::readCells(m_server->db(), ids.constData(), int(ids.size()), serverCells));
    QHash<qint64, Record> embeddedRows;
    QHash<qint64, Record> serverRows;
    QVERIFY(RecordsById::readFull(m_embedded->db(), ids.constData(), int(ids.size()), embeddedRows));
    QVERIFY(RecordsById::readFull(m_server->db(), ids.constData(), int(ids.size()), serverRows));
    QCOMPARE(embeddedCells.size(), ids.size());
    QCOMPARE(serverCells.size(), ids.size());
    for (qint64 id : ids) {
        CsvExporter embeddedLine;
        CsvExporter serverLine;
        embeddedLine.addRecord(embeddedRows.value(id));
        serverLine.addRecord(serverRows.value(id));
        QCOMPARE(serverLine.lineBytes(), embeddedLine.lineBytes());
        for (int column = 1; column < RecordColumns::Count; ++column)
            QCOMPARE(serverCells.value(id).cellText(column), embeddedCells.value(id).cellText(column));
    }
}

// Four years by five measures, 20 rows. The fixture has dates in each of these years, with year
// 100 written both as "100-01-01" and as "0100-01-01", and 9999 at the far end of four-digit
// years.
void TestEngineParity::monthProportions_data()
{
    QTest::addColumn<double>("year");
    QTest::addColumn<QString>("measure");
    for (double year : {2024.0, 2023.0, 100.0, 9999.0}) {
        for (const QString& measure :
             {QStringLiteral("总人数"), QStringLiteral("到岗人数占比"), QStringLiteral("未到岗人数占比"),
              QStringLiteral("录用跟踪占比"), QStringLiteral("未录用跟踪占比")})
            QTest::addRow("%d %s", int(year), qPrintable(measure)) << year << measure;
    }
}

void TestEngineParity::monthProportions()
{
    QFETCH(double, year);
    QFETCH(QString, measure);
    const MonthProportions::Counts embedded = MonthProportions::count(m_embedded->db(), year, measure);
    const MonthProportions::Counts server = MonthProportions::count(m_server->db(), year, measure);
    QVERIFY(embedded.opened);
    QVERIFY(server.opened);
    // The months are compared as a whole, so a record counted under another month fails even when
    // the sum for the year agrees.
    QCOMPARE(server.months, embedded.months);
}

void TestEngineParity::rangeProportions_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("measure");
    // Each measure gets four ranges: a month, a single day whose start and end are equal, nearly
    // everything, and one whose start lies after its end. For the last one the engines only have
    // to agree; no count is prescribed.
    for (const QString& measure : {QStringLiteral("是否到岗占比"), QStringLiteral("是否录用跟踪占比")}) {
        QTest::addRow("March 2024 %s", qPrintable(measure)) << QDate(2024, 3, 1) << QDate(2024, 3, 31) << measure;
        QTest::addRow("one day %s", qPrintable(measure)) << QDate(2024, 3, 5) << QDate(2024, 3, 5) << measure;
        QTest::addRow("all years %s", qPrintable(measure)) << QDate(100, 1, 1) << QDate(9999, 12, 31) << measure;
        QTest::addRow("reversed %s", qPrintable(measure)) << QDate(2024, 3, 31) << QDate(2024, 3, 1) << measure;
    }
}

void TestEngineParity::rangeProportions()
{
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QString, measure);
    const RangeProportions::Counts embedded = RangeProportions::count(m_embedded->db(), start, end, measure);
    const RangeProportions::Counts server = RangeProportions::count(m_server->db(), start, end, measure);
    QVERIFY(embedded.opened);
    QVERIFY(server.opened);
    QCOMPARE(server.yes, embedded.yes);
    QCOMPARE(server.no, embedded.no);
}

void TestEngineParity::effectiveness_data()
{
    QTest::addColumn<int>("grouping");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    // The groupings travel as the plain numbers 0 to 2 and are turned into the enum in the test
    // itself.
    for (int grouping = 0; grouping < 3; ++grouping) {
        QTest::addRow("grouping %d, all years", grouping) << grouping << QDate(100, 1, 1) << QDate(9999, 12, 31);
        QTest::addRow("grouping %d, March 2024", grouping) << grouping << QDate(2024, 3, 1) << QDate(2024, 3, 31);
    }
}

void TestEngineParity::effectiveness()
{
    QFETCH(int, grouping);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    const auto by = Effectiveness::Grouping(grouping);
    const Effectiveness::Table embedded = Effectiveness::count(m_embedded->db(), start, end, by);
    const Effectiveness::Table server = Effectiveness::count(m_server->db(), start, end, by);
    QVERIFY(embedded.opened);
    QVERIFY(server.opened);
    // Two empty tables would give equal files, so the embedded side must have rows before the
    // comparison means anything.
    QVERIFY(!embedded.rows.isEmpty());
    // The file the window writes holds the rows in the order the statement gave them.
    QCOMPARE(Effectiveness::csvBytes(server, by), Effectiveness::csvBytes(embedded, by));
}

void TestEngineParity::todayInterviews_data()
{
    QTest::addColumn<QDate>("day");
    QTest::newRow("two records and one with a time") << QDate(2024, 3, 5);
    QTest::newRow("a time written with T") << QDate(2024, 3, 6);
    QTest::newRow("no date") << QDate(100, 1, 1);
    // No record of the fixture names a day in 2020, so this row covers the answer for an empty
    // day.
    QTest::newRow("nothing") << QDate(2020, 1, 1);
}

void TestEngineParity::todayInterviews()
{
    QFETCH(QDate, day);
    const TodayInterviews::Day embedded = TodayInterviews::read(m_embedded->db(), day);
    const TodayInterviews::Day server = TodayInterviews::read(m_server->db(), day);
    QCOMPARE(server.count, embedded.count);
    // The texts of the notification are compared as well as the count, so the records behind it
    // must give the same wording on both sides.
    const TodayInterviews::Notification a = TodayInterviews::notification(embedded);
    const TodayInterviews::Notification b = TodayInterviews::notification(server);
    QCOMPARE(b.title, a.title);
    QCOMPARE(b.message, a.message);
}

void TestEngineParity::importGivesTheSameRecords()
{
    // Fresh databases holding the fixture, so the earlier cases keep theirs.
    TestDatabase embedded(TestDatabase::Engine::Embedded);
    TestDatabase server(TestDatabase::Engine::Server);
    QVERIFY(embedded.isValid());
    QVERIFY2(server.isValid(), qPrintable(server.errorText()));
    fill(embedded);
    fill(server);

    // The export of everything, edited as a user would, then some lines of their own.
    const Listing all = listing(embedded.db(), ViewState(), {}, {});
    // Both imports get this one file, made from the embedded export, so a difference in the result
    // can only come from the engines.
    QByteArray file = all.csv;
    // The export is in GBK, so the replacement works on GBK bytes. The two names differ in their
    // last character only, and the edit reaches every record that carries the first.
    file.replace(Gbk::encode(QStringLiteral("主体甲")), Gbk::encode(QStringLiteral("主体丁")));
    // The first two lines name the same applicant and telephone, so the second meets what the
    // first one left. ZETA and zeta with telephone 0 differ from each other, and from records of
    // the fixture, only in case. The last line has two fields where the others have eleven.
    const QStringList extra = {
        QStringLiteral("3月份,2024-03-09,周六,主体,Alice,新人,150,面试,是,备注,否"),
        QStringLiteral("3月份,2024,周六,主体,Alice,新人,150,面试,是,改过,否"),
        QStringLiteral("1月份,abc,周五,主体,alice,ZETA,0,面试,否,,否"),
        QStringLiteral("1月份,100-01-01,周五,主体,bob,zeta,0,面试,否,,是"),
        QStringLiteral("incomplete,line"),
    };
    for (const QString& line : extra)
        file += Gbk::encode(line) + "\r\n";

    CsvImporter embeddedImport(embedded.db());
    CsvImporter serverImport(server.db());
    QCOMPARE(embeddedImport.run(QByteArrayView(file)), CsvImporter::Result::Applied);
    QCOMPARE(serverImport.run(QByteArrayView(file)), CsvImporter::Result::Applied);
    // Both counts must be above zero, or the comparison would leave the updating or the adding of
    // records untested.
    QVERIFY(embeddedImport.counts().updated > 0);
    QVERIFY(embeddedImport.counts().added > 0);
    QCOMPARE(serverImport.counts().statusText(), embeddedImport.counts().statusText());
    // The dump includes the ids, so new records must also have been added in the same order on
    // both sides.
    QCOMPARE(dump(server.db()), dump(embedded.db()));
}

QTEST_GUILESS_MAIN(TestEngineParity)
#include "tst_EngineParity.moc"
