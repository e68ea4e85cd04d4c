/*
 * Checks how the text of a value list and a record's value become the entries of a combo box and
 * the index to select. One table drives a single test: each row goes through ComboFill::make() in
 * add or change mode, and both results are compared. Add mode leaves the entries as listed and
 * selects by prefix, while change mode wants the exact value and puts a non-empty one first when
 * the list lacks it.
 */
#include <QTest>

#include "editing/ComboFill.h"

class TestComboFill : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fill_data();
    void fill();
};

void TestComboFill::fill_data()
{
    QTest::addColumn<QString>("listText");
    QTest::addColumn<QString>("captured");
    QTest::addColumn<bool>("changeMode");
    QTest::addColumn<QStringList>("entries");
    // An index into entries, so a value put first takes 0 and moves the listed ones up by one. -1
    // stands for no selection.
    QTest::addColumn<int>("selected");

    QTest::newRow("add, nothing captured: first entry") << "甲\r\n乙\r\n"
                                                        << "" << false << QStringList{"甲", "乙"} << 0;
    QTest::newRow("change, empty value: first entry") << "甲\r\n乙"
                                                      << "" << true << QStringList{"甲", "乙"} << 0;
    QTest::newRow("value in list selects it") << "甲\r\n乙\r\n"
                                              << "乙" << true << QStringList{"甲", "乙"} << 1;
    // The exact match at 1 loses, because 张三丰 at 0 already begins with 张三 and the first such entry
    // wins.
    QTest::newRow("add: first entry beginning with the value") << "张三丰\r\n张三\r\n"
                                                               << "张三" << false << QStringList{"张三丰", "张三"} << 0;
    QTest::newRow("change: the record's own value, not a longer entry")
        << "张三丰\r\n张三\r\n"
        << "张三" << true << QStringList{"张三丰", "张三"} << 1;
    QTest::newRow("change: exact entry after longer ones") << "Alpha\r\nalp\r\nAlp\r\n"
                                                           << "Alp" << true << QStringList{"Alpha", "alp", "Alp"} << 2;
    QTest::newRow("change, value missing: put first and selected") << "张三\r\n"
                                                                   << "三" << true << QStringList{"三", "张三"} << 0;
    // 三 ends 张三 but does not begin it, so nothing matches and the box does not fall back to its
    // first entry.
    QTest::newRow("add, value missing: nothing selected") << "张三\r\n"
                                                          << "三" << false << QStringList{"张三"} << -1;
    QTest::newRow("add, value a prefix of a later entry") << "甲公司\r\n乙公司\r\n"
                                                          << "乙" << false << QStringList{"甲公司", "乙公司"} << 1;
    QTest::newRow("change, value only a prefix: put first")
        << "甲公司\r\n乙公司\r\n"
        << "乙" << true << QStringList{"乙", "甲公司", "乙公司"} << 0;
    QTest::newRow("ASCII case ignored when selecting") << "Alpha\r\nbeta\r\n"
                                                       << "BE" << false << QStringList{"Alpha", "beta"} << 1;
    // Ignoring case would find Beta, but the check for a missing value is exact, so beta goes in
    // ahead of it.
    QTest::newRow("case counts when deciding to put first") << "Beta\r\n"
                                                            << "beta" << true << QStringList{"beta", "Beta"} << 0;
    QTest::newRow("full-width letters are not ASCII") << "ａｂ\r\n"
                                                      << "ＡＢ" << false << QStringList{"ａｂ"} << -1;
    QTest::newRow("accented letters keep their case") << "école\r\n"
                                                      << "É" << false << QStringList{"école"} << -1;
    // With no entries there is no first one to fall back to, hence -1 rather than 0.
    QTest::newRow("empty list, add") << ""
                                     << "" << false << QStringList{} << -1;
    QTest::newRow("empty list, change with a value") << ""
                                                     << "甲" << true << QStringList{"甲"} << 0;
    QTest::newRow("duplicates kept, first one selected") << "乙\r\n甲\r\n乙\r\n"
                                                         << "乙" << true << QStringList{"乙", "甲", "乙"} << 0;
    QTest::newRow("spaces matter") << " 甲\r\n甲\r\n"
                                   << "甲" << true << QStringList{" 甲", "甲"} << 1;
    // Only CR LF parts entries; a lone LF belongs to the entry's text.
    QTest::newRow("bare LF entry is one entry") << "A\nB\r\n"
                                                << "A" << false << QStringList{"A\nB"} << 0;
    QTest::newRow("value with a line break stays whole") << "甲\r\n"
                                                         << "乙\r\n丙" << true << QStringList{"乙\r\n丙", "甲"} << 0;
}

void TestComboFill::fill()
{
    QFETCH(QString, listText);
    QFETCH(QString, captured);
    QFETCH(bool, changeMode);
    QFETCH(QStringList, entries);
    QFETCH(int, selected);

    const ComboFill result = ComboFill::make(listText, captured, changeMode ? EditorMode::Change : EditorMode::Add);
    QCOMPARE(result.entries, entries);
    QCOMPARE(result.selected, selected);
}

QTEST_GUILESS_MAIN(TestComboFill)
#include "tst_ComboFill.moc"
