#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include <sqlite3.h>

#include "BusyWaitProbe.h"
#include "GbkRiskyCharacters.h"
#include "GeneratedDevice.h"
#include "HeldWriteLock.h"
#include "RecordRows.h"
#include "StoreAccess.h"
#include "TestDatabase.h"
#include "WriteLockProbe.h"
#include "common/GbkCodec.h"
#include "exchange/CsvExporter.h"
#include "exchange/CsvImporter.h"
#include "exchange/XlsxExportStream.h"
#include "exchange/XlsxImporter.h"
#include "store/DatabaseTuning.h"
#include "store/RecordStatements.h"

using Counts = CsvImporter::Counts;
using Line = CsvImporter::Line;

namespace {

// Eleven column names and no line end. Users append one themselves, which lets the header tests
// offer the same text with CR LF, with LF or with none.
const QString header =
    QStringLiteral("月份,日期,星期,主体,邀约者,应聘者,电话号码,面试人,是否到岗,备注（未到岗原因）,录用跟踪");

// A data line with the given date, applicant and telephone; the rest fixed.
QString line(const QString& date, const QString& applicant, const QString& tel, const QString& zt = "主体乙",
             const QString& yndg = "是", const QString& bs = "备注", const QString& yngs = "否")
{
    // The seven arguments are replaced in one pass, so a value that itself contains %1 stays as it
    // is. They land in fields 2, 4, 6, 7, 9, 10 and 11. Nothing is quoted: an ASCII comma in a
    // value would push the later fields along by one.
    return QStringLiteral("月,%1,周,%2,邀约乙,%3,%4,面试乙,%5,%6,%7").arg(date, zt, applicant, tel, yndg, bs, yngs);
}

// The bytes of a complete import file: header line, then the data lines, each closed by CR LF. An
// empty list gives the header line alone, which is still an acceptable file.
QByteArray file(const QStringList& dataLines)
{
    QString text = header + "\r\n";
    for (const QString& l : dataLines)
        text += l + "\r\n";
    return Gbk::encode(text);
}

// New applicants 应聘者<first> .. 应聘者<first + count - 1>, each with telephone 138.
QStringList newApplicants(int first, int count)
{
    QStringList lines;
    for (int i = first; i < first + count; ++i)
        lines.append(line("2024-03-05", QStringLiteral("应聘者%1").arg(i), "138"));
    return lines;
}

// A second program's count-then-write of one applicant on its own connection:
// the count takes the file's write lock first. The records it counted, or -1.
int secondProgramAdds(const QString& path, const QString& applicant)
{
    // The handle is a plain SQLite connection, sharing nothing with the importer's but the
    // database file. The value returned is the count before the insert: 0 means the applicant was
    // added here, 1 that it was already stored and nothing was written.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, so it is closed on this path too;
        // closing null does nothing.
        sqlite3_close_v2(db);
        return -1;
    }
    // With this timeout, "begin immediate" keeps retrying for up to ten seconds while another
    // connection holds the write lock, instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
    int counted = -1;
    sqlite3_stmt* count = nullptr;
    const QByteArray yps = applicant.toUtf8();
    // An immediate transaction takes the write lock before the count. A plain "begin" would take
    // it only at the insert, and another writer could add the same applicant between the two.
    if (sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "select count(*) from main_qvzt_com where yps = ? and tel = '138'", -1, &count,
                           nullptr) == SQLITE_OK) {
        sqlite3_bind_text(count, 1, yps.constData(), int(yps.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(count) == SQLITE_ROW)
            counted = sqlite3_column_int(count, 0);
    }
    sqlite3_finalize(count);
    // A failed begin, prepare or step leaves -1 here, so an unknown count never leads to an
    // insert.
    if (counted == 0) {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "insert into main_qvzt_com (addtime, yps, tel) values ('2024-01-01', ?, '138')", -1,
                           &insert, nullptr);
        sqlite3_bind_text(insert, 1, yps.constData(), int(yps.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE)
            counted = -1;
        sqlite3_finalize(insert);
    }
    // If the begin failed there is no transaction to commit, so this fails as well and the result
    // stays -1.
    if (sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) != SQLITE_OK)
        counted = -1;
    sqlite3_close_v2(db);
    return counted;
}

// Calls back once, from inside the connection's first statement that contains
// fragment, on the thread that runs it.
class FirstStatementHook {
public:
    // The fragment is kept as a pointer, not copied, so its text must outlive the hook; a string
    // literal does.
    FirstStatementHook(RecordStore& db, const char* fragment, std::function<void()> action)
        : m_db(db), m_fragment(fragment), m_action(std::move(action))
    {
        // A connection has a single trace callback, so this replaces one set earlier. SQLite is
        // given the address of this object, which must therefore stay where it is until the
        // destructor runs.
        sqlite3_trace_v2(StoreAccess::fileHandle(m_db), SQLITE_TRACE_STMT, &FirstStatementHook::onTrace, this);
    }
    // An empty mask unregisters the callback. The connection must still be open at this point, so
    // the hook has to be destroyed before its database.
    ~FirstStatementHook() { sqlite3_trace_v2(StoreAccess::fileHandle(m_db), 0, nullptr, nullptr); }
    bool fired() const { return m_fired; }

private:
    // SQLite calls this as a statement starts to run, before it has done its work, so the action
    // can hold the statement back. The text from sqlite3_sql still has its ? marks, which is why
    // fragments are written with them and not with values.
    static int onTrace(unsigned, void* context, void* statement, void*)
    {
        auto* hook = static_cast<FirstStatementHook*>(context);
        if (!hook->m_fired && std::strstr(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)), hook->m_fragment)) {
            // Set before the action runs, so a matching statement that the action itself starts on
            // this connection does not call it again.
            hook->m_fired = true;
            hook->m_action();
        }
        return 0;
    }

    RecordStore& m_db;
    const char* m_fragment;
    std::function<void()> m_action;
    bool m_fired = false;
};

// The argument order is that of the status text: added, failed additions, updated, failed updates.
Counts counts(int added, int addFailed, int updated, int updateFailed)
{
    Counts c;
    c.added = added;
    c.addFailed = addFailed;
    c.updated = updated;
    c.updateFailed = updateFailed;
    return c;
}

}  // namespace

