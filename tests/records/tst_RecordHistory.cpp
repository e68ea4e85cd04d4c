#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "TestDatabase.h"
#include "editing/RecordSave.h"
#include "records/RecordHistory.h"
#include "records/RecordsById.h"
#include "records/RecycleBin.h"
#include "store/ChangeCommand.h"
#include "store/RecordStatements.h"

namespace {

Record person(const QString& date, const QString& applicant, const QString& tel, const QString& remark = QString())
{
    return {0, date, "华东公司", "刘芳", applicant, tel, "王经理", "否", remark, "否"};
}

Record stored(RecordStore& db, qint64 id)
{
    QHash<qint64, Record> found;
    if (!RecordsById::readFull(db, &id, 1, found))
        return {};
    return found.value(id);
}

qint64 idOf(RecordStore& db, const QString& applicant, const QString& tel)
{
    StoreRows rows = db.query(QStringLiteral("select id from main_qvzt_com where yps = ? and tel = ?"), {applicant, tel});
    if (!rows.start() || !rows.moveNext())
        return 0;
    return rows.integerAt(0);
}

// The editor's save of values, as 保存 records it.
RecordSave::Outcome save(RecordStore& db, EditorMode mode, qint64 id, const Record& values)
{
    const ChangeCommand::Scope command(ChangeCommand::save);
    return RecordSave::save(db, mode, id, values);
}

RecordSave::Outcome restore(RecordStore& db, qint64 id, qint64 change)
{
    const ChangeCommand::Scope command(ChangeCommand::restore);
    const RecordHistory::Read history = RecordHistory::read(db, id);
    if (!history.ok)
        return RecordSave::Outcome::Failed;
    return RecordSave::restore(db, id, RecordHistory::versionAfter(stored(db, id), history.lines, change));
}

// The changes of a history, newest first, once each.
QList<qint64> changesOf(const QList<RecordHistory::Line>& lines)
{
    QList<qint64> changes;
    for (const RecordHistory::Line& line : lines) {
        if (changes.isEmpty() || changes.last() != line.change)
            changes.append(line.change);
    }
    return changes;
}

}  // namespace

using Engine = TestDatabase::Engine;

// One record's history as the 修改历史 window reads it, and 恢复到此版本's
// write through the editor's save, on the embedded file and on the team's
// server (the global rows "embedded" and "server").
class TestRecordHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void nothingRecordedReadsEmpty();
    void everyEarlierDateIsShown();
    void restoreWritesTheVersionAfterTheChosenChange_data();
    void restoreWritesTheVersionAfterTheChosenChange();
    void restoreRefusesAnotherRecordsApplicant();
    void restoreOfADeletedRecordIsGone();
    void oneRecordsHistoryIsFoundByIndex();
    void olderFormIsReadAndMovedByTheNextChange();

private:
    bool onServer() const { return m_data->engine() == Engine::Server; }
    RecordStore& db() { return m_data->db(); }

    std::unique_ptr<TestDatabase> m_data;
};

void TestRecordHistory::initTestCase_data()
{
    TestDatabase::addEngineRows();
}

void TestRecordHistory::init()
{
    QFETCH_GLOBAL(Engine, engine);
    m_data = std::make_unique<TestDatabase>(engine);
    QVERIFY2(m_data->isValid(), qPrintable(m_data->errorText()));
    db().settleIn();
    QTRY_VERIFY(db().isSettled());
}

void TestRecordHistory::cleanup()
{
    m_data.reset();
}

void TestRecordHistory::nothingRecordedReadsEmpty()
{
    // On a file that has recorded nothing the tables are not there yet, and
    // reading makes none; on the server a record without changes.
    const RecordHistory::Read read = RecordHistory::read(db(), 4711);
    QVERIFY(read.ok);
    QVERIFY(read.lines.isEmpty());
    if (!onServer()) {
        QCOMPARE(RecordStatements::countRows(
                     db(), QStringLiteral("select name from sqlite_master where name like 'tarsin_history%'"), {}),
                 0);
    }
    // Not the history of another record.
    QCOMPARE(save(db(), EditorMode::Add, 0, person("2024-03-05", "张三", "138")), RecordSave::Outcome::Saved);
    const qint64 id = idOf(db(), "张三", "138");
    QVERIFY(id > 0);
    const RecordHistory::Read other = RecordHistory::read(db(), id + 1);
    QVERIFY(other.ok);
    QVERIFY(other.lines.isEmpty());
}

