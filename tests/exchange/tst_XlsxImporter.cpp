#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

#include "RecordRows.h"
#include "StreamedWorkbook.h"
#include "TestDatabase.h"
#include "common/RecordText.h"
#include "exchange/SelectionExport.h"
#include "exchange/XlsxExportStream.h"
#include "exchange/XlsxImporter.h"

Q_DECLARE_METATYPE(XlsxImporter::Result)

namespace {

// Where a long text comes from.
enum class TextSource { Shared, Inline, FormulaText, TwoInlineCells, UnreadColumns };

// The cells of an applicant's row, A to I, with the remark's cell given.
QByteArray applicantCells(const QByteArray& applicant, const QByteArray& tel, const QByteArray& remarkCell)
{
    using W = StreamedWorkbook;
    return W::inlineCell("2024-03-05") + W::inlineCell("总部") + W::inlineCell("李四") + W::inlineCell(applicant) +
           W::inlineCell(tel) + W::inlineCell("赵六") + W::inlineCell("是") + remarkCell + W::inlineCell("否");
}

}  // namespace

Q_DECLARE_METATYPE(TextSource)

// The import of Excel workbooks: made by other programs, by our own export, and
// workbooks that must be refused without a write.
class TestXlsxImporter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void workbooksOfOtherPrograms_data();
    void workbooksOfOtherPrograms();
    void storedApplicantUpdatedAsByTheCsvImport();
    void exportReadBackWhole();
    void refusedWithoutAWrite_data();
    void refusedWithoutAWrite();
    void stopsBetweenRows_data();
    void stopsBetweenRows();
    void serialDates_data();
    void serialDates();
    void numberCells_data();
    void numberCells();
    void cutCellFailsItsRow_data();
    void cutCellFailsItsRow();
    void rowNumbers_data();
    void rowNumbers();

private:
    static QString fixture(const QString& name) { return QStringLiteral(WORKBOOK_SCRIPTS "/") + name; }
    // The records without their ids.
    QList<QStringList> records();

    std::unique_ptr<TestDatabase> m_data;
};

void TestXlsxImporter::initTestCase_data()
{
    TestDatabase::addEngineRows();
}

void TestXlsxImporter::init()
{
    QFETCH_GLOBAL(TestDatabase::Engine, engine);
    m_data = std::make_unique<TestDatabase>(engine);
    QVERIFY2(m_data->isValid(), qPrintable(m_data->errorText()));
}

void TestXlsxImporter::cleanup()
{
    m_data.reset();
}

QList<QStringList> TestXlsxImporter::records()
{
    QList<QStringList> rows = recordRows(m_data->db());
    for (QStringList& row : rows)
        row.removeFirst();
    return rows;
}

void TestXlsxImporter::workbooksOfOtherPrograms_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QStringList>>("expected");
    QTest::addColumn<qsizetype>("heldBytes");

    // Titles in another order and a column of the sheet's own; a real date, a
    // date as text, a date with a time; a telephone typed as a number; a remark
    // over two lines; an empty row left out; the second sheet not read.
    const QList<QStringList> anyOrder = {
        {"2024-03-05", "总部", "李四", "王小明", "13800000001", "赵六", "是", "第一行\r\n第二行", "否"},
        {"2024-03-06", "分部", "李四", "陈大文", "13900000002", "赵六", "否", "未接电话", "是"},
        {"2023-12-31", "总部", "周七", "𠀀罕见", "13700000003", "", "否", "备注,含逗号", "否"},
    };
    const QList<QStringList> from1904 = {{"2024-03-05", "总部", "李四", "林一", "13600000004", "赵六", "是", "", "否"}};
    // The lines the check found, applied from memory; and read again when they
    // do not fit.
    for (const auto& [how, heldBytes] : {std::pair{"held", XlsxImporter::heldBytes}, std::pair{"read again", 0ll}}) {
        QTest::addRow("openpyxl, shared strings, %s", how) << "openpyxl-any-order.xlsx" << anyOrder << heldBytes;
        QTest::addRow("LibreOffice Calc, %s", how) << "libreoffice-any-order.xlsx" << anyOrder << heldBytes;
        QTest::addRow("dates counted from 1904, %s", how) << "openpyxl-1904.xlsx" << from1904 << heldBytes;
    }
}

