#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "StreamedWorkbook.h"
#include "TestDatabase.h"
#include "exchange/ImportPreview.h"
#include "exchange/XlsxImporter.h"

// Workbooks made to exhaust memory: small archives whose parts unpack to a cell,
// white space, a CDATA section or a tag of gigabytes, tens of millions of shared
// strings, a hundred thousand sheets or a million columns. Each is read in a
// process of its own (workbook_child), whose peak memory above what it held
// before reading is asserted.
class TestWorkbookBounds : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void peakMemoryBounded_data();
    void peakMemoryBounded();
    void whiteSpaceTakesNoMoreMemoryThanItsPiece();

public:
    enum class Kind {
        LongInlineCell,
        LongSharedString,
        LongCdata,
        WhiteSpace,
        ManySharedStrings,
        ManySheets,
        ManyColumns,
        DeepNesting,
        LongTag,
        LongCellsInManyRows,
        LongApplicantsInManyRows,
    };

private:
    struct Read {
        int result = -1;
        CsvImporter::Counts counts;
        qint64 peakBytes = -1;
        qint64 milliseconds = -1;  // told, not asserted: the machine is shared
    };
    // Makes the workbook of kind, with size its hostile part's size (bytes or items).
    static bool make(const QString& path, Kind kind, qint64 size);
    Read readInChild(const QString& workbook, const QString& mode);

    std::unique_ptr<TestDatabase> m_data;
};

Q_DECLARE_METATYPE(TestWorkbookBounds::Kind)

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 GiB = 1024 * MiB;
// What reading any workbook may take above what the program held before.
constexpr qint64 maxPeakBytes = 200 * 1000 * 1000;

const QByteArray& sheetHead = StreamedWorkbook::sheetHead;
const QByteArray& sheetTail = StreamedWorkbook::sheetTail;
const auto inlineCell = StreamedWorkbook::inlineCell;
const auto titleRow = StreamedWorkbook::titleCells;

// The cells of an applicant's row up to the remark (A to G), and after it (I).
QByteArray cellsBeforeRemark(const QByteArray& applicant)
{
    return inlineCell("2024-03-05") + inlineCell("总部") + inlineCell("李四") + inlineCell(applicant) +
           inlineCell("1380000" + QByteArray::number(qHash(applicant) % 10000)) + inlineCell("赵六") + inlineCell("是");
}
const QByteArray cellAfterRemark = inlineCell("否");

QByteArray applicantRow(int number, const QByteArray& applicant)
{
    return "<row r=\"" + QByteArray::number(number) + "\">" + cellsBeforeRemark(applicant) + inlineCell("备注") +
           cellAfterRemark + "</row>";
}

// A sheet holding the title row, row 2 made of head, the hostile segment and tail,
// and an ordinary applicant in row 3.
StreamedWorkbook::Pieces sheet(const QByteArray& head, const StreamedWorkbook::Segment& hostile, const QByteArray& tail)
{
    return StreamedWorkbook::segments({{sheetHead + "<row r=\"1\">" + titleRow() + "</row>" + head, 1},
                                       hostile,
                                       {tail + applicantRow(3, "乙") + sheetTail, 1}});
}

}  // namespace

void TestWorkbookBounds::init()
{
    m_data = std::make_unique<TestDatabase>();
    QVERIFY2(m_data->isValid(), qPrintable(m_data->errorText()));
}

