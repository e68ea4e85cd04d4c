#include <sys/stat.h>

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "FileBytes.h"
#include "HistoryFieldRows.h"
#include "TestDatabase.h"
#include "ZipText.h"
#include "editing/AutoBackupPolicy.h"
#include "editing/BackupName.h"
#include "exchange/PersonWorkbook.h"
#include "exchange/WorkbookReader.h"
#include "finding/PersonRecords.h"
#include "records/RecycleBin.h"
#include "store/ChangeCommand.h"

using Engine = TestDatabase::Engine;
using PersonRecords::Person;

namespace {

const QString deleteOne = QStringLiteral("delete from main_qvzt_com where id = ?");

QList<qint64> idsOf(const QList<Record>& records)
{
    QList<qint64> ids;
    for (const Record& record : records)
        ids.append(record.id);
    return ids;
}

// "how|kind|fields" of each change of record, oldest first.
QStringList changesOf(RecordStore& db, qint64 record)
{
    StoreRows rows = db.query(QStringLiteral("select h.how, h.kind, (select count(*) from %1 f "
                                             "where f.change = h.id) from tarsin_history h where h.record = ? "
                                             "order by h.id")
                                  .arg(historyFieldRows(db.dialect())),
                              {record});
    QStringList changes;
    while (rows.moveNext())
        changes << rows.textAt(0) + u'|' + rows.textAt(1) + u'|' + rows.textAt(2);
    return changes;
}

// How many history values hold text.
qint64 valuesHolding(RecordStore& db, const QString& text)
{
    StoreRows rows = db.query(
        QStringLiteral("select count(*) from %1 f where f.old = ? or f.new = ?").arg(historyFieldRows(db.dialect())),
        {text, text});
    return rows.moveNext() ? rows.integerAt(0) : -1;
}

// Bytes of the data folder's files, each with its name, for a search.
QList<std::pair<QString, QByteArray>> folderBytes(const QString& folder)
{
    QList<std::pair<QString, QByteArray>> files;
    QDirIterator walk(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.append({path, file.readAll()});
    }
    return files;
}

// The files of folder that hold text, as UTF-8.
QStringList holding(const QString& folder, const QString& text)
{
    QStringList names;
    for (const auto& [path, bytes] : folderBytes(folder)) {
        if (bytes.contains(text.toUtf8()))
            names.append(QFileInfo(path).fileName());
    }
    return names;
}

}  // namespace

// A person's data on request, on both engines: found by name and by number in
// the forms numbers are stored in, with the bin's entries and each history;
// written out for the person; and erased with its history's values, leaving
// 删除个人信息 without them and everyone else's data as it was.
class TestPersonRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void findsByNameAndNumber_data();
    void findsByNameAndNumber();
    void findsBinEntriesWithTheirHistory();
    void eraseTakesOutRecordsHistoryAndBin();
    void eraseKeepsAnotherPersonsEntryOfTheSameNumber();
    void eraseOfWhatWentMeanwhileTakesNothing();
    void entryAndRecordOfOneNumberKeepTheirOwnHistory();
    void erasedValuesLeaveNoBytesInTheDataFolder();
    void automaticBackupsLoseThePersonManualOnesAreNamed();
    void workbookHoldsRecordsAndHistory_data();
    void workbookHoldsRecordsAndHistory();

private:
    bool onServer() const { return m_data->engine() == Engine::Server; }
    RecordStore& db() { return m_data->db(); }
    // The record's applicant changed under 保存.
    void change(qint64 id, const QString& column, const QString& value);

    std::unique_ptr<TestDatabase> m_data;
};

void TestPersonRecords::initTestCase_data()
{
    TestDatabase::addEngineRows();
}

void TestPersonRecords::init()
{
    QFETCH_GLOBAL(Engine, engine);
    m_data = std::make_unique<TestDatabase>(engine);
    QVERIFY2(m_data->isValid(), qPrintable(m_data->errorText()));
    // As the program's start: the file's history is kept from here on.
    db().settleIn();
    QTRY_VERIFY(db().isSettled());
}

