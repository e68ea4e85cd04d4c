/*
 * Runs CSV imports and editor saves against a database that accepts the statements and refuses the
 * commit, then compares the reported result with the rows really stored. Each test opens a
 * TestDatabase for its engine, stores any record it starts from, installs the refusal through
 * refuseAtCommit and only then runs the import or save. That order matters where the starting
 * record carries the refused name, which could not be committed afterwards. remarksOf and the
 * record count then show that the refused write left no trace and that its neighbours are intact.
 */
#include <QTest>

#include "TestDatabase.h"
#include "common/GbkCodec.h"
#include "editing/RecordSave.h"
#include "exchange/CsvExporter.h"
#include "exchange/CsvImporter.h"
#include "store/RecordStatements.h"
#include "store/RecordStore.h"

// Writes whose statements run but whose commit is refused: the database keeps
// nothing of them, so they must count and read as failed. One applicant is
// refused at commit time only, by a check the database defers to the commit.

namespace {

// Goes into the SQL of refuseAtCommit as a quoted literal, so the name must not contain a single
// quote.
const QString refused = QStringLiteral("拒收者");
// Starts with 139 while telephone() gives numbers starting with 138, so no ordinary line shares
// it.
const QString refusedTel = QStringLiteral("13900000000");

QString applicant(int i)
{
    return QStringLiteral("应聘者%1").arg(i);
}

QString telephone(int i)
{
    // Pads to eight digits: 7 gives 13800000007.
    return QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
}

QByteArray line(const QString& yps, const QString& tel, const QString& remark)
{
    // The three texts go in unescaped, so they must hold no comma or line break. They are filled
    // in by one pass, which keeps a %1 inside a value from being replaced in turn.
    return Gbk::encode(QStringLiteral("3月,2025-03-05,周三,新主体,新邀约,%1,%2,新面试,是,%3,是\r\n").arg(yps, tel, remark));
}

// A check on the stored row that runs at commit, not at the statement.
bool refuseAtCommit(TestDatabase& data)
{
    RecordStore& db = data.db();
    if (data.engine() == TestDatabase::Engine::Server) {
        // The constraint trigger is initially deferred, so PostgreSQL calls the function at
        // commit, where the exception aborts the transaction. The null it returns has no effect in
        // an after trigger.
        return db.execute(QStringLiteral("create function refuse_applicant() returns trigger language plpgsql as $$ "
                                         "begin if new.yps = '%1' then raise exception 'refused'; end if; "
                                         "return null; end $$")
                              .arg(refused)) &&
               db.execute(QStringLiteral("create constraint trigger refuse_at_commit after insert or update on "
                                         "main_qvzt_com deferrable initially deferred for each row "
                                         "execute function refuse_applicant()"));
    }
    // A row that points at no parent, under a foreign key checked at commit.
    return db.execute(QStringLiteral("pragma foreign_keys = on")) &&
           db.execute(QStringLiteral("create table refused_parent (yps text primary key); "
                                     "create table refused_child (yps text references refused_parent (yps) "
                                     "deferrable initially deferred); "
                                     "create trigger refuse_insert after insert on main_qvzt_com "
                                     "when new.yps = '%1' begin insert into refused_child values (new.yps); end; "
                                     "create trigger refuse_update after update on main_qvzt_com "
                                     "when new.yps = '%1' begin insert into refused_child values (new.yps); end")
                          .arg(refused));
}

// The remarks stored for an applicant, one per record.
QStringList remarksOf(RecordStore& db, const QString& yps)
{
    QStringList remarks;
    StoreRows rows = db.query(QStringLiteral("select bs from main_qvzt_com where yps = ? order by id"), {yps});
    // An unreadable result gives a marker text, because the tests take an empty list as proof that
    // nothing was stored.
    if (!rows.rewind())
        return {QStringLiteral("<not readable>")};
    for (rows.moveNext(); !rows.atEnd(); rows.moveNext())
        remarks << rows.readText(u"bs");
    return remarks;
}

}  // namespace

class TestCommitFailure : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the function with the _data suffix first, then runs the test of the same name
    // once for each row it added.
    void importLine_data();
    void importLine();
    void editorSave_data();
    void editorSave();
};

void TestCommitFailure::importLine_data()
{
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<bool>("storedBefore");
    QTest::addColumn<int>("lines");
    // Enough lines that the refused one falls inside a group of lines committed
    // together, with lines of that group and of another after it.
    const int grouped = CsvImporter::groupLines + CsvImporter::groupLines / 2;
    for (const auto& [name, engine] : {std::pair{"server", TestDatabase::Engine::Server},
                                       std::pair{"embedded", TestDatabase::Engine::Embedded}}) {
        QTest::addRow("%s: new applicant is a failed addition", name) << engine << false << 3;
        QTest::addRow("%s: known applicant is a failed update", name) << engine << true << 3;
        QTest::addRow("%s: new applicant inside a group", name) << engine << false << grouped;
        QTest::addRow("%s: known applicant inside a group", name) << engine << true << grouped;
    }
}

