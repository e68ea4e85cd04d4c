#include <QTest>

#include "browser/ListedRecord.h"

class TestListedRecord : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fieldsFromUtf8_data();
    void fieldsFromUtf8();
    void roundTripThroughRow();
    void cellTexts();
    void remarkCell_data();
    void remarkCell();
};

void TestListedRecord::fieldsFromUtf8_data()
{
    QTest::addColumn<QList<QByteArray>>("utf8");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("plain") << QList<QByteArray>{"主体", "邀约", "张三", "0138", "面试", "是", "备注", "否"}
                           << QStringList{"主体", "邀约", "张三", "0138", "面试", "是", "备注", "否"};
    // An empty byte array and a null one both read back as empty text, and neither may disturb the
    // filled field that follows.
    QTest::newRow("empty and NULL fields")
        << QList<QByteArray>{"", QByteArray(), "李四", "", "", QByteArray(), "", ""}
        << QStringList{"", "", "李四", "", "", "", "", ""};
    QTest::newRow("characters outside the basic plane") << QList<QByteArray>{"𠮷田", "", "😀", "", "", "", "a\r\nb", ""}
                                                        << QStringList{"𠮷田", "", "😀", "", "", "", "a\r\nb", ""};
    // Each field reads exactly as the field alone would, a cut-off sequence included.
    QTest::newRow("invalid UTF-8 stays in its own field")
        << QList<QByteArray>{"a\xff", "\xe4\xb8", "b", "", "", "", "", ""}
        << QStringList{QString::fromUtf8("a\xff"), QString::fromUtf8("\xe4\xb8"), "b", "", "", "", "", ""};
}

void TestListedRecord::fieldsFromUtf8()
{
    QFETCH(QList<QByteArray>, utf8);
    QFETCH(QStringList, texts);

    ListedRecord::Utf8Fields fields;
    for (int f = 0; f < ListedRecord::FieldCount; ++f)
        fields[size_t(f)] = utf8[f];
    const ListedRecord record(7, QDate(2024, 3, 5), fields);
    QCOMPARE(record.id(), 7);
    QCOMPARE(record.date(), QDate(2024, 3, 5));
    for (int f = 0; f < ListedRecord::FieldCount; ++f)
        QCOMPARE(record.field(RecordTable::textField(f)).toString(), texts[f]);
    QCOMPARE(record.field(RecordTable::Addtime).toString(), QString());
    QCOMPARE(record.field(RecordTable::FieldCount).toString(), QString());
}

void TestListedRecord::roundTripThroughRow()
{
    Record row;
    row.id = 42;
    row.addtime = QStringLiteral("2023-12-31");
    row.zt = QStringLiteral("主体");
    row.yps = QStringLiteral("王五");
    row.tel = QStringLiteral("021");
    row.bs = QStringLiteral("第一行\r\n第二行");
    row.yngs = QStringLiteral("是");
    const Record back = ListedRecord(row).toRecord();
    QCOMPARE(back.id, row.id);
    QCOMPARE(back.addtime, row.addtime);
    const QStringList before = {row.zt, row.yys, row.yps, row.tel, row.msr, row.yndg, row.bs, row.yngs};
    const QStringList after = {back.zt, back.yys, back.yps, back.tel, back.msr, back.yndg, back.bs, back.yngs};
    QCOMPARE(after, before);
}

void TestListedRecord::cellTexts()
{
    Record row;
    row.id = 9;
    row.addtime = QStringLiteral("2024-03-03");
    row.zt = QStringLiteral("甲");
    row.yys = QStringLiteral("乙");
    row.yps = QStringLiteral("丙");
    row.tel = QStringLiteral("1");
    row.msr = QStringLiteral("丁");
    row.yndg = QStringLiteral("否");
    row.bs = QStringLiteral("备");
    row.yngs = QStringLiteral("是");
    const ListedRecord record(row);
    const QStringList expected = {"9", "3月份", "2024-03-03", "周日", "甲", "乙", "丙", "1", "丁", "否", "备", "是"};
    for (int column = 0; column < RecordColumns::Count; ++column) {
        QCOMPARE(record.cellText(column), expected[column]);
        QCOMPARE(record.cellText(column), RecordColumns::cellText(row, column));
    }
}

void TestListedRecord::remarkCell_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    const int limit = RecordColumns::maxCellChars;
    const QString ellipsis(QChar(0x2026));
    const QString astral = QStringLiteral("😀");  // one character, two UTF-16 units
    QTest::newRow("two lines with CR LF") << "第一行\r\n第二行" << "第一行\r\n第二行";
    QTest::newRow("lone LF and lone CR") << "一\n二\r三" << "一\n二\r三";
    QTest::newRow("ends with a line break") << "第一行\r\n" << "第一行\r\n";
    QTest::newRow("exactly the limit") << QString(limit, u'长') << QString(limit, u'长');
    QTest::newRow("one over the limit") << QString(limit + 1, u'长') << QString(limit, u'长') + ellipsis;
    // With an even limit, two lines of limit / 2 - 1 characters and the two of CR LF make exactly
    // the limit, so nothing is cut.
    QTest::newRow("lines up to the limit")
        << QString(limit / 2 - 1, u'上') + "\r\n" + QString(limit / 2 - 1, u'下')
        << QString(limit / 2 - 1, u'上') + "\r\n" + QString(limit / 2 - 1, u'下');
    QTest::newRow("limit counted in characters") << astral.repeated(limit) << astral.repeated(limit);
    // These are limit + 1 characters, so the letter and limit - 1 emoji stay before the ellipsis.
    // The letter puts the surrogate pairs at odd offsets, where a cut counted in UTF-16 units
    // could split one.
    QTest::newRow("never half a character") << "a" + astral.repeated(limit) << "a" + astral.repeated(limit - 1) + ellipsis;
    // The first line and its CR LF take five characters, which leaves limit - 5 of the long run.
    // The ellipsis comes on top of the limit.
    QTest::newRow("huge value") << "第一行\r\n" + QString(4 * 1024 * 1024, u'长')
                                << "第一行\r\n" + QString(limit - 5, u'长') + ellipsis;
    QTest::newRow("empty") << "" << "";
}

void TestListedRecord::remarkCell()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    Record row;
    row.id = 1;
    row.bs = stored;
    const ListedRecord record(row);
    const QString cell = record.cellText(RecordColumns::Bs);
    QCOMPARE(cell.size(), shown.size());
    QVERIFY(cell == shown);
    // The whole value stays with the record for the editor and the export.
    QVERIFY(record.field(RecordTable::Bs) == stored);
}

QTEST_APPLESS_MAIN(TestListedRecord)
#include "tst_ListedRecord.moc"
