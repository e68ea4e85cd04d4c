#include "outreach/InvitationTexts.h"

#include <QTest>

using InvitationTexts::EntitySettings;
using InvitationTexts::Interview;
using InvitationTexts::Settings;

class tst_InvitationTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fill_data();
    void fill();
    void settingsComeBackAsSaved();
    void smsSegments_data();
    void smsSegments();
    void copiedText_data();
    void copiedText();
};

Q_DECLARE_METATYPE(Settings)

void tst_InvitationTexts::fill_data()
{
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QString>("addtime");
    QTest::addColumn<QString>("expected");
    Settings own;
    own[u"华东公司"_qs] = {u"上海市浦东新区1号"_qs, u"021-12345678"_qs,
                       u"{应聘者}：{日期}{星期}{时间}，{主体}，{地址}，{面试人}，{邀约者}，{联系电话}"_qs};
    QTest::newRow("every field, a time stored")
        << own << u"2024-03-05 14:30"_qs
        << u"张三：2024年3月5日周二14:30，华东公司，上海市浦东新区1号，王经理，李四，021-12345678"_qs;
    QTest::newRow("no time stored: the field stays empty")
        << own << u"2024-03-05"_qs << u"张三：2024年3月5日周二，华东公司，上海市浦东新区1号，王经理，李四，021-12345678"_qs;
    Settings odd;
    odd[u"华东公司"_qs] = {u"{应聘者}"_qs, QString(), u"{地址}|{未知}|{应聘者"_qs};
    QTest::newRow("a value that looks like a field, an unknown field, a cut one")
        << odd << u"2024-03-05"_qs << u"{应聘者}|{未知}|{应聘者"_qs;
    Settings other;
    other[u"别的公司"_qs] = {u"北京"_qs, u"010"_qs, u"不用"_qs};
    QTest::newRow("an entity without a template takes the default")
        << other << u"2024-03-05 09:00"_qs
        << u"张三您好，诚邀您于2024年3月5日（周二）9:00到华东公司参加面试，地址：，面试官：王经理。如有疑问请致电。李四"_qs;
}

void tst_InvitationTexts::fill()
{
    QFETCH(Settings, settings);
    QFETCH(QString, addtime);
    const Interview interview{1, addtime, u"华东公司"_qs, u"李四"_qs, u"张三"_qs, u"13800138000"_qs, u"王经理"_qs};
    QTEST(InvitationTexts::fill(settings, interview), "expected");
}

void tst_InvitationTexts::settingsComeBackAsSaved()
{
    Settings settings;
    settings[u"华东公司"_qs] = {u"上海=浦东\\1号"_qs, u"021"_qs, u"第一行\n第二行\r\n第三行\\n不是换行"_qs};
    settings[u"主体=怪名"_qs] = {QString(), QString(), QString()};
    const QString text = InvitationTexts::serialize(settings);
    // Kept as lines a value list holds: CR LF between them, none inside.
    for (const QString& line : text.split(u"\r\n"_qs))
        QVERIFY(!line.contains(u'\n') && !line.contains(u'\r'));
    Settings back = InvitationTexts::parse(text);
    QCOMPARE(back.keys(), settings.keys());
    QCOMPARE(back[u"华东公司"_qs].address, u"上海=浦东\\1号"_qs);
    QCOMPARE(back[u"华东公司"_qs].templateText, u"第一行\n第二行\n第三行\\n不是换行"_qs);
    QVERIFY(InvitationTexts::parse(QString()).isEmpty());
}

void tst_InvitationTexts::smsSegments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("segments");
    QTest::newRow("empty") << QString() << 1;
    QTest::newRow("70 characters: one message") << QString(70, u'字') << 1;
    QTest::newRow("71: two parts of 67") << QString(71, u'字') << 2;
    QTest::newRow("134: still two") << QString(134, u'字') << 2;
    QTest::newRow("135: three") << QString(135, u'字') << 3;
    QTest::newRow("a character beyond the basic plane counts twice")
        << QString(69, u'字') + QString::fromUcs4(U"\U00020BB7", 1) << 2;
}

void tst_InvitationTexts::smsSegments()
{
    QFETCH(QString, text);
    QTEST(InvitationTexts::smsSegments(text), "segments");
}

void tst_InvitationTexts::copiedText_data()
{
    QTest::addColumn<QList<int>>("segments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("three") << QList<int>{1, 1, 2} << u"已复制3条邀约短信，分别占1、1、2条短信"_qs;
    QTest::newRow("more than ten are cut")
        << QList<int>(12, 1) << u"已复制12条邀约短信，分别占1、1、1、1、1、1、1、1、1、1、…条短信"_qs;
}

void tst_InvitationTexts::copiedText()
{
    QFETCH(QList<int>, segments);
    QTEST(InvitationTexts::copiedText(segments), "expected");
}

QTEST_GUILESS_MAIN(tst_InvitationTexts)
#include "tst_InvitationTexts.moc"
