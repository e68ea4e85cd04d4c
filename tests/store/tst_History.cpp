#include <pwd.h>
#include <unistd.h>
#include <QTest>
#include <memory>

#include "HeldWriteLock.h"
#include "StoreAccess.h"
#include "TestDatabase.h"
#include "common/Clock.h"
#include "common/GbkCodec.h"
#include "editing/DaySheet.h"
#include "editing/RecordSave.h"
#include "exchange/CsvExporter.h"
#include "exchange/CsvImporter.h"
#include "exchange/ImportJournal.h"
#include "records/RecordHistory.h"
#include "store/ChangeCommand.h"
#include "store/RecordStatements.h"

namespace {

// One change as its history tells it: "kind how field old>new" per field, in
// field order; NULL shows as ∅.
QStringList history(RecordStore& db, qint64 record = 0)
{
    const SqlDialect::HistoryFields fields = db.dialect().historyFields();
    StoreRows rows =
        db.query(QStringLiteral("select h.kind, h.how, %1, %2, %3, case when %2 is null then 1 else 0 end, "
                                "case when %3 is null then 1 else 0 end from tarsin_history h%4 "
                                "where %1 is not null and (? = 0 or h.record = ?) order by h.id, 3")
                     .arg(fields.field, fields.old, fields.now, fields.join),
                 {record, record});
    QStringList lines;
    if (!rows.start())
        return {QStringLiteral("<no history>")};
    for (rows.moveNext(); !rows.atEnd(); rows.moveNext()) {
        const QString before = rows.integerAt(5) ? QStringLiteral("∅") : rows.textAt(3);
        const QString after = rows.integerAt(6) ? QStringLiteral("∅") : rows.textAt(4);
        lines << QStringLiteral("%1 %2 %3 %4>%5").arg(rows.textAt(0), rows.textAt(1), rows.textAt(2), before, after);
    }
    return lines;
}

int historyTables(RecordStore& db)
{
    return RecordStatements::countRows(
        db, QStringLiteral("select name from sqlite_master where name like 'tarsin_history%'"), {});
}

QString osUser()
{
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

Record someone(const QString& applicant)
{
    return {0, "2024-03-05", "主体", "邀约", applicant, "138", "面试", "否", "", "否"};
}

QByteArray csv(const QStringList& lines)
{
    return Gbk::encode(CsvExporter::headerLine() + QStringLiteral("\r\n") + lines.join(QString()));
}

}  // namespace

using Engine = TestDatabase::Engine;

// The history's promises: every change the program makes to a record is kept
// beside it, in the same transaction, with who, when, how and what. Every case
// runs on the embedded file and on the team's server (the global rows
// "embedded" and "server"); a case that holds on the file alone says so.
class TestHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void noHistoryBeforeTheFirstChange();
    void commandsAreRecorded_data();
    void commandsAreRecorded();
    void valuesComeBackAsStored_data();
    void valuesComeBackAsStored();
    void whoAndWhen();
    void rolledBackChangeLeavesNoHistory();
    void firstChangeRolledBackStillRecordsTheNext();
    void firstChangeUnderAnotherProgramsLock();
    void foreignFileStaysUntouched();
    void backupCarriesTheHistory();
    void commandNamedWhenTheConnectionComesBack_data();
    void commandNamedWhenTheConnectionComesBack();

private:
    bool onServer() const { return m_data->engine() == Engine::Server; }
    RecordStore& db() { return m_data->db(); }
    void settle();

    std::unique_ptr<TestDatabase> m_data;
};

void TestHistory::initTestCase_data()
{
    TestDatabase::addEngineRows();
}

void TestHistory::init()
{
    QFETCH_GLOBAL(Engine, engine);
    m_data = std::make_unique<TestDatabase>(engine);
    QVERIFY2(m_data->isValid(), qPrintable(m_data->errorText()));
    settle();
}