bool TestWorkbookBounds::make(const QString& path, Kind kind, qint64 size)
{
    StreamedWorkbook workbook;
    const QByteArray remarkRowHead = "<row r=\"2\">" + cellsBeforeRemark("甲");
    const QByteArray remarkRowTail = cellAfterRemark + "</row>";
    switch (kind) {
        case Kind::LongInlineCell:
            workbook.addWorkbookParts(false);
            workbook.addPart(QStringLiteral("xl/worksheets/sheet1.xml"),
                             sheet(remarkRowHead + "<c t=\"inlineStr\"><is><t>", {QByteArray(MiB, 'x'), size / MiB},
                                   "</t></is></c>" + remarkRowTail));
            break;
        case Kind::LongSharedString:
            workbook.addWorkbookParts(true);
            workbook.addPart(QStringLiteral("xl/sharedStrings.xml"),
                             StreamedWorkbook::segments({{"<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst "
                                                          "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                                                          "2006/main\"><si><t>",
                                                          1},
                                                         {QByteArray(MiB, 'x'), size / MiB},
                                                         {"</t></si></sst>", 1}}));
            workbook.addPart(QStringLiteral("xl/worksheets/sheet1.xml"),
                             sheet(remarkRowHead, {"<c t=\"s\"><v>0</v></c>", 1}, remarkRowTail));
            break;
        case Kind::LongCdata:
            workbook.addWorkbookParts(false);
            workbook.addPart(QStringLiteral("xl/worksheets/sheet1.xml"),
                             sheet(remarkRowHead + "<c t=\"inlineStr\"><is><t><![CDATA[",
                                   {QByteArray(MiB, ']'), size / MiB}, "]]></t></is></c>" + remarkRowTail));
            break;
        case Kind::WhiteSpace:
            // Between two rows, where the reader would take it as one token.
            workbook.addWorkbookParts(false);
            workbook.addPart(QStringLiteral("xl/worksheets/sheet1.xml"),
                             sheet(applicantRow(2, "甲"), {QByteArray(MiB, ' ').replace(7, 1, "\n"), size / MiB}, {}));
            break;
        case Kind::ManySharedStrings:
            workbook.addWorkbookParts(true);
            workbook.addPart(QStringLiteral("xl/sharedStrings.xml"),
                             StreamedWorkbook::segments({{"<sst xmlns=\"http://schemas.openxmlformats.org/"
                                                          "spreadsheetml/2006/main\">",
                                                          1},
                                                         {"<si/>", size},
                                                         {"</sst>", 1}}));
            workbook.addPart(QStringLiteral("xl/worksheets/sheet1.xml"), sheet(applicantRow(2, "甲"), {}, {}));
            break;
        case Kind::ManySheets: {
            // Every sheet listed and in the archive; the first is read.
            const QByteArray relationship = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
            workbook.addPart(QStringLiteral("_rels/.rels"),
                             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                             "<Relationship Id=\"rId1\" Type=\"" +
                                 relationship + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
            // head, item for each sheet from 1 to size with % its number, tail
            const auto numbered = [size](QByteArray head, QByteArray item, QByteArray tail) {
                qint64 next = 0;
                return [=](QByteArray* piece) mutable {
                    if (next == 0) {
                        *piece = head;
                    } else if (next <= size) {
                        piece->clear();
                        for (const qint64 last = qMin(size, next + 999); next <= last; ++next)
                            *piece += QByteArray(item).replace("%", QByteArray::number(next));
                        return true;
                    } else if (next == size + 1) {
                        *piece = tail;
                    } else {
                        return false;
                    }
                    ++next;
                    return true;
                };
            };
            workbook.addPart(QStringLiteral("xl/workbook.xml"),
                             numbered("<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                      "xmlns:r=\"" +
                                          relationship + "\"><sheets>",
                                      "<sheet name=\"S%\" sheetId=\"%\" r:id=\"rId%\"/>", "</sheets></workbook>"));
            workbook.addPart(QStringLiteral("xl/_rels/workbook.xml.rels"),
                             numbered("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                      "relationships\">",
                                      "<Relationship Id=\"rId%\" Type=\"" + relationship +
                                          "/worksheet\" Target=\"worksheets/sheet%.xml\"/>",
                                      "</Relationships>"));
            for (qint64 i = 1; i <= size; ++i)
                workbook.addPart(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i),
                                 i == 1 ? sheet(applicantRow(2, "甲"), {}, {})
                                        : StreamedWorkbook::segments({{sheetHead + sheetTail, 1}}));
            break;
        }
        case Kind::ManyColumns: {
            // Past the read columns of both rows: the most columns a sheet has, each
            // with text, then small cells up to size columns.
            const QByteArray wide = inlineCell(QByteArray(16 * 1024, 'y'));
            const qint64 wideCells = WorkbookReader::maxColumns - 9;
            const QByteArray small = inlineCell("z");
            workbook.addWorkbookParts(false);
            workbook.addPart(
                QStringLiteral("xl/worksheets/sheet1.xml"),
                StreamedWorkbook::segments(
                    {{sheetHead + "<row r=\"1\">" + titleRow(), 1},
                     {wide, wideCells},
                     {small, size - 9 - wideCells},
                     {"</row><row r=\"2\">" + cellsBeforeRemark("甲") + inlineCell("备注") + cellAfterRemark, 1},
                     {wide, wideCells},
                     {small, size - 9 - wideCells},
                     {"</row>" + applicantRow(3, "乙") + sheetTail, 1}}));
            break;
        }
        case Kind::DeepNesting:
            workbook.addWorkbookParts(false);
            workbook.addPart(
                QStringLiteral("xl/worksheets/sheet1.xml"),
                StreamedWorkbook::segments({{sheetHead, 1}, {"<a>", size}, {"</a>", size}, {sheetTail, 1}}));
            break;
        case Kind::LongTag:
            workbook.addWorkbookParts(false);
            workbook.addPart(QStringLiteral("xl/worksheets/sheet1.xml"),
                             sheet("<row r=\"2\" x=\"", {QByteArray(MiB, 'z'), size / MiB},
                                   "\">" + cellsBeforeRemark("甲") + inlineCell("备注") + remarkRowTail));
            break;
        case Kind::LongCellsInManyRows:
        case Kind::LongApplicantsInManyRows: {
            // size rows each with a remark, or an applicant, of the most a cell keeps.
            std::vector<StreamedWorkbook::Segment> segments = {
                {sheetHead + "<row r=\"1\">" + titleRow() + "</row>", 1}};
            for (int row = 2; row < size + 2; ++row)
                segments.push_back({"<row r=\"" + QByteArray::number(row) + "\">" +
                                        (kind == Kind::LongCellsInManyRows
                                             ? cellsBeforeRemark("应聘者" + QByteArray::number(row)) +
                                                   inlineCell(QByteArray(WorkbookReader::maxCellChars, 'x'))
                                             : cellsBeforeRemark(QByteArray::number(row).leftJustified(
                                                   WorkbookReader::maxCellChars, 'x')) +
                                                   inlineCell("备注")) +
                                        cellAfterRemark + "</row>",
                                    1});
            segments.push_back({sheetTail, 1});
            workbook.addWorkbookParts(false);
            workbook.addPart(QStringLiteral("xl/worksheets/sheet1.xml"),
                             StreamedWorkbook::segments(std::move(segments)));
            break;
        }
    }
    return workbook.write(path);
}

