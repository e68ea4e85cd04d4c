#include <QBuffer>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <thread>

#include "RecordRows.h"
#include "TestDatabase.h"
#include "browser/RecordColumns.h"
#include "browser/StoredRecord.h"
#include "common/GbkCodec.h"
#include "exchange/CsvExporter.h"
#include "exchange/CsvImporter.h"
#include "exchange/ImportRehearsal.h"
#include "exchange/XlsxExportStream.h"
#include "exchange/XlsxImporter.h"

using Counts = CsvImporter::Counts;
using Reason = ImportPreview::Reason;
using Failures = QList<std::pair<qint64, Reason>>;

namespace {

// Decides how the lines reach the code under test: Csv as bytes in memory, Workbook as a file in a
// temporary directory.
enum class Kind { Csv, Workbook };

// A data line: date, applicant, telephone and the values that may change.
QString line(const QString& applicant, const QString& tel, const QString& zt = "主体乙",
             const QString& yndg = "是", const QString& date = "2024-03-05")
{
    // Eleven fields with no line end, which csvOf adds. The placeholders don't follow the
    // parameter order: zt is %2, the applicant %3, the telephone %4. Everything else is fixed, so
    // two calls for the same applicant and telephone can differ only in zt, yndg and date.
    return QStringLiteral("月,%1,周,%2,邀约乙,%3,%4,面试乙,%5,备注,否").arg(date, zt, applicant, tel, yndg);
}

QByteArray csvOf(const QStringList& dataLines, bool header = true)
{
    QByteArray bytes = header ? CsvExporter::headerBytes() : QByteArray();
    // The marker text stands for a line one byte over the limit. It is made of commas so that it
    // can't be passed over as a line without one.
    for (const QString& l : dataLines)
        bytes += l == "<too long>" ? QByteArray(CsvImporter::maxLineBytes + 1, ',') + "\r\n" : Gbk::encode(l + "\r\n");
    return bytes;
}

// The same lines as the rows of a workbook of our own export; a line cut short
// there is a row with the missing cells empty.
bool writeWorkbook(const QString& path, const QStringList& dataLines)
{
    XlsxExportStream stream;
    stream.begin(path);
    for (const QString& l : dataLines) {
        QStringList fields = l.split(u',');
        // Pads short lines to the full width, which also keeps the index i + 3 below within the
        // list.
        while (fields.size() < CsvExporter::fieldCount)
            fields.append(QString());
        // The record's fields start at the fourth column, after month, date and weekday: field 0
        // is fields[3]. The encoded bytes stay in utf8 and addtime until add has returned, so they
        // outlast the record whether it copies them or merely refers to them.
        std::array<QByteArray, StoredRecord::FieldCount> utf8;
        for (int i = 0; i < StoredRecord::FieldCount; ++i)
            utf8[size_t(i)] = fields[i + 3].toUtf8();
        const QByteArray addtime = fields[1].toUtf8();
        StoredRecord record;
        record.addtime = addtime;
        for (size_t i = 0; i < utf8.size(); ++i)
            record.fields[i] = utf8[i];
        stream.add(record);
    }
    return stream.end() == XlsxExportStream::Result::Written;
}

Counts counts(int added, int updated, int addFailed = 0)
{
    // updateFailed keeps its default here; a test that expects failed updates sets it afterwards.
    Counts c;
    c.added = added;
    c.updated = updated;
    c.addFailed = addFailed;
    return c;
}

}  // namespace

// The preview predicts what the import would do, by the import's own rule, and
// writes nothing: its counts equal those of the import that follows on the same
// records, line for line.
class TestImportPreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void predictsTheImport_data();
    void predictsTheImport();
    void predictsOnTheServer();
    void lostServerEndsThePreview_data();
    void lostServerEndsThePreview();
    void refusesAsTheImport_data();
    void refusesAsTheImport();
    void changesShowOldAndNewValues();
    void changesStopAtTheShownNumber();
    void longValuesShownAsTheListShowsThem();
    void longValuesToldApart();
    void summaryText();
    void progressAndStop();