void TestHistory::settle()
{
    // As the program opens its file.
    db().settleIn();
    QTRY_VERIFY(db().isSettled());
}

void TestHistory::cleanup()
{
    Clock::unpin();
    m_data.reset();
}

void TestHistory::noHistoryBeforeTheFirstChange()
{
    FILE_ONLY("the server's tables are made with the records table");
    // Reads, tuning and a write that changes nothing leave the file as it was.
    QCOMPARE(m_data->count(), 0);
    QVERIFY(db().execute(QStringLiteral("update main_qvzt_com set yps = 'x' where id = 1")));
    QCOMPARE(historyTables(db()), 0);
    QVERIFY(RecordSave::save(db(), EditorMode::Add, 0, someone("张三")) == RecordSave::Outcome::Saved);
    QCOMPARE(historyTables(db()), 3);  // the changes with their fields, the index by record, the bin
}

void TestHistory::commandsAreRecorded_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("recorded");  // of the record 张三 (id 1), after its add

    QTest::newRow("editor's change of one field") << "save" << QStringList{"changed 保存 bs >备注"};
    QTest::newRow("save that changes nothing") << "same" << QStringList{};
    QTest::newRow("delete") << "delete"
                            << QStringList{"deleted 删除 addtime 2024-03-05>∅",
                                           "deleted 删除 bs >∅",
                                           "deleted 删除 msr 面试>∅",
                                           "deleted 删除 tel 138>∅",
                                           "deleted 删除 yndg 否>∅",
                                           "deleted 删除 yngs 否>∅",
                                           "deleted 删除 yps 张三>∅",
                                           "deleted 删除 yys 邀约>∅",
                                           "deleted 删除 zt 主体>∅"};
    QTest::newRow("day sheet marks the arrival") << "arrive" << QStringList{"changed 今日面试 yndg 否>是"};
    QTest::newRow("import updates the applicant")
        << "import" << QStringList{"changed 导入 bs >导入的", "changed 导入 zt 主体>导入主体"};
    QTest::newRow("undo of that import") << "undo"
                                         << QStringList{"changed 导入 bs >导入的", "changed 导入 zt 主体>导入主体",
                                                        "changed 撤销导入 bs 导入的>",
                                                        "changed 撤销导入 zt 导入主体>主体"};
    QTest::newRow("statement outside any command") << "raw" << QStringList{"changed 其他 tel 138>139"};
}

void TestHistory::commandsAreRecorded()
{
    QFETCH(QString, action);
    QFETCH(QStringList, recorded);
    {
        const ChangeCommand::Scope command(ChangeCommand::save);
        QCOMPARE(RecordSave::save(db(), EditorMode::Add, 0, someone("张三")), RecordSave::Outcome::Saved);
    }
    const QStringList added{"added 保存 addtime ∅>2024-03-05",
                            "added 保存 bs ∅>",
                            "added 保存 msr ∅>面试",
                            "added 保存 tel ∅>138",
                            "added 保存 yndg ∅>否",
                            "added 保存 yngs ∅>否",
                            "added 保存 yps ∅>张三",
                            "added 保存 yys ∅>邀约",
                            "added 保存 zt ∅>主体"};
    QCOMPARE(history(db(), 1), added);

    if (action == "save" || action == "same") {
        Record changed = someone("张三");
        if (action == "save")
            changed.bs = QStringLiteral("备注");
        const ChangeCommand::Scope command(ChangeCommand::save);
        QCOMPARE(RecordSave::save(db(), EditorMode::Change, 1, changed), RecordSave::Outcome::Saved);
    } else if (action == "delete") {
        const ChangeCommand::Scope command(ChangeCommand::remove);
        QVERIFY(db().execute(QStringLiteral("delete from main_qvzt_com where id = ?"), {1}));
    } else if (action == "arrive") {
        QCOMPARE(DaySheet::saveArrival(db(), 1), RecordSave::Outcome::Saved);
    } else if (action == "import" || action == "undo") {
        CsvImporter importer(db());
        ImportJournal journal;
        importer.setJournal(&journal);
        importer.run(csv({"3月份,2024-03-05,周二,导入主体,邀约,张三,138,面试,否,导入的,否\r\n"}));
        QCOMPARE(m_data->count("bs = ?", {"导入的"}), 1);
        if (action == "undo")
            QCOMPARE(journal.undo(db()).restored, 1);
    } else if (action == "raw") {
        QVERIFY(db().execute(QStringLiteral("update main_qvzt_com set tel = '139'")));
    }
    QCOMPARE(history(db(), 1).mid(added.size()), recorded);
}

