#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "WorkbookReadBack.h"
#include "exchange/CsvExporter.h"
#include "exchange/XlsxExportStream.h"
#include "records/RecordColumns.h"

// The Excel workbook of an export, read back by another program (openpyxl).
class TestXlsxExportStream : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void cellsAsAnotherProgramReadsThem_data();
    void cellsAsAnotherProgramReadsThem();
    void titleRowFrozenAndWidthsFit();
    void manyRecordsEachInItsRow();
    void replacedWholeKeepingItsMode();
    void cellLimitCountedInCharacters_data();
    void cellLimitCountedInCharacters();
    void nothingWrittenOnFailure_data();
    void nothingWrittenOnFailure();

private:
    struct Values {
        QByteArray addtime;
        std::array<QByteArray, StoredRecord::FieldCount> fields;
    };
    static Values values(const QByteArray& addtime, const QByteArray& remark, const QByteArray& applicant = "张三");
    static void add(XlsxExportStream& stream, const Values& values);

    std::unique_ptr<QTemporaryDir> m_files;
};

void TestXlsxExportStream::init()
{
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
}

void TestXlsxExportStream::cleanup()
{
    m_files.reset();
}

TestXlsxExportStream::Values TestXlsxExportStream::values(const QByteArray& addtime, const QByteArray& remark,
                                                          const QByteArray& applicant)
{
    Values v;
    v.addtime = addtime;
    v.fields = {"总部", "李四", applicant, "13800000001", "王五", "是", remark, "否"};
    return v;
}

void TestXlsxExportStream::add(XlsxExportStream& stream, const Values& values)
{
    StoredRecord record;
    record.addtime = values.addtime;
    for (int field = 0; field < StoredRecord::FieldCount; ++field)
        record.fields[size_t(field)] = values.fields[size_t(field)];
    stream.add(record);
}

void TestXlsxExportStream::cellsAsAnotherProgramReadsThem_data()
{
    QTest::addColumn<QByteArray>("addtime");
    QTest::addColumn<QByteArray>("remark");
    QTest::addColumn<QString>("dateCell");  // the date, or the text for a date Excel cannot hold
    QTest::addColumn<QString>("remarkCell");

    QTest::newRow("plain") << QByteArray("2024-03-05") << QByteArray("备注") << "2024-03-05" << "备注";
    QTest::newRow("date with a time") << QByteArray("2024-12-31 09:30:00") << QByteArray("x") << "2024-12-31"
                                      << "x";
    QTest::newRow("a date that is none keeps its text")
        << QByteArray("不是日期") << QByteArray("x") << "text:100-01-01" << "x";
    QTest::newRow("before Excel's first day") << QByteArray("1899-12-31") << QByteArray("x") << "text:1899-12-31"
                                              << "x";
    QTest::newRow("CR LF becomes the cell's line break")
        << QByteArray("2024-03-05") << QByteArray("第一行\r\n第二行") << "2024-03-05" << "第一行\n第二行";
    QTest::newRow("comma stays a comma") << QByteArray("2024-03-05") << QByteArray("a,b,c") << "2024-03-05"
                                         << "a,b,c";
    QTest::newRow("formula sign stays text, no apostrophe")
        << QByteArray("2024-03-05") << QByteArray("=HYPERLINK(\"x\")") << "2024-03-05" << "=HYPERLINK(\"x\")";
    QTest::newRow("characters outside GBK") << QByteArray("2024-03-05") << QByteArray("𠀀罕见字 € ❤")
                                            << "2024-03-05" << "𠀀罕见字 € ❤";
    QTest::newRow("XML's own signs") << QByteArray("2024-03-05") << QByteArray("<a & 'b' \"c\">") << "2024-03-05"
                                     << "<a & 'b' \"c\">";
    // openpyxl shows the sheet's escapes of characters XML cannot carry as they
    // stand, where Excel (and our import) reads the characters back.
    QTest::newRow("control characters escaped")
        << QByteArray("2024-03-05") << QByteArray("a\x01" "b\tc\x1f") << "2024-03-05" << "a_x0001_b\tc_x001F_";
    // One replacement character for each byte of a sequence cut short.
    QTest::newRow("bytes that are no UTF-8 become the replacement character")
        << QByteArray("2024-03-05") << QByteArray("a\xff" "b\xe4\xb8") << "2024-03-05" << "a\uFFFDb\uFFFD\uFFFD";
    QTest::newRow("a CR alone is no line break")
        << QByteArray("2024-03-05") << QByteArray("a\rb\r\n") << "2024-03-05" << "a_x000D_b\n";
    QTest::newRow("text that reads like an escape is escaped itself")
        << QByteArray("2024-03-05") << QByteArray("_x0041_ _X1234_ _x12_") << "2024-03-05"
        << "_x005F_x0041_ _X1234_ _x12_";
}

