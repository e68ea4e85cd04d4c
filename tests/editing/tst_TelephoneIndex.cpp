#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThread>

#include "Accessibility.h"
#include "EditorPlaces.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "browser/RecordBrowser.h"
#include "editing/DuplicateHint.h"
#include "editing/DuplicateWatcher.h"
#include "editing/RecordEditor.h"
#include "editing/TelephoneIndex.h"
#include "editing/TelephoneNumber.h"
#include "editing/ValueListFiles.h"
#include "common/Clock.h"

// The in-memory look-up of records by normalised telephone number: built at
// start, kept current by every write on the connection, shown in the editor.
class TestTelephoneIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void findsRecordsWrittenDifferently();
    void emptyUntilBuilt();
    void seesInsertsUpdatesAndDeletes();
    void seesWritesFromAnotherThread();
    void seesUpdatesOfRecordsApart_data();
    void seesUpdatesOfRecordsApart();
    void excludesTheRecordBeingChanged();
    void recordsOfAnyId_data();
    void recordsOfAnyId();
    void numbersSharingTheTableKeyToldApart();
    void hintText_data();
    void hintText();
    void editorShowsHintWithoutMovingControls();
    void hintNeverBlocksSaving();
    void mainWindowEditorsCarryTheHint();

private:
    // Made anew by init() and deleted by cleanup(). Indexes, editors and windows in the tests
    // refer to its connection, so they are locals that end with the test function, before
    // cleanup() runs.
    TestDatabase* m_data = nullptr;
};

void TestTelephoneIndex::init()
{
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    m_data = new TestDatabase;
    QVERIFY(m_data->isValid());
    // The first two records hold one number in two spellings, so a look-up of 13800138000 finds
    // both. The third has a null flag and the fourth an empty number, the two edge cases for the
    // hint's wording and the entry count. Tests rely on ids following this order: 1 for 张三, 2 for
    // 李四.
    m_data->add("2024-03-05", "张三", "138 0013 8000", "是");
    m_data->add("2024-03-01", "李四", "+86-138-0013-8000", "否");
    m_data->add("2024-02-01", "王五", "13900139000", QVariant());
    m_data->add("2024-02-02", "赵六", QString());
}

void TestTelephoneIndex::cleanup()
{
    delete m_data;
    m_data = nullptr;
    Clock::unpin();
}

void TestTelephoneIndex::findsRecordsWrittenDifferently()
{
    TelephoneIndex index(m_data->db());
    index.start();
    index.waitForWorker();
    QVERIFY(index.isReady());
    QCOMPARE(index.entryCount(), 3);  // the record without a number has no entry

    // The query itself is written in a third way, with a 00 prefix, full-width digits and a space.
    // It matches only if stored numbers and typed ones are normalised by the same rules.
    const TelephoneIndex::Result found = index.lookup(QStringLiteral("００８６ 13800138000"));
    QCOMPARE(found.total, 2);
    QCOMPARE(found.matches.size(), 2);
    // Newest date first.
    QCOMPARE(found.matches[0].applicant, QStringLiteral("张三"));
    QCOMPARE(found.matches[0].date, QStringLiteral("2024-03-05"));
    QCOMPARE(found.matches[1].applicant, QStringLiteral("李四"));
    QCOMPARE(index.lookup(QStringLiteral("13800138001")).total, 0);
    // An empty number matches nothing, although 赵六 is stored with one; otherwise a blank field
    // would report every record without a telephone.
    QCOMPARE(index.lookup(QString()).total, 0);
}

void TestTelephoneIndex::emptyUntilBuilt()
{
    TelephoneIndex index(m_data->db());
    // Asking before start() is allowed and answers with nothing instead of waiting for the table.
    QCOMPARE(index.lookup(QStringLiteral("13800138000")).total, 0);
    index.start();
    index.waitForWorker();
    QCOMPARE(index.lookup(QStringLiteral("13800138000")).total, 2);
}

void TestTelephoneIndex::seesInsertsUpdatesAndDeletes()
{
    TelephoneIndex index(m_data->db());
    index.start();
    index.waitForWorker();

    // No waitForWorker() after this write: the very next look-up must already count the third
    // record.
    const qint64 added = m_data->add("2024-03-06", "孙七", "13800138000");
    QCOMPARE(index.lookup(QStringLiteral("13800138000")).total, 3);

    // A changed number leaves the old one and is found under the new.
    QVERIFY(m_data->db().execute(QStringLiteral("update main_qvzt_com set tel = ? where id = ?"),
                                 {QStringLiteral("139-0013-9000"), added}));
    QCOMPARE(index.lookup(QStringLiteral("13800138000")).total, 2);
    // The new spelling joins 王五 under 13900139000. 孙七 comes first because 2024-03-06 is later than
    // 2024-02-01.
    const TelephoneIndex::Result moved = index.lookup(QStringLiteral("13900139000"));
    QCOMPARE(moved.total, 2);
    QCOMPARE(moved.matches[0].applicant, QStringLiteral("孙七"));

    QVERIFY(m_data->db().execute(QStringLiteral("delete from main_qvzt_com where yps = ?"), {QStringLiteral("张三")}));
    const TelephoneIndex::Result left = index.lookup(QStringLiteral("13800138000"));
    QCOMPARE(left.total, 1);
    QCOMPARE(left.matches[0].applicant, QStringLiteral("李四"));
    // The swept entry is gone for good, not only hidden.
    QCOMPARE(index.entryCount(), 3);
}