void TestPersonRecords::cleanup()
{
    m_data.reset();
}

void TestPersonRecords::change(qint64 id, const QString& column, const QString& value)
{
    const ChangeCommand::Scope command(ChangeCommand::save);
    QVERIFY(db().execute(QStringLiteral("update main_qvzt_com set %1 = ? where id = ?").arg(column), {value, id}));
}

void TestPersonRecords::findsByNameAndNumber_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("telephone");
    QTest::addColumn<QString>("expected");  // letters of the fixture's records, in id order
    QTest::newRow("name alone") << "张三"
                                << ""
                                << "ABC";
    QTest::newRow("number alone, typed plain") << ""
                                               << "13800138000"
                                               << "ABD";
    QTest::newRow("number alone, typed with +86 and dashes") << ""
                                                             << "+86 138-0013-8000"
                                                             << "ABD";
    QTest::newRow("number typed in full-width digits") << ""
                                                       << "１３８００１３８０００"
                                                       << "ABD";
    QTest::newRow("name and number") << "张三"
                                     << "138 0013 8000"
                                     << "AB";
    QTest::newRow("name with spaces around it") << " 张三 "
                                                << "13800138000"
                                                << "AB";
    QTest::newRow("part of a number is not the number") << ""
                                                        << "0013"
                                                        << "E";
    QTest::newRow("nobody of that name") << "赵六"
                                         << ""
                                         << "";
    QTest::newRow("nothing typed") << ""
                                   << " "
                                   << "";
}

void TestPersonRecords::findsByNameAndNumber()
{
    QFETCH(QString, name);
    QFETCH(QString, telephone);
    QFETCH(QString, expected);
    const QHash<QChar, qint64> ids{
        {u'A', m_data->add("2024-03-05", "张三", "138 0013 8000")},
        {u'B', m_data->add("2024-03-06", "张三", "+86 13800138000")},
        {u'C', m_data->add("2024-03-07", "张三", "13900000000")},
        {u'D', m_data->add("2024-03-08", "李四", "138-0013-8000")},
        {u'E', m_data->add("2024-03-09", "王五", "0013")},
    };
    const PersonRecords::Found found = PersonRecords::find(db(), Person{name, telephone});
    QVERIFY(found.ok);
    QList<qint64> wanted;
    for (QChar letter : expected)
        wanted.append(ids.value(letter));
    QCOMPARE(idsOf(found.records), wanted);
    QVERIFY(found.binEntries.isEmpty());
    for (qint64 id : wanted)
        QVERIFY(found.history.contains(id));
}

void TestPersonRecords::findsBinEntriesWithTheirHistory()
{
    const qint64 kept = m_data->add("2024-03-05", "张三", "13800138000");
    change(kept, "msr", "面试B");
    const qint64 deleted = m_data->add("2024-03-06", "张三", "138 0013 8000");
    const qint64 other = m_data->add("2024-03-07", "李四", "13900000000");
    QVERIFY(db().execute(deleteOne, {deleted}));
    QVERIFY(db().execute(deleteOne, {other}));

    const PersonRecords::Found found = PersonRecords::find(db(), Person{"张三", "13800138000"});
    QVERIFY(found.ok);
    QCOMPARE(idsOf(found.records), QList<qint64>{kept});
    QCOMPARE(found.binEntries.size(), 1);
    QCOMPARE(found.binEntries.first().record.id, deleted);
    QCOMPARE(found.binEntries.first().record.tel, QStringLiteral("138 0013 8000"));
    QCOMPARE(found.count(), 2);
    // The record's history newest first: the change of 面试人, then its adding.
    const QList<RecordHistory::Line> lines = found.history.value(kept);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first().how, QStringLiteral("保存"));
    QCOMPARE(lines.first().field, RecordTable::Msr);
    QCOMPARE(lines.first().now, QStringLiteral("面试B"));
    // The entry's history ends with its delete, whose old values are its own.
    const QList<RecordHistory::Line> binLines = found.binHistory.value(found.binEntries.first().change);
    QVERIFY(!binLines.isEmpty());
    QCOMPARE(binLines.first().change, found.binEntries.first().change);
    QCOMPARE(binLines.first().now, QString());
}