void TestXlsxImporter::workbooksOfOtherPrograms()
{
    QFETCH(QString, file);
    QFETCH(QList<QStringList>, expected);
    QFETCH(qsizetype, heldBytes);

    XlsxImporter importer(m_data->db());
    importer.setHeldBytes(heldBytes);
    QList<CsvImporter::Counts> seen;
    QCOMPARE(importer.run(fixture(file), [&seen](const CsvImporter::Counts& counts) { seen << counts; }),
             XlsxImporter::Result::Applied);
    QCOMPARE(records(), expected);
    QCOMPARE(importer.rowsTotal(), expected.size());
    CsvImporter::Counts counts;
    counts.added = int(expected.size());
    QCOMPARE(importer.counts(), counts);
    // Told as the CSV import tells its lines: once the rows are committed.
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.last(), counts);
}

void TestXlsxImporter::storedApplicantUpdatedAsByTheCsvImport()
{
    // Two records of one applicant: both take the row's values, counted once.
    QVERIFY(m_data->add(QStringLiteral("2020-01-01"), QStringLiteral("王小明"), QStringLiteral("13800000001")));
    QVERIFY(m_data->add(QStringLiteral("2021-01-01"), QStringLiteral("王小明"), QStringLiteral("13800000001")));
    XlsxImporter importer(m_data->db());
    QCOMPARE(importer.run(fixture(QStringLiteral("openpyxl-any-order.xlsx"))), XlsxImporter::Result::Applied);
    CsvImporter::Counts counts;
    counts.added = 2;
    counts.updated = 1;
    QCOMPARE(importer.counts(), counts);
    const QStringList updated = {"2024-03-05", "总部", "李四", "王小明", "13800000001", "赵六", "是", "第一行\r\n第二行", "否"};
    QCOMPARE(records().at(0), updated);
    QCOMPARE(records().at(1), updated);
    QCOMPARE(counts.statusText(), QStringLiteral("【导入CSV】添加成功：2个，失败：0个。更新成功：1个，失败：0个。"));
}

void TestXlsxImporter::exportReadBackWhole()
{
    // Values the CSV file cannot carry as they are come back whole from a workbook.
    const QList<QStringList> values = {
        {"2024-03-05", "总部", "李四", "甲", "1", "面试", "是", "第一行\r\n第二行", "否"},
        {"2024-03-06", "主体,逗号", "=SUM(1)", "乙", "2", "'引号", "否", "<xml & \"signs\">", "是"},
        {"2024-03-07", "𠀀罕见字", "€", "丙", "+8613800000001", "-", "是", "a\x01" "b_x0041_", "否"},
        {"100-01-01", "", "", "丁", "", "", "否", "", "否"},
    };
    QList<qint64> ids;
    for (const QStringList& v : values)
        ids << m_data->add(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("export.xlsx"));
    QCOMPARE(SelectionExport::writeWorkbook(m_data->db(), ids, path), SelectionExport::Result::Written);
    QVERIFY(m_data->db().execute(QStringLiteral("delete from main_qvzt_com")));

    XlsxImporter importer(m_data->db());
    QCOMPARE(importer.run(path), XlsxImporter::Result::Applied);
    QCOMPARE(records(), values);
}

void TestXlsxImporter::refusedWithoutAWrite_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<XlsxImporter::Result>("result");

    QTest::newRow("a CSV file") << "csv" << XlsxImporter::Result::NotWorkbook;
    QTest::newRow("an empty file") << "empty" << XlsxImporter::Result::NotWorkbook;
    QTest::newRow("a file that is not there") << "missing" << XlsxImporter::Result::NotWorkbook;
    QTest::newRow("an archive without a workbook") << "archive-without-workbook.xlsx"
                                                   << XlsxImporter::Result::NotWorkbook;
    QTest::newRow("kept with a password") << "encrypted.xlsx" << XlsxImporter::Result::Encrypted;
    QTest::newRow("cut short") << "cut" << XlsxImporter::Result::Damaged;
    QTest::newRow("sheet XML breaks off") << "damaged-xml.xlsx" << XlsxImporter::Result::Damaged;
    QTest::newRow("sheet fails its check sum") << "damaged-checksum.xlsx" << XlsxImporter::Result::Damaged;
    QTest::newRow("first row is no title row") << "openpyxl-no-titles.xlsx" << XlsxImporter::Result::NoTitleRow;
    QTest::newRow("unpacks beyond the bound") << "bomb.xlsx" << XlsxImporter::Result::TooLarge;
    QTest::newRow("shared strings past their bound") << "many-strings" << XlsxImporter::Result::TooManyStrings;
}