private:
    // Preview, then import, of the lines as kind; the records must be unchanged
    // by the preview.
    void previewAndImport(TestDatabase& data, Kind kind, const QStringList& lines, ImportPreview* preview,
                          Counts* imported);
};

// Results go out through pointers because QVERIFY and QCOMPARE leave by a plain return, which
// needs a void function. That return ends this helper alone, so callers must check
// QTest::currentTestFailed before using the results.
void TestImportPreview::previewAndImport(TestDatabase& data, Kind kind, const QStringList& lines,
                                         ImportPreview* preview, Counts* imported)
{
    const QList<QStringList> before = recordRows(data.db());
    // Equal rows alone would not reveal a write that was put back again, so the connection's
    // change count has to stand still as well.
    const qint64 changes = data.db().changeCount();
    if (kind == Kind::Csv) {
        QByteArray bytes = csvOf(lines);
        // QBuffer works on the array itself and not on a copy, so bytes must outlive the device.
        // The importer below gets the very same bytes.
        QBuffer device(&bytes);
        QVERIFY(device.open(QIODevice::ReadOnly));
        *preview = ImportRehearsal::ofCsv(data.db(), device);
        QCOMPARE(recordRows(data.db()), before);
        QCOMPARE(data.db().changeCount(), changes);
        CsvImporter importer(data.db());
        QCOMPARE(importer.run(bytes), CsvImporter::Result::Applied);
        *imported = importer.counts();
        return;
    }
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("lines.xlsx"));
    QVERIFY(writeWorkbook(path, lines));
    *preview = ImportRehearsal::ofWorkbook(data.db(), path);
    QCOMPARE(recordRows(data.db()), before);
    QCOMPARE(data.db().changeCount(), changes);
    XlsxImporter importer(data.db());
    QCOMPARE(importer.run(path), XlsxImporter::Result::Applied);
    *imported = importer.counts();
}

void TestImportPreview::predictsTheImport_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QStringList>("stored");  // applicant|telephone of each stored record
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Counts>("expected");
    QTest::addColumn<Failures>("failures");

    const QStringList none;
    const struct {
        const char* name;
        QStringList stored;
        QStringList lines;
        Counts expected;
        Failures failures;
    } cases[] = {
        {"new applicant", none, {line("张三", "1")}, counts(1, 0), {}},
        {"stored applicant", {"张三|1"}, {line("张三", "1", "主体丙")}, counts(0, 1), {}},
        {"two records of one applicant, one update", {"张三|1", "张三|1"}, {line("张三", "1")}, counts(0, 1), {}},
        {"same telephone, other applicant", {"张三|1"}, {line("李四", "1")}, counts(1, 0), {}},
        {"applicant with a space is another", {"张三|1"}, {line("张三 ", "1")}, counts(1, 0), {}},
        {"new applicant twice in the file: added, then updated", none,
         {line("张三", "1"), line("张三", "1", "主体丙")}, counts(1, 1), {}},
        {"new applicant three times", none, {line("张三", "1"), line("张三", "1"), line("张三", "1")},
         counts(1, 2), {}},
        {"stored applicant twice", {"张三|1"}, {line("张三", "1"), line("张三", "1", "主体丙")}, counts(0, 2), {}},
        {"fewer than eleven fields", none, {"月,2024-03-05,周,主体,邀约,张三"}, counts(0, 0, 1),
         {{2, Reason::FewFields}}},
        {"empty lines and lines without a comma are passed over", none, {"", "没有逗号", line("张三", "1"), ""},
         counts(1, 0), {}},
        {"header line alone", none, {}, counts(0, 0), {}},
        {"mixed", {"王五|3"},
         {line("张三", "1"), "月,短", line("王五", "3"), line("张三", "1", "主体丁"), "", "月,2024,周"},
         counts(1, 2, 2), {{3, Reason::FewFields}, {7, Reason::FewFields}}},
    };
    for (const auto& c : cases) {
        QTest::addRow("csv: %s", c.name) << Kind::Csv << c.stored << c.lines << c.expected << c.failures;
        // A sheet has no short rows, no rows without a comma, and leaves empty rows out.
        if (c.failures.isEmpty() && !c.lines.contains("没有逗号"))
            QTest::addRow("workbook: %s", c.name) << Kind::Workbook << c.stored << c.lines << c.expected << c.failures;
    }
    // The overlong line takes place 2 and fails as an addition; 张三 after it is still added, so
    // reading picks up again at the next line end.
    QTest::newRow("csv: a line too long fails, the next one goes on")
        << Kind::Csv << none << QStringList{"<too long>", line("张三", "1")} << counts(1, 0, 1)
        << Failures{{2, Reason::LineTooLong}};
    // Only the first line is treated as a header. The repeat has eleven fields and is added like
    // an applicant, which makes 2 with 张三.
    QTest::newRow("csv: the header line further down is a data line")
        << Kind::Csv << none << QStringList{CsvExporter::headerLine(), line("张三", "1")} << counts(2, 0)
        << Failures{};
}