class TestCsvImporter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void headerCheck_data();
    void headerCheck();
    void dataLines_data();
    void dataLines();
    void parseLine_data();
    void parseLine();
    void statusText();
    void newApplicantIsAdded();
    void knownApplicantIsUpdated();
    void sameNewApplicantTwice();
    void lineMatchingTwoRecordsUpdatesBoth();
    void dates_data();
    void dates();
    void flags_data();
    void flags();
    void remarkWithQuotesStoredUnchanged();
    void shortLineCountsAsFailedAddition();
    void failedStatementsAreCounted();
    void countsReportedOnceCommitted();
    void headerOnlyFileCountsNothing();
    void refusedFileChangesNothing();
    void headerFurtherDownIsADataLine();
    void largeFileOfAnotherKindIsRefused_data();
    void largeFileOfAnotherKindIsRefused();
    void overlongLineIsAFailedAddition();
    void readErrorIsReported();
    void exportThenImportKeepsEveryValue();
    void stopFlagEndsBetweenLines();
    void eachLineHoldsTheWriteLock();
    void brokenCountAddsNoDuplicate();
    void failingLineInsideGroup_data();
    void failingLineInsideGroup();
    void secondProgramWaitsForOurGroup();
    void ourGroupWaitsForSecondProgram();
    void linesWaitOutSecondProgramOnce_data();
    void linesWaitOutSecondProgramOnce();
    void killedImportKeepsWhatItCounted();

private:
    // Owned by the fixture: made in init, deleted in cleanup. Tests that need a database with a
    // narrower lifetime, or a second one, make a local one.
    TestDatabase* m_data = nullptr;
};

// The tuning is applied to each new database so that the tests run on the same set-up, including
// the applicant index that one of them drops again.
void TestCsvImporter::init()
{
    m_data = new TestDatabase;
    QVERIFY(m_data->isValid());
    DatabaseTuning::apply(m_data->db());
}

void TestCsvImporter::cleanup()
{
    delete m_data;
}

void TestCsvImporter::headerCheck_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");

    // The accepted rows share one thing: the GBK bytes of the header text directly followed by CR
    // LF, wherever they stand. That is why a prefix on the same line does no harm, while a missing
    // or bare LF line end refuses the file.
    QTest::newRow("header line alone") << Gbk::encode(header + "\r\n") << true;
    QTest::newRow("header and data") << file({line("2024-03-05", "张三", "1")}) << true;
    QTest::newRow("header further down") << Gbk::encode("别的,表\r\n" + header + "\r\n") << true;
    QTest::newRow("header at the end of a longer line") << Gbk::encode("前缀" + header + "\r\n") << true;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("header without line end") << Gbk::encode(header) << false;
    QTest::newRow("bare LF line ends") << Gbk::encode(header + "\n" + line("2024-03-05", "张三", "1") + "\n") << false;
    // The same characters have other bytes in UTF-8, so the GBK header is not found in them, with
    // or without a byte order mark.
    QTest::newRow("UTF-8 file") << (header + "\r\n").toUtf8() << false;
    QTest::newRow("UTF-8 file with byte order mark") << "\xEF\xBB\xBF" + (header + "\r\n").toUtf8() << false;
    QTest::newRow("another table") << Gbk::encode(u"姓名,电话\r\n张三,1\r\n") << false;
}

void TestCsvImporter::headerCheck()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    CsvImporter importer(m_data->db());
    // Any result but NotExported counts as accepted; what the import then does with the lines is
    // left to other tests.
    QCOMPARE(importer.run(bytes) != CsvImporter::Result::NotExported, accepted);
}

void TestCsvImporter::dataLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("applicants");  // field 6 of each line applied, in order

    const QString l1 = line("2024-03-05", "甲", "1");
    const QString l2 = line("2024-03-05", "乙", "2");
    // Five lines follow the header here, and just the two that hold a comma are applied. The
    // others are left out altogether and do not count as failures.
    QTest::newRow("empty and comma-less lines left out")
        << header + "\r\n\r\n" + l1 + "\r\nno comma\r\n\r\n" + l2 + "\r\n"
        << QStringList{"甲", "乙"};
    // The applicant's name contains a lone LF and a lone CR. Both must be stored as part of the
    // value, since only the pair ends a line.
    QTest::newRow("split at CR LF only") << header + "\r\n" + line("2024-03-05", "甲\n乙\r丙", "1") + "\r\n" + l2 +
                                                "\r\n"
                                         << QStringList{"甲\n乙\r丙", "乙"};
    QTest::newRow("last line without CR LF") << header + "\r\n" + l1 + "\r\n" + l2 << QStringList{"甲", "乙"};
    QTest::newRow("header line alone") << header + "\r\n" << QStringList{};
    // Lines of every length around the reader's pieces: none may be cut or joined.
    QString seams = header + "\r\n";
    QStringList names;
    // Names run from 2000 to 40103 characters, and each character takes two bytes in GBK, so the
    // longest is 80206 bytes. Growing by an odd 977 characters moves the line ends to ever
    // different offsets. Neighbouring lines use different characters, so a piece joined to the
    // wrong line would show.
    for (int i = 0; i < 40; ++i) {
        const QString name = QString(2000 + i * 977, QChar(u'名' + i % 3));
        seams += line("2024-03-05", name, QString::number(i)) + "\r\n";
        names.append(name);
    }
    QTest::newRow("lines across piece seams") << seams << names;
}

void TestCsvImporter::dataLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, applicants);
    CsvImporter importer(m_data->db());
    QCOMPARE(importer.run(Gbk::encode(text)), CsvImporter::Result::Applied);
    QCOMPARE(importer.counts(), counts(applicants.size(), 0, 0, 0));
    QStringList stored;
    // The table starts empty, so ids 1, 2, 3 follow the order in which the lines were applied;
    // comparing by id checks the order as well as the values.
    for (qint64 id = 1; id <= applicants.size(); ++id)
        stored.append(m_data->value(id, "yps"));
    QCOMPARE(stored, applicants);
}