void TestXlsxImporter::refusedWithoutAWrite()
{
    QFETCH(QString, file);
    QFETCH(XlsxImporter::Result, result);

    QTemporaryDir files;
    QString path = fixture(file);
    if (!file.endsWith(QStringLiteral(".xlsx"))) {
        path = files.filePath(file + QStringLiteral(".xlsx"));
        QByteArray bytes;
        if (file == QStringLiteral("csv"))
            bytes = "月份,日期\r\n";
        if (file == QStringLiteral("cut")) {
            QFile whole(fixture(QStringLiteral("openpyxl-any-order.xlsx")));
            QVERIFY(whole.open(QIODevice::ReadOnly));
            bytes = whole.readAll().left(4000);
        }
        if (file == QStringLiteral("many-strings")) {
            // Far fewer than any bound of unpacked bytes, more than the strings' own bound.
            QByteArray strings;
            for (int i = 0; i < 20000; ++i)
                strings += "<si><t>" + QByteArray::number(i) + "</t></si>";
            QVERIFY(StreamedWorkbook::writeSheet(path, {}, strings));
        } else if (file != QStringLiteral("missing")) {
            QFile made(path);
            QVERIFY(made.open(QIODevice::WriteOnly));
            made.write(bytes);
        }
    }
    QVERIFY(m_data->add(QStringLiteral("2020-01-01"), QStringLiteral("王小明"), QStringLiteral("13800000001")));
    const QList<QStringList> before = records();

    XlsxImporter importer(m_data->db());
    // Bounds a test can pass in a moment; the bomb's sheet unpacks to 64 MB.
    WorkbookReader::Bounds bounds;
    bounds.sheetBytes = 16 << 20;
    bounds.sharedStringBytes = 64 << 10;
    importer.setBounds(bounds);
    QCOMPARE(importer.run(path), result);
    QCOMPARE(records(), before);
    QCOMPARE(importer.counts(), CsvImporter::Counts());
    QVERIFY(!XlsxImporter::refusalText(result).isEmpty());
}

void TestXlsxImporter::stopsBetweenRows_data()
{
    QTest::addColumn<qsizetype>("heldBytes");
    QTest::newRow("held") << XlsxImporter::heldBytes;
    QTest::newRow("read again") << qsizetype(0);
}

void TestXlsxImporter::stopsBetweenRows()
{
    // Set when the first rows were committed: the run ends before the next row,
    // and what was counted is what is stored.
    QFETCH(qsizetype, heldBytes);
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("many.xlsx"));
    const int total = CsvImporter::groupLines + 10;
    {
        XlsxExportStream stream;
        stream.begin(path);
        for (int i = 0; i < total; ++i) {
            const QByteArray applicant = QStringLiteral("应聘者%1").arg(i).toUtf8();
            const QByteArray tel = QByteArray::number(13800000000ll + i);
            StoredRecord record;
            record.addtime = "2024-03-05";
            record[RecordTable::Yps] = applicant;
            record[RecordTable::Tel] = tel;
            stream.add(record);
        }
        QCOMPARE(stream.end(), XlsxExportStream::Result::Written);
    }
    std::atomic_bool stop{false};
    int reports = 0;
    XlsxImporter importer(m_data->db());
    importer.setHeldBytes(heldBytes);
    const XlsxImporter::Result result = importer.run(
        path,
        [&](const CsvImporter::Counts&) {
            ++reports;
            stop.store(true);
        },
        &stop);
    QCOMPARE(result, XlsxImporter::Result::Stopped);
    QCOMPARE(reports, 1);
    QVERIFY(importer.counts().added > 0);
    QVERIFY(importer.counts().added < total);
    QCOMPARE(records().size(), importer.counts().added);
    QVERIFY(XlsxImporter::refusalText(result).isEmpty());
}

void TestXlsxImporter::serialDates_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QDate>("day");

    QTest::newRow("first day") << 1.0 << false << QDate(1900, 1, 1);
    QTest::newRow("last day before Excel's 29 February") << 59.0 << false << QDate(1900, 2, 28);
    QTest::newRow("Excel's 29 February 1900") << 60.0 << false << QDate(1900, 3, 1);
    QTest::newRow("after it") << 61.0 << false << QDate(1900, 3, 1);
    QTest::newRow("a day of 2024") << 45356.0 << false << QDate(2024, 3, 5);
    QTest::newRow("a time of day is left out") << 45356.99 << false << QDate(2024, 3, 5);
    QTest::newRow("1904 counts from 0") << 0.0 << true << QDate(1904, 1, 1);
    QTest::newRow("a day of 2024 from 1904") << 43894.0 << true << QDate(2024, 3, 5);
    QTest::newRow("zero names no day in 1900") << 0.0 << false << QDate();
    QTest::newRow("negative") << -1.0 << false << QDate();
    QTest::newRow("beyond 9999") << 3e6 << false << QDate();
}