void TestImportPreview::predictsTheImport()
{
    QFETCH(Kind, kind);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, lines);
    QFETCH(Counts, expected);
    QFETCH(Failures, failures);

    TestDatabase data;
    QVERIFY(data.isValid());
    // Splits at the first bar: "张三|1" gives applicant 张三 and telephone 1. Storing the same pair
    // twice makes two separate records.
    for (const QString& applicant : stored)
        QVERIFY(data.add(QStringLiteral("2020-01-01"), applicant.section(u'|', 0, 0), applicant.section(u'|', 1)));
    ImportPreview preview;
    Counts imported;
    previewAndImport(data, kind, lines, &preview, &imported);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(preview.end, ImportPreview::End::Read);
    QCOMPARE(preview.counts, expected);
    // The expected numbers are checked against the preview first and the import against the
    // preview second, so a failure tells which side departed from the rule.
    QCOMPARE(imported, preview.counts);
    Failures found;
    for (const ImportPreview::Failure& failure : preview.failures)
        found.append({failure.place, failure.reason});
    QCOMPARE(found, failures);
}

void TestImportPreview::predictsOnTheServer()
{
    // The prediction reads the team's records; a colleague's record counts.
    TestDatabase data(TestDatabase::Engine::Server);
    QVERIFY2(data.isValid(), qPrintable(data.errorText()));
    RecordStore colleague;
    QVERIFY(data.connect(colleague));
    QVERIFY(colleague.execute(QStringLiteral("insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, "
                                             "yngs) values ('2020-01-01', '总部', '', '王五', '3', '', '否', '', '否')")));
    // Both rounds share one database. The first adds 张三, updates the colleague's 王五, then updates
    // 张三: 1 and 2. The workbook round finds all three lines stored: 0 and 3.
    for (Kind kind : {Kind::Csv, Kind::Workbook}) {
        ImportPreview preview;
        Counts imported;
        previewAndImport(data, kind, {line("张三", "1"), line("王五", "3"), line("张三", "1")}, &preview, &imported);
        if (QTest::currentTestFailed())
            return;
        // The second time round every line finds its applicant stored.
        QCOMPARE(preview.counts, kind == Kind::Csv ? counts(1, 2) : counts(0, 3));
        QCOMPARE(imported, preview.counts);
    }

    // The server takes no zero character in a text: such a line fails, whether
    // it would add (the character in the applicant, or in the remark) or update.
    const QString zero(QChar(0));
    // A date that names no date is kept as written by an update, the zero with
    // it; an addition stores 100-01-01 instead.
    const QStringList lines = {line("赵" + zero + "六", "4"), line("新人", "5", "主体" + zero),
                               line("王五", "3", "主体" + zero), line("张三", "1", "主体", "是", "2024" + zero),
                               line("新人", "6", "主体", "是", "2024" + zero)};
    ImportPreview preview;
    Counts imported;
    previewAndImport(data, Kind::Csv, lines, &preview, &imported);
    if (QTest::currentTestFailed())
        return;
    Counts expected = counts(1, 0, 2);
    expected.updateFailed = 2;
    QCOMPARE(preview.counts, expected);
    QCOMPARE(imported, preview.counts);
    Failures found;
    for (const ImportPreview::Failure& failure : preview.failures)
        found.append({failure.place, failure.reason});
    QCOMPARE(found, (Failures{{2, Reason::NotStorable}, {3, Reason::NotStorable}, {4, Reason::NotStorable},
                              {5, Reason::NotStorable}}));
}

