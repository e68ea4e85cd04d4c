#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "PgTestServer.h"
#include "TestDatabase.h"
#include "common/GbkCodec.h"
#include "editing/RecordSave.h"
#include "exchange/CsvExporter.h"
#include "exchange/CsvImporter.h"
#include "records/RecordHistory.h"
#include "records/RecycleBin.h"
#include "store/ChangeCommand.h"
#include "store/RecordStatements.h"

// A command that changes records, ended in the middle of its work: the program
// killed (kill -9) inside the statement of a change or at its commit, or in
// team mode its connection ended by the server or the server stopped at that
// commit. The change is held there: on the file by the child itself, on the
// server by a lock the test holds. Afterwards the records and their history agree: every change has
// its history and every history line its change, the recycle bin holds exactly
// the deleted records, and nothing is half done or done twice.

namespace {

using Engine = TestDatabase::Engine;

enum class Fault { KilledInStatement, Killed, Ended, Stopped };

// The advisory lock key the server's hold waits for.
constexpr int holdKey = 4242;
// Records of the commands that go one record at a time, and the lines of the
// imports: more than one group of lines, so that the held one is not the first.
constexpr int records = 12;
constexpr int importLines = CsvImporter::groupLines + 600;

QString applicant(int i)
{
    return QStringLiteral("应聘者%1").arg(i);
}

Record fixtureRecord(int i)
{
    return Record{0,
                  QStringLiteral("2024-03-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                  QStringLiteral("主体%1").arg(i % 3),
                  QStringLiteral("邀约%1").arg(i % 4),
                  applicant(i),
                  QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')),
                  QStringLiteral("面试%1").arg(i % 5),
                  QStringLiteral("否"),
                  QStringLiteral("备注%1").arg(i),
                  QStringLiteral("是")};
}

// Every even applicant is stored before the import, so the file adds and updates.
QByteArray importFile()
{
    QString text = CsvExporter::headerLine() + QStringLiteral("\r\n");
    for (int i = 0; i < importLines; ++i) {
        const Record r = fixtureRecord(i);
        text += QStringLiteral("4月份,2025-04-%1,周二,导入主体,邀约,%2,%3,面试,是,导入的备注%4,否\r\n")
                    .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                    .arg(r.yps, r.tel)
                    .arg(i);
    }
    return Gbk::encode(text);
}

const char* commandName(const QString& command)
{
    if (command == u"save")
        return ChangeCommand::save;
    if (command == u"import")
        return ChangeCommand::import;
    if (command == u"undo")
        return ChangeCommand::undoImport;
    if (command == u"delete")
        return ChangeCommand::remove;
    return ChangeCommand::restore;
}

// Record id without any value: what a record is before it is added and after it is deleted.
Record nothing(qint64 id)
{
    Record record;
    record.id = id;
    return record;
}

// What the history says of one record, walked from its first change on.
struct Walk {
    int commandChanges = 0;  // changes named by the command under test
    bool touchedVictim = false;
    bool deletedLast = false;  // its last change took it away
    qint64 lastDeletion = 0;
};

}  // namespace

Q_DECLARE_METATYPE(Fault)

class TestInterruptedChanges : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void recordsAndHistoryAgree_data();
    void recordsAndHistoryAgree();

private:
    bool onServer() const { return m_data->engine() == Engine::Server; }
    RecordStore& db() { return m_data->db(); }
    // The records the command works on; the victim's applicant.
    void prepare(const QString& command, int count, const QString& csvPath, QString* victim);
    // On the server: the victim's change waits at its commit for the lock holdKey.
    void holdVictimOnServer(const QString& victim, bool inStatement);
    bool readUntil(QByteArray* output, const QByteArray& text);
    // Walks the history of every record there is, was or might have been, and
    // compares it with the records and the bin.
    void checkAgreement(const QString& how, const QString& victim, QHash<qint64, Walk>* walks);

    std::unique_ptr<TestDatabase> m_data;
    QProcess m_child;
};

void TestInterruptedChanges::cleanup()
{
    if (m_child.state() != QProcess::NotRunning) {
        m_child.kill();
        m_child.waitForFinished(10000);
    }
    m_data.reset();
    if (!TestDatabase::server().isValid())
        TestDatabase::server().start();
}

