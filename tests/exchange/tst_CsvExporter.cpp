#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "exchange/CsvExporter.h"
#include "common/GbkCodec.h"
#include "common/RecordText.h"

namespace {

// Spelled out instead of taken from CsvExporter, so a changed column title or order makes the
// tests fail.
const QByteArray headerBytes =
    Gbk::encode(u"月份,日期,星期,主体,邀约者,应聘者,电话号码,面试人,是否到岗,备注（未到岗原因）,录用跟踪") + "\r\n";

Record record(const QString& addtime, const QString& zt, const QString& yys, const QString& yps, const QString& tel,
              const QString& msr, const QString& yndg, const QString& bs, const QString& yngs)
{
    Record row;
    row.id = 1;
    row.addtime = addtime;
    row.zt = zt;
    row.yys = yys;
    row.yps = yps;
    row.tel = tel;
    row.msr = msr;
    row.yndg = yndg;
    row.bs = bs;
    row.yngs = yngs;
    return row;
}

}  // namespace

Q_DECLARE_METATYPE(Record)

class TestCsvExporter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyExportIsTheHeaderLineAlone();
    void dataLine_data();
    void dataLine();
    void linesKeepTheirOrder();
    void fieldValueUndoesTheApostrophe_data();
    void fieldValueUndoesTheApostrophe();
    void listCellsGiveTheSameLine();
    void characterOutsideGbkKeepsItsBytes();
    void writeToDevice();
    void writeFileReplacesWholeContent();
    void writeFileIntoMissingFolderFails();
};

void TestCsvExporter::emptyExportIsTheHeaderLineAlone()
{
    CsvExporter exporter;
    QCOMPARE(exporter.fileBytes(), headerBytes);
    QCOMPARE(exporter.lineCount(), 0);
}