void TestCsvImporter::parseLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QStringList>("fields");  // date, zt, yys, yps, tel, msr, yndg, bs, yngs

    QTest::newRow("eleven fields") << "3月份,2024-03-05,周二,主体,邀约,张三,138,面试,是,备注,是" << true
                                   << QStringList{"2024-03-05", "主体", "邀约", "张三", "138",
                                                  "面试",       "是",   "备注", "是"};
    // Ten commas make eleven fields, so an empty last field still leaves the line complete; the
    // empty flag becomes 否.
    QTest::newRow("field 11 empty") << "1,2,3,4,5,6,7,8,是,10," << true
                                    << QStringList{"2", "4", "5", "6", "7", "8", "是", "10", "否"};
    // Field 9 holds the text "9", which is not 是 and so becomes 否, while field 11 is 是 and is
    // kept. Fields 12 and 13 have no effect.
    QTest::newRow("fields after the eleventh ignored")
        << "1,2,3,4,5,6,7,8,9,10,是,12,13" << true << QStringList{"2", "4", "5", "6", "7", "8", "否", "10", "是"};
    // Texts keep their spaces, and the flag is compared with them: " 是 " is not 是, so it turns
    // into 否.
    QTest::newRow("values kept untrimmed")
        << "1, 2 ,3, 主体 , 邀约 , 张三 , 138 , 面试 , 是 , 备注 ,否" << true
        << QStringList{" 2 ", " 主体 ", " 邀约 ", " 张三 ", " 138 ", " 面试 ", "否", " 备注 ", "否"};
    QTest::newRow("ten fields") << "1,2,3,4,5,6,7,8,9,10" << false << QStringList{};
    QTest::newRow("two fields") << "a,b" << false << QStringList{};
}

void TestCsvImporter::parseLine()
{
    QFETCH(QString, text);
    QFETCH(bool, complete);
    QFETCH(QStringList, fields);

    const std::optional<Line> parsed = CsvImporter::parseLine(text);
    QCOMPARE(parsed.has_value(), complete);
    // An incomplete line yields an empty optional, which must not be dereferenced; the comparison
    // above has already checked that it is empty.
    if (!parsed)
        return;
    QCOMPARE(QStringList({parsed->date, parsed->zt, parsed->yys, parsed->yps, parsed->tel, parsed->msr, parsed->yndg,
                          parsed->bs, parsed->yngs}),
             fields);
}

void TestCsvImporter::statusText()
{
    QCOMPARE(counts(12, 3, 40, 1).statusText(),
             QString("【导入CSV】添加成功：12个，失败：3个。更新成功：40个，失败：1个。"));
}

void TestCsvImporter::newApplicantIsAdded()
{
    CsvImporter importer(m_data->db());
    // A single line can be applied without a run, and so without a header or a file around it. The
    // date arrives as 2024/3/5 and is stored as 2024-03-05.
    importer.apply(CsvImporter::parseLine(u"月,2024/3/5,周,主体乙,邀约乙,张三,138,面试乙,是,迟到 两次,否"));
    QCOMPARE(importer.counts(), counts(1, 0, 0, 0));
    QCOMPARE(m_data->count(), 1);
    const qint64 id = 1;
    QCOMPARE(m_data->value(id, "addtime"), QString("2024-03-05"));
    QCOMPARE(m_data->value(id, "zt"), QString("主体乙"));
    QCOMPARE(m_data->value(id, "yys"), QString("邀约乙"));
    QCOMPARE(m_data->value(id, "yps"), QString("张三"));
    QCOMPARE(m_data->value(id, "tel"), QString("138"));
    QCOMPARE(m_data->value(id, "msr"), QString("面试乙"));
    QCOMPARE(m_data->value(id, "yndg"), QString("是"));
    QCOMPARE(m_data->value(id, "bs"), QString("迟到 两次"));
    QCOMPARE(m_data->value(id, "yngs"), QString("否"));
}

void TestCsvImporter::knownApplicantIsUpdated()
{
    // Every old value except applicant and telephone differs from the one in the line, so a column
    // the update left out would keep its old text and fail a comparison below.
    const qint64 id = m_data->add("2020-01-01", "旧主体", "旧邀约", "张三", "138", "旧面试", "否", "旧备注", "是");
    const qint64 other = m_data->add("2020-01-01", "旧主体", "旧邀约", "张三", "139", "旧面试", "否", "旧备注", "是");

    CsvImporter importer(m_data->db());
    importer.apply(CsvImporter::parseLine(u"月,2024-03-05,周,主体乙,邀约乙,张三,138,面试乙,是,新备注,否"));
    QCOMPARE(importer.counts(), counts(0, 0, 1, 0));
    QCOMPARE(m_data->count(), 2);
    QCOMPARE(m_data->value(id, "addtime"), QString("2024-03-05"));
    QCOMPARE(m_data->value(id, "zt"), QString("主体乙"));
    QCOMPARE(m_data->value(id, "yys"), QString("邀约乙"));
    QCOMPARE(m_data->value(id, "yps"), QString("张三"));
    QCOMPARE(m_data->value(id, "tel"), QString("138"));
    QCOMPARE(m_data->value(id, "msr"), QString("面试乙"));
    QCOMPARE(m_data->value(id, "yndg"), QString("是"));
    QCOMPARE(m_data->value(id, "bs"), QString("新备注"));
    QCOMPARE(m_data->value(id, "yngs"), QString("否"));
    // Another telephone is another applicant.
    QCOMPARE(m_data->value(other, "zt"), QString("旧主体"));
}

void TestCsvImporter::sameNewApplicantTwice()
{
    CsvImporter importer(m_data->db());
    // The second line has to find the record the first one added moments earlier in the same run.
    // It then counts as an update, and the later line's values remain.
    QCOMPARE(importer.run(file({line("2024-03-05", "张三", "138", "第一"), line("2024-03-06", "张三", "138", "第二")})),
             CsvImporter::Result::Applied);
    QCOMPARE(importer.counts(), counts(1, 0, 1, 0));
    QCOMPARE(m_data->count(), 1);
    QCOMPARE(m_data->value(1, "zt"), QString("第二"));
    QCOMPARE(m_data->value(1, "addtime"), QString("2024-03-06"));
}

void TestCsvImporter::lineMatchingTwoRecordsUpdatesBoth()
{
    const qint64 first = m_data->add("2020-01-01", "张三", "138");
    const qint64 second = m_data->add("2021-01-01", "张三", "138");
    // This telephone begins with 138 but is longer. It must stay untouched, which shows that the
    // whole value is compared and not its beginning.
    m_data->add("2021-01-01", "张三", "1380");

    CsvImporter importer(m_data->db());
    importer.run(file({line("2024-03-05", "张三", "138", "新主体")}));
    // Counts are of lines, not of records: one line changes two records and adds one to the
    // updates.
    QCOMPARE(importer.counts(), counts(0, 0, 1, 0));
    QCOMPARE(m_data->count(), 3);
    QCOMPARE(m_data->count("zt = ?", {"新主体"}), 2);
    QCOMPARE(m_data->value(first, "zt"), QString("新主体"));
    QCOMPARE(m_data->value(second, "addtime"), QString("2024-03-05"));
}

