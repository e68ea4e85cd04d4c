/*
 * Runs an import with a journal attached, takes it back with undo, and compares the whole record
 * table with what it held beforehand. Around each test, init opens a fresh database for the engine
 * of the current global row and cleanup drops it again. The journal is handed to the importer
 * before run, because undo works from what was noted during that run. One test slips a second
 * connection's write between import and undo, to see which records are then left alone and
 * reported.
 */
#include <QTest>

#include "RecordRows.h"
#include "TestDatabase.h"
#include "common/GbkCodec.h"
#include "exchange/CsvExporter.h"
#include "exchange/CsvImporter.h"
#include "exchange/ImportJournal.h"
#include "exchange/XlsxImporter.h"

// Taking an import back: exactly the records it added or changed, on both
// engines, leaving a colleague's later changes alone.
class TestImportJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void colleaguesChangeKeptAndNamed_data();
    void colleaguesChangeKeptAndNamed();
    void workbookImportTakenBack();
    void secondUndoFindsNothing();

private:
    static QByteArray csv(const QStringList& lines);
    static QString line(const QString& date, const QString& applicant, const QString& tel, const QString& remark);

    std::unique_ptr<TestDatabase> m_data;
};

void TestImportJournal::initTestCase_data()
{
    TestDatabase::addEngineRows();
}

void TestImportJournal::init()
{
    // The engine comes from the global table filled in initTestCase_data, so every test here runs
    // once per engine row. If the database can't be opened, the failure in init keeps QtTest from
    // running the test body.
    QFETCH_GLOBAL(TestDatabase::Engine, engine);
    m_data = std::make_unique<TestDatabase>(engine);
    QVERIFY2(m_data->isValid(), qPrintable(m_data->errorText()));
}

void TestImportJournal::cleanup()
{
    m_data.reset();
}

QByteArray TestImportJournal::csv(const QStringList& lines)
{
    // The lines already end in CRLF, so they are joined with nothing between them; only the header
    // needs its line end added.
    return Gbk::encode(CsvExporter::headerLine() + QStringLiteral("\r\n") + lines.join(QString()));
}

QString TestImportJournal::line(const QString& date, const QString& applicant, const QString& tel,
                                const QString& remark)
{
    // Eleven fields: the date is second, applicant sixth, telephone seventh, remark tenth. A
    // single arg call fills them all, so a percent sign inside a value is not taken for a
    // placeholder.
    return QStringLiteral("3月份,%1,周二,导入主体,邀约,%2,%3,面试,是,%4,否\r\n").arg(date, applicant, tel, remark);
}

void TestImportJournal::colleaguesChangeKeptAndNamed_data()
{
    QTest::addColumn<QString>("colleague");  // what a colleague does after the import
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("restored");
    QTest::addColumn<QStringList>("kept");

    // The import adds 新人甲 and 新人乙 and changes both records of 王小明, hence 2 deleted and 2 restored
    // when nobody interferes. Once 新人乙 has been touched only 新人甲 is deleted, giving 1 and 2. The
    // kept text is the applicant with the telephone in brackets.
    QTest::newRow("nobody else wrote") << "" << 2 << 2 << QStringList();
    QTest::newRow("an added record changed") << "change added" << 1 << 2 << QStringList{"新人乙（2）"};
    QTest::newRow("a changed record changed again") << "change changed" << 2 << 1 << QStringList{"王小明（1）"};
    QTest::newRow("an added record deleted") << "delete added" << 1 << 2 << QStringList{"新人乙（2）"};
}