void TestImportPreview::lostServerEndsThePreview_data()
{
    QTest::addColumn<bool>("workbook");
    QTest::newRow("csv") << false;
    QTest::newRow("workbook") << true;
}

void TestImportPreview::lostServerEndsThePreview()
{
    QFETCH(bool, workbook);
    TestDatabase data(TestDatabase::Engine::Server);
    QVERIFY2(data.isValid(), qPrintable(data.errorText()));
    QVERIFY(data.add("2020-01-01", "老人", "7"));
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << line(QStringLiteral("新人%1").arg(i), QString::number(i)) << line("老人", "7");
    const QList<QStringList> before = recordRows(data.db());

    // After a few lines the server ends the preview's connection while one of
    // its reads is under way: a colleague's lock holds the read until then.
    QSemaphore locked;
    std::thread ender;
    int ended = 0;
    const auto progress = [&](qint64 done, qint64) {
        if (done < 5 || ender.joinable())
            return;
        ender = std::thread([&] {
            RecordStore holder;
            RecordStore watcher;
            if (!data.connect(holder) || !data.connect(watcher)) {
                locked.release();
                return;
            }
            holder.transaction([&] {
                const bool lock = holder.execute(QStringLiteral("lock table main_qvzt_com in access exclusive mode"));
                locked.release();
                // "offset 0": the waiters are found before any is ended.
                for (const QDeadlineTimer deadline(20000); lock && ended == 0 && !deadline.hasExpired();) {
                    StoreRows rows = watcher.query(QStringLiteral(
                        "select count(*) as n from (select pid from pg_stat_activity where datname = "
                        "current_database() and wait_event_type = 'Lock' offset 0) w "
                        "where pg_terminate_backend(pid, 5000)"));
                    if (rows.start() && rows.moveNext())
                        ended = int(rows.readInteger(u"n"));
                    if (ended == 0)
                        QThread::msleep(5);  // looks again for the waiting read
                }
                return false;
            });
        });
        locked.acquire();
    };

    ImportPreview preview;
    QTemporaryDir files;
    if (workbook) {
        const QString path = files.filePath(QStringLiteral("lines.xlsx"));
        QVERIFY(writeWorkbook(path, lines));
        preview = ImportRehearsal::ofWorkbook(data.db(), path, progress);
    } else {
        QByteArray bytes = csvOf(lines);
        QBuffer device(&bytes);
        QVERIFY(device.open(QIODevice::ReadOnly));
        preview = ImportRehearsal::ofCsv(data.db(), device, progress);
    }
    if (ender.joinable())
        ender.join();
    QCOMPARE(ended, 1);
    // Broken off, not a count in which the applicant whose read failed looks new.
    QCOMPARE(preview.end, ImportPreview::End::BrokeOff);
    QVERIFY(preview.counts.added + preview.counts.updated < lines.size());
    QCOMPARE(recordRows(data.db()), before);
}