void TestRecordHistory::everyEarlierDateIsShown()
{
    QCOMPARE(save(db(), EditorMode::Add, 0, person("2024-03-05", "张三", "138")), RecordSave::Outcome::Saved);
    const qint64 id = idOf(db(), "张三", "138");
    QVERIFY(id > 0);
    // Three no-shows: the date moved three times, the remark once on the way.
    const std::pair<const char*, const char*> moves[] = {
        {"2024-03-08", ""}, {"2024-03-12", "未到"}, {"2024-03-15", "未到"}};
    for (const auto& [date, remark] : moves)
        QCOMPARE(save(db(), EditorMode::Change, id, person(date, "张三", "138", remark)), RecordSave::Outcome::Saved);

    const RecordHistory::Read read = RecordHistory::read(db(), id);
    QVERIFY(read.ok);
    QStringList dates;
    for (const RecordHistory::Line& line : read.lines) {
        QCOMPARE(line.how, QString::fromUtf8(ChangeCommand::save));
        QVERIFY2(!line.who.isEmpty(), "who changed it");
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(line.at).hasMatch(),
                 qPrintable(line.at));
        if (line.field == RecordTable::Addtime)
            dates << line.old + QStringLiteral(">") + line.now;
    }
    // Newest first, down to the add, which had no earlier date.
    QCOMPARE(dates, (QStringList{"2024-03-12>2024-03-15", "2024-03-08>2024-03-12", "2024-03-05>2024-03-08",
                                 ">2024-03-05"}));
    // The change that set the remark shows it beside its date, in table order.
    QCOMPARE(read.lines.at(1).field, RecordTable::Addtime);
    QCOMPARE(read.lines.at(2).field, RecordTable::Bs);
    QCOMPARE(read.lines.at(2).now, QStringLiteral("未到"));
    QCOMPARE(read.lines.at(1).change, read.lines.at(2).change);
    QCOMPARE(changesOf(read.lines).size(), 4);
}

void TestRecordHistory::restoreWritesTheVersionAfterTheChosenChange_data()
{
    QTest::addColumn<int>("chosen");  // which change, counted from the newest (0)
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("tel");
    QTest::addColumn<QString>("remark");

    QTest::newRow("after the add") << 3 << "2024-03-05" << "138" << "";
    QTest::newRow("after the telephone's change") << 2 << "2024-03-05" << "139" << "";
    QTest::newRow("after the date and the remark") << 1 << "2024-03-09" << "139" << "改期";
}

void TestRecordHistory::restoreWritesTheVersionAfterTheChosenChange()
{
    QFETCH(int, chosen);
    QFETCH(QString, date);
    QFETCH(QString, tel);
    QFETCH(QString, remark);

    QCOMPARE(save(db(), EditorMode::Add, 0, person("2024-03-05", "张三", "138")), RecordSave::Outcome::Saved);
    const qint64 id = idOf(db(), "张三", "138");
    QCOMPARE(save(db(), EditorMode::Change, id, person("2024-03-05", "张三", "139")), RecordSave::Outcome::Saved);
    QCOMPARE(save(db(), EditorMode::Change, id, person("2024-03-09", "张三", "139", "改期")),
             RecordSave::Outcome::Saved);
    QCOMPARE(save(db(), EditorMode::Change, id, person("2024-03-20", "张三", "137", "又改期")),
             RecordSave::Outcome::Saved);
    const QList<qint64> changes = changesOf(RecordHistory::read(db(), id).lines);
    QCOMPARE(changes.size(), 4);

    QCOMPARE(restore(db(), id, changes.at(chosen)), RecordSave::Outcome::Saved);
    Record expected = person(date, "张三", tel, remark);
    expected.id = id;
    QCOMPARE(stored(db(), id), expected);

    // The restore is a change of its own, on top, as 恢复; what it replaced
    // stays in the history.
    const RecordHistory::Read after = RecordHistory::read(db(), id);
    QVERIFY(after.ok);
    QCOMPARE(changesOf(after.lines).size(), 5);
    QCOMPARE(after.lines.first().how, QString::fromUtf8(ChangeCommand::restore));
    for (const RecordHistory::Line& line : after.lines) {
        if (line.change != after.lines.first().change)
            break;
        QCOMPARE(line.now, expected[line.field]);
    }
}