void TestTelephoneIndex::seesWritesFromAnotherThread()
{
    TelephoneIndex index(m_data->db());
    index.start();
    index.waitForWorker();
    // As the import writes: on its own thread, many rows one after another.
    QThread* writer = QThread::create([this] {
        for (int i = 0; i < 200; ++i)
            m_data->add("2024-04-01", QStringLiteral("批量%1").arg(i), QStringLiteral("13700%1").arg(i % 2));
    });
    writer->start();
    // wait() blocks this thread without running its event loop, so the look-ups below cannot
    // depend on events queued to it during the writes.
    QVERIFY(writer->wait(30000));
    delete writer;
    // i % 2 splits the 200 rows evenly between 137000 and 137001, 100 each. The total counts them
    // all, while the matches handed back stop at three.
    QCOMPARE(index.lookup(QStringLiteral("137000")).total, 100);
    QCOMPARE(index.lookup(QStringLiteral("137001")).total, 100);
    QCOMPARE(index.lookup(QStringLiteral("137001")).matches.size(), 3);
}

void TestTelephoneIndex::seesUpdatesOfRecordsApart_data()
{
    QTest::addColumn<int>("updated");
    QTest::addColumn<int>("step");  // between the ids of the updated records
    QTest::newRow("one record") << 1 << 2;
    QTest::newRow("a few apart") << 3 << 2;
    QTest::newRow("many apart, in several reads") << 70 << 3;
    QTest::newRow("a run beside them") << 40 << 1;
}

void TestTelephoneIndex::seesUpdatesOfRecordsApart()
{
    // An import updates stored records spread over the table; the worker reads
    // them again in a few statements, and none may be left out.
    QFETCH(int, updated);
    QFETCH(int, step);
    QList<qint64> ids;
    for (int i = 0; i < updated * step; ++i)
        ids.append(m_data->add("2024-04-01", QStringLiteral("旧%1").arg(i),
                               QStringLiteral("136%1").arg(i, 8, 10, QLatin1Char('0'))));
    TelephoneIndex index(m_data->db());
    index.start();
    index.waitForWorker();
    const int before = index.entryCount();
    for (int i = 0; i < updated; ++i)
        QVERIFY(m_data->db().execute(QStringLiteral("update main_qvzt_com set tel = ? where id = ?"),
                                     {QStringLiteral("135%1").arg(i, 8, 10, QLatin1Char('0')), ids[i * step]}));
    index.waitForWorker();
    QCOMPARE(index.entryCount(), before + updated);  // the old numbers are swept at look-up
    for (int i = 0; i < updated; ++i) {
        const TelephoneIndex::Result found = index.lookup(QStringLiteral("135%1").arg(i, 8, 10, QLatin1Char('0')));
        QCOMPARE(found.total, 1);
        QCOMPARE(found.matches[0].id, ids[i * step]);
    }
}

void TestTelephoneIndex::recordsOfAnyId_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<bool>("beforeBuild");
    for (const bool before : {true, false}) {
        const char* when = before ? "stored before the build" : "written after it";
        QTest::addRow("highest id of 32 bits, %s", when) << qint64(4294967295LL) << before;
        QTest::addRow("first id past 32 bits, %s", when) << qint64(4294967296LL) << before;
        QTest::addRow("id of 53 bits, %s", when) << qint64(9007199254740993LL) << before;
        QTest::addRow("negative id, %s", when) << qint64(-7) << before;
    }
}