void TestXlsxExportStream::cellsAsAnotherProgramReadsThem()
{
    QFETCH(QByteArray, addtime);
    QFETCH(QByteArray, remark);
    QFETCH(QString, dateCell);
    QFETCH(QString, remarkCell);

    const QString path = m_files->filePath(QStringLiteral("导出.xlsx"));
    XlsxExportStream stream;
    stream.begin(path);
    add(stream, values(addtime, remark));
    QCOMPARE(stream.end(), XlsxExportStream::Result::Written);

    const QJsonObject book = readWorkbookBack(path);
    const QJsonArray rows = book.value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), 2);
    QStringList titles;
    for (const QJsonValue& title : rows.at(0).toArray())
        titles << title.toString();
    QCOMPARE(titles.join(u','), CsvExporter::headerLine());

    const QJsonArray cells = rows.at(1).toArray();
    QCOMPARE(cells.size(), 11);
    const QDate day = QDate::fromString(dateCell.startsWith(QStringLiteral("text:")) ? dateCell.mid(5) : dateCell,
                                        Qt::ISODate);
    QCOMPARE(cells.at(0).toString(), RecordColumns::dateCellText(day.isValid() ? day : QDate(100, 1, 1),
                                                                   RecordColumns::Month));
    if (dateCell.startsWith(QStringLiteral("text:"))) {
        QCOMPARE(cells.at(1).toString(), dateCell.mid(5));
    } else {
        // A real date, shown as the list and the CSV file show it.
        QCOMPARE(cells.at(1).toObject().value(QStringLiteral("date")).toString(), dateCell);
        QCOMPARE(cells.at(1).toObject().value(QStringLiteral("format")).toString(), QStringLiteral("yyyy-mm-dd"));
    }
    QCOMPARE(cells.at(4).toString(), QStringLiteral("李四"));
    QCOMPARE(cells.at(6).toString(), QStringLiteral("13800000001"));  // a telephone stays text
    QCOMPARE(cells.at(8).toString(), QStringLiteral("是"));
    QCOMPARE(cells.at(9).toString(), remarkCell);
    QCOMPARE(cells.at(10).toString(), QStringLiteral("否"));
}

void TestXlsxExportStream::titleRowFrozenAndWidthsFit()
{
    const QString path = m_files->filePath(QStringLiteral("widths.xlsx"));
    XlsxExportStream stream;
    stream.begin(path);
    add(stream, values("2024-03-05", QByteArray(30, 'r'), "名字很长很长的应聘者"));
    QCOMPARE(stream.end(), XlsxExportStream::Result::Written);

    const QJsonObject book = readWorkbookBack(path);
    QCOMPARE(book.value(QStringLiteral("sheets")).toInt(), 1);
    QCOMPARE(book.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
    const QJsonObject widths = book.value(QStringLiteral("widths")).toObject();
    // Ten East Asian characters take twenty digit widths; thirty letters thirty.
    QVERIFY(widths.value(QStringLiteral("F")).toDouble() >= 20);
    QVERIFY(widths.value(QStringLiteral("J")).toDouble() >= 30);
    QVERIFY(widths.value(QStringLiteral("B")).toDouble() >= 10);
}

void TestXlsxExportStream::manyRecordsEachInItsRow()
{
    // Past the records that set the widths, each one in its own row, in order.
    const int count = XlsxExportStream::measuredRecords * 2 + 7;
    const QString path = m_files->filePath(QStringLiteral("many.xlsx"));
    XlsxExportStream stream;
    stream.begin(path);
    for (int i = 0; i < count; ++i)
        add(stream, values("2024-03-05", QByteArray::number(i), "应聘者" + QByteArray::number(i)));
    QCOMPARE(stream.recordCount(), count);
    QCOMPARE(stream.end(), XlsxExportStream::Result::Written);

    const QJsonArray rows = readWorkbookBack(path).value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), count + 1);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(rows.at(i + 1).toArray().at(5).toString(), QStringLiteral("应聘者%1").arg(i));
        QCOMPARE(rows.at(i + 1).toArray().at(9).toString(), QString::number(i));
    }
}

