#include <QDir>
#include <QDirIterator>
#include <QSemaphore>
#include <QTest>
#include <thread>

#include <sqlite3.h>

#include "FileBytes.h"
#include "StoreAccess.h"
#include "TestDatabase.h"
#include "store/DatabaseTuning.h"

namespace {

// Every file under the folder that holds needle, by path (the file, its -wal
// and -shm, anything else beside them).
QStringList filesHolding(const QString& folder, const QByteArray& needle)
{
    QStringList holding;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (readAll(path).contains(needle))
            holding << path;
    }
    return holding;
}

QByteArray applicantOf(int i)
{
    return QStringLiteral("王XQ%1Z").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
}

QByteArray telephoneOf(int i)
{
    return QByteArray("1397") + QByteArray::number(1000000 + i);
}

}  // namespace

class TestSecureErase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void overwrittenValuesLeaveNoTrace_data();
    void overwrittenValuesLeaveNoTrace();
    void walkHoldingTheLogIsWaitedFor();
    void erasuresNest();

private:
    RecordStore& db() { return m_data->db(); }
    // A change to record i that takes its applicant and number away.
    bool change(const QString& how, int i);

    TestDatabase* m_data = nullptr;
};

void TestSecureErase::init()
{
    m_data = new TestDatabase;
    QVERIFY2(m_data->isValid(), qPrintable(m_data->errorText()));
    // The log as the program keeps it, so old frames can linger there.
    QVERIFY(DatabaseTuning::apply(db()));
    // Some builds of the engine zero what they free anyway; this connection
    // does not, as another build's would not, so the erasure must see to it.
    QCOMPARE(sqlite3_exec(StoreAccess::fileHandle(db()), "PRAGMA secure_delete = OFF", nullptr, nullptr, nullptr),
             SQLITE_OK);
    QVERIFY(db().transaction([this] {
        for (int i = 0; i < 300; ++i) {
            if (m_data->add(QStringLiteral("2024-05-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                            QString::fromUtf8(applicantOf(i)), QString::fromLatin1(telephoneOf(i))) == 0)
                return false;
        }
        return true;
    }));
    // Everything in the file itself, nothing of it only in the log.
    QVERIFY(db().checkpoint(1000));
}

void TestSecureErase::cleanup()
{
    delete m_data;
    m_data = nullptr;
}

bool TestSecureErase::change(const QString& how, int i)
{
    const QString tel = QString::fromLatin1(telephoneOf(i));
    if (how == QLatin1String("delete"))
        return db().execute(QStringLiteral("delete from main_qvzt_com where tel = ?"), {tel});
    // A longer value, so the engine cannot write it over the old one in place.
    return db().execute(QStringLiteral("update main_qvzt_com set yps = ?, tel = ? where tel = ?"),
                        {QStringLiteral("（已清理的一个较长的名字）"), QString(), tel});
}

void TestSecureErase::overwrittenValuesLeaveNoTrace_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("changedBefore");  // the change came before the erasure began
    QTest::addColumn<bool>("erase");
    QTest::addColumn<bool>("traceLeft");

    // Without an erasure the old bytes stay readable: the search itself finds them.
    QTest::newRow("update without erasure") << QStringLiteral("update") << false << false << true;
    QTest::newRow("delete without erasure") << QStringLiteral("delete") << false << false << true;
    QTest::newRow("update inside erasure") << QStringLiteral("update") << false << true << false;
    QTest::newRow("delete inside erasure") << QStringLiteral("delete") << false << true << false;
    QTest::newRow("leftover of an earlier update") << QStringLiteral("update") << true << true << false;
    QTest::newRow("leftover of an earlier delete") << QStringLiteral("delete") << true << true << false;
}

void TestSecureErase::overwrittenValuesLeaveNoTrace()
{
    QFETCH(QString, how);
    QFETCH(bool, changedBefore);
    QFETCH(bool, erase);
    QFETCH(bool, traceLeft);

    const int target = 137;
    const QByteArray name = applicantOf(target);
    const QByteArray tel = telephoneOf(target);
    QCOMPARE(filesHolding(m_data->programDir(), name).isEmpty(), false);

    if (changedBefore)
        QVERIFY(change(how, target));
    if (erase)
        QVERIFY(db().beginSecureErase());
    if (!changedBefore)
        QVERIFY(change(how, target));
    // Something else changes inside the erasure too: the rewrite is not only
    // for pages the erasure itself touched.
    QVERIFY(change(QStringLiteral("update"), 12));
    if (erase)
        QVERIFY(db().endSecureErase(5000));
    else
        QVERIFY(db().checkpoint(1000));

    QCOMPARE(!filesHolding(m_data->programDir(), name).isEmpty(), traceLeft);
    QCOMPARE(!filesHolding(m_data->programDir(), tel).isEmpty(), traceLeft);
    // The rest is still there, readable.
    QCOMPARE(m_data->count(), how == QLatin1String("delete") ? 299 : 300);
    QCOMPARE(m_data->count(QStringLiteral("yps = ?"), {QString::fromUtf8(applicantOf(200))}), 1);
}

void TestSecureErase::walkHoldingTheLogIsWaitedFor()
{
    const QByteArray name = applicantOf(42);
    QSemaphore walking;
    QSemaphore letGo;
    std::thread reader([&] {
        StoreRows rows = db().walk(QStringLiteral("select yps from main_qvzt_com order by id"));
        rows.start();
        walking.release();
        letGo.acquire();
        while (rows.moveNext()) {
        }
    });
    walking.acquire();
    QVERIFY(db().beginSecureErase());
    QVERIFY(change(QStringLiteral("update"), 42));
    // The walk still reads the state before: nothing can be settled yet.
    QVERIFY(!db().endSecureErase(0));
    letGo.release();
    reader.join();
    // A second end tries again, now with nobody holding on.
    QVERIFY(db().endSecureErase(5000));
    QVERIFY(filesHolding(m_data->programDir(), name).isEmpty());
}

void TestSecureErase::erasuresNest()
{
    const QByteArray name = applicantOf(7);
    QVERIFY(db().beginSecureErase());
    QVERIFY(db().beginSecureErase());
    QVERIFY(change(QStringLiteral("delete"), 7));
    // The inner end settles nothing: the outer erasure still writes.
    QVERIFY(db().endSecureErase(5000));
    QVERIFY(!filesHolding(m_data->programDir(), name).isEmpty());
    QVERIFY(db().endSecureErase(5000));
    QVERIFY(filesHolding(m_data->programDir(), name).isEmpty());
}

QTEST_GUILESS_MAIN(TestSecureErase)
#include "tst_SecureErase.moc"