void TestTelephoneIndex::recordsOfAnyId()
{
    // Ids given by hand, as another program may have: each is found, follows
    // its number and is swept once deleted, like any other.
    QFETCH(qint64, id);
    QFETCH(bool, beforeBuild);
    const auto addWithId = [&] {
        return m_data->db().execute(
            QStringLiteral("insert into main_qvzt_com (id, addtime, yps, tel) values (?, ?, ?, ?)"),
            {id, QStringLiteral("2024-03-09"), QStringLiteral("钱八"), QStringLiteral("13800138000")});
    };
    if (beforeBuild)
        QVERIFY(addWithId());
    TelephoneIndex index(m_data->db());
    index.start();
    index.waitForWorker();
    if (!beforeBuild)
        QVERIFY(addWithId());

    const TelephoneIndex::Result found = index.lookup(QStringLiteral("13800138000"));
    QCOMPARE(found.total, 3);
    QCOMPARE(found.matches[0].id, id);
    QCOMPARE(found.matches[0].applicant, QStringLiteral("钱八"));
    QCOMPARE(index.lookup(QStringLiteral("13800138000"), id).total, 2);

    QVERIFY(m_data->db().execute(QStringLiteral("update main_qvzt_com set tel = ? where id = ?"),
                                 {QStringLiteral("13600136000"), id}));
    QCOMPARE(index.lookup(QStringLiteral("13800138000")).total, 2);
    const TelephoneIndex::Result moved = index.lookup(QStringLiteral("13600136000"));
    QCOMPARE(moved.total, 1);
    QCOMPARE(moved.matches[0].id, id);

    QVERIFY(m_data->db().execute(QStringLiteral("delete from main_qvzt_com where id = ?"), {id}));
    QCOMPARE(index.lookup(QStringLiteral("13600136000")).total, 0);
    QCOMPARE(index.entryCount(), 3);
}

void TestTelephoneIndex::numbersSharingTheTableKeyToldApart()
{
    // Two numbers whose keys share the table's 32 bits: each look-up finds
    // only its own record, and sweeping one's deleted record keeps the other's.
    QHash<quint32, QString> seen;
    QString first;
    QString second;
    for (int i = 0; first.isEmpty() && i < 10000000; ++i) {
        const QString number = QStringLiteral("15%1").arg(i, 9, 10, QLatin1Char('0'));
        const quint32 tableKey = TelephoneIndex::tableKey(TelephoneNumber::key(number));
        const auto earlier = seen.constFind(tableKey);
        if (earlier != seen.constEnd() && TelephoneNumber::key(*earlier) != TelephoneNumber::key(number)) {
            first = *earlier;
            second = number;
        }
        seen.insert(tableKey, number);
    }
    QVERIFY(!first.isEmpty());
    const qint64 firstId = m_data->add("2024-03-07", "周九", first);
    TelephoneIndex index(m_data->db());
    index.start();
    index.waitForWorker();
    const qint64 secondId = m_data->add("2024-03-08", "吴十", second);

    const TelephoneIndex::Result ofFirst = index.lookup(first);
    QCOMPARE(ofFirst.total, 1);
    QCOMPARE(ofFirst.matches[0].id, firstId);
    const TelephoneIndex::Result ofSecond = index.lookup(second);
    QCOMPARE(ofSecond.total, 1);
    QCOMPARE(ofSecond.matches[0].id, secondId);

    QVERIFY(m_data->db().execute(QStringLiteral("delete from main_qvzt_com where id = ?"), {firstId}));
    QCOMPARE(index.lookup(first).total, 0);
    QCOMPARE(index.lookup(second).total, 1);
    QCOMPARE(index.entryCount(), 4);
}

void TestTelephoneIndex::excludesTheRecordBeingChanged()
{
    TelephoneIndex index(m_data->db());
    index.start();
    index.waitForWorker();
    // The second argument is the id to leave out, so a record being changed is not reported as a
    // duplicate of itself. Of ids 1 and 2 only 2 remains, and the total drops with it.
    const TelephoneIndex::Result found = index.lookup(QStringLiteral("13800138000"), 1);
    QCOMPARE(found.total, 1);
    QCOMPARE(found.matches[0].id, qint64(2));
}

void TestTelephoneIndex::hintText_data()
{
    using Match = TelephoneIndex::Match;
    QTest::addColumn<QList<Match>>("matches");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("text");

    const Match arrived{1, QStringLiteral("张三"), QStringLiteral("2024-03-05"), QStringLiteral("是")};
    const Match notArrived{2, QStringLiteral("李四"), QStringLiteral("2024-03-01"), QStringLiteral("否")};
    const Match unknown{3, QStringLiteral("王五"), QStringLiteral("2024-02-01"), QString()};
    QTest::newRow("none") << QList<Match>{} << 0 << QString();
    QTest::newRow("one arrived") << QList<Match>{arrived} << 1 << QStringLiteral("已有：张三 2024-03-05 已到岗");
    QTest::newRow("empty flag is not arrived")
        << QList<Match>{unknown} << 1 << QStringLiteral("已有：王五 2024-02-01 未到岗");
    QTest::newRow("three of three") << QList<Match>{arrived, notArrived, unknown} << 3
                                    << QStringLiteral(
                                           "已有：张三 2024-03-05 已到岗；李四 2024-03-01 未到岗；"
                                           "王五 2024-02-01 未到岗");
    // The total exceeds the matches listed, which adds 等5条 at the end; with three of three nothing
    // is added.
    QTest::newRow("three of five") << QList<Match>{arrived, notArrived, unknown} << 5
                                   << QStringLiteral(
                                          "已有：张三 2024-03-05 已到岗；李四 2024-03-01 未到岗；"
                                          "王五 2024-02-01 未到岗 等5条");
}