void TestCsvExporter::dataLine_data()
{
    QTest::addColumn<Record>("row");
    QTest::addColumn<QString>("line");

    QTest::newRow("plain record") << record("2024-03-05", "Alpha公司", "邀1", "张三", "13800001111", "面1", "是",
                                            "迟到", "否")
                                  << "3月份,2024-03-05,周二,Alpha公司,邀1,张三,13800001111,面1,是,迟到,否\r\n";
    QTest::newRow("two-digit month, Sunday") << record("2023-12-31 18:30", "z", "y", "p", "t", "m", "否", "", "是")
                                             << "12月份,2023-12-31,周日,z,y,p,t,m,否,,是\r\n";
    QTest::newRow("remark CR LF becomes one space, lone CR and LF stay")
        << record("2024-03-05", "z", "y", "p", "t", "m", "是", "a\r\nb\rc\nd\r\n\r\ne", "否")
        << "3月份,2024-03-05,周二,z,y,p,t,m,是,a b\rc\nd  e,否\r\n";
    QTest::newRow("flag without value leaves two commas side by side")
        << record("2024-03-05", "z", "y", "p", "t", "m", QString(), "r", QString())
        << "3月份,2024-03-05,周二,z,y,p,t,m,,r,\r\n";
    QTest::newRow("no date reads as 100-01-01")
        << record("不是日期", "z", "y", "p", "t", "m", "是", "r", "否") << "1月份,100-01-01,周五,z,y,p,t,m,是,r,否\r\n";
    QTest::newRow("join token inside a value stays, no field shifts")
        << record("2024-03-05", "A<!zelkor!>B", "y", "p", "t", "m", "是", "x<!zelkor!>", "否")
        << "3月份,2024-03-05,周二,A<!zelkor!>B,y,p,t,m,是,x<!zelkor!>,否\r\n";
    QTest::newRow("token, comma and CR LF side by side")
        << record("2024-03-05", "z", "y", "p", "t", "m", "是", "x,<!zelkor!>\r\n<!zelkor!\r\r\n", "否")
        << "3月份,2024-03-05,周二,z,y,p,t,m,是,x，<!zelkor!> <!zelkor!\r ,否\r\n";
    QTest::newRow("formula telephone opens as text")
        << record("2024-03-05", "z", "y", "p", "=1+1", "m", "是", "=HYPERLINK(\"http://x\";\"y\")", "否")
        << "3月份,2024-03-05,周二,z,y,p,'=1+1,m,是,'=HYPERLINK(\"http://x\";\"y\"),否\r\n";
    QTest::newRow("@, + and - before text, a formula after CR LF")
        << record("2024-03-05", "@SUM(A1)", "+A1", "-2+3", "\r\n=1", "-", "是", "+", "否")
        << "3月份,2024-03-05,周二,'@SUM(A1),'+A1,'-2+3,' =1,'-,是,'+,否\r\n";
    QTest::newRow("formula after a tab, comma in it")
        << record("2024-03-05", "\t=A1,B1", "y", "p", "t", "m", "是", "", "否")
        << "3月份,2024-03-05,周二,'\t=A1，B1,y,p,t,m,是,,否\r\n";
    QTest::newRow("numbers keep their bytes")
        << record("2024-03-05", "-5", "+8613800000001", "-1.5", "+86", " -5", "是", "5-3", "否")
        << "3月份,2024-03-05,周二,-5,+8613800000001,-1.5,+86, -5,是,5-3,否\r\n";
    QTest::newRow("value beginning with an apostrophe gets a second")
        << record("2024-03-05", "'abc", "'", "p", "''=1", "m", "是", "a'b", "否")
        << "3月份,2024-03-05,周二,''abc,'',p,'''=1,m,是,a'b,否\r\n";
    QTest::newRow("tab before plain text stays as it is")
        << record("2024-03-05", "\tA", "y", "p", "t", "m", "是", "\r\nB", "否")
        << "3月份,2024-03-05,周二,\tA,y,p,t,m,是, B,否\r\n";
    QTest::newRow("comma in applicant's name turns full-width")
        << record("2024-03-05", "z", "y", "张,三", "t", "m", "是", "r", "否")
        << "3月份,2024-03-05,周二,z,y,张，三,t,m,是,r,否\r\n";
    QTest::newRow("commas in every free value turn full-width")
        << record("2024-03-05", "a,b", "c,d", "e", "1,2", "f,,g", "是,", "h,i", ",否")
        << "3月份,2024-03-05,周二,a，b,c，d,e,1，2,f，，g,是，,h，i,，否\r\n";
    QTest::newRow("CR LF in a name becomes a space too")
        << record("2024-03-05", "主体\r\n甲", "y", "p", "t", "m", "是", "r", "否")
        << "3月份,2024-03-05,周二,主体 甲,y,p,t,m,是,r,否\r\n";
    QTest::newRow("quotes and apostrophes stay as they are")
        << record("2024-03-05", "z", "y", "O'Neil", "t", "m", "是", "\"说\"'了'", "否")
        << "3月份,2024-03-05,周二,z,y,O'Neil,t,m,是,\"说\"'了',否\r\n";
}

void TestCsvExporter::dataLine()
{
    QFETCH(Record, row);
    QFETCH(QString, line);

    CsvExporter exporter;
    exporter.addRecord(row);
    QCOMPARE(exporter.lineCount(), 1);
    const QByteArray bytes = exporter.fileBytes();
    QVERIFY(bytes.startsWith(headerBytes));
    QCOMPARE(Gbk::decode(bytes.mid(headerBytes.size())), line);

    // The selected-rows export builds the same line from the list's cell texts.
    QStringList cells;
    for (int column = RecordColumns::Month; column <= RecordColumns::Yngs; ++column)
        cells.append(RecordColumns::cellText(row, column));
    CsvExporter fromCells;
    fromCells.addCells(cells);
    QCOMPARE(fromCells.fileBytes(), bytes);
}

void TestCsvExporter::linesKeepTheirOrder()
{
    CsvExporter exporter;
    exporter.addRecord(record("2024-03-05", "z", "y", "第一", "1", "m", "是", "", "否"));
    exporter.addRecord(record("2024-01-01", "z", "y", "第二", "2", "m", "否", "", "否"));
    QCOMPARE(exporter.lineCount(), 2);
    QCOMPARE(exporter.fileBytes(), headerBytes + Gbk::encode(u"3月份,2024-03-05,周二,z,y,第一,1,m,是,,否\r\n"
                                                             u"1月份,2024-01-01,周一,z,y,第二,2,m,否,,否\r\n"));

    // clear() drops the lines, and the header is still part of the next file.
    exporter.clear();
    QCOMPARE(exporter.fileBytes(), headerBytes);
}