void TestInterruptedChanges::recordsAndHistoryAgree_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("command");
    QTest::addColumn<Fault>("fault");
    const struct {
        Engine engine;
        const char* name;
        QList<std::pair<Fault, const char*>> faults;
    } engines[] = {
        {Engine::Embedded,
         "embedded",
         {{Fault::KilledInStatement, "killed in a statement"}, {Fault::Killed, "killed at a commit"}}},
        // A connection the server ends, or a server stopped, happens in team mode alone.
        {Engine::Server,
         "server",
         {{Fault::KilledInStatement, "killed in a statement"},
          {Fault::Killed, "killed at a commit"},
          {Fault::Ended, "connection ended"},
          {Fault::Stopped, "server stopped"}}},
    };
    for (const auto& engine : engines) {
        for (const char* command : {"save", "import", "undo", "delete", "restore", "version"}) {
            for (const auto& [fault, faultName] : engine.faults)
                QTest::addRow("%s: %s, %s", engine.name, command, faultName) << engine.engine << command << fault;
        }
    }
}

void TestInterruptedChanges::prepare(const QString& command, int count, const QString& csvPath, QString* victim)
{
    if (command == u"import" || command == u"undo") {
        QVERIFY(db().transaction([this] {
            for (int i = 0; i < importLines; i += 2) {
                if (!RecordStatements::insertRecord(db(), fixtureRecord(i).values()))
                    return false;
            }
            return true;
        }));
        QFile csv(csvPath);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        QVERIFY(csv.write(importFile()) > 0);
        // A stored applicant past the first group, that the import updates and the undo puts back.
        *victim = applicant(CsvImporter::groupLines + 200);
        return;
    }
    QList<qint64> ids;
    for (int i = 0; i < count; ++i) {
        const Record r = fixtureRecord(i);
        ids << m_data->add(r.addtime, r.zt, r.yys, r.yps, r.tel, r.msr, r.yndg, r.bs, r.yngs);
        QVERIFY(ids.last() > 0);
    }
    *victim = applicant(count / 2);
    if (command == u"restore") {
        const ChangeCommand::Scope named(ChangeCommand::remove);
        for (qint64 id : ids)
            QVERIFY(db().execute(QStringLiteral("delete from main_qvzt_com where id = ?"), {id}));
    } else if (command == u"version") {
        // A version to go back to: each record changed once in the editor.
        for (int i = 0; i < count; ++i) {
            Record changed = fixtureRecord(i);
            changed.bs = QStringLiteral("改过的备注%1").arg(i);
            changed.yndg = QStringLiteral("是");
            const ChangeCommand::Scope named(ChangeCommand::save);
            QCOMPARE(RecordSave::save(db(), EditorMode::Change, ids.at(i), changed), RecordSave::Outcome::Saved);
        }
    }
}

void TestInterruptedChanges::holdVictimOnServer(const QString& victim, bool inStatement)
{
    QVERIFY(
        db().execute(QStringLiteral("create function test_hold() returns trigger language plpgsql as $$"
                                    "declare hit boolean := false; begin "
                                    "if tg_op in ('UPDATE', 'DELETE') then hit := old.yps = tg_argv[0]; end if; "
                                    "if tg_op in ('INSERT', 'UPDATE') then hit := hit or new.yps = tg_argv[0]; end if; "
                                    "if hit then perform pg_advisory_xact_lock(%1); end if; return null; end$$")
                         .arg(holdKey)));
    // In the statement: after the history's trigger, whose name comes first.
    // Deferred: at the commit, after every statement of the change.
    const QString when = inStatement ? QStringLiteral("trigger test_hold after insert or update or delete")
                                     : QStringLiteral(
                                           "constraint trigger test_hold after insert or update or "
                                           "delete on main_qvzt_com deferrable initially deferred");
    QVERIFY2(db().execute(QStringLiteral("create %1 %2 for each row execute function test_hold('%3')")
                              .arg(when, inStatement ? QStringLiteral("on main_qvzt_com") : QString(), victim)),
             qPrintable(db().lastError()));
}

bool TestInterruptedChanges::readUntil(QByteArray* output, const QByteArray& text)
{
    const QDeadlineTimer deadline(30000);
    // A command that ended by itself never gets where it is waited for.
    while (!output->contains(text) && !output->contains("done") && !deadline.hasExpired()) {
        if (!m_child.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000))) &&
            m_child.state() != QProcess::Running)
            break;
        *output += m_child.readAllStandardOutput();
    }
    *output += m_child.readAllStandardOutput();
    return output->contains(text);
}