void TestTelephoneIndex::hintText()
{
    QFETCH(QList<TelephoneIndex::Match>, matches);
    QFETCH(int, total);
    TelephoneIndex::Result found;
    found.matches = matches;
    found.total = total;
    QTEST(DuplicateHint::text(found), "text");
}

void TestTelephoneIndex::editorShowsHintWithoutMovingControls()
{
    TelephoneIndex index(m_data->db());
    index.start();
    index.waitForWorker();
    ScriptedPrompts prompts;
    EditorInput input;
    ValueListFiles lists(m_data->programDir());
    RecordEditor editor(m_data->db(), prompts, lists, input, {});
    const QMap<QString, QRect> before = EditorPlaces::of(&editor);

    auto* watcher = new DuplicateWatcher(&editor, index, 0);
    editor.show();
    QLabel* hint = watcher->hintLabel();
    QVERIFY(!hint->isVisible());

    auto* tel = editor.findChild<QLineEdit*>(QStringLiteral("编辑框2"));
    tel->setText(QStringLiteral("138-0013-8000"));
    QVERIFY(hint->isVisible());
    // Named by its whole text, though the line shown is cut to the room it has.
    const QString line = QStringLiteral("已有：张三 2024-03-05 已到岗；李四 2024-03-01 未到岗");
    QCOMPARE(hint->text(), line);
    QCOMPARE(accessibleName(hint), line);
    QVERIFY(hint->fontMetrics().horizontalAdvance(line) > hint->contentsRect().width());
    tel->setText(QStringLiteral("13800138001"));
    QVERIFY(!hint->isVisible());

    QCOMPARE(EditorPlaces::movedOrCovered(&editor, before, hint), QString());
}

void TestTelephoneIndex::hintNeverBlocksSaving()
{
    TelephoneIndex index(m_data->db());
    index.start();
    index.waitForWorker();
    ScriptedPrompts prompts;
    EditorInput input;
    ValueListFiles lists(m_data->programDir());
    RecordEditor editor(m_data->db(), prompts, lists, input, {});
    new DuplicateWatcher(&editor, index, 0);
    editor.findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("新人"));
    editor.findChild<QLineEdit*>(QStringLiteral("编辑框2"))->setText(QStringLiteral("13800138000"));
    editor.save();
    // Saving goes on after save() returns, so the outcome is read only once the editor has stopped
    // saving.
    QTRY_VERIFY(!editor.isSaving());
    QCOMPARE(prompts.messages(), QStringList{QStringLiteral("保存成功！")});
    QCOMPARE(m_data->count(), 5);
    // 张三, 李四 and the record just saved: the duplicate was stored and indexed like any other.
    QCOMPARE(index.lookup(QStringLiteral("13800138000")).total, 3);
}

void TestTelephoneIndex::mainWindowEditorsCarryTheHint()
{
    ScriptedPrompts prompts;
    WindowFixture program(m_data->db(), prompts, m_data->programDir());
    QVERIFY(program.open());
    QVERIFY(program.waitIdle());
    MainWindow& window = program.window();
    QString shown;
    // Set up before the button is triggered, because the editor it acts on is modal and opens only
    // then.
    whenModal<RecordEditor>([&](RecordEditor* editor) {
        auto* hint = editor->findChild<QLabel*>(QStringLiteral("duplicateHint"));
        QVERIFY(hint);
        auto* tel = editor->findChild<QLineEdit*>(QStringLiteral("编辑框2"));
        // The table is built on a worker after start; typing again shows it once ready.
        QTRY_VERIFY_WITH_TIMEOUT(
            (tel->setText(QString()), tel->setText(QStringLiteral("13900139000")), hint->isVisible()), 10000);
        // Copied out while the editor is still open, as the label goes away with it. The
        // comparison after the trigger polls, since this may be filled in later.
        shown = accessibleName(hint);
    });
    window.triggerToolbarButton(MainWindow::AddButton);
    QTRY_COMPARE_WITH_TIMEOUT(shown, QStringLiteral("已有：王五 2024-02-01 未到岗"), 15000);
}

QTEST_MAIN(TestTelephoneIndex)
#include "tst_TelephoneIndex.moc"
