/*
 * Checks how a GBK text file becomes list entries and how text is written back byte for byte.
 * Bytes go through decode() or read() to text, and entries() then splits that text at CR LF and
 * skips empty pieces, while write() encodes the text as it stands. The cases that touch the disk
 * use a temporary folder of their own, so nothing carries over. Missing files, failed writes, the
 * size limit and characters that are easily lost have separate cases.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "GbkRiskyCharacters.h"
#include "editing/ValueListFile.h"

class TestValueListFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entriesOfBytes_data();
    void entriesOfBytes();
    void writeGivesExactGbkBytes_data();
    void writeGivesExactGbkBytes();
    void missingFileIsEmptyList();
    void writeReplacesWholeContent();
    void failedWriteKeepsOldContent();
    void pathsOfTheThreeLists();
    void sizeLimit_data();
    void sizeLimit();
    void everyCharacterComesBack();
};

// Bytes: 张 D5C5, 三 C8FD, 李 C0EE, 四 CBC4, 丰 B7E1, full-width space A1A1.
void TestValueListFile::entriesOfBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");

    const QByteArray zhangsan = QByteArray::fromHex("d5c5c8fd");
    const QByteArray lisi = QByteArray::fromHex("c0eecbc4");

    QTest::newRow("CR LF separated, last one ended") << zhangsan + "\r\n" + lisi + "\r\n"
                                                     << QStringList{"张三", "李四"};
    QTest::newRow("last entry without CR LF") << zhangsan + "\r\n" + lisi << QStringList{"张三", "李四"};
    QTest::newRow("empty lines skipped") << QByteArray("A\r\n\r\nB\r\n\r\n") << QStringList{"A", "B"};
    // CR LF as a pair is the one separator, so three LF-ended lines make a single entry that keeps
    // its last LF.
    QTest::newRow("bare LF stays inside entry") << QByteArray("A\nB\nC\n") << QStringList{"A\nB\nC\n"};
    QTest::newRow("bare CR stays inside entry") << QByteArray("A\rB\r\nC") << QStringList{"A\rB", "C"};
    // In CR CR LF the last two bytes are the separator, which leaves the first CR at the end of
    // "A".
    QTest::newRow("CR before CR LF belongs to the entry") << QByteArray("A\r\r\nB") << QStringList{"A\r", "B"};
    // Nothing is trimmed: a piece is skipped when it has no characters at all, so three spaces
    // still count. A1A1 is decoded to U+3000 and stays in front of B.
    QTest::newRow("spaces kept, a line of spaces is an entry")
        << QByteArray(" A \r\n   \r\n") + QByteArray::fromHex("a1a1") + "B" << QStringList{" A ", "   ", "\u3000B"};
    QTest::newRow("duplicates and order kept") << QByteArray("b\r\na\r\nb\r\n") << QStringList{"b", "a", "b"};
    // The length 4 is given because a byte array built from a plain C string would stop at the
    // zero. The X after it must not become an entry, although a CR LF stands before it.
    QTest::newRow("text ends at zero byte")
        << zhangsan + "\r\n" + lisi + QByteArray("\0\r\nX", 4) << QStringList{"张三", "李四"};
    QTest::newRow("zero byte first") << QByteArray("\0A\r\nB", 5) << QStringList{};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("only separators") << QByteArray("\r\n\r\n") << QStringList{};
}

void TestValueListFile::entriesOfBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QCOMPARE(ValueListFile::entries(ValueListFile::decode(bytes)), entries);

    // The same through a file.
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closed before it is read again, since the bytes may still be in QFile's buffer until then.
    file.close();
    QCOMPARE(ValueListFile::entries(ValueListFile::read(path)), entries);
}

void TestValueListFile::writeGivesExactGbkBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("two lines, no line break after the last")
        << "张三\r\n李四" << QByteArray::fromHex("d5c5c8fd0d0ac0eecbc4");
    QTest::newRow("line break after the last kept") << "张三丰\r\n" << QByteArray::fromHex("d5c5c8fdb7e10d0a");
    QTest::newRow("bare LF written as it is") << "A\nB" << QByteArray("A\nB");
    QTest::newRow("spaces kept") << " 张三　" << QByteArray::fromHex("20d5c5c8fda1a1");
    QTest::newRow("empty text, empty file") << "" << QByteArray();
}

void TestValueListFile::writeGivesExactGbkBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    QVERIFY(ValueListFile::write(path, text));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared as hex, so that a failure prints the bytes themselves and not text in some
    // encoding.
    QCOMPARE(file.readAll().toHex(' '), bytes.toHex(' '));
    QCOMPARE(ValueListFile::read(path), text);
}

void TestValueListFile::missingFileIsEmptyList()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing.txt");
    // A null and an empty QString compare equal, so this accepts either.
    QCOMPARE(ValueListFile::read(path), QString());
    // Reading must not create the file it looked for.
    QVERIFY(!QFile::exists(path));
}

void TestValueListFile::writeReplacesWholeContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    // Longer than the text that follows, so that bytes left over from the old content would show
    // up in the last comparison.
    QVERIFY(ValueListFile::write(path, QStringLiteral("一个很长的旧列表\r\n第二行\r\n第三行\r\n")));
    QVERIFY(ValueListFile::write(path, QStringLiteral("新")));
    QCOMPARE(ValueListFile::read(path), QStringLiteral("新"));
}

void TestValueListFile::failedWriteKeepsOldContent()
{
    QTemporaryDir dir;
    // write() does not create a missing folder; it reports failure.
    QCOMPARE(ValueListFile::write(dir.filePath("no such folder/list.txt"), u"A"), false);

    // A folder standing where the file should be cannot be replaced.
    QVERIFY(QDir(dir.path()).mkdir("taken.txt"));
    QCOMPARE(ValueListFile::write(dir.filePath("taken.txt"), u"A"), false);
    QVERIFY(QFileInfo(dir.filePath("taken.txt")).isDir());
}

void TestValueListFile::pathsOfTheThreeLists()
{
    QCOMPARE(ValueListFile::listNames(), (QStringList{"主体", "邀约者", "面试人"}));
    QCOMPARE(ValueListFile::path("/prog", "主体"), QStringLiteral("/prog/date/主体.txt"));
    QCOMPARE(ValueListFile::path("/prog", "面试人"), QStringLiteral("/prog/date/面试人.txt"));
}

void TestValueListFile::sizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("tooLarge");
    // The limit itself is still allowed: refusal starts one byte above it.
    QTest::newRow("at the limit") << ValueListFile::maxFileBytes << false;
    QTest::newRow("one byte over") << ValueListFile::maxFileBytes + 1 << true;
    QTest::newRow("50 MB") << qint64(50) * 1024 * 1024 << true;
}

void TestValueListFile::sizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, tooLarge);
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray line = "0123456789abcd\r\n";
    // Fills the size with whole 16-byte lines and the rest with x: 33 bytes would be two lines and
    // one x. At 50 MB there is no rest, as 52428800 is 3276800 lines.
    QByteArray bytes = line.repeated(size / line.size());
    bytes += QByteArray(size - bytes.size(), 'x');
    QCOMPARE(file.write(bytes), size);
    file.close();

    // Starts as the opposite of the expected answer, so the check fails if read() leaves the flag
    // unset in either direction.
    bool refused = !tooLarge;
    const QString text = ValueListFile::read(path, &refused);
    QCOMPARE(refused, tooLarge);
    // The content is ASCII, one byte to a character, so the text is as long as the file. A refused
    // file gives no text at all, not the part that would fit.
    QCOMPARE(text.size(), tooLarge ? 0 : size);
    QCOMPARE(ValueListFile::tooLargeText("主体"), QStringLiteral("主体列表文件超过1MB，无法打开！"));
}

void TestValueListFile::everyCharacterComesBack()
{
    // Saved and loaded, each character GBK files tend to lose is its own entry again.
    const QStringList risky = gbkRiskyCharacters();
    // Keeps the comparison below from passing on an empty or badly shortened list.
    QVERIFY(risky.size() > 100);
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    QVERIFY(ValueListFile::write(path, risky.join("\r\n")));
    // Comparing the whole list also catches characters that were merged, split or put out of
    // order.
    QCOMPARE(ValueListFile::entries(ValueListFile::read(path)), risky);
}

QTEST_GUILESS_MAIN(TestValueListFile)
#include "tst_ValueListFile.moc"