void TestInterruptedChanges::checkAgreement(const QString& how, const QString& victim, QHash<qint64, Walk>* walks)
{
    QHash<qint64, Record> stored;
    StoreRows rows = db().query(Records::selectRecords());
    while (rows.moveNext()) {
        const Record record = Records::read(rows);
        stored.insert(record.id, record);
    }
    QVERIFY2(!rows.failed(), qPrintable(db().lastError()));
    bool binRead = false;
    const QList<RecycleBin::Entry> bin = RecycleBin::entries(db(), &binRead);
    QVERIFY(binRead);
    qint64 highest = 0;
    for (const Record& record : stored)
        highest = qMax(highest, record.id);
    for (const RecycleBin::Entry& entry : bin)
        highest = qMax(highest, entry.record.id);

    // A change rolled back with its history kept would show under an id no
    // record holds now: every id up to past the last one a group could take.
    QHash<qint64, Record> beforeDeletion;  // by the deleting change
    for (qint64 id = 1; id <= highest + CsvImporter::groupLines; ++id) {
        const RecordHistory::Read history = RecordHistory::read(db(), id);
        QVERIFY2(history.ok, qPrintable(db().lastError()));
        // Newest first: walked from the oldest change on.
        Record state;
        state.id = id;
        Walk walk;
        for (qsizetype end = history.lines.size(); end > 0;) {
            qsizetype begin = end - 1;
            while (begin > 0 && history.lines.at(begin - 1).change == history.lines.at(end - 1).change)
                --begin;
            const Record before = state;
            for (qsizetype i = begin; i < end; ++i) {
                const RecordHistory::Line& line = history.lines.at(i);
                // Each change starts from what the one before left.
                QVERIFY2(state[line.field] == line.old,
                         qPrintable(QStringLiteral("record %1, change %2, %3: %4 before, the history says %5")
                                        .arg(id)
                                        .arg(line.change)
                                        .arg(RecordTable::column(line.field), state[line.field], line.old)));
                state[line.field] = line.now;
                walk.touchedVictim = walk.touchedVictim || line.old == victim || line.now == victim;
            }
            const RecordHistory::Line& first = history.lines.at(begin);
            if (first.how == how)
                ++walk.commandChanges;
            walk.deletedLast = state == nothing(id) && before != nothing(id);
            if (walk.deletedLast) {
                walk.lastDeletion = first.change;
                beforeDeletion.insert(first.change, before);
            }
            end = begin;
        }
        // What the history ends with is what is stored, or nothing.
        if (stored.contains(id))
            QCOMPARE(state, stored.value(id));
        else
            QVERIFY2(state == nothing(id), qPrintable(QStringLiteral("record %1 is gone, its history is not").arg(id)));
        // Never done twice.
        QVERIFY2(walk.commandChanges <= 1, qPrintable(QString::number(id)));
        if (!history.lines.isEmpty())
            walks->insert(id, walk);
    }
    // The bin holds exactly the records whose history ends in their deletion,
    // each as it was just before.
    QSet<qint64> binned;
    for (const RecycleBin::Entry& entry : bin) {
        QVERIFY2(!stored.contains(entry.record.id), qPrintable(QString::number(entry.record.id)));
        QVERIFY2(beforeDeletion.contains(entry.change), qPrintable(QString::number(entry.change)));
        QCOMPARE(entry.record, beforeDeletion.value(entry.change));
        QCOMPARE(walks->value(entry.record.id).lastDeletion, entry.change);
        binned.insert(entry.record.id);
    }
    for (auto walk = walks->cbegin(); walk != walks->cend(); ++walk) {
        if (walk->deletedLast)
            QVERIFY2(binned.contains(walk.key()), qPrintable(QString::number(walk.key())));
    }
}