void TestRecordHistory::restoreRefusesAnotherRecordsApplicant()
{
    QCOMPARE(save(db(), EditorMode::Add, 0, person("2024-03-05", "张三", "138")), RecordSave::Outcome::Saved);
    const qint64 id = idOf(db(), "张三", "138");
    QCOMPARE(save(db(), EditorMode::Change, id, person("2024-03-05", "张三", "139")), RecordSave::Outcome::Saved);
    // Meanwhile the old number is another record's.
    QCOMPARE(save(db(), EditorMode::Add, 0, person("2024-03-06", "张三", "138")), RecordSave::Outcome::Saved);
    const QList<qint64> changes = changesOf(RecordHistory::read(db(), id).lines);
    QCOMPARE(changes.size(), 2);
    const int historyLines = int(RecordHistory::read(db(), id).lines.size());

    const RecordSave::Outcome outcome = restore(db(), id, changes.last());
    QCOMPARE(outcome, RecordSave::Outcome::Duplicate);
    QCOMPARE(RecordSave::message(outcome), QStringLiteral("该应聘者已存在！请勿重复添加！"));
    // Nothing written, nothing recorded.
    QCOMPARE(stored(db(), id).tel, QStringLiteral("139"));
    QCOMPARE(RecordHistory::read(db(), id).lines.size(), historyLines);
    QCOMPARE(m_data->count(), 2);

    // Its own applicant and number are no duplicate of itself.
    QCOMPARE(save(db(), EditorMode::Change, id, person("2024-03-07", "张三", "139")), RecordSave::Outcome::Saved);
    QCOMPARE(restore(db(), id, changesOf(RecordHistory::read(db(), id).lines).at(1)), RecordSave::Outcome::Saved);
    QCOMPARE(stored(db(), id).addtime, QStringLiteral("2024-03-05"));
}

void TestRecordHistory::restoreOfADeletedRecordIsGone()
{
    QCOMPARE(save(db(), EditorMode::Add, 0, person("2024-03-05", "张三", "138")), RecordSave::Outcome::Saved);
    const qint64 id = idOf(db(), "张三", "138");
    QVERIFY(db().execute(QStringLiteral("delete from main_qvzt_com where id = ?"), {id}));
    const Record version = person("2024-03-05", "张三", "138");
    const ChangeCommand::Scope command(ChangeCommand::restore);
    QCOMPARE(RecordSave::restore(db(), id, version), RecordSave::Outcome::Gone);
    QCOMPARE(m_data->count(), 0);
}

void TestRecordHistory::oneRecordsHistoryIsFoundByIndex()
{
    FILE_ONLY("the server plans a table this small as a scan");
    QCOMPARE(save(db(), EditorMode::Add, 0, person("2024-03-05", "张三", "138")), RecordSave::Outcome::Saved);
    // With the tables as large as a worked file's, no step may walk them whole.
    StoreRows plan = db().query(QStringLiteral("explain query plan ") + RecordHistory::statement(db().dialect()), {1});
    QVERIFY(plan.start());
    QStringList steps;
    for (plan.moveNext(); !plan.atEnd(); plan.moveNext())
        steps << plan.textAt(plan.columnIndex(u"detail"));
    QCOMPARE(steps.size(), 2);
    QVERIFY2(steps.at(0).contains(QStringLiteral("INDEX tarsin_history_record (record=?)")), qPrintable(steps.join('|')));
    // The fields are read out of the change's own row, not looked up elsewhere.
    QVERIFY2(steps.at(1).contains(QStringLiteral("VIRTUAL TABLE")), qPrintable(steps.join('|')));
}

