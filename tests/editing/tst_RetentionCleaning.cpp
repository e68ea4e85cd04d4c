#include <QDir>
#include <QDirIterator>
#include <QTest>
#include <atomic>
#include <memory>

#include "HistoryFieldRows.h"
#include "FileBytes.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "common/Clock.h"
#include "editing/AutoBackup.h"
#include "editing/AutoBackupPolicy.h"
#include "editing/BackupName.h"
#include "editing/RetentionCleaning.h"
#include "records/RecycleBin.h"
#include "stats/Effectiveness.h"
#include "store/ChangeCommand.h"

using Engine = TestDatabase::Engine;

namespace {

constexpr int months = 24;
const QDate today(2025, 6, 15);
constexpr int expiredCount = 40;
constexpr int keptCount = 25;

// Values unique enough that a search of raw bytes finds only them.
QString nameOf(bool expired, int i)
{
    return QStringLiteral("%1XQ%2Z").arg(expired ? QStringLiteral("旧甲") : QStringLiteral("新乙")).arg(i, 3, 10,
                                                                                                      QLatin1Char('0'));
}

QString telOf(bool expired, int i)
{
    return QStringLiteral("13%1%2").arg(expired ? 8 : 9).arg(50000000 + i);
}

QString remarkOf(bool expired, int i)
{
    return QStringLiteral("备注RQ%1%2W").arg(expired ? QStringLiteral("旧") : QStringLiteral("新")).arg(i);
}

// Every statistic the program draws from the records, as its files hold them.
QByteArray figures(RecordStore& db)
{
    QByteArray all;
    for (auto grouping :
         {Effectiveness::Grouping::Inviter, Effectiveness::Grouping::Interviewer, Effectiveness::Grouping::Entity}) {
        const Effectiveness::Table table = Effectiveness::count(db, QDate(2000, 1, 1), QDate(2030, 12, 31), grouping);
        all += table.opened ? Effectiveness::csvBytes(table, grouping) : QByteArray("failed");
    }
    return all;
}

// Paths of files under folder holding any of the values (UTF-8), but not under skip.
QStringList filesHolding(const QString& folder, const QStringList& values, const QString& skip = QString())
{
    QStringList holding;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!skip.isEmpty() && QFileInfo(path).absolutePath() == QFileInfo(skip).absoluteFilePath())
            continue;
        const QByteArray bytes = readAll(path);
        for (const QString& value : values) {
            if (bytes.contains(value.toUtf8())) {
                holding << path + QStringLiteral(": ") + value;
                break;
            }
        }
    }
    return holding;
}

}  // namespace

// 清理过期信息 beneath the window: the records past the period lose their
// personal values where they stand, with their history, the recycle bin and
// the automatic backups, and nothing of those values is left in the folder;
// every figure stays. On both engines.
class TestRetentionCleaning : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void surveyCountsByEntity();
    void cleansAndKeepsEveryFigure();
    void historyAndBinLoseTheValues();
    void noFileKeepsACleanedValue();
    void cancelLeavesEveryRecordWhole();

private:
    bool onServer() const { return m_engine == Engine::Server; }
    RecordStore& db() { return m_data->db(); }
    QDate cutoff() const { return ExpiredRecords::cutoff(today, months); }
    RetentionCleaning::Outcome clean(const std::function<void(qint64, qint64)>& progress = {},
                                     std::atomic_bool* cancel = nullptr);
    QStringList expiredValues() const;

    Engine m_engine = Engine::Embedded;
    std::unique_ptr<TestDatabase> m_data;
};

void TestRetentionCleaning::initTestCase_data()
{
    TestDatabase::addEngineRows();
}