void TestInterruptedChanges::recordsAndHistoryAgree()
{
    QFETCH(Engine, engine);
    QFETCH(QString, command);
    QFETCH(Fault, fault);
    m_data = std::make_unique<TestDatabase>(engine);
    QVERIFY2(m_data->isValid(), qPrintable(m_data->errorText()));
    db().settleIn();
    QTRY_VERIFY(db().isSettled());
    QTemporaryDir dir;
    const QString csvPath = dir.filePath(QStringLiteral("import.csv"));
    QString victim;
    prepare(command, records, csvPath, &victim);
    if (QTest::currentTestFailed())
        return;
    const bool inStatement = fault == Fault::KilledInStatement;
    if (onServer())
        holdVictimOnServer(victim, inStatement);
    if (QTest::currentTestFailed())
        return;

    m_child.start(QStringLiteral(CHANGE_CHILD),
                  {command, onServer() ? QStringLiteral("server") : QStringLiteral("file"), m_data->address(), victim,
                   inStatement ? QStringLiteral("statement") : QStringLiteral("commit"), csvPath});
    QVERIFY2(m_child.waitForStarted(), qPrintable(m_child.errorString()));
    QByteArray output;
    QVERIFY2(readUntil(&output, "ready"), output.constData());
    RecordStore holder;
    if (onServer()) {
        QVERIFY(m_data->connect(holder));
        QVERIFY(holder.execute(QStringLiteral("select pg_advisory_lock(?)"), {holdKey}));
    }
    m_child.write("\n");

    // The victim's change waits in its statement or at its commit.
    int held = 0;
    const auto waiting = [&holder] {
        StoreRows rows = holder.query(QStringLiteral("select pid from pg_locks where locktype = 'advisory' and "
                                                     "objid::bigint = ? and not granted"),
                                      {holdKey});
        return rows.moveNext() ? int(rows.integerAt(0)) : 0;
    };
    if (onServer())
        QTRY_VERIFY_WITH_TIMEOUT((held = waiting()) != 0, 30000);
    else
        QVERIFY2(readUntil(&output, "holding"), output.constData());
    const auto gone = [&holder, held] {
        return RecordStatements::countRows(
            holder, QStringLiteral("select pid from pg_stat_activity where pid = ?::integer"), {held});
    };

    switch (fault) {
        case Fault::KilledInStatement:
        case Fault::Killed:
            m_child.kill();
            QVERIFY(m_child.waitForFinished(10000));
            if (onServer()) {
                // What the server still runs for the killed program ends
                // before the records are read.
                QVERIFY(holder.execute(QStringLiteral("select pg_advisory_unlock(?)"), {holdKey}));
                QTRY_COMPARE_WITH_TIMEOUT(gone(), 0, 30000);
            }
            break;
        case Fault::Ended:
            QVERIFY(holder.execute(QStringLiteral("select pg_terminate_backend(?::integer)"), {held}));
            QTRY_COMPARE_WITH_TIMEOUT(gone(), 0, 30000);
            QVERIFY(holder.execute(QStringLiteral("select pg_advisory_unlock(?)"), {holdKey}));
            break;
        case Fault::Stopped:
            QVERIFY2(TestDatabase::server().stop(), qPrintable(TestDatabase::server().errorText()));
            QVERIFY2(TestDatabase::server().start(), qPrintable(TestDatabase::server().errorText()));
            break;
    }
    // What the program went on with once the server had ended its change.
    if (fault == Fault::Ended || fault == Fault::Stopped)
        QVERIFY2(readUntil(&output, "done"), output.constData());

    const QString how = QString::fromUtf8(commandName(command));
    QHash<qint64, Walk> walks;
    checkAgreement(how, victim, &walks);
    if (QTest::currentTestFailed())
        return;

    // The victim's change never came, unless the server was left to finish it
    // for a killed program. An import whose group could not be committed
    // applies its lines again one by one once the server is back: there the
    // victim's line may have come all the same, and what it said it did shows.
    const bool killed = fault == Fault::Killed || fault == Fault::KilledInStatement;
    const bool mayComeAgain = onServer() && (killed || command == u"import");
    int commandChanges = 0;
    int victims = 0;
    for (const Walk& walk : walks) {
        commandChanges += walk.commandChanges;
        if (walk.touchedVictim) {
            ++victims;
            if (!mayComeAgain)
                QCOMPARE(walk.commandChanges, 0);
        }
    }
    QCOMPARE(victims, 1);
    // The undo is one transaction, all of it or none; the others had done
    // some of their work.
    if (command == u"undo") {
        if (!mayComeAgain)
            QCOMPARE(commandChanges, 0);
        else
            QVERIFY2(commandChanges == 0 || commandChanges == importLines, qPrintable(QString::number(commandChanges)));
    } else {
        QVERIFY(commandChanges > 0);
    }

    // What the program said it did is what it did.
    if (killed)
        return;
    if (command == u"import") {
        const int at = output.indexOf("imported ");
        QVERIFY2(at >= 0, output.constData());
        const QList<QByteArray> said = output.mid(at).split('\n').first().split(' ');
        QCOMPARE(said.size(), 5);
        QCOMPARE(said.at(4).toInt() == 0, said.at(1).toInt() == int(CsvImporter::Result::Applied));
        QCOMPARE(said.at(2).toInt() + said.at(3).toInt(), commandChanges);
    } else if (command == u"undo") {
        QVERIFY2(output.contains("undo failed"), output.constData());
    } else {
        int said = 0;
        for (const QByteArray& line : output.split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() != 2 || (fields.first() != "ok" && fields.first() != "failed"))
                continue;
            ++said;
            const Walk walk = walks.value(fields.at(1).toLongLong());
            QCOMPARE(walk.commandChanges, fields.first() == "ok" ? 1 : 0);
            if (walk.touchedVictim)
                QCOMPARE(fields.first(), QByteArray("failed"));
        }
        QCOMPARE(said, records);
    }
    m_child.write("\n");
    QVERIFY(m_child.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestInterruptedChanges)
#include "tst_InterruptedChanges.moc"