void TestHistory::valuesComeBackAsStored_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("quotes and backslashes") << QString("他说\"到\\了\"");
    QTest::newRow("line breaks and controls") << QString("一\r\n二\t三\x01四");
    QTest::newRow("empty, not none") << QString("");
    QTest::newRow("what looks like the history's own form") << QString("{\"tel\": [1, null]}");
}

// Each field's value is kept byte for byte, whatever it holds: the added
// record's and the changed one's.
void TestHistory::valuesComeBackAsStored()
{
    QFETCH(QString, value);
    QVERIFY(db().execute("insert into main_qvzt_com (yps, bs) values ('张三', ?)", {value}));
    QVERIFY(db().execute("update main_qvzt_com set bs = ? where yps = '张三'", {value + "改"}));
    QCOMPARE(history(db()), (QStringList{"added 其他 bs ∅>" + value, "added 其他 yps ∅>张三",
                                         "changed 其他 bs " + value + ">" + value + "改"}));
}

void TestHistory::whoAndWhen()
{
    // The file: the operating system's user and the program's clock. The
    // server: the login role and the server's clock, whatever the program says.
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(9, 30, 15)));
    QCOMPARE(RecordSave::save(db(), EditorMode::Add, 0, someone("张三")), RecordSave::Outcome::Saved);
    StoreRows rows = db().query(
        onServer() ? QStringLiteral("select record, abs(extract(epoch from now() - at)) < 60, who, session_user "
                                    "from tarsin_history")
                   : QStringLiteral("select record, at, who from tarsin_history"));
    QVERIFY(rows.start() && rows.moveNext());
    QCOMPARE(rows.integerAt(0), 1);
    QCOMPARE(rows.textAt(1), onServer() ? QStringLiteral("t") : QStringLiteral("2024-03-05 09:30:15"));
    QCOMPARE(rows.textAt(2), onServer() ? rows.textAt(3) : osUser());
    QVERIFY(!rows.textAt(2).isEmpty());
}

void TestHistory::rolledBackChangeLeavesNoHistory()
{
    QCOMPARE(RecordSave::save(db(), EditorMode::Add, 0, someone("张三")), RecordSave::Outcome::Saved);
    const QStringList before = history(db());
    // The change ran and was not kept: neither is its history.
    QVERIFY(!db().transaction(
        [this] { return db().execute(QStringLiteral("update main_qvzt_com set yps = '李四'")) && false; }));
    QCOMPARE(m_data->value(1, "yps"), QStringLiteral("张三"));
    QCOMPARE(history(db()), before);
}

void TestHistory::firstChangeRolledBackStillRecordsTheNext()
{
    FILE_ONLY("the server's tables are made with the records table");
    // The tables came with the first change and went with its rollback.
    QVERIFY(
        !db().transaction([this] { return RecordStatements::insertRecord(db(), someone("张三").values()) && false; }));
    QCOMPARE(m_data->count(), 0);
    QCOMPARE(historyTables(db()), 0);
    QVERIFY(RecordStatements::insertRecord(db(), someone("李四").values()));
    QCOMPARE(history(db()).filter(QStringLiteral(" yps ")), QStringList{"added 其他 yps ∅>李四"});
}