void TestCommitFailure::importLine()
{
    QFETCH(TestDatabase::Engine, engine);
    QFETCH(bool, storedBefore);
    QFETCH(int, lines);
    TestDatabase data(engine);
    QVERIFY2(data.isValid(), qPrintable(data.errorText()));
    RecordStore& db = data.db();
    // Has to precede refuseAtCommit, which would refuse this very row. With it stored, the refused
    // line counts as an update instead of an addition.
    if (storedBefore)
        QVERIFY(data.add(QStringLiteral("2020-01-01"), refused, refusedTel) > 0);
    QVERIFY2(refuseAtCommit(data), qPrintable(db.lastError()));

    // The middle line: index 1 of 3. If groupLines were 100, lines would be 150 and the refused
    // index 75, with 74 lines still to come after it.
    const int refusedAt = lines / 2;
    QByteArray file = CsvExporter::headerBytes();
    for (int i = 0; i < lines; ++i) {
        if (i == refusedAt)
            file += line(refused, refusedTel, QStringLiteral("不该留下"));
        else
            file += line(applicant(i), telephone(i), QStringLiteral("导入%1").arg(i));
    }

    CsvImporter importer(db);
    // A line that fails does not change the result of the run; it shows in the counts alone.
    QCOMPARE(importer.run(file), CsvImporter::Result::Applied);
    const CsvImporter::Counts& counts = importer.counts();
    QCOMPARE(counts.added, lines - 1);
    QCOMPARE(counts.updated, 0);
    QCOMPARE(counts.addFailed, storedBefore ? 0 : 1);
    QCOMPARE(counts.updateFailed, storedBefore ? 1 : 0);

    // The refused line left nothing; every other line is stored once.
    QCOMPARE(remarksOf(db, refused), storedBefore ? QStringList{QString()} : QStringList{});
    QCOMPARE(data.count(), lines - 1 + (storedBefore ? 1 : 0));
    // Checks each neighbour by name, since the total alone would not notice one line lost and
    // another stored twice.
    for (int i = 0; i < lines; ++i) {
        if (i != refusedAt)
            QCOMPARE(remarksOf(db, applicant(i)), QStringList{QStringLiteral("导入%1").arg(i)});
    }
}

void TestCommitFailure::editorSave_data()
{
    QTest::addColumn<TestDatabase::Engine>("engine");
    QTest::addColumn<bool>("adding");
    for (const auto& [name, engine] : {std::pair{"server", TestDatabase::Engine::Server},
                                       std::pair{"embedded", TestDatabase::Engine::Embedded}}) {
        QTest::addRow("%s: adding", name) << engine << true;
        QTest::addRow("%s: changing", name) << engine << false;
    }
}

void TestCommitFailure::editorSave()
{
    QFETCH(TestDatabase::Engine, engine);
    QFETCH(bool, adding);
    const EditorMode mode = adding ? EditorMode::Add : EditorMode::Change;
    TestDatabase data(engine);
    QVERIFY2(data.isValid(), qPrintable(data.errorText()));
    RecordStore& db = data.db();
    // A change that would give an existing record the refused applicant.
    const qint64 id = data.add(QStringLiteral("2020-01-01"), QStringLiteral("原来的"), refusedTel);
    QVERIFY(id > 0);
    QVERIFY2(refuseAtCommit(data), qPrintable(db.lastError()));

    RecordSave::Form form;
    form.date = QDate(2025, 3, 5);
    form.applicant = refused;
    form.tel = refusedTel;
    form.remark = QStringLiteral("不该留下");
    // Failed is expected in both modes. When adding, the existing record has the same telephone
    // but another applicant, and that must not end the save early as Duplicate.
    const RecordSave::Outcome outcome = RecordSave::save(db, mode, mode == EditorMode::Add ? 0 : id,
                                                         RecordSave::values(form));
    QCOMPARE(outcome, RecordSave::Outcome::Failed);
    QVERIFY2(RecordSave::message(outcome).startsWith(QStringLiteral("保存失败")),
             qPrintable(RecordSave::message(outcome)));
    QCOMPARE(remarksOf(db, refused), QStringList{});
    // One record in both modes: the addition is gone, and the change has left the old name and
    // date in place.
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.value(id, QStringLiteral("yps")), QStringLiteral("原来的"));
    QCOMPARE(data.value(id, QStringLiteral("addtime")), QStringLiteral("2020-01-01"));

    // The same save of another applicant goes through: the refusal was the commit's alone.
    form.applicant = QStringLiteral("别人");
    // SQLite keeps a transaction open when a deferred foreign key refuses its commit, so this save
    // also depends on the failed one having been rolled back.
    QCOMPARE(RecordSave::save(db, mode, mode == EditorMode::Add ? 0 : id, RecordSave::values(form)),
             RecordSave::Outcome::Saved);
    QCOMPARE(remarksOf(db, QStringLiteral("别人")), QStringList{QStringLiteral("不该留下")});
}

QTEST_GUILESS_MAIN(TestCommitFailure)
#include "tst_CommitFailure.moc"
