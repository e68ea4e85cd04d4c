/*
 * Table-driven checks of the two helpers that name a backup file: one builds the default name from
 * a date, the other turns the path the user chose into the path to write. Qt Test runs each slot
 * once for every row that its _data partner adds.
 */
#include <QTest>

#include "editing/BackupName.h"

class TestBackupName : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultName_data();
    void defaultName();
    void extension_data();
    void extension();
};

void TestBackupName::defaultName_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("name");

    QTest::newRow("month and day get a leading zero") << QDate(2024, 3, 5) << "招聘信息管理_20240305";
    QTest::newRow("two-digit month and day") << QDate(2023, 12, 31) << "招聘信息管理_20231231";
    QTest::newRow("first of January") << QDate(2025, 1, 1) << "招聘信息管理_20250101";
}

void TestBackupName::defaultName()
{
    QFETCH(QDate, day);
    QFETCH(QString, name);
    QCOMPARE(BackupName::defaultName(day), name);
}

void TestBackupName::extension_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("path");

    QTest::newRow("no extension") << "/b/备份"
                                  << "/b/备份.qvzt";
    QTest::newRow("ends with .qvzt") << "/b/备份.qvzt"
                                     << "/b/备份.qvzt";
    // The ending is compared with case, so .QVZT does not count as the extension and a second one
    // follows it.
    QTest::newRow("capitals get it appended") << "/b/备份.QVZT"
                                              << "/b/备份.QVZT.qvzt";
    QTest::newRow("other extension kept") << "/b/备份.db"
                                          << "/b/备份.db.qvzt";
    QTest::newRow("qvzt without the dot") << "/b/备份qvzt"
                                          << "/b/备份qvzt.qvzt";
    // The .qvzt here ends the folder's name, not the path, so the file still gets its own.
    QTest::newRow("dot in a folder name only") << "/b.qvzt/备份"
                                               << "/b.qvzt/备份.qvzt";
}

void TestBackupName::extension()
{
    QFETCH(QString, chosen);
    QFETCH(QString, path);
    QCOMPARE(BackupName::withExtension(chosen), path);
}

QTEST_GUILESS_MAIN(TestBackupName)
#include "tst_BackupName.moc"