void TestPersonRecords::eraseTakesOutRecordsHistoryAndBin()
{
    const qint64 first = m_data->add("2024-03-05", "张三", "13800138000");
    change(first, "bs", "第一次未到");
    const qint64 second = m_data->add("2024-03-06", "张三", "138-0013-8000");
    const qint64 binned = m_data->add("2024-03-07", "张三", "+8613800138000");
    const qint64 other = m_data->add("2024-03-08", "李四", "13900000000");
    const qint64 otherBinned = m_data->add("2024-03-09", "王五", "13700000000");
    QVERIFY(db().execute(deleteOne, {binned}));
    QVERIFY(db().execute(deleteOne, {otherBinned}));
    const QList<RecycleBin::Entry> otherEntry = RecycleBin::entries(db());
    QCOMPARE(otherEntry.size(), 2);
    const QStringList otherHistory = changesOf(db(), other);

    const PersonRecords::Found found = PersonRecords::find(db(), Person{"张三", "13800138000"});
    QCOMPARE(found.count(), 3);
    QCOMPARE(PersonRecords::erase(db(), found), 3);

    // Nothing of the person is left: no record, no bin entry, no history value.
    QCOMPARE(m_data->count(), 1);
    QCOMPARE(m_data->count("id = ?", {other}), 1);
    const QList<RecycleBin::Entry> bin = RecycleBin::entries(db());
    QCOMPARE(bin.size(), 1);
    QCOMPARE(bin.first(), otherEntry.first());  // 王五's, the newest, values and all
    for (const QString& value : {"张三", "13800138000", "138-0013-8000", "+8613800138000", "第一次未到"})
        QCOMPARE(valuesHolding(db(), value), 0);
    // Each erased record keeps only that it was erased, by whom and when.
    QCOMPARE(changesOf(db(), first), (QStringList{"其他|added|0", "保存|changed|0", "删除个人信息|deleted|0"}));
    QCOMPARE(changesOf(db(), second), (QStringList{"其他|added|0", "删除个人信息|deleted|0"}));
    QCOMPARE(changesOf(db(), binned), (QStringList{"其他|added|0", "其他|deleted|0", "删除个人信息|erased|0"}));
    QCOMPARE(PersonRecords::find(db(), Person{"张三", ""}).count(), 0);
    // Everyone else's history as it was.
    QCOMPARE(changesOf(db(), other), otherHistory);
    QCOMPARE(valuesHolding(db(), "李四"), 1);
    QCOMPARE(valuesHolding(db(), "王五"), 2);  // added, and deleted into the bin
    QCOMPARE(RecycleBin::restore(db(), bin.first()), RecycleBin::Restored::Restored);
}

