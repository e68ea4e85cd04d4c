/*
 * Feeds the same made-up records to CsvExportBatches and to a single CsvExporter and requires
 * identical files, so the division into batches must not show in the output. The record counts
 * cover no records, one, a full batch and a partly filled last batch. A further test checks that
 * clear() forgets the records added before it.
 */
#include <QTest>

#include "exchange/CsvExportBatches.h"
#include "exchange/CsvExporter.h"
#include "store/GbkCodec.h"
#include "store/RecordText.h"

class TestCsvExportBatches : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameBytesAsOneExporter_data();
    void sameBytesAsOneExporter();
    void clearStartsOver();
};

namespace {

RecordRow numbered(int i)
{
    RecordRow row;
    row.id = i;
    // Days stay within 1 to 28, so they exist in every month: 40 gives 2024-5-13. Multiples of 13
    // carry a text that is no date.
    row.date = RecordText::readDate(i % 13 == 0 ? QStringLiteral("不是日期")
                                                : QStringLiteral("2024-%1-%2").arg(i % 12 + 1).arg(i % 28 + 1))
                   .date();
    row.zt = QStringLiteral("主体%1").arg(i % 7);
    row.yys = i % 11 == 0 ? QStringLiteral("邀,约") : QStringLiteral("邀约");
    row.yps = QStringLiteral("应聘者%1").arg(i);
    row.tel = QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
    row.msr = QStringLiteral("面试");
    row.yndg = i % 3 == 0 ? QStringLiteral("是") : QString();
    row.bs = i % 5 == 0 ? QStringLiteral("两行\r\n备注") : QStringLiteral("𠮷");
    row.yngs = QStringLiteral("否");
    return row;
}

}  // namespace

void TestCsvExportBatches::sameBytesAsOneExporter_data()
{
    QTest::addColumn<int>("records");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("exactly one batch") << CsvExportBatches::batchRecords;
    QTest::newRow("two batches and a part") << 2 * CsvExportBatches::batchRecords + 17;
}

void TestCsvExportBatches::sameBytesAsOneExporter()
{
    QFETCH(int, records);
    CsvExportBatches batches;
    CsvExporter whole;
    for (int i = 0; i < records; ++i) {
        batches.add(numbered(i));
        whole.addRecord(numbered(i));
    }
    QCOMPARE(batches.recordCount(), records);
    const QByteArray bytes = batches.fileBytes();
    // Sizes are compared first because QCOMPARE prints both numbers, while the check of the
    // contents only says that they differ.
    QCOMPARE(bytes.size(), whole.fileBytes().size());
    QVERIFY(bytes == whole.fileBytes());
    // One line end for the header and one for each record; the CR LF inside some remarks must not
    // reach the file.
    QCOMPARE(int(bytes.count("\r\n")), records + 1);
}

void TestCsvExportBatches::clearStartsOver()
{
    CsvExportBatches batches;
    // Goes five records past a full batch, so clear() has complete and unfinished work to drop.
    for (int i = 0; i < CsvExportBatches::batchRecords + 5; ++i)
        batches.add(numbered(i));
    batches.clear();
    batches.add(numbered(3));
    CsvExporter one;
    one.addRecord(numbered(3));
    QCOMPARE(batches.fileBytes(), one.fileBytes());
}

QTEST_GUILESS_MAIN(TestCsvExportBatches)
#include "tst_CsvExportBatches.moc"