void TestCsvImporter::dates_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("added");    // addtime of a new record
    QTest::addColumn<QString>("updated");  // addtime of an existing record

    QTest::newRow("storage form") << "2024-03-05"
                                  << "2024-03-05"
                                  << "2024-03-05";
    QTest::newRow("slashes without zeros") << "2024/3/5"
                                           << "2024-03-05"
                                           << "2024-03-05";
    QTest::newRow("Chinese signs") << "2024年3月5日"
                                   << "2024-03-05"
                                   << "2024-03-05";
    QTest::newRow("digits run together") << "20240305"
                                         << "2024-03-05"
                                         << "2024-03-05";
    QTest::newRow("with a time of day") << "2024-03-05 18:30"
                                        << "2024-03-05"
                                        << "2024-03-05";
    // An unreadable date is treated in two ways. A new record gets the fixed date 100-01-01, while
    // an existing one takes the field's text as it stands, even when it is empty.
    QTest::newRow("empty") << ""
                           << "100-01-01"
                           << "";
    QTest::newRow("no date") << "下周"
                             << "100-01-01"
                             << "下周";
    // 2023 is not a leap year, so this has the form of a date but is not one, and it takes the
    // same path as text without a date.
    QTest::newRow("a day that does not exist") << "2023-02-29"
                                               << "100-01-01"
                                               << "2023-02-29";
}

void TestCsvImporter::dates()
{
    QFETCH(QString, field);
    QFETCH(QString, added);
    QFETCH(QString, updated);

    const qint64 existing = m_data->add("2020-01-01", "李四", "139");
    CsvImporter importer(m_data->db());
    // The same field goes through both paths in one run: 张三 is not stored and is added, 李四 is
    // stored and is updated. The new record's id is therefore the existing one plus 1.
    importer.run(file({line(field, "张三", "138"), line(field, "李四", "139")}));
    QCOMPARE(importer.counts(), counts(1, 0, 1, 0));
    QCOMPARE(m_data->value(existing + 1, "addtime"), added);
    QCOMPARE(m_data->value(existing, "addtime"), updated);
}

void TestCsvImporter::flags_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");

    // Only the exact text 是 is stored as 是. Anything else, including an empty field or one
    // trailing space, is stored as 否.
    QTest::newRow("是") << "是"
                        << "是";
    QTest::newRow("否") << "否"
                        << "否";
    QTest::newRow("empty") << ""
                           << "否";
    QTest::newRow("a space") << " "
                             << "否";
    QTest::newRow("是 with a space") << "是 "
                                     << "否";
    QTest::newRow("any other text") << "yes"
                                    << "否";
}

void TestCsvImporter::flags()
{
    QFETCH(QString, field);
    QFETCH(QString, stored);

    // Both flags start as 是, so for the rows that expect 否 the update must really have written
    // them.
    const qint64 existing = m_data->add("2020-01-01", "李四", "139", "是", "是");
    CsvImporter importer(m_data->db());
    importer.run(file({line("2024-03-05", "张三", "138", "主体", field, "", field),
                       line("2024-03-05", "李四", "139", "主体", field, "", field)}));
    QCOMPARE(importer.counts(), counts(1, 0, 1, 0));
    for (const qint64 id : {existing, existing + 1}) {
        QCOMPARE(m_data->value(id, "yndg"), stored);
        QCOMPARE(m_data->value(id, "yngs"), stored);
    }
}

void TestCsvImporter::remarkWithQuotesStoredUnchanged()
{
    // ASCII double quotes and apostrophes, which mean something in CSV or SQL, are ordinary
    // characters here. The comma in the text is the full-width one, so it does not split the
    // field.
    const QString remark = QStringLiteral("他说\"明天\"来，it's 'fine' = ok");
    const qint64 existing = m_data->add("2020-01-01", "李四", "139");
    CsvImporter importer(m_data->db());
    importer.run(file({line("2024-03-05", "张三", "138", "主体", "是", remark),
                       line("2024-03-05", "李四", "139", "主体", "是", remark)}));
    QCOMPARE(m_data->value(existing, "bs"), remark);
    QCOMPARE(m_data->value(existing + 1, "bs"), remark);
}

void TestCsvImporter::shortLineCountsAsFailedAddition()
{
    m_data->add("2020-01-01", "张三", "138");
    CsvImporter importer(m_data->db());
    // The first line names a stored applicant but has ten fields, and the second has two. Both
    // contain a comma, so they count, and since neither is complete they count as failed
    // additions, without a look at whether the applicant is known.
    importer.run(file({"3月份,2024-03-05,周二,主体,邀约,张三,138,面试,是,备注", "a,b"}));
    QCOMPARE(importer.counts(), counts(0, 2, 0, 0));
    QCOMPARE(m_data->count(), 1);
    QCOMPARE(m_data->value(1, "zt"), QString("主体甲"));
}

void TestCsvImporter::failedStatementsAreCounted()
{
    // Updates refused by the database; additions fail once the table is gone.
    m_data->add("2020-01-01", "李四", "139");
    // raise(abort) undoes the refused statement but leaves the transaction open, so the next line
    // can still be added.
    QVERIFY(m_data->db().execute(
        "create trigger no_update before update on main_qvzt_com begin select raise(abort, 'refused'); end"));
    CsvImporter importer(m_data->db());
    importer.run(file({line("2024-03-05", "李四", "139"), line("2024-03-05", "张三", "138")}));
    QCOMPARE(importer.counts(), counts(1, 0, 0, 1));

    QVERIFY(m_data->db().execute("drop table main_qvzt_com"));
    // The count cannot run, so the line is taken as new, and the addition fails.
    importer.run(file({line("2024-03-05", "李四", "139"), line("2024-03-05", "王五", "137")}));
    // The counts are those of the second run alone: a run starts from zero and does not add to the
    // run before it, even on the same importer.
    QCOMPARE(importer.counts(), counts(0, 2, 0, 0));
}

