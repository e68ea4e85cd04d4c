#include <QTest>

#include "TestDatabase.h"
#include "store/DatabaseTuning.h"

class TestDatabaseTuning : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void applicantLookupUsesTheIndex();
    void commitsGoToTheLogWithoutFullSync();
    void recordsSurviveReopening();

private:
    static QString pragma(SqliteDB& db, const QString& name);
};

QString TestDatabaseTuning::pragma(SqliteDB& db, const QString& name)
{
    SqliteDataset rows = db.query("PRAGMA " + name);
    rows.rewind();
    rows.moveNext();
    return rows.textAt(0);
}

void TestDatabaseTuning::applicantLookupUsesTheIndex()
{
    TestDatabase data;
    DatabaseTuning::apply(data.db());
    SqliteDataset plan =
        data.db().query("explain query plan select id from main_qvzt_com where yps = ? and tel = ?", {"张三", "138"});
    QVERIFY(plan.rewind());
    QString details;
    // A plan can have several rows, so their details are joined before the index name is looked
    // for.
    for (plan.moveNext(); !plan.atEnd(); plan.moveNext())
        details += plan.readText(u"detail");
    QVERIFY2(details.contains(QLatin1String(DatabaseTuning::applicantIndexName)), qPrintable(details));
}

void TestDatabaseTuning::commitsGoToTheLogWithoutFullSync()
{
    TestDatabase data;
    DatabaseTuning::apply(data.db());
    QCOMPARE(pragma(data.db(), "journal_mode"), QString("wal"));
    QCOMPARE(pragma(data.db(), "synchronous"), QString("1"));  // NORMAL
    QCOMPARE(pragma(data.db(), "wal_autocheckpoint"), QString::number(DatabaseTuning::checkpointPages));
}

void TestDatabaseTuning::recordsSurviveReopening()
{
    TestDatabase data;
    DatabaseTuning::apply(data.db());
    data.add("2024-03-05", "张三", "138");
    // Closed first, so the second connection reads what reached the disk. Applying the tuning
    // again must leave the record in place.
    data.db().close();

    SqliteDB reopened;
    QVERIFY(reopened.open(data.path(), false));
    DatabaseTuning::apply(reopened);
    SqliteDataset rows = reopened.query("select yps from main_qvzt_com");
    QVERIFY(rows.rewind());
    QCOMPARE(rows.recordCount(), 1);
}

QTEST_GUILESS_MAIN(TestDatabaseTuning)
#include "tst_DatabaseTuning.moc"
