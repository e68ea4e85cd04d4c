#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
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
    void failedUndoTakesNothingBack_data();
    void failedUndoTakesNothingBack();
    void killedUndoIsAllOrNothing_data();
    void killedUndoIsAllOrNothing();

private:
    bool onServer() const { return m_data->engine() == TestDatabase::Engine::Server; }
    // A trigger that refuses every deletion of a record, in the engine's words.
    bool refuseDeletions();
    bool allowDeletions();
    // Reads the child's output until it holds text; false when the child ended first.
    static bool readUntil(QProcess& child, QByteArray* output, const QByteArray& text);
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

bool TestImportJournal::refuseDeletions()
{
    if (!onServer()) {
        return m_data->db().execute(QStringLiteral(
            "create trigger refuse_delete before delete on main_qvzt_com begin select raise(abort, 'refused'); end"));
    }
    return m_data->db().execute(QStringLiteral("create function refuse_delete() returns trigger language plpgsql "
                                               "as $$ begin raise exception 'refused'; end $$")) &&
           m_data->db().execute(QStringLiteral("create trigger refuse_delete before delete on main_qvzt_com "
                                               "for each row execute function refuse_delete()"));
}

bool TestImportJournal::allowDeletions()
{
    return m_data->db().execute(onServer() ? QStringLiteral("drop trigger refuse_delete on main_qvzt_com")
                                           : QStringLiteral("drop trigger refuse_delete"));
}

void TestImportJournal::failedUndoTakesNothingBack_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("a deletion refused") << "refused";
    QTest::newRow("the server's connections ended") << "ended";
}

void TestImportJournal::failedUndoTakesNothingBack()
{
    QFETCH(QString, fault);
    if (fault == QStringLiteral("ended") && !onServer())
        QSKIP("a file never loses its connection");

    // The stored applicant has the lowest id, so it is restored before the
    // additions are deleted: the fault comes after a record was already back.
    QVERIFY(m_data->add("2020-01-01", "甲", "邀甲", "王小明", "1", "面甲", QVariant(), "旧备注", "否"));
    const QList<QStringList> before = recordRows(m_data->db());
    ImportJournal journal;
    CsvImporter importer(m_data->db());
    importer.setJournal(&journal);
    QCOMPARE(importer.run(csv({line("2024-03-05", "王小明", "1", "新备注"), line("2024-03-06", "新人甲", "9", "x"),
                               line("2024-03-07", "新人乙", "2", "y")})),
             CsvImporter::Result::Applied);
    const QList<QStringList> imported = recordRows(m_data->db());
    QCOMPARE(imported.size(), 3);

    if (fault == QStringLiteral("refused"))
        QVERIFY(refuseDeletions());
    RecordStore admin;
    QVERIFY(m_data->connect(admin));
    int ended = 0;
    const auto progress = [&](int done, int) {
        // Inside the undo's transaction, with the first record back: every
        // other connection to the records is ended, the undo's among them.
        if (fault != QStringLiteral("ended") || done != 1)
            return;
        // "offset 0" keeps the planner from ending this connection too before
        // it filters it out.
        StoreRows rows = admin.query(QStringLiteral(
            "select count(*) as n from (select pid from pg_stat_activity where datname = current_database() "
            "and pid <> pg_backend_pid() offset 0) others where pg_terminate_backend(pid, 5000)"));
        if (rows.start() && rows.moveNext())
            ended = int(rows.readInteger(u"n"));
    };
    const ImportJournal::Undone failed = journal.undo(m_data->db(), progress);
    if (fault == QStringLiteral("ended"))
        QVERIFY(ended > 0);
    QVERIFY(failed.failed);
    QCOMPARE(failed.deleted, 0);
    QCOMPARE(failed.restored, 0);
    // No record was changed by anyone: none is named.
    QCOMPARE(failed.keptApplicants, QStringList());
    QCOMPARE(recordRows(m_data->db()), imported);
    QCOMPARE(journal.addedCount(), 2);
    QCOMPARE(journal.changedCount(), 1);

    // Once the fault is gone the same journal takes all of it back.
    if (fault == QStringLiteral("refused"))
        QVERIFY(allowDeletions());
    const ImportJournal::Undone again = journal.undo(m_data->db());
    QVERIFY(!again.failed);
    QCOMPARE(again.deleted, 2);
    QCOMPARE(again.restored, 1);
    QCOMPARE(again.keptApplicants, QStringList());
    QCOMPARE(recordRows(m_data->db()), before);
    QVERIFY(journal.isEmpty());
}

bool TestImportJournal::readUntil(QProcess& child, QByteArray* output, const QByteArray& text)
{
    const QDeadlineTimer deadline(30000);
    while (!output->contains(text) && !deadline.hasExpired()) {
        if (!child.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000))) &&
            child.state() != QProcess::Running)
            break;
        *output += child.readAllStandardOutput();
    }
    *output += child.readAllStandardOutput();
    return output->contains(text);
}

void TestImportJournal::killedUndoIsAllOrNothing_data()
{
    QTest::addColumn<bool>("killedInside");
    QTest::newRow("killed half-way through the undo") << true;
    QTest::newRow("killed once the undo ended") << false;
}

void TestImportJournal::killedUndoIsAllOrNothing()
{
    QFETCH(bool, killedInside);

    // 50 stored applicants the file updates and 50 it adds.
    QStringList lines;
    for (int i = 0; i < 50; ++i) {
        const QString stored = QStringLiteral("老人%1").arg(i);
        QVERIFY(m_data->add("2020-01-01", "旧主体", "旧邀", stored, QString::number(1000 + i), "旧面", "否",
                            QVariant(), "否"));
        lines << line("2024-03-05", stored, QString::number(1000 + i), "新备注")
              << line("2024-03-06", QStringLiteral("新人%1").arg(i), QString::number(2000 + i), "x");
    }
    const QList<QStringList> before = recordRows(m_data->db());
    QTemporaryDir dir;
    const QString csvPath = dir.filePath(QStringLiteral("import.csv"));
    {
        QFile file(csvPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(csv(lines)) > 0);
    }

    QProcess child;
    child.start(QStringLiteral(UNDO_CHILD),
                {onServer() ? QStringLiteral("server") : QStringLiteral("file"), m_data->address(), csvPath});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QByteArray output;
    QVERIFY2(readUntil(child, &output, "imported"), output.constData());
    const QList<QStringList> imported = recordRows(m_data->db());
    QCOMPARE(imported.size(), before.size() + 50);
    child.write("\n");
    QVERIFY2(readUntil(child, &output, "halfway"), output.constData());
    if (!killedInside) {
        child.write("\n");
        QVERIFY2(readUntil(child, &output, "undone 50 50"), output.constData());
    }
    child.kill();
    QVERIFY(child.waitForFinished(10000));

    // Exactly as the import left them, or exactly as before it: never a mix.
    QCOMPARE(recordRows(m_data->db()), killedInside ? imported : before);
}

QTEST_GUILESS_MAIN(TestImportJournal)
#include "tst_ImportJournal.moc"
