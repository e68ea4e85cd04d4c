#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "editing/PrivacySettings.h"
#include "editing/ValueListFile.h"
#include "editing/ValueListFiles.h"
#include "store/DatabaseFile.h"

// Where masking applies, kept as a text beside the value lists: the defaults
// until something is saved, every choice kept across a save, and a text that
// cannot be read never taken for the defaults' "saved".
class TestPrivacySettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fromText_data();
    void fromText();
    void everyChoiceSurvivesTheFile_data();
    void everyChoiceSurvivesTheFile();
    void fileIsTheOwnersAndKeepsTheListsForm();
    void tooLargeIsNotReadable();
    void retentionPeriod_data();
    void retentionPeriod();
};

void TestPrivacySettings::fromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("daySheet");
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("exports");
    QTest::newRow("nothing saved: the day sheet alone") << "" << true << false << false;
    QTest::newRow("all on") << "day_sheet=1\r\nlist_and_editor=1\r\nexports=1" << true << true << true;
    QTest::newRow("all off") << "day_sheet=0\r\nlist_and_editor=0\r\nexports=0" << false << false << false;
    QTest::newRow("one named, the rest default") << "exports=1" << true << false << true;
    QTest::newRow("spaces around") << " list_and_editor = 1 " << true << true << false;
    QTest::newRow("unknown names and values ignored")
        << "exports=yes\r\nother=1\r\nday_sheet" << true << false << false;
}

void TestPrivacySettings::fromText()
{
    QFETCH(QString, text);
    QFETCH(bool, daySheet);
    QFETCH(bool, list);
    QFETCH(bool, exports);
    const PrivacySettings settings = PrivacySettings::fromText(text);
    QCOMPARE(settings.daySheet, daySheet);
    QCOMPARE(settings.listAndEditor, list);
    QCOMPARE(settings.exports, exports);
}

void TestPrivacySettings::everyChoiceSurvivesTheFile_data()
{
    QTest::addColumn<int>("choice");
    for (int choice = 0; choice < 8; ++choice)
        QTest::newRow(qPrintable(QString::number(choice, 2))) << choice;
}

void TestPrivacySettings::everyChoiceSurvivesTheFile()
{
    QFETCH(int, choice);
    QTemporaryDir folder;
    QVERIFY(QDir().mkpath(DatabaseFile::dataDirectory(folder.path())));
    ValueListFiles files(folder.path());
    PrivacySettings settings;
    settings.daySheet = choice & 1;
    settings.listAndEditor = choice & 2;
    settings.exports = choice & 4;
    settings.retentionMonths = choice * 5;
    QVERIFY(settings.write(files));
    bool readable = false;
    QCOMPARE(PrivacySettings::read(files, &readable), settings);
    QVERIFY(readable);
}

void TestPrivacySettings::fileIsTheOwnersAndKeepsTheListsForm()
{
    QTemporaryDir folder;
    QVERIFY(QDir().mkpath(DatabaseFile::dataDirectory(folder.path())));
    ValueListFiles files(folder.path());
    bool readable = false;
    QCOMPARE(PrivacySettings::read(files, &readable), PrivacySettings());
    QVERIFY(readable);
    QVERIFY(ValueListFile::write(ValueListFile::path(folder.path(), "主体"), u"甲\r\n乙"));

    PrivacySettings settings;
    settings.listAndEditor = true;
    QVERIFY(settings.write(files));
    QFile file(ValueListFile::path(folder.path(), PrivacySettings::storedName()));
    QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("个人信息保护.txt"));
    QCOMPARE(file.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFile::Permissions());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("day_sheet=1\r\nlist_and_editor=1\r\nexports=0"));
    // The value lists beside it are as they were.
    QCOMPARE(files.read("主体"), QStringLiteral("甲\r\n乙"));
}

void TestPrivacySettings::tooLargeIsNotReadable()
{
    QTemporaryDir folder;
    QVERIFY(QDir().mkpath(DatabaseFile::dataDirectory(folder.path())));
    QFile file(ValueListFile::path(folder.path(), PrivacySettings::storedName()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray big("day_sheet=0\r\n");
    big.append(QByteArray(ValueListFile::maxFileBytes, 'x'));
    QVERIFY(file.write(big) == big.size());
    file.close();
    ValueListFiles files(folder.path());
    bool readable = true;
    QCOMPARE(PrivacySettings::read(files, &readable), PrivacySettings());
    QVERIFY(!readable);
}


void TestPrivacySettings::retentionPeriod_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("months");
    QTest::newRow("nothing saved: off") << "day_sheet=1" << 0;
    QTest::newRow("a period") << "day_sheet=1\r\nretention_months=24" << 24;
    QTest::newRow("the longest") << "retention_months=1200" << 1200;
    QTest::newRow("too long: off") << "retention_months=1201" << 0;
    QTest::newRow("negative: off") << "retention_months=-3" << 0;
    QTest::newRow("not a number: off") << "retention_months=two" << 0;
}

void TestPrivacySettings::retentionPeriod()
{
    QFETCH(QString, text);
    QFETCH(int, months);
    const PrivacySettings settings = PrivacySettings::fromText(text);
    QCOMPARE(settings.retentionMonths, months);
    // Back to text and read again, the same period; off leaves no line.
    QCOMPARE(PrivacySettings::fromText(settings.toText()).retentionMonths, months);
    QCOMPARE(settings.toText().contains(QStringLiteral("retention_months")), months > 0);
}

QTEST_GUILESS_MAIN(TestPrivacySettings)
#include "tst_PrivacySettings.moc"