void TestCsvImporter::countsReportedOnceCommitted()
{
    // Counts are reported when lines are committed, never before: another
    // connection sees every line counted so far. Lines without a comma and empty
    // ones count nowhere.
    m_data->add("2020-01-01", "李四", "139");
    // With 500 lines to a group this gives 1005 new applicants. The four lines put in below bring
    // one update and one failed addition, so 1007 lines count.
    QStringList lines = newApplicants(0, 2 * CsvImporter::groupLines + 5);
    lines.insert(3, "");
    lines.insert(7, "没有逗号");
    lines.insert(9, line("2024-03-05", "李四", "139"));
    lines.insert(11, "x,y");
    RecordStore other;
    // A second connection sees committed data only, which makes it the witness for what the
    // importer claims in its reports.
    QVERIFY(m_data->connect(other));
    QStringList seen;
    QList<int> visible;
    CsvImporter importer(m_data->db());
    importer.run(file(lines), [&](const Counts& c) {
        seen.append(c.statusText());
        // 李四 was stored before the import and is subtracted. What is left must equal the additions
        // reported at that moment: more reported than visible would mean a report ahead of its
        // commit.
        visible.append(RecordStatements::countRows(other, "select id from main_qvzt_com", {}) - 1);
        QCOMPARE(visible.last(), c.added);
    });
    // 1007 counted lines at no more than 500 a group need at least three commits, and so three
    // reports.
    QVERIFY2(seen.size() >= 3, qPrintable(seen.join('\n')));
    QCOMPARE(seen.last(), QString("【导入CSV】添加成功：1005个，失败：1个。更新成功：1个，失败：0个。"));
    QVERIFY(std::is_sorted(visible.begin(), visible.end()));
}

void TestCsvImporter::headerOnlyFileCountsNothing()
{
    m_data->add("2020-01-01", "张三", "138");
    int calls = 0;
    CsvImporter importer(m_data->db());
    // With nothing counted there is nothing to report, so the callback is not called, yet the run
    // still ends as Applied.
    QCOMPARE(importer.run(file({}), [&calls](const Counts&) { ++calls; }), CsvImporter::Result::Applied);
    QCOMPARE(calls, 0);
    QCOMPARE(importer.counts(), counts(0, 0, 0, 0));
    QCOMPARE(m_data->count(), 1);
}

void TestCsvImporter::refusedFileChangesNothing()
{
    CsvImporter importer(m_data->db());
    const QByteArray utf8 = (header + "\r\n" + line("2024-03-05", "张三", "138") + "\r\n").toUtf8();
    QCOMPARE(importer.run(utf8), CsvImporter::Result::NotExported);
    QCOMPARE(m_data->count(), 0);
}

void TestCsvImporter::headerFurtherDownIsADataLine()
{
    // A header line anywhere lets the file in; line 1 is skipped and the header
    // line itself is then one more data line.
    CsvImporter importer(m_data->db());
    const QByteArray bytes =
        Gbk::encode("随便一行,不是表头\r\n" + header + "\r\n" + line("2024-03-05", "张三", "138") + "\r\n");
    QCOMPARE(importer.run(bytes), CsvImporter::Result::Applied);
    QCOMPARE(importer.counts(), counts(2, 0, 0, 0));
    QCOMPARE(m_data->count("yps = ? and tel = ?", {"应聘者", "电话号码"}), 1);
    QCOMPARE(m_data->count("yps = ?", {"张三"}), 1);
}

void TestCsvImporter::largeFileOfAnotherKindIsRefused_data()
{
    QTest::addColumn<QByteArray>("repeated");
    // These bytes never contain a line end, so a reader that waited for one before searching would
    // have to hold the whole 200 MiB.
    QTest::newRow("one endless line") << QByteArray("x");
    QTest::newRow("short lines") << QByteArray("a,b,c\r\n");
}

void TestCsvImporter::largeFileOfAnotherKindIsRefused()
{
    QFETCH(QByteArray, repeated);
    GeneratedDevice device(QByteArray(), repeated, qint64(200) * 1024 * 1024);
    QVERIFY(device.open(QIODevice::ReadOnly));
    CsvImporter importer(m_data->db());
    QCOMPARE(importer.run(device), CsvImporter::Result::NotExported);
    // The header line could stand anywhere, so the whole file is searched, in
    // pieces (the memory this takes is measured by bench_import_memory).
    QCOMPARE(device.furthestRead(), device.size());
    QCOMPARE(m_data->count(), 0);
}

void TestCsvImporter::overlongLineIsAFailedAddition()
{
    // A line too long to hold is passed over, counted, and the next one is read.
    const QByteArray start =
        Gbk::encode(header + "\r\n" + line("2024-03-05", "张三", "138") + "\r\n" + line("2024-03-05", "李四", "139"));
    const QByteArray tail = Gbk::encode("\r\n" + line("2024-03-05", "王五", "137") + "\r\n");
    const qint64 overlong = CsvImporter::maxLineBytes + 100;
    // The buffer is filled with x and its beginning overwritten, which leaves exactly maxLineBytes
    // + 100 of them behind 李四's line. That line has no CR LF of its own, so the x bytes lengthen
    // its last field until the tail ends it.
    QByteArray whole(start.size() + overlong, 'x');
    std::memcpy(whole.data(), start.constData(), start.size());
    whole += tail;
    CsvImporter importer(m_data->db());
    qint64 lastDone = 0;
    // Progress is read inside the report, as a caller showing it would do. At the last report it
    // must cover the whole file, with the bytes of the skipped line included.
    QCOMPARE(importer.run(whole, [&](const Counts&) { lastDone = importer.bytesDone(); }),
             CsvImporter::Result::Applied);
    // 张三 and 王五 are added; the overlong line of 李四 between them is the one failure.
    QCOMPARE(importer.counts(), counts(2, 1, 0, 0));
    QCOMPARE(m_data->count("yps = ?", {"张三"}), 1);
    QCOMPARE(m_data->count("yps = ?", {"王五"}), 1);
    QCOMPARE(lastDone, whole.size());
    QCOMPARE(importer.bytesTotal(), whole.size());
}

void TestCsvImporter::readErrorIsReported()
{
    // Lines before the failure stay applied; the rest is not passed off as done.
    const QByteArray lineBytes = Gbk::encode(line("2024-03-05", "张三", "138") + "\r\n");
    // The same line repeats, so the first is an addition and those after it are updates of that
    // one record. Updates above zero thus show that lines were applied before reading broke off.
    GeneratedDevice device(Gbk::encode(header + "\r\n"), lineBytes, 10 * 1024 * 1024, 200 * 1024);
    QVERIFY(device.open(QIODevice::ReadOnly));
    CsvImporter importer(m_data->db());
    QCOMPARE(importer.run(device), CsvImporter::Result::ReadFailed);
    QVERIFY(importer.counts().updated > 0);
    QCOMPARE(importer.counts().added, 1);
}

