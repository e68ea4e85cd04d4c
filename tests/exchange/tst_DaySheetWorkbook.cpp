/*
 * Writes day sheets with DaySheetWorkbook::write and checks both the content and the file itself.
 * For the content, readWorkbookBack opens the workbook in another program and hands back JSON with
 * the sheet count, title, frozen pane and rows, which the tests compare cell by cell. The other
 * tests look at permissions, leftover files and places that cannot be written.
 */
#include <sys/stat.h>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include "WorkbookReadBack.h"
#include "exchange/DaySheetWorkbook.h"

// The day's sheet as a workbook, read back by another program (openpyxl).
class TestDaySheetWorkbook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsBackAsTheSheet();
    void emptyDayHoldsTheTitles();
    void newFileIsOwnerOnly();
    void unwritablePlaceFails();
};

namespace {

// Fills the seven fields the sheet shows. Those that the tests do not vary get fixed values, which
// are checked again on the last row.
DayInterview interview(const QString& addtime, const QString& applicant, const QString& tel, const QString& arrived)
{
    DayInterview i;
    i.addtime = addtime;
    i.yps = applicant;
    i.tel = tel;
    i.zt = QStringLiteral("主体甲");
    i.yys = QStringLiteral("小王");
    i.msr = QStringLiteral("老李");
    i.yndg = arrived;
    return i;
}

// Gives a null string for a cell that is not text, so a telephone stored as a number fails the
// comparison with 0571 instead of being converted.
QString cellText(const QJsonValue& cell)
{
    return cell.isString() ? cell.toString() : QString();
}

}  // namespace

void TestDaySheetWorkbook::readsBackAsTheSheet()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("面试名单.xlsx"));
    // Three kinds of date: one with trailing words, a plain one, and one with a time. The sheet
    // must keep this order, although it is not sorted.
    const QList<DayInterview> interviews{
        interview(QStringLiteral("2024-03-05下午"), QStringLiteral("无时间"), QStringLiteral("0571"), QString()),
        interview(QStringLiteral("2024-03-05"), QStringLiteral("张三"), QStringLiteral("13800000001"),
                  QStringLiteral("否")),
        interview(QStringLiteral("2024-03-05 09:30"), QStringLiteral("𠮷田"), QStringLiteral("1"),
                  QStringLiteral("是")),
    };
    QVERIFY(DaySheetWorkbook::write(path, QDate(2024, 3, 5), interviews));

    const QJsonObject book = readWorkbookBack(path);
    QCOMPARE(book.value(QStringLiteral("sheets")).toInt(), 1);
    QCOMPARE(book.value(QStringLiteral("title")).toString(), QStringLiteral("2024-03-05"));
    QCOMPARE(book.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
    const QJsonArray rows = book.value(QStringLiteral("rows")).toArray();
    // The title row and three interviews.
    QCOMPARE(rows.size(), 4);
    QStringList titles;
    for (const QJsonValue& title : rows.at(0).toArray())
        titles << title.toString();
    QCOMPARE(titles, (QStringList{"日期", "应聘者", "联系电话", "主体", "邀约者", "面试人", "是否到岗"}));

    // A text that names no date stays text; a date alone is a date, a time of day goes with it.
    QCOMPARE(rows.at(1).toArray().at(0).toString(), QStringLiteral("2024-03-05下午"));
    // A real date cell comes back as an object with its parts, while a text cell comes back as a
    // string.
    const QJsonObject plain = rows.at(2).toArray().at(0).toObject();
    QCOMPARE(plain.value(QStringLiteral("date")).toString(), QStringLiteral("2024-03-05"));
    QCOMPARE(plain.value(QStringLiteral("format")).toString(), QStringLiteral("yyyy-mm-dd"));
    QVERIFY(!plain.contains(QStringLiteral("time")));
    const QJsonObject timed = rows.at(3).toArray().at(0).toObject();
    QCOMPARE(timed.value(QStringLiteral("date")).toString(), QStringLiteral("2024-03-05"));
    QCOMPARE(timed.value(QStringLiteral("time")).toString(), QStringLiteral("09:30"));

    // Names in the sheet's order, every character kept; telephones stay text.
    QCOMPARE(cellText(rows.at(1).toArray().at(1)), QStringLiteral("无时间"));
    QCOMPARE(cellText(rows.at(1).toArray().at(2)), QStringLiteral("0571"));
    QCOMPARE(rows.at(1).toArray().at(6), QJsonValue());  // empty flag: no cell
    QCOMPARE(cellText(rows.at(2).toArray().at(2)), QStringLiteral("13800000001"));
    QCOMPARE(cellText(rows.at(3).toArray().at(1)), QStringLiteral("𠮷田"));
    QCOMPARE(cellText(rows.at(3).toArray().at(3)), QStringLiteral("主体甲"));
    QCOMPARE(cellText(rows.at(3).toArray().at(4)), QStringLiteral("小王"));
    QCOMPARE(cellText(rows.at(3).toArray().at(5)), QStringLiteral("老李"));
    QCOMPARE(cellText(rows.at(3).toArray().at(6)), QStringLiteral("是"));
}

void TestDaySheetWorkbook::emptyDayHoldsTheTitles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.xlsx"));
    QVERIFY(DaySheetWorkbook::write(path, QDate(2024, 3, 7), {}));
    const QJsonArray rows = readWorkbookBack(path).value(QStringLiteral("rows")).toArray();
    // A day without interviews is still written, with the title row alone.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).toArray().size(), 7);
}

void TestDaySheetWorkbook::newFileIsOwnerOnly()
{
    QTemporaryDir dir;
    // This mask would let a plain new file be readable by everyone (0644), so owner-only rights
    // must come from the writer. The mask belongs to the whole process and is restored before the
    // first check, because a failing QVERIFY leaves the function at once.
    const mode_t before = umask(022);
    const QString path = dir.filePath(QStringLiteral("new.xlsx"));
    const bool written = DaySheetWorkbook::write(path, QDate(2024, 3, 5), {});
    umask(before);
    QVERIFY(written);
    // Mode 0600. Qt reports the rights of the owner and of the current user separately, and here
    // both are the same person.
    QCOMPARE(QFileInfo(path).permissions(),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    // Nothing beside it: the file it was written to took its name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("new.xlsx")});
}

void TestDaySheetWorkbook::unwritablePlaceFails()
{
    QTemporaryDir dir;
    // A folder of that name: no file can take its place (root included).
    const QString path = dir.filePath(QStringLiteral("taken.xlsx"));
    QVERIFY(QDir().mkdir(path));
    QVERIFY(!DaySheetWorkbook::write(path, QDate(2024, 3, 5), {}));
    QVERIFY(!DaySheetWorkbook::write(dir.filePath(QStringLiteral("missing/x.xlsx")), QDate(2024, 3, 5), {}));
    QVERIFY(!DaySheetWorkbook::write(QString(), QDate(2024, 3, 5), {}));
    // Lists files but not folders, so the folder taken.xlsx does not appear; a temporary file left
    // by a failed write would, even a hidden one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_MAIN(TestDaySheetWorkbook)
#include "tst_DaySheetWorkbook.moc"
