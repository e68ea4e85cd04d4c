#include "finding/NameQuery.h"
#include "finding/PinyinReadings.h"

#include <QTest>

class tst_NameQuery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyReadingOfACharacter_data();
    void everyReadingOfACharacter();
    void matches_data();
    void matches();
    void cluesNeverRefuseAMatch_data();
    void cluesNeverRefuseAMatch();
};

void tst_NameQuery::everyReadingOfACharacter_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("单 surname shan, word dan") << u"单"_qs << QStringList{u"chan"_qs, u"dan"_qs, u"shan"_qs};
    QTest::newRow("曾 zeng and ceng") << u"曾"_qs << QStringList{u"ceng"_qs, u"zeng"_qs};
    QTest::newRow("乐 le and yue") << u"乐"_qs << QStringList{u"le"_qs, u"yue"_qs};
    QTest::newRow("朴 piao and pu") << u"朴"_qs << QStringList{u"piao"_qs, u"pu"_qs};
    QTest::newRow("解 xie and jie") << u"解"_qs << QStringList{u"jie"_qs, u"xie"_qs};
    QTest::newRow("traditional 張") << u"張"_qs << QStringList{u"zhang"_qs};
    QTest::newRow("ü typed as v") << u"绿"_qs << QStringList{u"lv"_qs};
    QTest::newRow("a character beyond the basic plane") << QString::fromUcs4(U"\U00020000", 1)
                                                        << QStringList{u"he"_qs};
}

// The table holds (at least) these readings: every field of Unihan counts,
// not just the most common reading.
void tst_NameQuery::everyReadingOfACharacter()
{
    QFETCH(QString, character);
    QFETCH(QStringList, expected);
    QStringList found;
    for (unsigned short r : PinyinReadings::of(character.toUcs4().value(0)))
        found.append(PinyinReadings::syllable(r).toString());
    for (const QString& reading : expected)
        QVERIFY2(found.contains(reading), qPrintable(found.join(u',') + u" lacks "_qs + reading));
}

void tst_NameQuery::matches_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("expected");
    QTest::newRow("characters") << u"张三"_qs << u"张三"_qs << true;
    QTest::newRow("one character inside") << u"欧阳明"_qs << u"阳"_qs << true;
    QTest::newRow("full pinyin") << u"张三"_qs << u"zhangsan"_qs << true;
    QTest::newRow("full pinyin with a space") << u"张三"_qs << u"zhang san"_qs << true;
    QTest::newRow("initials") << u"张三"_qs << u"zs"_qs << true;
    QTest::newRow("initials in capitals") << u"张三"_qs << u"ZS"_qs << true;
    QTest::newRow("full-width letters") << u"张三"_qs << u"ｚｓ"_qs << true;
    QTest::newRow("mixed pinyin and initial") << u"张三"_qs << u"zhang s"_qs << true;
    QTest::newRow("character and initial") << u"张三"_qs << u"张s"_qs << true;
    QTest::newRow("initial and character") << u"张三"_qs << u"z三"_qs << true;
    QTest::newRow("part of a reading") << u"张三"_qs << u"zha"_qs << true;
    QTest::newRow("a run that starts later") << u"王小明"_qs << u"xm"_qs << true;
    QTest::newRow("initials in the wrong order") << u"张三"_qs << u"sz"_qs << false;
    QTest::newRow("characters not next to each other") << u"王小明"_qs << u"wm"_qs << false;
    QTest::newRow("another name") << u"李四"_qs << u"zhangsan"_qs << false;
    QTest::newRow("more typed than the name holds") << u"张三"_qs << u"zhangsana"_qs << false;
    QTest::newRow("no reading of the next character starts so") << u"张三"_qs << u"zhangx"_qs << false;
    QTest::newRow("单 read as a surname") << u"单田芳"_qs << u"shantianfang"_qs << true;
    QTest::newRow("单 read as a word") << u"单田芳"_qs << u"dtf"_qs << true;
    QTest::newRow("曾 as ceng") << u"曾国藩"_qs << u"cengguofan"_qs << true;
    QTest::newRow("曾 as zeng") << u"曾国藩"_qs << u"zgf"_qs << true;
    QTest::newRow("乐 as yue") << u"乐嘉"_qs << u"yuejia"_qs << true;
    QTest::newRow("朴 as piao") << u"朴树"_qs << u"piaoshu"_qs << true;
    QTest::newRow("解 as xie") << u"解缙"_qs << u"xiejin"_qs << true;
    QTest::newRow("traditional characters") << u"張偉"_qs << u"zhangwei"_qs << true;
    QTest::newRow("traditional 單 as shan") << u"單雄信"_qs << u"sxx"_qs << true;
    QTest::newRow("ü as v") << u"吕绿"_qs << u"lvlv"_qs << true;
    QTest::newRow("a rare character") << u"龘"_qs << u"da"_qs << true;
    QTest::newRow("a character beyond the basic plane")
        << QString(u"李"_qs + QString::fromUcs4(U"\U00020000", 1)) << u"lihe"_qs << true;
    QTest::newRow("Latin letters") << u"Tom李"_qs << u"tom"_qs << true;
    QTest::newRow("Latin letters then pinyin") << u"Tom李"_qs << u"toml"_qs << true;
    QTest::newRow("Latin letters are not read") << u"Tom"_qs << u"tm"_qs << false;
    QTest::newRow("the same word in capitals") << u"tom"_qs << u"TOM"_qs << true;
    QTest::newRow("an empty query matches nothing") << u"张三"_qs << u"  "_qs << false;
    QTest::newRow("an empty name") << QString() << u"z"_qs << false;
}

void tst_NameQuery::matches()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(bool, expected);
    QCOMPARE(NameQuery(typed).matches(name), expected);
}

void tst_NameQuery::cluesNeverRefuseAMatch_data()
{
    matches_data();
}

// The clue filter runs before matching; it may let a non-match through but
// must never turn a match away.
void tst_NameQuery::cluesNeverRefuseAMatch()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(bool, expected);
    const NameQuery query(typed);
    const bool passes = (query.clues() & ~NameQuery::cluesOf(name)) == 0;
    if (expected)
        QVERIFY(passes);
    QCOMPARE(passes && query.matches(name), expected);
}

QTEST_GUILESS_MAIN(tst_NameQuery)
#include "tst_NameQuery.moc"