void TestCsvImporter::exportThenImportKeepsEveryValue()
{
    // Values a spreadsheet would run, apostrophes, the join token and every
    // character GBK files tend to lose: the file of a view updates each record it
    // came from, adds none and changes no value.
    QStringList values{"=1+1",
                       "=HYPERLINK(\"http://x\";\"y\")",
                       "@A1",
                       "+A1",
                       "-2+3",
                       "-5",
                       "+8613800000001",
                       "'",
                       "'abc",
                       "''=1",
                       "'=1",
                       "x<!zelkor!>y",
                       "<!zelkor!>",
                       "\t=1",
                       " -x",
                       "-"};
    values += gbkRiskyCharacters();
    // The list comes from a shared helper; this makes the test fail if these characters ever drop
    // out of it, rather than pass with less to check.
    for (const char16_t u : {u'\u3A73', u'\u4D13', u'\u4C9F', u'\u01F9', u'\u1E3F', u'\u303E'})
        QVERIFY(values.contains(QString(QChar(u))));

    CsvExporter exporter;
    for (int i = 0; i < values.size(); ++i) {
        const QString& v = values[i];
        // The value takes turns as applicant and telephone, with the index as the other half of
        // the pair. For i = 2 the applicant is "@A1" with telephone 2; for i = 3 the applicant is
        // 3 with telephone "+A1". Both columns are tried this way and no two records share a pair.
        const QString tel = i % 2 ? v : QString::number(i);
        const QString applicant = i % 2 ? QString::number(i) : v;
        QVERIFY(m_data->add("2024-03-05", v, v, applicant, tel, v, "是", v, "否") > 0);
        RecordRow row;
        row.date = QDate(2024, 3, 5);
        row.zt = row.yys = row.msr = row.bs = v;
        row.yps = applicant;
        row.tel = tel;
        row.yndg = "是";
        row.yngs = "否";
        exporter.addRecord(row);
    }
    // The exported columns are blanked so that finding the values again proves the import wrote
    // them. Applicant and telephone stay, since they are what each line is matched by.
    QVERIFY(m_data->db().execute("update main_qvzt_com set zt = '', yys = '', msr = '', bs = ''"));

    CsvImporter importer(m_data->db());
    QCOMPARE(importer.run(exporter.fileBytes()), CsvImporter::Result::Applied);
    // No additions means that each applicant and telephone came back exactly. A single changed
    // character would have matched no record and been added as a new one.
    QCOMPARE(importer.counts(), counts(0, 0, values.size(), 0));
    QCOMPARE(m_data->count(), values.size());
    for (int i = 0; i < values.size(); ++i) {
        const qint64 id = i + 1;
        QCOMPARE(m_data->value(id, "zt"), values[i]);
        QCOMPARE(m_data->value(id, "bs"), values[i]);
        QCOMPARE(m_data->value(id, i % 2 ? "tel" : "yps"), values[i]);
    }
}

void TestCsvImporter::stopFlagEndsBetweenLines()
{
    // Set when the first lines were committed: the run ends before the next
    // line, and what was counted is what is stored.
    const int total = CsvImporter::groupLines + 10;
    std::atomic_bool stop{false};
    CsvImporter importer(m_data->db());
    int reports = 0;
    // The stop is requested from within the first report, when at least ten of the file's lines
    // are still to come, so the run has something left to leave out.
    const auto result = importer.run(
        file(newApplicants(0, total)),
        [&](const Counts&) {
            ++reports;
            stop.store(true);
        },
        &stop);
    QCOMPARE(result, CsvImporter::Result::Stopped);
    // A second report would mean that another group was committed after the stop was requested.
    QCOMPARE(reports, 1);
    QVERIFY(importer.counts().added > 0);
    QVERIFY(importer.counts().added < total);
    QCOMPARE(m_data->count(), importer.counts().added);
}

void TestCsvImporter::eachLineHoldsTheWriteLock()
{
    // The editor's save holds the write lock over its count and its insert; each
    // import line must hold it over its own count and write, or the two could add
    // one applicant twice. The probe asks at each statement whether it is held.
    QVERIFY(m_data->add("2024-03-01", "张三", "138") > 0);
    // The first text stands in the count and in the update alike, the second in the insert, so
    // every statement of interest for either line is watched.
    WriteLockProbe probe(m_data->db(), {"where yps = ? and tel = ?", "insert into main_qvzt_com"});
    CsvImporter importer(m_data->db());
    QCOMPARE(importer.run(file({line("2024-03-05", "张三", "138"), line("2024-03-05", "李四", "139")})),
             CsvImporter::Result::Applied);
    QCOMPARE(importer.counts(), counts(1, 0, 1, 0));
    QCOMPARE(probe.started().size(), 4);  // count and update, count and insert
    QCOMPARE(probe.startedUnlocked(), QStringList());
}

void TestCsvImporter::brokenCountAddsNoDuplicate()
{
    // The applicant count of a line walks every record when there is no index; a
    // walk that breaks off at a damaged page has not seen them all, and taking it
    // for "none" would add a stored applicant a second time.
    QVERIFY(m_data->db().execute(QStringLiteral("drop index %1").arg(DatabaseTuning::applicantIndexName)));
    QVERIFY(m_data->db().execute("begin"));
    qint64 last = 0;
    for (int i = 0; i < 3000; ++i)
        QVERIFY((last = m_data->add("2024-03-05", QStringLiteral("应聘者%1").arg(i), "138")) > 0);
    QVERIFY(m_data->db().execute("commit"));
    QVERIFY(m_data->damageMiddlePages());

    CsvImporter importer(m_data->db());
    // The last applicant stored is asked for, so a walk from the start must cross the damaged
    // middle before it could find the record.
    QCOMPARE(importer.run(file({line("2024-03-06", "应聘者2999", "138")})), CsvImporter::Result::Applied);
    // A count that fails is neither "none" nor "known": the line counts as a failed addition and
    // nothing is written for it.
    QCOMPARE(importer.counts(), counts(0, 1, 0, 0));
    // Looking only beyond the last known id finds a duplicate without walking the damaged records
    // again.
    QCOMPARE(m_data->count("id > ?", {last}), 0);
}