void TestImportJournal::colleaguesChangeKeptAndNamed()
{
    QFETCH(QString, colleague);
    QFETCH(int, deleted);
    QFETCH(int, restored);
    QFETCH(QStringList, kept);

    // Two records of one applicant, one with NULLs, and a record the file leaves alone.
    const qint64 first = m_data->add("2020-01-01", "甲", "邀甲", "王小明", "1", "面甲", QVariant(), QVariant(), "否");
    const qint64 second = m_data->add("2021-01-01", "乙", "邀乙", "王小明", "1", "面乙", "否", "旧备注", "是");
    QVERIFY(first && second);
    QVERIFY(m_data->add("2022-01-01", "别人", "3"));
    const QList<QStringList> before = recordRows(m_data->db());

    // The applicant updated, two new ones added, one of them twice (added, then changed).
    ImportJournal journal;
    CsvImporter importer(m_data->db());
    importer.setJournal(&journal);
    QCOMPARE(importer.run(csv({line("2024-03-05", "王小明", "1", "新备注"), line("2024-03-06", "新人甲", "9", "x"),
                               line("2024-03-07", "新人乙", "2", "y"), line("2024-03-08", "新人甲", "9", "z")})),
             CsvImporter::Result::Applied);
    // 新人甲 is on two lines but counts once, as added, since deleting the record takes the later
    // change with it. Both changed records belong to 王小明 and come from one line.
    QCOMPARE(journal.addedCount(), 2);
    QCOMPARE(journal.changedCount(), 2);

    // A colleague, on a connection of their own.
    RecordStore other;
    QVERIFY(m_data->connect(other));
    if (colleague == QStringLiteral("change added"))
        QVERIFY(other.execute(QStringLiteral("update main_qvzt_com set bs = ? where yps = ?"), {"同事改的", "新人乙"}));
    if (colleague == QStringLiteral("change changed"))
        QVERIFY(other.execute(QStringLiteral("update main_qvzt_com set bs = ? where id = ?"), {"同事改的", first}));
    if (colleague == QStringLiteral("delete added"))
        QVERIFY(other.execute(QStringLiteral("delete from main_qvzt_com where yps = ?"), {"新人乙"}));
    // Taken before the undo, because this is the only point at which the colleague's version can
    // be read independently of what undo does.
    const QList<QStringList> afterColleague = recordRows(m_data->db());

    const ImportJournal::Undone undone = journal.undo(m_data->db());
    QCOMPARE(undone.deleted, deleted);
    QCOMPARE(undone.restored, restored);
    QCOMPARE(undone.keptApplicants, kept);
    QVERIFY(!undone.failed);

    // Every record is as before the import, except the colleague's, as they left it.
    QList<QStringList> expected;
    // Records are paired by id, the first column. The pointer leads into afterColleague, so that
    // list must not be modified while it is in use.
    for (const QStringList& row : before) {
        const QStringList* now = nullptr;
        for (const QStringList& candidate : afterColleague) {
            if (candidate.first() == row.first())
                now = &candidate;
        }
        if (colleague == QStringLiteral("change changed") && row.first() == QString::number(first))
            expected << (now ? *now : row);
        else
            expected << row;
    }
    if (colleague == QStringLiteral("change added")) {
        // A kept addition is missing from before and has to be appended. QCOMPARE goes by
        // position, so it belongs after the older records.
        for (const QStringList& row : afterColleague) {
            if (row.at(4) == QStringLiteral("新人乙"))
                expected << row;
        }
    }
    QCOMPARE(recordRows(m_data->db()), expected);
}

void TestImportJournal::workbookImportTakenBack()
{
    QVERIFY(m_data->add("2020-01-01", "甲", "邀甲", "王小明", "13800000001", "面甲", QVariant(), QVariant(), "否"));
    const QList<QStringList> before = recordRows(m_data->db());
    ImportJournal journal;
    XlsxImporter importer(m_data->db());
    importer.setJournal(&journal);
    // The applicant and telephone stored above have to match a row of this workbook; otherwise
    // changedCount would be 0 and restoring would go untested.
    QCOMPARE(importer.run(QStringLiteral(WORKBOOK_SCRIPTS "/openpyxl-any-order.xlsx")),
             XlsxImporter::Result::Applied);
    QCOMPARE(journal.addedCount(), 2);
    QCOMPARE(journal.changedCount(), 1);
    const ImportJournal::Undone undone = journal.undo(m_data->db());
    QCOMPARE(undone.deleted, 2);
    QCOMPARE(undone.restored, 1);
    QCOMPARE(recordRows(m_data->db()), before);
}

void TestImportJournal::secondUndoFindsNothing()
{
    ImportJournal journal;
    CsvImporter importer(m_data->db());
    importer.setJournal(&journal);
    QCOMPARE(importer.run(csv({line("2024-03-06", "新人甲", "9", "x")})), CsvImporter::Result::Applied);
    QCOMPARE(journal.undo(m_data->db()).deleted, 1);
    // The first undo empties the journal, so a repeated call deletes 0 and does not stumble over a
    // record already gone.
    QVERIFY(journal.isEmpty());
    QCOMPARE(journal.undo(m_data->db()).deleted, 0);
    QCOMPARE(m_data->count(), 0);
}

QTEST_GUILESS_MAIN(TestImportJournal)
#include "tst_ImportJournal.moc"