// The file gives the number of a deleted last record to the next one added:
// the earlier holder's entry in the bin stays whole when the new one is erased.
void TestPersonRecords::eraseKeepsAnotherPersonsEntryOfTheSameNumber()
{
    m_data->add("2024-03-04", "赵六", "13600000000");
    const qint64 earlier = m_data->add("2024-03-05", "李四", "13900000000");
    QVERIFY(db().execute(deleteOne, {earlier}));
    const qint64 later = m_data->add("2024-03-06", "张三", "13800138000");
    if (!onServer())
        QCOMPARE(later, earlier);
    const QList<RecycleBin::Entry> before = RecycleBin::entries(db());
    QCOMPARE(before.size(), 1);

    const PersonRecords::Found found = PersonRecords::find(db(), Person{"张三", ""});
    QCOMPARE(idsOf(found.records), QList<qint64>{later});
    // The history shown is the person's own, not the earlier holder's.
    for (const RecordHistory::Line& line : found.history.value(later))
        QVERIFY2(line.old != u"李四" && line.now != u"李四", qPrintable(line.how));
    QCOMPARE(PersonRecords::erase(db(), found), 1);

    QCOMPARE(RecycleBin::entries(db()), before);
    QCOMPARE(valuesHolding(db(), "李四"), 2);
    QCOMPARE(valuesHolding(db(), "张三"), 0);
    QCOMPARE(RecycleBin::restore(db(), before.first()), RecycleBin::Restored::Restored);
    QCOMPARE(m_data->value(earlier, "yps"), QStringLiteral("李四"));
}

void TestPersonRecords::eraseOfWhatWentMeanwhileTakesNothing()
{
    const qint64 id = m_data->add("2024-03-05", "张三", "13800138000");
    const qint64 binned = m_data->add("2024-03-06", "张三", "13800138000");
    QVERIFY(db().execute(deleteOne, {binned}));
    const PersonRecords::Found found = PersonRecords::find(db(), Person{"张三", ""});
    QCOMPARE(found.count(), 2);
    // A colleague deleted the record and restored the entry in between.
    QVERIFY(db().execute(deleteOne, {id}));
    QCOMPARE(RecycleBin::restore(db(), found.binEntries.first()), RecycleBin::Restored::Restored);
    QCOMPARE(PersonRecords::erase(db(), found), 0);
    QCOMPARE(m_data->count("id = ?", {binned}), 1);
}

// The file numbers a record added after the last one was deleted as that one
// was: the entry and the new record each show their own history.
void TestPersonRecords::entryAndRecordOfOneNumberKeepTheirOwnHistory()
{
    m_data->add("2024-03-04", "赵六", "13600000000");
    const qint64 first = m_data->add("2024-03-05", "张三", "13800138000");
    change(first, "bs", "第一次的备注");
    QVERIFY(db().execute(deleteOne, {first}));
    const qint64 again = m_data->add("2024-03-06", "张三", "13800138000");
    change(again, "bs", "第二次的备注");
    const PersonRecords::Found found = PersonRecords::find(db(), Person{"张三", ""});
    QCOMPARE(found.records.size(), 1);
    QCOMPARE(found.binEntries.size(), 1);
    if (!onServer())
        QCOMPARE(again, first);
    const auto remarks = [](const QList<RecordHistory::Line>& lines) {
        QStringList seen;
        for (const RecordHistory::Line& line : lines) {
            if (line.field == RecordTable::Bs && !line.now.isEmpty())
                seen << line.now;
        }
        return seen;
    };
    QCOMPARE(remarks(found.history.value(again)), QStringList{"第二次的备注"});
    QCOMPARE(remarks(found.binHistory.value(found.binEntries.first().change)), QStringList{"第一次的备注"});
    QCOMPARE(PersonRecords::erase(db(), found), 2);
    QCOMPARE(valuesHolding(db(), "第一次的备注"), 0);
    QCOMPARE(valuesHolding(db(), "第二次的备注"), 0);
    QCOMPARE(valuesHolding(db(), "赵六"), 1);
}

