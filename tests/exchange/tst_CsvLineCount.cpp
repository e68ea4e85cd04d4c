/*
 * Checks the CSV line counter on table-driven byte strings and on real files. A line ends at CR
 * LF; a last line without one still counts. Each byte string is read through an in-memory buffer
 * at several chunk sizes, and the count must not depend on them.
 */
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "exchange/CsvLineCount.h"

class TestCsvLineCount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lines_data();
    void lines();
    void unreadableFileHasNoLines();
};

void TestCsvLineCount::lines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("empty") << QByteArray() << qint64(0);
    QTest::newRow("header only") << QByteArray("h\r\n") << qint64(1);
    QTest::newRow("last line without CR LF") << QByteArray("h\r\na\r\nb") << qint64(3);
    QTest::newRow("empty lines count") << QByteArray("h\r\n\r\n\r\n") << qint64(3);
    QTest::newRow("bare LF is inside a line") << QByteArray("h\na\nb\r\n") << qint64(1);
    QTest::newRow("bare CR is inside a line") << QByteArray("h\ra\r\n") << qint64(1);
    // The second CR must still pair with the LF after the first one led nowhere: two lines, a CR
    // and b.
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb\r\n") << qint64(2);
}

void TestCsvLineCount::lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, expected);
    // Every chunk size, down to one byte, so each CR LF falls across a boundary once.
    for (qint64 chunk : {qint64(1), qint64(2), qint64(3), qint64(1 << 16)}) {
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(CsvLineCount::lines(buffer, chunk), expected);
    }
}

void TestCsvLineCount::unreadableFileHasNoLines()
{
    // A missing file counts as 0.
    QTemporaryDir dir;
    QCOMPARE(CsvLineCount::fileLines(dir.filePath(QStringLiteral("missing.csv"))), qint64(0));
    QFile file(dir.filePath(QStringLiteral("big.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Each line is 99 + 2 = 101 bytes, so 20000 lines make 2020000 bytes, far more than a 64 KiB
    // read.
    const QByteArray line(99, 'x');
    for (int i = 0; i < 20000; ++i)
        file.write(line + "\r\n");
    file.close();
    QCOMPARE(CsvLineCount::fileLines(file.fileName()), qint64(20000));
}

QTEST_GUILESS_MAIN(TestCsvLineCount)
#include "tst_CsvLineCount.moc"