void TestCsvExporter::fieldValueUndoesTheApostrophe_data()
{
    QTest::addColumn<QString>("value");
    // Each value also names its row. The list pairs near cases, such as - and -5 or '=1 and ''=1,
    // and holds no comma or CR LF, because the export replaces those for good.
    for (const char* value :
         {"=1+1", "@x", "+A1", "-",   "-5",  "+8613800000001", "'", "''", "'abc", "'=1", "''=1", "\t=1", " -x", "abc",
          "",     "a'", "=",   "'-5", "-.5", "+1.2.3"})
        QTest::newRow(value) << QString::fromUtf8(value);
}

void TestCsvExporter::fieldValueUndoesTheApostrophe()
{
    // Whatever the value, the import reads back what the export wrote for it.
    QFETCH(QString, value);
    CsvExporter exporter;
    exporter.addCells({"3月份", "2024-03-05", "周二", value, "y", "p", "t", "m", "是", "r", "否"});
    // The value is the fourth cell, so its index is 3. lineBytes() gives the line without the
    // header, which would otherwise supply this field.
    const QString field = Gbk::decode(exporter.lineBytes()).section(u',', 3, 3);
    // An apostrophe that the value did not have itself must appear exactly when looksLikeFormula()
    // says so: - gets one, -5 does not.
    QCOMPARE(field.startsWith(u'\'') && !value.startsWith(u'\''), CsvExporter::looksLikeFormula(value));
    QCOMPARE(CsvExporter::fieldValue(field), value);
}

void TestCsvExporter::listCellsGiveTheSameLine()
{
    // The selected-rows export hands over the list's texts of columns 1 to 11;
    // their CR LF and commas are treated as a record's are.
    CsvExporter exporter;
    exporter.addCells({"3月份", "2024-03-05", "周二", "z", "y", "张,三", "t", "m", "是", "a\r\nb", "否"});
    QCOMPARE(Gbk::decode(exporter.fileBytes().mid(headerBytes.size())),
             QString("3月份,2024-03-05,周二,z,y,张，三,t,m,是,a b,否\r\n"));
}

void TestCsvExporter::characterOutsideGbkKeepsItsBytes()
{
    CsvExporter exporter;
    exporter.addRecord(record("2024-03-05", "z", "y", "𠮷田", "t", "m", "是", "", "否"));
    const QByteArray bytes = exporter.fileBytes();
    // 𠮷 as its four-byte sequence, 田 as GBK's two bytes.
    QVERIFY(bytes.contains(QByteArray::fromHex("9534b235") + QByteArray::fromHex("ccef")));
    // The four bytes are the GB18030 form of the character, and decoding has to turn them back
    // into it.
    QVERIFY(Gbk::decode(bytes).contains(u",𠮷田,"));
}

void TestCsvExporter::writeToDevice()
{
    QByteArray target;
    QBuffer buffer(&target);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(CsvExporter::writeTo(buffer, headerBytes));
    QCOMPARE(target, headerBytes);

    QBuffer readOnly(&target);
    QVERIFY(readOnly.open(QIODevice::ReadOnly));
    // Has to come before the write that causes the warning. Qt Test also fails the test if the
    // announced message never arrives.
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): ReadOnly device");
    QVERIFY(!CsvExporter::writeTo(readOnly, headerBytes));
}

void TestCsvExporter::writeFileReplacesWholeContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("导出.csv");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Far longer than the header, so any old content left behind the new would show in the
    // comparison.
    old.write(QByteArray(10000, 'x'));
    old.close();

    QVERIFY(CsvExporter::writeFile(path, headerBytes));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), headerBytes);
}

void TestCsvExporter::writeFileIntoMissingFolderFails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("没有/导出.csv");
    QVERIFY(!CsvExporter::writeFile(path, headerBytes));
    // A failed write must not leave a file behind. The empty path below has to fail in the same
    // way.
    QVERIFY(!QFile::exists(path));
    QVERIFY(!CsvExporter::writeFile(QString(), headerBytes));
}

QTEST_GUILESS_MAIN(TestCsvExporter)
#include "tst_CsvExporter.moc"