// Neither the file's free pages nor its log keep what was erased: every file
// of the data folder is searched for the erased texts' bytes.
void TestPersonRecords::erasedValuesLeaveNoBytesInTheDataFolder()
{
    FILE_ONLY("the server keeps its own files");
    const QStringList erased{"甄士隐", "13912345678", "葫芦庙旁的备注", "旧日的面试人"};
    const qint64 kept = m_data->add("2024-03-05", "主体", "邀约", "甄士隐", "13912345678", "旧日的面试人", "否",
                                    "葫芦庙旁的备注", "否");
    change(kept, "msr", "面试人乙");
    const qint64 binned = m_data->add("2024-03-06", "甄士隐", "139-1234-5678");
    QVERIFY(db().execute(deleteOne, {binned}));
    for (int i = 0; i < 200; ++i)
        m_data->add("2024-03-07", QStringLiteral("旁人%1").arg(i), QStringLiteral("137%1").arg(i, 8, 10, QChar(u'0')));
    // Part of it in the file itself, part still in the log.
    QVERIFY(db().checkpoint(5000));
    change(kept, "bs", "葫芦庙旁的备注，又一次");
    const QString folder = QFileInfo(m_data->path()).absolutePath();
    for (const QString& text : erased)
        QVERIFY2(!holding(folder, text).isEmpty(), qPrintable(text));

    bool traceless = false;
    QCOMPARE(PersonRecords::erase(db(), PersonRecords::find(db(), Person{"甄士隐", ""}), &traceless), 2);
    QVERIFY(traceless);
    for (const QString& text : erased)
        QVERIFY2(holding(folder, text).isEmpty(), qPrintable(text + ": " + holding(folder, text).join(", ")));
    // Everyone else's records are all still there.
    QCOMPARE(m_data->count(), 200);
    QVERIFY(!holding(folder, "旁人199").isEmpty());
}

// The automatic backups hold the person too: each loses the person the same
// way (found again there, where the ids may differ) or, when it cannot be
// opened, goes; the manual ones are the user's, only named and left as they
// were. Afterwards no other file of the data folder holds the person's bytes.
void TestPersonRecords::automaticBackupsLoseThePersonManualOnesAreNamed()
{
    FILE_ONLY("the team's records are erased on the server");
    const QStringList erased{"甄士隐", "13912345678", "葫芦庙旁的备注"};
    const QString programDir = m_data->programDir();
    const QDir automatic(AutoBackupPolicy::folder(programDir));
    const QDir manualFolder(BackupName::folder(programDir));
    QVERIFY(QDir().mkpath(automatic.path()));
    const QDateTime at(QDate(2024, 3, 1), QTime(9, 0));
    const auto backupAt = [&](int minutes) {
        return automatic.filePath(AutoBackupPolicy::fileName(at.addSecs(60 * minutes)));
    };

    m_data->add("2024-03-04", "贾雨村", "13700000000");
    const qint64 first = m_data->add("2024-03-05", "甄士隐", "13912345678");
    change(first, "bs", "葫芦庙旁的备注");
    // The earliest backup has the person as a record only.
    QVERIFY(db().backupTo(backupAt(0)));
    QVERIFY(db().execute(deleteOne, {first}));
    m_data->add("2024-03-06", "贾雨村", "13700000001");
    m_data->add("2024-03-07", "甄士隐", "139 1234 5678");
    // The later one has the person in the bin and under another id.
    QVERIFY(db().backupTo(backupAt(1)));
    const QString manual = manualFolder.filePath(QStringLiteral("招聘信息管理_20240301.qvzt"));
    QVERIFY(db().backupTo(manual));
    const QByteArray manualBytes = readAll(manual);
    // A file of a backup's name that is no database: it cannot be cleaned.
    QVERIFY(writeAll(backupAt(2), "甄士隐 13912345678"));
    // And a file the policy does not name is not the program's to touch.
    const QString foreign = automatic.filePath(QStringLiteral("别的文件.qvzt"));
    QVERIFY(writeAll(foreign, "贾雨村"));

    const PersonRecords::Person person{"甄士隐", "13912345678"};
    QCOMPARE(PersonRecords::erase(db(), PersonRecords::find(db(), person)), 2);
    const BackupCleaning::Outcome outcome = PersonRecords::eraseFromBackups(db(), programDir, person);
    QCOMPARE(outcome.cleaned, 2);
    QCOMPARE(outcome.deleted, 1);
    QCOMPARE(outcome.left, 0);
    QCOMPARE(outcome.manualBackups, QStringList{QFileInfo(manual).fileName()});
    QVERIFY(!QFileInfo::exists(backupAt(2)));
    QCOMPARE(readAll(foreign), QByteArray("贾雨村"));

    QStringList holdingAny;
    for (const QString& text : erased) {
        for (const QString& name : holding(programDir, text)) {
            if (name != QFileInfo(manual).fileName())
                holdingAny << text + ": " + name;
        }
    }
    QVERIFY2(holdingAny.isEmpty(), qPrintable(holdingAny.join(", ")));
    QCOMPARE(readAll(manual), manualBytes);
    // Each cleaned backup still opens, with everyone else's records as they were.
    for (const auto& [minutes, others] : {std::pair{0, 1}, std::pair{1, 2}}) {
        RecordStore copy;
        QVERIFY(copy.open(backupAt(minutes), false));
        QCOMPARE(PersonRecords::find(copy, person).count(), 0);
        QCOMPARE(PersonRecords::find(copy, Person{"贾雨村", ""}).records.size(), others);
        QCOMPARE(copy.recordCount(), qint64(others));
    }
}