void TestHistory::firstChangeUnderAnotherProgramsLock()
{
    FILE_ONLY("another program's lock on the file");
    // The history's tables need the write lock as the change does: while
    // another program holds it, the first change fails as any write would and
    // leaves nothing; once it is free, the change comes with its history.
    HeldWriteLock other(m_data->path());
    QVERIFY(other.isHeld());
    QVERIFY(!RecordStatements::insertRecord(db(), someone("张三").values()));
    other.release();
    QCOMPARE(m_data->count(), 0);
    QCOMPARE(historyTables(db()), 0);
    QVERIFY(RecordStatements::insertRecord(db(), someone("张三").values()));
    QCOMPARE(history(db()).filter(QStringLiteral(" yps ")), QStringList{"added 其他 yps ∅>张三"});
}

void TestHistory::foreignFileStaysUntouched()
{
    FILE_ONLY("a foreign file");
    // Another program's file, whose table has a column more than ours.
    const QString path = m_data->programDir() + "/foreign.db";
    RecordStore foreign;
    QVERIFY(foreign.open(path, true));
    QVERIFY(
        foreign.execute(QStringLiteral("create table main_qvzt_com (id integer primary key, addtime, zt, yys, yps, "
                                       "tel, msr, yndg, bs, yngs, extra)")));
    foreign.settleIn();
    QTRY_VERIFY(foreign.isSettled());
    QVERIFY(foreign.execute(QStringLiteral("insert into main_qvzt_com (yps) values ('张三')")));
    QCOMPARE(historyTables(foreign), 0);
}

void TestHistory::backupCarriesTheHistory()
{
    FILE_ONLY("the file's backup is a copy of the file");
    QCOMPARE(RecordSave::save(db(), EditorMode::Add, 0, someone("张三")), RecordSave::Outcome::Saved);
    const QString copy = m_data->programDir() + "/copy.qvzt";
    QVERIFY(db().backupTo(copy));
    RecordStore backup;
    QVERIFY(backup.open(copy, false));
    QCOMPARE(history(backup), history(db()));
    QCOMPARE(history(backup).size(), 9);
}

void TestHistory::commandNamedWhenTheConnectionComesBack_data()
{
    QTest::addColumn<bool>("idle");
    QTest::newRow("connection given back while idle") << true;
    QTest::newRow("connection lost under a statement") << false;
}

// The write that makes the connection again is the command's like any other.
void TestHistory::commandNamedWhenTheConnectionComesBack()
{
    QFETCH(bool, idle);
    if (!onServer())
        QSKIP("team mode only: the file's connection is never given back or lost");
    const qint64 id = m_data->add("2024-03-05", "张三", "138");
    RecordStore program;
    QVERIFY(m_data->connect(program));
    QVERIFY(program.query(QStringLiteral("select 1")).moveNext());
    QVERIFY(StoreAccess::serverProcess(program) != 0);
    if (idle) {
        StoreAccess::closeWhenIdle(program, 50, 50);
        QTRY_COMPARE(StoreAccess::serverProcess(program), 0);
    } else {
        QVERIFY(!program.execute(QStringLiteral("select pg_terminate_backend(pg_backend_pid())")));
        QVERIFY(program.connectionLost());
    }
    {
        const ChangeCommand::Scope named(ChangeCommand::remove);
        QVERIFY2(program.execute(QStringLiteral("delete from main_qvzt_com where id = ?"), {id}),
                 qPrintable(program.lastError()));
    }
    const RecordHistory::Read read = RecordHistory::read(db(), id);
    QVERIFY(read.ok);
    QVERIFY(!read.lines.isEmpty());
    QCOMPARE(read.lines.first().how, QString::fromUtf8(ChangeCommand::remove));
    QCOMPARE(read.lines.first().old, QStringLiteral("2024-03-05"));
    QCOMPARE(read.lines.first().now, QString());
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_History.moc"