void TestXlsxImporter::serialDates()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QDate, day);
    QCOMPARE(WorkbookReader::serialDate(serial, date1904), day);
}

void TestXlsxImporter::numberCells_data()
{
    QTest::addColumn<QString>("dateCell");
    QTest::addColumn<QString>("telCell");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("tel");

    const QString day = RecordText::storageDateText(QDate(2024, 3, 5));
    QTest::newRow("whole") << "45356" << "13800000001" << day << "13800000001";
    QTest::newRow("with a fraction") << "45356.75" << "13800000001.5" << day << "13800000001.5";
    QTest::newRow("with an exponent") << "4.5356E4" << "1.38E10" << day << "13800000000";
    QTest::newRow("leading zeros and a sign") << "+045356" << "-0012" << day << "-12";
    QTest::newRow("just below 10^15") << "45356" << "999999999999999" << day << "999999999999999";
    QTest::newRow("10^15 and past 2^53") << "45356" << "9007199254740993" << day << "9007199254740993";
    QTest::newRow("past what an integer holds") << "45356" << "99999999999999999999" << day
                                                << "99999999999999999999";
    QTest::newRow("no day") << "-1" << "1e15" << "-1" << "1e15";
    QTest::newRow("past 9999") << "3000000" << "0" << "3000000" << "0";
}

void TestXlsxImporter::numberCells()
{
    QFETCH(QString, dateCell);
    QFETCH(QString, telCell);
    QFETCH(QString, date);
    QFETCH(QString, tel);
    XlsxImporter::Columns columns;
    WorkbookReader::Row cells(columns.size());
    for (size_t field = 0; field < columns.size(); ++field) {
        columns[field] = int(field);
        cells[field].text = QStringLiteral("文字");
    }
    cells[RecordTable::Addtime] = {dateCell, true, false};
    cells[RecordTable::Tel] = {telCell, true, false};
    bool empty = true;
    const std::optional<CsvImporter::Line> line = XlsxImporter::lineOf(cells, columns, false, &empty);
    QVERIFY(line);
    QVERIFY(!empty);
    QCOMPARE(line->addtime, date);
    QCOMPARE(line->tel, tel);
}

void TestXlsxImporter::cutCellFailsItsRow_data()
{
    QTest::addColumn<TextSource>("source");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("fails");

    const qsizetype most = WorkbookReader::maxCellChars;
    QTest::newRow("shared string, the most a cell keeps") << TextSource::Shared << most << false;
    QTest::newRow("shared string, one character more") << TextSource::Shared << most + 1 << true;
    QTest::newRow("inline string, the most a cell keeps") << TextSource::Inline << most << false;
    QTest::newRow("inline string, one character more") << TextSource::Inline << most + 1 << true;
    QTest::newRow("formula's text, one character more") << TextSource::FormulaText << most + 1 << true;
    // Each cell within its bound, the row past what a row keeps.
    QTest::newRow("two cells of the most a cell keeps") << TextSource::TwoInlineCells << most << true;
    // Columns the import does not read take nothing from what the row keeps.
    QTest::newRow("unread columns of the most a cell keeps") << TextSource::UnreadColumns << qsizetype(10) << false;
}

