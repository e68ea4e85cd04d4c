#include <QBuffer>
#include <QTest>

#include "exchange/CsvExportStream.h"
#include "exchange/CsvExporter.h"
#include "common/RecordText.h"

class TestCsvExportStream : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameBytesAsOneExporter_data();
    void sameBytesAsOneExporter();
    void oddValueSameBytesAsOneExporter_data();
    void oddValueSameBytesAsOneExporter();
    void failedWriteIsReported();
    void noDeviceIsReported();
    void beginStartsOver();
};

namespace {

// A record's texts as the database would hold them, kept alive for the views.
struct Stored {
    QByteArray addtime;
    std::array<QByteArray, StoredRecord::FieldCount> fields;

    StoredRecord view() const
    {
        StoredRecord record;
        record.addtime = addtime;
        for (int f = 0; f < StoredRecord::FieldCount; ++f)
            record.fields[size_t(f)] = fields[size_t(f)];
        return record;
    }
    // The same record as the list reads it.
    Record row() const
    {
        Record row;
        row.addtime = QString::fromUtf8(addtime);
        for (int f = 0; f < StoredRecord::FieldCount; ++f)
            row[RecordTable::textField(f)] = QString::fromUtf8(fields[size_t(f)]);
        return row;
    }
};

Stored numbered(int i)
{
    Stored s;
    s.addtime =
        i % 13 == 0 ? QByteArray("不是日期") : QStringLiteral("2024-%1-%2").arg(i % 12 + 1).arg(i % 28 + 1).toUtf8();
    // Replaces the date chosen above with a zero-padded one: 17 gives 2024-06-18 instead of
    // 2024-6-18. It also wins over the unreadable text where both rules apply, so 0 gets
    // 2024-01-01.
    if (i % 17 == 0)
        s.addtime = QStringLiteral("2024-%1-%2")
                        .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                        .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                        .toUtf8();
    // Same order as the pointers in row(). The null QByteArray stands for a database NULL, and the
    // remark is either a text with a CR LF or a character outside GBK's two-byte range.
    s.fields = {QStringLiteral("主体%1").arg(i % 7).toUtf8(),
                (i % 11 == 0 ? QStringLiteral("邀,约") : QStringLiteral("邀约")).toUtf8(),
                QStringLiteral("应聘者%1").arg(i).toUtf8(),
                QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')).toUtf8(),
                QByteArray("面试"),
                i % 3 == 0 ? QByteArray("是") : QByteArray(),
                (i % 5 == 0 ? QStringLiteral("两行\r\n备注") : QStringLiteral("𠮷")).toUtf8(),
                QByteArray("否")};
    return s;
}

QByteArray streamed(const QList<Stored>& records)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CsvExportStream stream;
    stream.begin(&buffer);
    for (const Stored& s : records)
        stream.add(s.view());
    // Comes before the buffer is read, since only end() tells whether the writes succeeded. The
    // text returned on failure cannot equal an exported file, which begins with the header.
    if (!stream.end())
        return "failed";
    return buffer.data();
}

QByteArray exported(const QList<Stored>& records)
{
    CsvExporter whole;
    for (const Stored& s : records)
        whole.addRecord(s.row());
    return whole.fileBytes();
}

}  // namespace

// The largest case divides by 80 although a line takes about 90 bytes, so it surely passes three
// chunks: a chunkBytes of 8000 would give 300 records and about 27000 bytes.
void TestCsvExportStream::sameBytesAsOneExporter_data()
{
    QTest::addColumn<int>("records");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    // About 90 bytes a line: several chunks go to the device.
    QTest::newRow("beyond three chunks") << int(3 * CsvExportStream::chunkBytes / 80);
}

void TestCsvExportStream::sameBytesAsOneExporter()
{
    QFETCH(int, records);
    QList<Stored> stored;
    for (int i = 0; i < records; ++i)
        stored.append(numbered(i));
    const QByteArray bytes = streamed(stored);
    const QByteArray expected = exported(stored);
    QCOMPARE(bytes.size(), expected.size());
    QVERIFY(bytes == expected);
    QCOMPARE(int(bytes.count("\r\n")), records + 1);
}