void TestRetentionCleaning::init()
{
    QFETCH_GLOBAL(Engine, engine);
    m_engine = engine;
    Clock::pin(QDateTime(today, QTime(9, 0)));
    m_data = std::make_unique<TestDatabase>(engine);
    QVERIFY2(m_data->isValid(), qPrintable(m_data->errorText()));
    // As the program works on its file: the log, the history of every change.
    db().settleIn();
    QTRY_VERIFY(db().isSettled());
    const QStringList subjects = {QStringLiteral("主体甲"), QStringLiteral("主体乙"), QString()};
    for (int i = 0; i < expiredCount + keptCount; ++i) {
        const bool expired = i < expiredCount;
        const int n = expired ? i : i - expiredCount;
        // Expired ones up to the day before the cut-off, kept ones from it on.
        const QDate date = expired ? cutoff().addDays(-1 - 29 * n) : cutoff().addDays(3 * n);
        QVERIFY(m_data->add(date.toString(QStringLiteral("yyyy-MM-dd")), subjects.at(i % 3),
                            QStringLiteral("邀约%1").arg(i % 4), nameOf(expired, n), telOf(expired, n),
                            QStringLiteral("面试%1").arg(i % 2), i % 3 ? QStringLiteral("是") : QStringLiteral("否"),
                            remarkOf(expired, n), i % 5 ? QStringLiteral("否") : QStringLiteral("是")) > 0);
    }
    // A history to clean: a name changed, a remark changed, deletes.
    ChangeCommand::Scope save(ChangeCommand::save);
    QVERIFY(db().execute(QStringLiteral("update main_qvzt_com set yps = ?, bs = ? where yps = ?"),
                         {nameOf(true, 90), remarkOf(true, 91), nameOf(true, 1)}));
    QVERIFY(db().execute(QStringLiteral("delete from main_qvzt_com where yps = ?"), {nameOf(true, 5)}));
    QVERIFY(db().execute(QStringLiteral("delete from main_qvzt_com where yps = ?"), {nameOf(false, 5)}));
}

void TestRetentionCleaning::cleanup()
{
    m_data.reset();
    Clock::unpin();
}

QStringList TestRetentionCleaning::expiredValues() const
{
    QStringList values;
    for (int i = 0; i < expiredCount; ++i)
        values << nameOf(true, i) << telOf(true, i) << remarkOf(true, i);
    values << nameOf(true, 90) << remarkOf(true, 91);
    return values;
}

RetentionCleaning::Outcome TestRetentionCleaning::clean(const std::function<void(qint64, qint64)>& progress,
                                                        std::atomic_bool* cancel)
{
    std::atomic_bool never{false};
    const ExpiredRecords::Survey survey = ExpiredRecords::survey(db(), cutoff());
    return RetentionCleaning::run(db(), m_data->programDir(), cutoff(), survey, cancel ? *cancel : never, progress);
}

void TestRetentionCleaning::surveyCountsByEntity()
{
    const ExpiredRecords::Survey survey = ExpiredRecords::survey(db(), cutoff());
    QVERIFY(survey.ok);
    // One expired record was deleted.
    QCOMPARE(survey.records, qint64(expiredCount - 1));
    qint64 sum = 0;
    for (const ExpiredRecords::Group& group : survey.groups) {
        sum += group.records;
        QCOMPARE(group.records, qint64(m_data->count(QStringLiteral("coalesce(zt, '') = ? and addtime < ?"),
                                                     {group.subject, cutoff().toString(Qt::ISODate)})));
        StoreRows oldest = db().query(QStringLiteral("select min(addtime) as d from main_qvzt_com where "
                                                     "coalesce(zt, '') = ?"),
                                      {group.subject});
        QVERIFY(oldest.moveNext());
        QCOMPARE(group.oldest, oldest.readText(u"d"));
    }
    QCOMPARE(sum, survey.records);
    QCOMPARE(survey.groups.size(), 3);
    // Oldest first.
    for (qsizetype i = 1; i < survey.groups.size(); ++i)
        QVERIFY(survey.groups.at(i - 1).oldest <= survey.groups.at(i).oldest);

    // Cleaned ones are not past the period any more.
    QVERIFY(!clean().failed);
    const ExpiredRecords::Survey after = ExpiredRecords::survey(db(), cutoff());
    QVERIFY(after.ok);
    QCOMPARE(after.records, qint64(0));
}