TestWorkbookBounds::Read TestWorkbookBounds::readInChild(const QString& workbook, const QString& mode)
{
    QProcess child;
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer holds freed memory back to catch its reuse; that
    // memory is not the reader's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"));
    child.setProcessEnvironment(environment);
#endif
    child.start(QStringLiteral(WORKBOOK_CHILD), {m_data->path(), workbook, mode});
    Read read;
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return read;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 8 || fields[0] != "read")
        return read;
    read.result = fields[1].toInt();
    read.counts = {fields[2].toInt(), fields[3].toInt(), fields[4].toInt(), fields[5].toInt()};
    read.peakBytes = fields[6].toLongLong();
    read.milliseconds = fields[7].toLongLong();
    return read;
}

void TestWorkbookBounds::peakMemoryBounded_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("addFailed");

    const int applied = int(XlsxImporter::Result::Applied);
    const int tooLarge = int(XlsxImporter::Result::TooLarge);
    // A cell cut short fails its row; the row after it is added.
    QTest::newRow("a cell of 1 GiB") << Kind::LongInlineCell << GiB << "import" << applied << 1 << 1;
    QTest::newRow("a shared string of 250 MiB") << Kind::LongSharedString << 250 * MiB << "import" << applied << 1 << 1;
    QTest::newRow("a shared string of 250 MiB, previewed")
        << Kind::LongSharedString << 250 * MiB << "preview" << int(ImportPreview::End::Read) << 1 << 1;
    QTest::newRow("a CDATA section of 256 MiB") << Kind::LongCdata << 256 * MiB << "import" << applied << 1 << 1;
    QTest::newRow("52 million empty shared strings") << Kind::ManySharedStrings << qint64(52000000) << "import"
                                                     << int(XlsxImporter::Result::TooManyStrings) << 0 << 0;
    QTest::newRow("100000 sheets") << Kind::ManySheets << qint64(100000) << "import" << applied << 2 << 0;
    // The archive's directory alone would take hundreds of bytes a part.
    QTest::newRow("140000 parts") << Kind::ManySheets << qint64(140000) << "import" << tooLarge << 0 << 0;
    QTest::newRow("1000000 columns") << Kind::ManyColumns << qint64(1000000) << "import" << applied << 2 << 0;
    QTest::newRow("elements nested 10 million deep")
        << Kind::DeepNesting << qint64(10000000) << "import" << tooLarge << 0 << 0;
    // Each within what a cell keeps, and shown by the preview.
    QTest::newRow("40 rows of the longest cell, previewed")
        << Kind::LongCellsInManyRows << qint64(40) << "preview" << int(ImportPreview::End::Read) << 40 << 0;
    QTest::newRow("40 rows of the longest applicant, previewed")
        << Kind::LongApplicantsInManyRows << qint64(40) << "preview" << int(ImportPreview::End::Read) << 40 << 0;
    QTest::newRow("a tag of 256 MiB") << Kind::LongTag << 256 * MiB << "import" << tooLarge << 0 << 0;
}