void TestCsvImporter::failingLineInsideGroup_data()
{
    // Stored: 应聘者0 .. 应聘者5, 应聘者5 twice (ids 6 and 7). The file updates
    // those, adds 应聘者6 .. 应聘者11 and then updates 应聘者6 once more.
    QTest::addColumn<QString>("refusal");
    // The refused statement is undone by itself and the transaction goes on. For this row the file
    // gives 7 updates, 5 additions and 1 failed addition.
    QTest::newRow("one addition refused")
        << "create trigger refuse before insert on main_qvzt_com when new.yps = '应聘者8' "
           "begin select raise(abort, 'refused'); end";
    QTest::newRow("one update refused")
        << "create trigger refuse before update on main_qvzt_com when old.yps = '应聘者2' "
           "begin select raise(abort, 'refused'); end";
    // raise(fail) stops the statement but keeps the changes it has already made. Record 6 is
    // changed by the time record 7 refuses, and the grouped run must leave both as the
    // line-by-line run does.
    QTest::newRow("update of two records failing at the second")
        << "create trigger refuse before update on main_qvzt_com when old.id = 7 "
           "begin select raise(fail, 'refused'); end";
    // raise(rollback) ends the whole transaction and takes the group's earlier lines with it.
    // Those lines succeed when committed singly, so the grouped run must still end with them
    // stored and counted.
    QTest::newRow("the whole transaction rolled back")
        << "create trigger refuse before insert on main_qvzt_com when new.yps = '应聘者8' "
           "begin select raise(rollback, 'refused'); end";
    // 应聘者6 is added and then refused in the last line. The record must keep what its addition
    // stored, and the failure belongs to the updates.
    QTest::newRow("added then refused as an update")
        << "create trigger refuse before update on main_qvzt_com when old.yps = '应聘者6' "
           "begin select raise(abort, 'refused'); end";
}

void TestCsvImporter::failingLineInsideGroup()
{
    // The same file on the same records, once as the import runs it and once
    // line by line, each line committed by itself: the counts and every stored
    // value must agree, the refused line failing alone.
    QFETCH(QString, refusal);
    // The second database takes the line-by-line run and serves as the reference. Both get the
    // same records in the same order, and so the same ids, before the trigger is created.
    TestDatabase byLine;
    QVERIFY(byLine.isValid());
    DatabaseTuning::apply(byLine.db());
    for (TestDatabase* data : {m_data, &byLine}) {
        for (int i = 0; i < 6; ++i)
            QVERIFY(data->add("2020-01-01", QStringLiteral("应聘者%1").arg(i), "138") > 0);
        QVERIFY(data->add("2020-01-02", "应聘者5", "138") > 0);
        QVERIFY(data->db().execute(refusal));
    }
    // Thirteen lines: six update stored applicants, the one for 应聘者5 touching two records, six add
    // new ones, and the last updates one of those just added.
    const QStringList lines = newApplicants(0, 12) << line("2024-04-01", "应聘者6", "138", "主体丙");

    CsvImporter grouped(m_data->db());
    int reports = 0;
    QCOMPARE(grouped.run(file(lines), [&reports](const Counts&) { ++reports; }), CsvImporter::Result::Applied);
    CsvImporter single(byLine.db());
    // Applied outside a run, each line stands in a transaction of its own. The result must be true
    // even for the refused line, so a refusal shows up in the counts and not here.
    for (const QString& text : lines)
        QVERIFY(single.apply(CsvImporter::parseLine(text)));

    QCOMPARE(grouped.counts(), single.counts());
    // Agreement alone would also hold if the trigger had never fired; this makes sure that exactly
    // one line was refused.
    QCOMPARE(grouped.counts().addFailed + grouped.counts().updateFailed, 1);
    QCOMPARE(recordRows(m_data->db()), recordRows(byLine.db()));
    // The lines did go in groups: fewer reports than lines.
    QVERIFY(reports < lines.size());
}

void TestCsvImporter::secondProgramWaitsForOurGroup()
{
    // Another program adds 应聘者15 with its own count-then-write while our
    // group is open, before the group reached that line: it must wait for the
    // group, then count the record the group added, and add none.
    BusyWaitProbe probe;
    TestDatabase data;
    QVERIFY(data.isValid());
    DatabaseTuning::apply(data.db());
    // A start value that is neither a count nor the -1 of a failure, so it shows if the thread
    // never delivered a result.
    int otherCounted = -2;
    bool otherWaited = false;
    std::thread other;
    {
        // The fragment first occurs in the count for 应聘者0, fifteen lines before the one the other
        // program wants. The import stands still inside the callback until the other connection is
        // seen waiting for the lock.
        FirstStatementHook hook(data.db(), "where yps = ? and tel = ?", [&] {
            // The thread is started here but not joined: it waits for the lock that the halted
            // import holds, so joining inside the callback would block both until the timeout.
            other = std::thread([&] { otherCounted = secondProgramAdds(data.path(), "应聘者15"); });
            otherWaited = probe.waitForWaiter(10000);
        });
        CsvImporter importer(data.db());
        QCOMPARE(importer.run(file(newApplicants(0, 20))), CsvImporter::Result::Applied);
        QCOMPARE(importer.counts(), counts(20, 0, 0, 0));
        QVERIFY(hook.fired());
    }
    // Joined after the import has let go of the lock. The result written by the thread may be read
    // only from here on.
    other.join();
    QVERIFY(otherWaited);
    // The count is 1 because the import had committed 应聘者15 by the time the other program got the
    // lock, so that program inserted nothing.
    QCOMPARE(otherCounted, 1);
    QCOMPARE(data.count("yps = ?", {"应聘者15"}), 1);
    QCOMPARE(data.count(), 20);
}