void TestPersonRecords::workbookHoldsRecordsAndHistory_data()
{
    QTest::addColumn<bool>("replacesReadableFile");
    QTest::newRow("a new file") << false;
    QTest::newRow("over a file others may read") << true;
}

void TestPersonRecords::workbookHoldsRecordsAndHistory()
{
    QFETCH(bool, replacesReadableFile);
    const qint64 kept =
        m_data->add("2024-03-05", "主体甲", "邀约乙", "张三", "13800138000", "面试丙", "否", "第一行\r\n第二行", "是");
    change(kept, "msr", "面试丁");
    const qint64 binned = m_data->add("2024-03-06", "张三", "138 0013 8000");
    QVERIFY(db().execute(deleteOne, {binned}));
    m_data->add("2024-03-07", "李四", "13900000000");
    const PersonRecords::Found found = PersonRecords::find(db(), Person{"张三", ""});
    QCOMPARE(found.count(), 2);

    QTemporaryDir folder;
    const QString path = folder.filePath("张三的个人信息.xlsx");
    if (replacesReadableFile) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    QVERIFY(PersonWorkbook::write(path, found));
    struct stat status {};
    QCOMPARE(stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, mode_t(0600));

    QList<QStringList> rows;
    WorkbookReader reader(path);
    QCOMPARE(reader.open(), WorkbookReader::Status::Read);
    QCOMPARE(reader.readRows([&rows](int, const WorkbookReader::Row& cells) {
        QStringList row;
        for (const WorkbookReader::Cell& cell : cells)
            row.append(cell.text);
        rows.append(row);
        return true;
    }),
             WorkbookReader::Status::Read);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).mid(0, 3), PersonWorkbook::recordTitles().mid(0, 3));
    const QStringList record = rows.at(1).mid(0, 11);
    QCOMPARE(record, (QStringList{"记录", QString::number(kept), "2024-03-05", "主体甲", "邀约乙", "张三",
                                  "13800138000", "面试丁", "否", "第一行\r\n第二行", "是"}));
    QCOMPARE(rows.at(2).mid(0, 2), (QStringList{"回收站", QString::number(binned)}));
    QCOMPARE(rows.at(2).at(6), QStringLiteral("138 0013 8000"));
    QCOMPARE(rows.at(2).at(11), found.binEntries.first().deletedAt);
    // The history sheet: the change's old and new value, and its command.
    const QByteArray parts = zipText(path);
    for (const char* text : {"修改历史", "面试丙", "保存"})
        QVERIFY2(parts.contains(text), text);
    QVERIFY(!parts.contains("李四"));
}

QTEST_GUILESS_MAIN(TestPersonRecords)
#include "tst_PersonRecords.moc"
