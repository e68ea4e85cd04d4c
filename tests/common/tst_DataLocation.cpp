/*
 * Checks which folder holds the data: the program's own folder when it can be written, otherwise a
 * folder of the user. One test hands folderFor its own check, so the choice is tried without
 * touching a disk; another lets the real check look at real paths. The last two build the database
 * files in the user folder and look for leftovers of the check. initTestCase has to succeed first,
 * since it moves the user folder to a test location.
 */
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "common/DataLocation.h"
#include "store/DatabaseFile.h"

class TestDataLocation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void followsTheWritableCheck_data();
    void followsTheWritableCheck();
    void realFolders_data();
    void realFolders();
    void userFolderGetsTheSameLayout();
    void probeLeavesNothingBehind();
};

void TestDataLocation::initTestCase()
{
    // Keeps the user folder of this run away from the real one.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("tarsin"));
    // If this fails, Qt Test skips the test methods, so the recursive deletes in
    // userFolderGetsTheSameLayout never run on an unexpected path.
    QVERIFY(DataLocation::userFolder().endsWith(QLatin1String("/tarsin")));
}

void TestDataLocation::followsTheWritableCheck_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("besideProgram");
    QTest::newRow("writable program folder keeps the data beside it") << true << true;
    QTest::newRow("read-only program folder sends the data to the user") << false << false;
}

void TestDataLocation::followsTheWritableCheck()
{
    QFETCH(bool, writable);
    QFETCH(bool, besideProgram);
    const QString program = QStringLiteral("/opt/招聘");
    QString asked;
    // The lambda notes the path it was asked about, so the test proves two things: the program
    // folder itself is checked, and the answer alone decides the result.
    const QString folder = DataLocation::folderFor(program, [&](const QString& f) {
        asked = f;
        return writable;
    });
    QCOMPARE(asked, program);
    QCOMPARE(folder, besideProgram ? program : DataLocation::userFolder());
}

void TestDataLocation::realFolders_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("besideProgram");
    QTest::newRow("fresh folder of the user") << "temporary" << true;
    QTest::newRow("folder whose parent is a regular file") << "under file" << false;
    QTest::newRow("installed under /usr") << "/usr/bin" << false;
}

void TestDataLocation::realFolders()
{
    QFETCH(QString, kind);
    QFETCH(bool, besideProgram);
    QTemporaryDir temp;
    QString program = temp.path();
    if (kind == QLatin1String("under file")) {
        QFile file(temp.filePath(QStringLiteral("plain")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Nothing can be created below a regular file, whatever rights the user has, so this row
        // gives false on any account.
        program = file.fileName() + QStringLiteral("/bin");
    } else if (kind == QLatin1String("/usr/bin")) {
        program = kind;
    }
    QCOMPARE(DataLocation::canHoldData(program), besideProgram);
    QCOMPARE(DataLocation::folderFor(program), besideProgram ? program : DataLocation::userFolder());
}

void TestDataLocation::userFolderGetsTheSameLayout()
{
    // An earlier run may have left the file behind; with the folder gone, the file found below
    // must come from this ensure call.
    QDir(DataLocation::userFolder()).removeRecursively();
    const QString folder = DataLocation::folderFor(QStringLiteral("/usr/bin"));
    DatabaseFile::ensure(folder);
    QVERIFY(QFile::exists(DataLocation::userFolder() + QStringLiteral("/date/hrdate.qvzt")));
    QDir(DataLocation::userFolder()).removeRecursively();
}

void TestDataLocation::probeLeavesNothingBehind()
{
    QTemporaryDir program;
    QVERIFY(DataLocation::canHoldData(program.path()));
    // Hidden entries are listed as well, so a leftover dot file would also fail the test.
    QCOMPARE(QDir(program.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Makes only a QCoreApplication, so the test needs no display. The moc file has to be included
// after the class because Q_OBJECT stands in a .cpp file.
QTEST_GUILESS_MAIN(TestDataLocation)
#include "tst_DataLocation.moc"