// A file whose history an older program kept, a row per field in
// tarsin_history_fields, reads as it did; the next change moves those rows
// into their changes, which then read the same, and a deleted record's values
// (a number among them) come back from the bin as they were.
void TestRecordHistory::olderFormIsReadAndMovedByTheNextChange()
{
    FILE_ONLY("the server's older form is moved by the owner's start (tst_TeamRole)");
    {
        // Written as that program left it: by a connection that records nothing.
        RecordStore older;
        QVERIFY(older.open(m_data->path(), false));
        for (const char* sql :
             {"create table tarsin_history (id integer primary key, record integer not null, at text not null, "
              "who text not null, how text not null, kind text not null)",
              "create index tarsin_history_record on tarsin_history (record, id)",
              "create table tarsin_history_fields (change integer not null, field text not null, old, new, "
              "primary key (change, field)) without rowid",
              "create table tarsin_history_bin (change integer primary key, record integer not null)",
              "insert into main_qvzt_com (id, addtime, yps, tel, bs) values (7, '2024-03-08', '张三', '138', '改期')",
              "insert into tarsin_history values (1, 7, '2024-03-01 09:00:00', 'li', '保存', 'added'), "
              "(2, 7, '2024-03-02 09:00:00', 'li', '保存', 'changed'), (3, 8, '2024-03-03 09:00:00', 'li', '删除', "
              "'deleted')",
              "insert into tarsin_history_fields values (1, 'addtime', null, '2024-03-05'), (1, 'yps', null, '张三'), "
              "(1, 'tel', null, '138'), (2, 'addtime', '2024-03-05', '2024-03-08'), (2, 'bs', null, '改期'), "
              "(3, 'yps', '李四', null), (3, 'tel', 13900000000, null), (3, 'bs', 'a\"b\\c' || char(13, 10), null)",
              "insert into tarsin_history_bin values (3, 8)"})
            QVERIFY2(older.execute(QString::fromUtf8(sql)), sql);
    }
    const auto shown = [this](qint64 id) {
        QStringList lines;
        const RecordHistory::Read read = RecordHistory::read(db(), id);
        if (!read.ok)
            return QStringList{QStringLiteral("<not read>")};
        for (const RecordHistory::Line& line : read.lines) {
            lines << QStringLiteral("%1 %2 %3>%4")
                         .arg(line.change)
                         .arg(QLatin1StringView(RecordTable::column(line.field)), line.old, line.now);
        }
        return lines;
    };
    const QStringList history = {"2 addtime 2024-03-05>2024-03-08", "2 bs >改期", "1 addtime >2024-03-05",
                                 "1 yps >张三", "1 tel >138"};
    QCOMPARE(shown(7), history);
    QList<RecycleBin::Entry> bin = RecycleBin::entries(db());
    QCOMPARE(bin.size(), 1);
    QCOMPARE(bin.at(0).record.tel, QStringLiteral("13900000000"));

    // The next change brings the older rows along, in its own transaction.
    QCOMPARE(save(db(), EditorMode::Change, 7, person("2024-03-09", "张三", "138", "改期")),
             RecordSave::Outcome::Saved);
    QCOMPARE(RecordStatements::countRows(db(), QStringLiteral("select change from tarsin_history_fields"), {}), 0);
    QCOMPARE(shown(7).mid(shown(7).size() - history.size()), history);
    QCOMPARE(shown(7).first().section(' ', 1), QStringLiteral("addtime 2024-03-08>2024-03-09"));
    QCOMPARE(RecycleBin::entries(db()), bin);
    // The number moved as a number.
    StoreRows moved =
        db().query(QStringLiteral("select json_type(fields, '$.tel[0]') from tarsin_history where id = 3"));
    QVERIFY(moved.moveNext());
    QCOMPARE(moved.textAt(0), QStringLiteral("integer"));
    QCOMPARE(RecycleBin::restore(db(), bin.at(0)), RecycleBin::Restored::Restored);
    StoreRows restored =
        db().query(QStringLiteral("select yps, tel, bs, addtime is null from main_qvzt_com where id = 8"));
    QVERIFY(restored.moveNext());
    QCOMPARE(restored.textAt(0), QStringLiteral("李四"));
    QCOMPARE(restored.textAt(1), QStringLiteral("13900000000"));
    QCOMPARE(restored.textAt(2), QStringLiteral("a\"b\\c\r\n"));
    QCOMPARE(restored.integerAt(3), 1);
}

QTEST_GUILESS_MAIN(TestRecordHistory)
#include "tst_RecordHistory.moc"