void TestRetentionCleaning::cleansAndKeepsEveryFigure()
{
    const QByteArray before = figures(db());
    StoreRows keptBefore = db().query(
        QStringLiteral("select id, addtime, zt, yys, yps, tel, msr, yndg, bs, yngs from main_qvzt_com "
                       "where addtime >= ? order by id"),
        {cutoff().toString(Qt::ISODate)});
    QStringList keptRows;
    while (keptBefore.moveNext())
        keptRows << keptBefore.readText(u"yps") + keptBefore.readText(u"tel") + keptBefore.readText(u"bs");

    const RetentionCleaning::Outcome outcome = clean();
    QVERIFY(!outcome.failed);
    QVERIFY(!outcome.cancelled);
    QVERIFY(outcome.erased);
    QCOMPARE(outcome.cleaned, qint64(expiredCount - 1));

    QCOMPARE(figures(db()), before);
    QCOMPARE(m_data->count(QStringLiteral("addtime < ?"), {cutoff().toString(Qt::ISODate)}), expiredCount - 1);
    QCOMPARE(m_data->count(QStringLiteral("addtime < ? and yps = ? and tel = '' and bs = ''"),
                           {cutoff().toString(Qt::ISODate), QStringLiteral("（已清理）")}),
             expiredCount - 1);
    // What is not personal stays: the 面试人, 邀约者 and flags were counted above.
    QCOMPARE(m_data->count(QStringLiteral("addtime < ? and msr like '面试%' and yys like '邀约%'"),
                           {cutoff().toString(Qt::ISODate)}),
             expiredCount - 1);
    StoreRows keptAfter = db().query(
        QStringLiteral("select yps, tel, bs from main_qvzt_com where addtime >= ? order by id"),
        {cutoff().toString(Qt::ISODate)});
    QStringList keptNow;
    while (keptAfter.moveNext())
        keptNow << keptAfter.readText(u"yps") + keptAfter.readText(u"tel") + keptAfter.readText(u"bs");
    QCOMPARE(keptNow, keptRows);
    QCOMPARE(keptNow.size(), keptCount - 1);
}

void TestRetentionCleaning::historyAndBinLoseTheValues()
{
    const int changesBefore = [this] {
        StoreRows rows = db().query(QStringLiteral("select count(*) as n from tarsin_history"));
        return rows.moveNext() ? int(rows.readInteger(u"n")) : -1;
    }();
    QVERIFY(!clean().failed);

    // No history value is an expired one; the kept ones' history is whole.
    StoreRows fields = db().query(QStringLiteral("select coalesce(f.old, '') as old, coalesce(f.new, '') as new "
                                                 "from %1 f")
                                      .arg(historyFieldRows(db().dialect())));
    const QStringList expired = expiredValues();
    int keptValues = 0;
    while (fields.moveNext()) {
        for (const QString& value : {fields.readText(u"old"), fields.readText(u"new")}) {
            QVERIFY2(!expired.contains(value), qPrintable(value));
            keptValues += value.startsWith(QStringLiteral("新乙XQ")) ? 1 : 0;
        }
    }
    QVERIFY(keptValues >= keptCount);

    // The cleaning recorded: one 清理 change per record, without the old values.
    StoreRows cleanings = db().query(
        QStringLiteral("select count(distinct h.id) as changes, count(f.old) as olds from tarsin_history h "
                       "left join %1 f on f.change = h.id where h.how = ?")
            .arg(historyFieldRows(db().dialect())),
        {QStringLiteral("清理")});
    QVERIFY(cleanings.moveNext());
    QCOMPARE(cleanings.readInteger(u"changes"), qint64(expiredCount - 1));
    QCOMPARE(cleanings.readInteger(u"olds"), qint64(0));
    StoreRows all = db().query(QStringLiteral("select count(*) as n from tarsin_history"));
    QVERIFY(all.moveNext());
    QCOMPARE(all.readInteger(u"n"), qint64(changesBefore + expiredCount - 1));

    // The bin: the expired record's entry is cleaned, the kept one's is whole.
    bool ok = false;
    const QList<RecycleBin::Entry> entries = RecycleBin::entries(db(), &ok);
    QVERIFY(ok);
    QCOMPARE(entries.size(), 2);
    QStringList names;
    for (const RecycleBin::Entry& entry : entries) {
        names << entry.record.yps;
        if (entry.record.yps == QStringLiteral("（已清理）")) {
            QCOMPARE(entry.record.tel, QString());
            QCOMPARE(entry.record.bs, QString());
            QVERIFY(!entry.record.addtime.isEmpty());
        }
    }
    QStringList expected = {QStringLiteral("（已清理）"), nameOf(false, 5)};
    names.sort();
    expected.sort();
    QCOMPARE(names, expected);
}