void TestImportPreview::refusesAsTheImport_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("csv: empty file") << Kind::Csv << QByteArray() << CsvImporter::notExportedText();
    // A valid data line in the right encoding is still refused when it comes first, so the header
    // is what identifies an export.
    QTest::newRow("csv: no header line") << Kind::Csv << Gbk::encode(line("张三", "1") + "\r\n")
                                         << CsvImporter::notExportedText();
    // The text is right and only the line end differs, which shows that CRLF is part of the header
    // match. replace works in place, hence the copy.
    QTest::newRow("csv: header ended by LF alone")
        << Kind::Csv << QByteArray(CsvExporter::headerBytes()).replace("\r\n", "\n")
        << CsvImporter::notExportedText();
    QTest::newRow("workbook: a CSV file") << Kind::Workbook << csvOf({line("张三", "1")})
                                          << XlsxImporter::refusalText(XlsxImporter::Result::NotWorkbook);
    QTest::newRow("workbook: empty file") << Kind::Workbook << QByteArray()
                                          << XlsxImporter::refusalText(XlsxImporter::Result::NotWorkbook);
}

void TestImportPreview::refusesAsTheImport()
{
    QFETCH(Kind, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);

    TestDatabase data;
    QVERIFY(data.isValid());
    ImportPreview preview;
    if (kind == Kind::Csv) {
        // The row's bytes are used as they are, without csvOf, because a missing or altered header
        // is the very thing under test.
        QBuffer device(&bytes);
        QVERIFY(device.open(QIODevice::ReadOnly));
        preview = ImportRehearsal::ofCsv(data.db(), device);
    } else {
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("file.xlsx"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the written bytes to disk; the rehearsal opens the file by its path and
        // could otherwise find it incomplete.
        file.close();
        preview = ImportRehearsal::ofWorkbook(data.db(), path);
    }
    QCOMPARE(preview.end, ImportPreview::End::Refused);
    QCOMPARE(preview.refusal, refusal);
    // Guards the comparison above, which two empty texts would also pass.
    QVERIFY(!refusal.isEmpty());
    QCOMPARE(data.count(), 0);
}

void TestImportPreview::changesShowOldAndNewValues()
{
    TestDatabase data;
    QVERIFY(data.isValid());
    QVERIFY(data.add("2020-01-01", "主体甲", "邀约乙", "王五", "3", "面试乙", "否", "备注", "否"));
    QVERIFY(data.add("2024-03-05", "主体乙", "邀约乙", "赵六", "4", "面试乙", "是", "备注", "否"));
    const QStringList lines = {
        line("王五", "3", "主体丙", "是", "2024/3/5"),  // two values and the date change
        line("赵六", "4"),                              // already as the line has it: no change shown
        line("张三", "1", "主体丁", "否", "无日期"),     // added
        line("张三", "1", "主体戊"),                     // updates what the line before added
    };
    QByteArray bytes = csvOf(lines);
    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    const ImportPreview preview = ImportRehearsal::ofCsv(data.db(), device);
    QCOMPARE(preview.counts, counts(1, 3));
    QCOMPARE(preview.changes.size(), 3);

    using Field = ImportPreview::FieldChange;
    const ImportPreview::Change& updated = preview.changes[0];
    QCOMPARE(updated.place, 2);
    QVERIFY(!updated.added);
    QCOMPARE(updated.yps, QStringLiteral("王五"));
    // Only differing values are listed. The date 2024/3/5 appears as 2024-03-05, so it is compared
    // in the form in which it will be stored.
    QCOMPARE(updated.fields, (QList<Field>{{"日期", "2020-01-01", "2024-03-05"},
                                           {"主体", "主体甲", "主体丙"},
                                           {"是否到岗", "否", "是"}}));
    const ImportPreview::Change& added = preview.changes[1];
    QCOMPARE(added.place, 4);
    QVERIFY(added.added);
    // An addition lists its values against empty old ones. The text 无日期 names no date and becomes
    // 100-01-01. Applicant and telephone are not among the fields; the applicant is in yps.
    QCOMPARE(added.fields, (QList<Field>{{"日期", "", "100-01-01"},
                                         {"主体", "", "主体丁"},
                                         {"邀约者", "", "邀约乙"},
                                         {"面试人", "", "面试乙"},
                                         {"是否到岗", "", "否"},
                                         {"备注（未到岗原因）", "", "备注"},
                                         {"录用跟踪", "", "否"}}));
    // The old values are those the line before left: the import changes them.
    const ImportPreview::Change& again = preview.changes[2];
    QCOMPARE(again.place, 5);
    QVERIFY(!again.added);
    QCOMPARE(again.fields, (QList<Field>{{"日期", "100-01-01", "2024-03-05"},
                                         {"主体", "主体丁", "主体戊"},
                                         {"是否到岗", "否", "是"}}));

    // And the import does just that.
    CsvImporter importer(data.db());
    // Runs on the bytes the rehearsal read and on records it left unchanged, so equal counts here
    // confirm the prediction.
    QCOMPARE(importer.run(bytes), CsvImporter::Result::Applied);
    QCOMPARE(importer.counts(), preview.counts);
    // Finding 主体戊 with the later date shows that the fifth line was applied on top of the fourth,
    // in file order.
    QCOMPARE(data.count("yps = ? and zt = ? and addtime = ?", {"张三", "主体戊", "2024-03-05"}), 1);
    QCOMPARE(data.count("yps = ? and zt = ? and yndg = ?", {"王五", "主体丙", "是"}), 1);
}

void TestImportPreview::changesStopAtTheShownNumber()
{
    // Past the shown changes the counts still take in every line, the file's own
    // additions included.
    TestDatabase data;
    QVERIFY(data.isValid());
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines.append(line(QStringLiteral("应聘者%1").arg(i), "1"));
    // The second half repeats the same thirty applicants with another zt, so each of these lines
    // is an update with a visible change. They can be predicted as updates only if additions from
    // earlier lines are remembered.
    for (int i = 0; i < 30; ++i)
        lines.append(line(QStringLiteral("应聘者%1").arg(i), "1", "主体丙"));
    ImportPreview preview;
    Counts imported;
    previewAndImport(data, Kind::Csv, lines, &preview, &imported);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(preview.counts, counts(30, 30));
    QCOMPARE(imported, preview.counts);
    QCOMPARE(preview.changes.size(), ImportPreview::shownChanges);
    QCOMPARE(preview.changes.last().place, ImportPreview::shownChanges + 1);
}

void TestImportPreview::longValuesShownAsTheListShowsThem()
{
    // Twenty changes of megabytes each would take hundreds of megabytes; the
    // import still writes the whole value.
    TestDatabase data;
    QVERIFY(data.isValid());
    const QString before(3000, u'a');
    const QString after(3000, u'b');
    QVERIFY(data.add("2024-03-05", "主体", "邀约乙", "王五", "3", "面试乙", "否", before, "否"));
    QString updating = line("王五", "3", "主体", "否");
    updating.replace(QStringLiteral(",备注,"), u',' + after + u',');
    QVERIFY(updating.contains(after));
    QByteArray bytes = csvOf({updating});
    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    const ImportPreview preview = ImportRehearsal::ofCsv(data.db(), device);
    QCOMPARE(preview.changes.size(), 1);
    QCOMPARE(preview.changes[0].fields,
             (QList<ImportPreview::FieldChange>{
                 {"备注（未到岗原因）", RecordColumns::cellPrefix(before), RecordColumns::cellPrefix(after)}}));
    QCOMPARE(RecordColumns::cellPrefix(after).size(), RecordColumns::maxCellChars + 1);

    CsvImporter importer(data.db());
    QCOMPARE(importer.run(bytes), CsvImporter::Result::Applied);
    QCOMPARE(data.count("yps = ? and bs = ?", {"王五", after}), 1);
}

void TestImportPreview::longValuesToldApart()
{
    // The file's own applicants and changes are held by what the list shows and
    // a digest: texts alike in their shown start are still told apart, and the
    // same text is still the same.
    TestDatabase data;
    QVERIFY(data.isValid());
    const QString start(RecordColumns::maxCellChars, u'a');
    const QString applicant = start + QStringLiteral("甲");
    const QString other = start + QStringLiteral("乙");
    const QString remark = start + QStringLiteral("一");
    const QString otherRemark = start + QStringLiteral("二");
    const auto withRemark = [](QString l, const QString& bs) {
        return l.replace(QStringLiteral(",备注,"), u',' + bs + u',');
    };
    const QStringList lines = {
        withRemark(line(applicant, "1"), remark),       // added
        withRemark(line(other, "1"), remark),           // another applicant: added
        withRemark(line(applicant, "1"), remark),       // as the first left it: no change shown
        withRemark(line(applicant, "1"), otherRemark),  // the remark changes
    };
    QByteArray bytes = csvOf(lines);
    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    const ImportPreview preview = ImportRehearsal::ofCsv(data.db(), device);
    QCOMPARE(preview.counts, counts(2, 2));
    QCOMPARE(preview.changes.size(), 3);
    QCOMPARE(preview.changes[2].place, 5);
    QCOMPARE(preview.changes[2].yps, RecordColumns::cellPrefix(applicant));
    QCOMPARE(preview.changes[2].fields,
             (QList<ImportPreview::FieldChange>{
                 {"备注（未到岗原因）", RecordColumns::cellPrefix(remark), RecordColumns::cellPrefix(otherRemark)}}));

    CsvImporter importer(data.db());
    QCOMPARE(importer.run(bytes), CsvImporter::Result::Applied);
    QCOMPARE(importer.counts(), preview.counts);
}

void TestImportPreview::summaryText()
{
    ImportPreview preview;
    preview.counts.added = 3;
    preview.counts.updated = 2;
    preview.counts.addFailed = 1;
    preview.counts.updateFailed = 4;
    // Failed additions and failed updates are shown as one number: 1 + 4 = 5.
    QCOMPARE(preview.summaryText(), QStringLiteral("将添加3个，更新2个，失败5个"));
}

void TestImportPreview::progressAndStop()
{
    TestDatabase data;
    QVERIFY(data.isValid());
    QByteArray bytes = csvOf({line("张三", "1"), "", line("李四", "2"), line("王五", "3")});
    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QList<std::pair<qint64, qint64>> steps;
    const auto progress = [&steps](qint64 done, qint64 total) { steps.append({done, total}); };
    ImportPreview preview = ImportRehearsal::ofCsv(data.db(), device, progress);
    QCOMPARE(preview.end, ImportPreview::End::Read);
    // Four lines were written but the empty one is neither reported nor included in the total, so
    // the last step reads 3 of 3.
    QCOMPARE(steps.size(), 3);  // once a data line
    QCOMPARE(steps.last(), (std::pair<qint64, qint64>{3, 3}));

    // A stop asked for ends the read before the lines; nothing is offered.
    std::atomic_bool stop{true};
    // The first read has moved the buffer's position, so it is rewound to offer the second read
    // the same file. The flag is set before the call, which makes the stop certain without a
    // second thread.
    QVERIFY(device.seek(0));
    preview = ImportRehearsal::ofCsv(data.db(), device, progress, &stop);
    QCOMPARE(preview.end, ImportPreview::End::Stopped);
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("lines.xlsx"));
    QVERIFY(writeWorkbook(path, {line("张三", "1")}));
    preview = ImportRehearsal::ofWorkbook(data.db(), path, progress, &stop);
    QCOMPARE(preview.end, ImportPreview::End::Stopped);
    QCOMPARE(data.count(), 0);
}

QTEST_MAIN(TestImportPreview)
#include "tst_ImportPreview.moc"