void TestXlsxImporter::cutCellFailsItsRow()
{
    // A stored applicant's remark is never blanked by a text too long to keep:
    // the row fails, and the rows after it are read as usual.
    QFETCH(TextSource, source);
    QFETCH(qsizetype, length);
    QFETCH(bool, fails);

    QVERIFY(m_data->add(QStringLiteral("2020-01-01"), QStringLiteral("总部"), QStringLiteral("李四"),
                        QStringLiteral("王小明"), QStringLiteral("13800000001"), QStringLiteral("赵六"),
                        QStringLiteral("是"), QStringLiteral("原备注"), QStringLiteral("否")));
    const QByteArray text(length, 'x');
    QByteArray remark;
    QByteArray shared;  // null: no table
    QByteArray nextRemark = StreamedWorkbook::inlineCell("未接电话");
    QByteArray cells;
    switch (source) {
        case TextSource::Shared:
            shared = "<si><t>" + text + "</t></si><si><t>未接电话</t></si>";
            remark = "<c t=\"s\"><v>0</v></c>";
            nextRemark = "<c t=\"s\"><v>1</v></c>";  // after the long one: still found
            break;
        case TextSource::Inline:
        case TextSource::TwoInlineCells:
        case TextSource::UnreadColumns:
            remark = StreamedWorkbook::inlineCell(text);
            break;
        case TextSource::FormulaText:
            remark = "<c t=\"str\"><f>REPT(\"x\",9)</f><v>" + text + "</v></c>";
            break;
    }
    cells = applicantCells("王小明", "13800000001", remark);
    if (source == TextSource::TwoInlineCells)
        cells.replace(StreamedWorkbook::inlineCell("总部"), StreamedWorkbook::inlineCell(text));
    // Columns of the sheet's own before the titles.
    QByteArray leadingTitles;
    QByteArray nextCells = applicantCells("陈大文", "13900000002", nextRemark);
    if (source == TextSource::UnreadColumns) {
        leadingTitles = StreamedWorkbook::inlineCell("其他").repeated(3);
        cells.prepend(StreamedWorkbook::inlineCell(QByteArray(WorkbookReader::maxCellChars, 'y')).repeated(3));
        nextCells.prepend(leadingTitles);
    }
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("long.xlsx"));
    QVERIFY(StreamedWorkbook::writeSheet(
        path, "<row r=\"2\">" + cells + "</row><row r=\"3\">" + nextCells + "</row>", shared, leadingTitles));

    XlsxImporter importer(m_data->db());
    QCOMPARE(importer.run(path), XlsxImporter::Result::Applied);
    CsvImporter::Counts counts;
    counts.added = 1;
    (fails ? counts.addFailed : counts.updated) = 1;
    QCOMPARE(importer.counts(), counts);
    const QList<QStringList> stored = records();
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).at(3), QStringLiteral("王小明"));
    QCOMPARE(stored.at(0).at(7), fails ? QStringLiteral("原备注") : QString::fromLatin1(text));
    QCOMPARE(stored.at(1).at(3), QStringLiteral("陈大文"));
    QCOMPARE(stored.at(1).at(7), QStringLiteral("未接电话"));
}

void TestXlsxImporter::rowNumbers_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<XlsxImporter::Result>("result");
    QTest::addColumn<int>("added");

    const QByteArray a = applicantCells("甲", "1", StreamedWorkbook::inlineCell("备注"));
    const QByteArray b = applicantCells("乙", "2", StreamedWorkbook::inlineCell("备注"));
    QTest::newRow("the last row a sheet holds") << "<row r=\"1048576\">" + a + "</row>"
                                                << XlsxImporter::Result::Applied << 1;
    QTest::newRow("rows without a number count on")
        << "<row r=\"5\">" + a + "</row><row>" + b + "</row>" << XlsxImporter::Result::Applied << 2;
    QTest::newRow("numbered past the last row") << "<row r=\"1048577\">" + a + "</row>"
                                                << XlsxImporter::Result::Damaged << 0;
    QTest::newRow("unnumbered after the last row")
        << "<row r=\"1048576\">" + a + "</row><row>" + b + "</row>" << XlsxImporter::Result::Damaged << 0;
    QTest::newRow("unnumbered after row 2147483647")
        << "<row r=\"2147483647\">" + a + "</row><row>" + b + "</row>" << XlsxImporter::Result::Damaged << 0;
    QTest::newRow("numbered past what a number holds")
        << "<row r=\"99999999999999999999\">" + a + "</row>" << XlsxImporter::Result::Damaged << 0;
    QTest::newRow("numbered 0") << "<row r=\"0\">" + a + "</row>" << XlsxImporter::Result::Damaged << 0;
    QTest::newRow("numbered below 0") << "<row r=\"-2\">" + a + "</row>" << XlsxImporter::Result::Damaged << 0;
}

void TestXlsxImporter::rowNumbers()
{
    QFETCH(QByteArray, rows);
    QFETCH(XlsxImporter::Result, result);
    QFETCH(int, added);

    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("rows.xlsx"));
    QVERIFY(StreamedWorkbook::writeSheet(path, rows));
    XlsxImporter importer(m_data->db());
    QCOMPARE(importer.run(path), result);
    QCOMPARE(importer.counts().added, added);
    QCOMPARE(records().size(), added);
}

QTEST_GUILESS_MAIN(TestXlsxImporter)
#include "tst_XlsxImporter.moc"