void TestRetentionCleaning::noFileKeepsACleanedValue()
{
    // An automatic backup and a manual one, both holding the values.
    ScriptedPrompts prompts;
    AutoBackup backup(db(), prompts, m_data->programDir());
    QCOMPARE(backup.take(), AutoBackup::Outcome::Taken);
    const QString manualFolder = BackupName::folder(m_data->programDir());
    QVERIFY(QDir().mkpath(manualFolder));
    const QString manual = QDir(manualFolder).filePath(QStringLiteral("招聘信息管理_20250101.qvzt"));
    QVERIFY(db().backupTo(manual));
    const QStringList values = expiredValues();
    QVERIFY(!filesHolding(m_data->programDir(), values, manualFolder).isEmpty());

    const RetentionCleaning::Outcome outcome = clean();
    QVERIFY(!outcome.failed);
    QVERIFY(outcome.erased);
    QCOMPARE(outcome.backups.cleaned + outcome.backups.deleted, 1);
    QCOMPARE(outcome.backups.manualBackups, QStringList{QFileInfo(manual).fileName()});

    // Every file, the log and the index beside the database, the automatic backup.
    const QStringList holding = filesHolding(m_data->programDir(), values, manualFolder);
    QVERIFY2(holding.isEmpty(), qPrintable(holding.join(QLatin1Char('\n'))));
    // The manual backup is the user's, untouched.
    QVERIFY(readAll(manual).contains(nameOf(true, 3).toUtf8()));
    // The cleaned automatic backup still opens with every record.
    const QStringList kept = QDir(AutoBackupPolicy::folder(m_data->programDir())).entryList({QStringLiteral("*.qvzt")});
    if (outcome.backups.cleaned == 1) {
        QCOMPARE(kept.size(), 1);
        RecordStore copy;
        QVERIFY(copy.open(QDir(AutoBackupPolicy::folder(m_data->programDir())).filePath(kept.first()), false));
        QCOMPARE(copy.recordCount(), qint64(expiredCount + keptCount - 2));
        QCOMPARE(ExpiredRecords::survey(copy, cutoff()).records, qint64(0));
    }
}

void TestRetentionCleaning::cancelLeavesEveryRecordWhole()
{
    // Enough ids for several runs: the cancel comes after the first.
    ChangeCommand::Scope save(ChangeCommand::save);
    // One statement: a row at a time would take the server most of a minute.
    QVERIFY2(db().execute(QStringLiteral("with recursive n (i) as (select 1 union all select i + 1 from n where i < ?) "
                                         "insert into main_qvzt_com (addtime, zt, yps, tel, yndg, yngs) "
                                         "select '2020-01-01', '主体甲', '填充XQ', cast(i as text), '否', '否' from n"),
                          {qint64(RetentionCleaning::idsPerRun * 2)}),
             qPrintable(db().lastError()));
    const QByteArray before = figures(db());
    const int expired = m_data->count(QStringLiteral("addtime < ?"), {cutoff().toString(Qt::ISODate)});
    std::atomic_bool cancel{false};
    int runs = 0;
    const RetentionCleaning::Outcome outcome = clean(
        [&](qint64, qint64) {
            ++runs;
            cancel.store(true);
        },
        &cancel);
    QVERIFY(outcome.cancelled);
    QCOMPARE(runs, 1);
    QVERIFY(outcome.erased);
    QVERIFY(outcome.cleaned > 0);
    QVERIFY(outcome.cleaned < expired);

    // Every record is either cleaned whole or as it was, and the history says
    // which: one 清理 change for each cleaned record, none for the others.
    const int cleanedNow = m_data->count(QStringLiteral("yps = ?"), {QStringLiteral("（已清理）")});
    QCOMPARE(qint64(cleanedNow), outcome.cleaned);
    QCOMPARE(m_data->count(QStringLiteral("yps = ? and (tel <> '' or bs <> '')"), {QStringLiteral("（已清理）")}), 0);
    // Closed before the next run, whose erasure would wait for their reads.
    {
        StoreRows recorded = db().query(
            QStringLiteral("select count(*) as n from tarsin_history h join main_qvzt_com r on r.id = h.record "
                           "where h.how = ? and r.yps = ?"),
            {QStringLiteral("清理"), QStringLiteral("（已清理）")});
        QVERIFY(recorded.moveNext());
        QCOMPARE(recorded.readInteger(u"n"), outcome.cleaned);
        StoreRows stray = db().query(QStringLiteral("select count(*) as n from tarsin_history h join main_qvzt_com r on "
                                                    "r.id = h.record where h.how = ? and r.yps <> ?"),
                                     {QStringLiteral("清理"), QStringLiteral("（已清理）")});
        QVERIFY(stray.moveNext());
        QCOMPARE(stray.readInteger(u"n"), qint64(0));
    }
    QCOMPARE(figures(db()), before);

    // The rest goes at the next run.
    const RetentionCleaning::Outcome rest = clean();
    QVERIFY(!rest.cancelled && !rest.failed);
    QVERIFY(rest.erased);
    QCOMPARE(outcome.cleaned + rest.cleaned, qint64(expired));
}

QTEST_MAIN(TestRetentionCleaning)
#include "tst_RetentionCleaning.moc"