void TestCsvImporter::ourGroupWaitsForSecondProgram()
{
    // Another program holds the write lock, having added 应聘者3 but not yet
    // committed: the import waits for it rather than failing the line, and then
    // finds 应聘者3 stored.
    BusyWaitProbe probe;
    TestDatabase data;
    QVERIFY(data.isValid());
    DatabaseTuning::apply(data.db());
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open_v2(data.path().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Closes the second connection on every way out, including a failed comparison that returns
    // early.
    auto closeOther = qScopeGuard([other] { sqlite3_close_v2(other); });
    // After this the transaction stays open: the record is written but not visible to others, and
    // the write lock is held until the commit below.
    QCOMPARE(sqlite3_exec(other,
                          "begin immediate; insert into main_qvzt_com (addtime, yps, tel) "
                          "values ('2024-01-01', '应聘者3', '138')",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);

    CsvImporter importer(data.db());
    // Without a stop flag the run cannot end as Stopped, so this value remaining would show that
    // the import gave no result.
    CsvImporter::Result result = CsvImporter::Result::Stopped;
    // The import blocks on the lock that this thread holds, so it needs a thread of its own.
    std::thread import([&] { result = importer.run(file(newApplicants(0, 10))); });
    // The commit must come after the import is seen waiting. Committed sooner, the record would
    // simply be there and the wait would go untested.
    const bool waited = probe.waitForWaiter(10000);
    QCOMPARE(sqlite3_exec(other, "commit", nullptr, nullptr, nullptr), SQLITE_OK);
    import.join();
    QVERIFY(waited);
    QCOMPARE(result, CsvImporter::Result::Applied);
    // Of the ten lines, the one for 应聘者3 finds the record just committed and updates it; the other
    // nine are additions.
    QCOMPARE(importer.counts(), counts(9, 0, 1, 0));
    QCOMPARE(data.count("yps = ?", {"应聘者3"}), 1);
    QCOMPARE(data.count(), 10);
}

void TestCsvImporter::linesWaitOutSecondProgramOnce_data()
{
    // Each line asks for the lock twice while it is held: its group's
    // transaction, then its own.
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<int>("letGoAt");  // the "begin immediate" that finds the lock free; 0: none
    QTest::addColumn<Counts>("expected");
    QTest::newRow("held throughout") << false << 0 << counts(0, 6, 0, 0);
    QTest::newRow("let go as the third line's group begins") << false << 5 << counts(4, 2, 0, 0);
    QTest::newRow("let go as the second line's own write begins") << false << 4 << counts(5, 1, 0, 0);
    QTest::newRow("workbook, let go as the third row's group begins") << true << 5 << counts(4, 2, 0, 0);
}

void TestCsvImporter::linesWaitOutSecondProgramOnce()
{
    // Another program holds the write lock through the import: the first line
    // waits it out, each later one is tried without waiting, failing while the
    // lock is held and applied once it is free.
    QFETCH(bool, workbook);
    QFETCH(int, letGoAt);
    QFETCH(Counts, expected);
    TestDatabase data;
    QVERIFY(data.isValid());
    DatabaseTuning::apply(data.db());
    const QString workbookPath = QDir(data.programDir()).filePath(QStringLiteral("lines.xlsx"));
    if (workbook) {
        XlsxExportStream stream;
        stream.begin(workbookPath);
        for (int i = 0; i < 6; ++i) {
            StoredRecord record;
            record.addtime = "2024-03-05";
            record.fields[StoredRecord::Yps] = QStringLiteral("应聘者%1").arg(i).toUtf8();
            record.fields[StoredRecord::Tel] = "138";
            stream.add(record);
        }
        QCOMPARE(stream.end(), XlsxExportStream::Result::Written);
    }
    HeldWriteLock other(data.path());
    QVERIFY(other.isHeld());
    other.releaseAt(data.db(), QStringLiteral("begin immediate"), letGoAt);

    CsvImporter lines(data.db());
    XlsxImporter rows(data.db());
    QElapsedTimer took;
    took.start();
    if (workbook)
        QCOMPARE(rows.run(workbookPath), XlsxImporter::Result::Applied);
    else
        QCOMPARE(lines.run(file(newApplicants(0, 6))), CsvImporter::Result::Applied);
    const qint64 elapsed = took.elapsed();
    QCOMPARE(workbook ? rows.counts() : lines.counts(), expected);
    other.release();
    QCOMPARE(data.count(), expected.added);
    QVERIFY2(elapsed >= RecordStore::lockWaitMilliseconds, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < 2 * RecordStore::lockWaitMilliseconds, qPrintable(QString::number(elapsed)));
}

void TestCsvImporter::killedImportKeepsWhatItCounted()
{
    // An import in another process, killed once it has reported counts: every
    // line it counted is stored once, the lines stored are the file's first ones
    // without a gap, each stored whole, and the file is sound.
    const int total = 40000;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString csvPath = dir.filePath("import.csv");
    {
        // The inner block closes the file, and so writes out its buffer, before the child process
        // opens it.
        QFile csv(csvPath);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write(file(newApplicants(0, total)));
    }
    QProcess child;
    child.start(IMPORT_CHILD, {m_data->path(), csvPath});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QByteArray output;
    // Ends at the first report, or when the child has exited by itself. The one-second wait merely
    // bounds a round in which nothing arrives.
    while (!output.contains("counted ") && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        output += child.readAllStandardOutput();
    }
    child.kill();
    QVERIFY(child.waitForFinished(10000));
    // Reports may have been written between the last read and the kill. They are promises too, so
    // they are collected before the counts are compared.
    output += child.readAllStandardOutput();
    QVERIFY2(!output.contains("done"), "the import ended before it was killed");

    int counted = 0;
    for (const QByteArray& report : output.split('\n')) {
        const QList<QByteArray> fields = report.split(' ');
        // A report is the word "counted" and four numbers. A last line cut off by the kill with
        // fewer parts is passed over, and the last full report is the one that holds.
        if (fields.size() == 5 && fields[0] == "counted") {
            // Every applicant in the file is new and appears once, so failed additions, updates
            // and failed updates must all be zero.
            QCOMPARE(fields[2] + fields[3] + fields[4], QByteArray("000"));
            counted = fields[1].toInt();
        }
    }
    QVERIFY(counted > 0);

    // A new connection opened after the kill: SQLite recovers the file from its journal on first
    // use, so what is read here is the state any later program would find.
    RecordStore after;
    QVERIFY(m_data->connect(after));
    StoreRows check = after.query("pragma integrity_check");
    QVERIFY(check.start() && check.moveNext());
    QCOMPARE(check.textAt(0), QString("ok"));
    check.close();
    const int stored = RecordStatements::countRows(after, "select id from main_qvzt_com", {});
    // More may be stored than counted, when the kill fell between a commit and its report. Fewer
    // would mean that a reported line was lost.
    QVERIFY2(stored >= counted, qPrintable(QString("%1 stored, %2 counted").arg(stored).arg(counted)));
    // Had every line been stored, the kill would have come too late to test anything.
    QVERIFY(stored < total);
    // The first lines, each once and whole.
    StoreRows rows = after.query("select yps, tel, addtime, zt, yys, msr, yndg, bs, yngs from main_qvzt_com order by id");
    QVERIFY(rows.start());
    int i = 0;
    // The record at position i must be applicant i. A gap, a duplicate or a changed order shifts
    // the numbering and fails at the first record affected.
    while (rows.moveNext()) {
        QStringList values;
        for (int column = 0; column < 9; ++column)
            values.append(rows.textAt(column));
        QCOMPARE(values, QStringList({QStringLiteral("应聘者%1").arg(i), "138", "2024-03-05", "主体乙", "邀约乙",
                                      "面试乙", "是", "备注", "否"}));
        ++i;
    }
    // moveNext also returns false when reading breaks off, so this tells the true end of the
    // records from an error.
    QVERIFY(!rows.failed());
    QCOMPARE(i, stored);
}

// Supplies a main function with an application object but no GUI, which is enough for QProcess.
// The moc include after it is needed because the Q_OBJECT class is declared in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TestCsvImporter)
#include "tst_CsvImporter.moc"