// One value of each field in turn, among ordinary neighbours: whatever the
// value, the line is the one CsvExporter writes.
void TestCsvExportStream::oddValueSameBytesAsOneExporter_data()
{
    // Raw bytes rather than QString, so that a row can hold invalid UTF-8.
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("empty (NULL)") << QByteArray();
    QTest::newRow("ASCII comma") << QByteArray("a,b");
    QTest::newRow("CR LF") << QByteArray("一\r\n二");
    QTest::newRow("lone CR and lone LF") << QByteArray("一\r二\n三");
    QTest::newRow("formula") << QByteArray("=1+2");
    QTest::newRow("formula after spaces") << QByteArray(" \t=HYPERLINK(1)");
    QTest::newRow("at sign") << QByteArray("@x");
    QTest::newRow("negative number stays plain") << QByteArray("-5");
    QTest::newRow("plus and a word") << QByteArray("+abc");
    QTest::newRow("leading apostrophe") << QByteArray("'x");
    QTest::newRow("join token") << QByteArray("a<!zelkor!>b");
    QTest::newRow("rare and Korean characters") << QString("𠮷한").toUtf8();
    QTest::newRow("private-use and U+F8F5") << QString("\uE7C7\uF8F5").toUtf8();
    // E4 B8 opens a three-byte character that the letter a cuts short, and FF never occurs in
    // UTF-8. The literal is split because the a would otherwise be read as part of the hex escape.
    QTest::newRow("invalid UTF-8") << QByteArray(
        "\xe4\xb8"
        "a\xff");
    QTest::newRow("commas and CR LF pairs in a row") << QByteArray(",,\r\n\r\n,");
    // Code that skipped three bytes on seeing E4 would swallow the comma and the CR here and leave
    // them untreated.
    QTest::newRow("comma after a cut sequence") << QByteArray("\xe4\xb8,\xe4\xb8\r\n");
    QTest::newRow("CR LF between rare characters") << QString("𠮷\r\n𠮷,").toUtf8();
    // 5000 characters of three bytes each, 15000 bytes in a single field.
    QTest::newRow("long remark") << QString(5000, u'备').toUtf8();
}

void TestCsvExportStream::oddValueSameBytesAsOneExporter()
{
    QFETCH(QByteArray, value);
    for (int field = 0; field <= StoredRecord::FieldCount; ++field) {
        // Built anew in each round, so one field at a time is odd. 1, 2 and 4 avoid the special
        // cases of numbered() for dates, commas and line breaks.
        QList<Stored> stored = {numbered(1), numbered(2), numbered(4)};
        // The last round puts the value into the date instead.
        if (field == StoredRecord::FieldCount)
            stored[1].addtime = value;
        else
            stored[1].fields[size_t(field)] = value;
        // Compared as hex, which keeps invalid bytes readable when the test fails.
        QCOMPARE(streamed(stored).toHex(' '), exported(stored).toHex(' '));
    }
}

void TestCsvExportStream::failedWriteIsReported()
{
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    CsvExportStream stream;
    stream.begin(&readOnly);
    // The temporary Stored lives until the end of this statement, so add() must be done with its
    // views by then.
    stream.add(numbered(1).view());
    QVERIFY(!stream.end());
    // The record counts as added although the device took nothing, so the count is no sign of
    // success.
    QCOMPARE(stream.recordCount(), 1);
}

void TestCsvExportStream::noDeviceIsReported()
{
    CsvExportStream stream;
    stream.begin(nullptr);
    QVERIFY(!stream.end());
}

void TestCsvExportStream::beginStartsOver()
{
    QBuffer first;
    first.open(QIODevice::WriteOnly);
    CsvExportStream stream;
    stream.begin(&first);
    stream.add(numbered(3).view());
    stream.add(numbered(5).view());
    QVERIFY(stream.end());

    QBuffer second;
    second.open(QIODevice::WriteOnly);
    // Starts again on another device: the two earlier records must appear neither in the second
    // buffer nor in the count.
    stream.begin(&second);
    const Stored again = numbered(3);
    stream.add(again.view());
    QVERIFY(stream.end());
    QCOMPARE(stream.recordCount(), 1);
    QCOMPARE(second.data(), exported({again}));
}

QTEST_GUILESS_MAIN(TestCsvExportStream)
#include "tst_CsvExportStream.moc"