void TestWorkbookBounds::peakMemoryBounded()
{
    QFETCH(Kind, kind);
    QFETCH(qint64, size);
    QFETCH(QString, mode);
    QFETCH(int, result);
    QFETCH(int, added);
    QFETCH(int, addFailed);

    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("hostile.xlsx"));
    QVERIFY(make(path, kind, size));
    const Read read = readInChild(path, mode);
    qInfo("peak %.1f MB above idle, read in %lld ms", double(read.peakBytes) / 1e6, read.milliseconds);
    QCOMPARE(read.result, result);
    QCOMPARE(read.counts.added, added);
    QCOMPARE(read.counts.addFailed, addFailed);
    QVERIFY(read.peakBytes > 0);
    QVERIFY2(read.peakBytes <= maxPeakBytes, qPrintable(QString::number(read.peakBytes)));
}

void TestWorkbookBounds::whiteSpaceTakesNoMoreMemoryThanItsPiece()
{
    // Between two rows, where the reader would take it as one token: eight
    // times the white space takes no more memory, as it is never held.
    QTemporaryDir files;
    qint64 peaks[2] = {};
    const qint64 sizes[2] = {128 * MiB, GiB};
    for (int i = 0; i < 2; ++i) {
        const QString path = files.filePath(QStringLiteral("space%1.xlsx").arg(i));
        QVERIFY(make(path, Kind::WhiteSpace, sizes[i]));
        m_data = std::make_unique<TestDatabase>();  // the same rows are new again
        const Read read = readInChild(path, QStringLiteral("import"));
        QCOMPARE(read.result, int(XlsxImporter::Result::Applied));
        QCOMPARE(read.counts.added, 2);
        QVERIFY2(read.peakBytes <= maxPeakBytes, qPrintable(QString::number(read.peakBytes)));
        peaks[i] = read.peakBytes;
        qInfo("%lld MiB read in %lld ms", sizes[i] / MiB, read.milliseconds);
    }
    qInfo("peaks %.1f MB and %.1f MB", double(peaks[0]) / 1e6, double(peaks[1]) / 1e6);
    QVERIFY(peaks[0] > 0);
    QVERIFY2(peaks[1] <= peaks[0] + 8 * MiB, qPrintable(QStringLiteral("%1 %2").arg(peaks[0]).arg(peaks[1])));
}

QTEST_GUILESS_MAIN(TestWorkbookBounds)
#include "tst_WorkbookBounds.moc"