void TestXlsxExportStream::replacedWholeKeepingItsMode()
{
    const QFileDevice::Permissions ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    const QFileDevice::Permissions shared = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QString fresh = m_files->filePath(QStringLiteral("new.xlsx"));
    const QString path = m_files->filePath(QStringLiteral("old.xlsx"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        QVERIFY(old.setPermissions(shared));
    }
    for (const QString& target : {fresh, path}) {
        XlsxExportStream stream;
        stream.begin(target);
        add(stream, values("2024-03-05", "x"));
        // While the workbook is written an old file is as it was.
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        if (target == path)
            QCOMPARE(old.readAll(), QByteArray("old contents"));
        old.close();
        QCOMPARE(stream.end(), XlsxExportStream::Result::Written);
    }

    // A new file is the owner's alone; a replaced one keeps the mode its owner gave it.
    QCOMPARE(QFileInfo(fresh).permissions(), ownerOnly);
    QCOMPARE(QFileInfo(path).permissions(), shared);
    QCOMPARE(QDir(m_files->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("new.xlsx"), QStringLiteral("old.xlsx")}));
    QCOMPARE(readWorkbookBack(path).value(QStringLiteral("rows")).toArray().size(), 2);
}

void TestXlsxExportStream::cellLimitCountedInCharacters_data()
{
    QTest::addColumn<int>("at");  // the record that holds the value
    QTest::addColumn<QByteArray>("remark");
    QTest::addColumn<int>("result");

    const QByteArray han = QString(XlsxExportStream::maxCellChars, QChar(u'中')).toUtf8();
    // A character outside the Basic Multilingual Plane takes two of a cell's characters.
    const QByteArray astral = QString::fromUtf8("𠀀").repeated(XlsxExportStream::maxCellChars / 2 + 1).toUtf8();
    for (const int at : {0, XlsxExportStream::measuredRecords + 5}) {
        const char* where = at == 0 ? "among the first records" : "past the records that set the widths";
        QTest::addRow("a full cell of three-byte characters, %s", where)
            << at << han << int(XlsxExportStream::Result::Written);
        QTest::addRow("one character beyond, counted in pairs, %s", where)
            << at << astral << int(XlsxExportStream::Result::TooLong);
    }
}

void TestXlsxExportStream::cellLimitCountedInCharacters()
{
    QFETCH(int, at);
    QFETCH(QByteArray, remark);
    QFETCH(int, result);

    const QString path = m_files->filePath(QStringLiteral("limit.xlsx"));
    const int count = XlsxExportStream::measuredRecords * 2;
    XlsxExportStream stream;
    stream.begin(path);
    for (int i = 0; i < count; ++i)
        add(stream, values("2024-03-05", i == at ? remark : QByteArray::number(i)));
    QCOMPARE(int(stream.end()), result);
    if (result != int(XlsxExportStream::Result::Written)) {
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(QDir(m_files->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        return;
    }
    const QJsonArray rows = readWorkbookBack(path).value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), count + 1);
    QCOMPARE(rows.at(at + 1).toArray().at(9).toString(), QString::fromUtf8(remark));
    QCOMPARE(rows.at(count).toArray().at(9).toString(), QString::number(count - 1));
}

void TestXlsxExportStream::nothingWrittenOnFailure_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("result");
    QTest::newRow("no such folder") << "folder" << int(XlsxExportStream::Result::WriteFailed);
    QTest::newRow("a value longer than a cell holds") << "long" << int(XlsxExportStream::Result::TooLong);
    QTest::newRow("abandoned") << "abandon" << int(XlsxExportStream::Result::WriteFailed);
}

void TestXlsxExportStream::nothingWrittenOnFailure()
{
    QFETCH(QString, failure);
    QFETCH(int, result);

    const QString path = failure == QStringLiteral("folder") ? m_files->filePath(QStringLiteral("none/x.xlsx"))
                                                             : m_files->filePath(QStringLiteral("x.xlsx"));
    XlsxExportStream stream;
    stream.begin(path);
    add(stream, values("2024-03-05", "x"));
    if (failure == QStringLiteral("long"))
        add(stream, values("2024-03-05", QByteArray(XlsxExportStream::maxCellChars + 1, 'a')));
    if (failure == QStringLiteral("abandon"))
        stream.abandon();
    QCOMPARE(int(stream.end()), result);
    QVERIFY(!QFileInfo::exists(path));
    // No replacement file is left behind either.
    QCOMPARE(QDir(m_files->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestXlsxExportStream)
#include "tst_XlsxExportStream.moc"
