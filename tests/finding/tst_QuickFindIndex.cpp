#include "finding/QuickFindIndex.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "TestDatabase.h"

// Quick find over a store on both engines: what typing finds, and that the
// index follows adds, changes and deletes made after it was built.
class tst_QuickFindIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();
    void finds_data();
    void finds();
    void followsWrites();
    void reportsProgressAndWaitsForTheBuild();

private:
    std::unique_ptr<TestDatabase> m_data;
    void fill();
    static QStringList applicants(const QuickFindIndex::Result& result);
};

void tst_QuickFindIndex::initTestCase_data()
{
    TestDatabase::addEngineRows();
}

void tst_QuickFindIndex::init()
{
    QFETCH_GLOBAL(TestDatabase::Engine, engine);
    m_data = std::make_unique<TestDatabase>(engine);
    QVERIFY2(m_data->isValid(), qPrintable(m_data->errorText()));
    fill();
}

void tst_QuickFindIndex::cleanup()
{
    m_data.reset();
}

void tst_QuickFindIndex::fill()
{
    const char* rows[][6] = {
        // addtime, zt, yys, yps, tel, msr
        {"2024-03-01", "华东公司", "刘芳", "张三", "138 0013 8000", "王经理"},
        {"2024-03-02", "华东公司", "刘芳", "单田芳", "+86 139-0013-9000", "王经理"},
        {"2024-03-03", "乐天集团", "陈静", "曾国藩", "13700137000", "解主管"},
        {"2024-03-04", "乐天集团", "陈静", "Tom李", "010-6512 3456", "朴经理"},
        {"2024-03-05", "华东公司", "刘芳", "張偉", "", "王经理"},
    };
    for (const auto& r : rows) {
        QVERIFY(m_data->add(QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]),
                            QString::fromUtf8(r[3]), QString::fromUtf8(r[4]), QString::fromUtf8(r[5]),
                            QStringLiteral("否"), QString(), QStringLiteral("否")));
    }
}

QStringList tst_QuickFindIndex::applicants(const QuickFindIndex::Result& result)
{
    QStringList names;
    for (const QuickFindIndex::Hit& hit : result.hits)
        names.append(hit.applicant);
    return names;
}

void tst_QuickFindIndex::finds_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");  // newest first
    QTest::newRow("applicant by initials") << u"zs"_qs << QStringList{u"张三"_qs};
    QTest::newRow("polyphonic surname") << u"shantf"_qs << QStringList{u"单田芳"_qs};
    QTest::newRow("曾 as zeng") << u"zgf"_qs << QStringList{u"曾国藩"_qs};
    QTest::newRow("traditional characters") << u"zhangw"_qs << QStringList{u"張偉"_qs};
    QTest::newRow("Latin letters") << u"tom"_qs << QStringList{u"Tom李"_qs};
    QTest::newRow("entity by pinyin, every record of it")
        << u"letian"_qs << QStringList{u"Tom李"_qs, u"曾国藩"_qs};
    QTest::newRow("interviewer with polyphonic 解 as xie") << u"xiezhuguan"_qs << QStringList{u"曾国藩"_qs};
    QTest::newRow("inviter by characters")
        << u"刘芳"_qs << QStringList{u"張偉"_qs, u"单田芳"_qs, u"张三"_qs};
    QTest::newRow("last four digits") << u"8000"_qs << QStringList{u"张三"_qs};
    QTest::newRow("digits across spaces in the stored number") << u"80013"_qs << QStringList{u"张三"_qs};
    QTest::newRow("typed with +86 and dashes") << u"+86 139-0013"_qs << QStringList{u"单田芳"_qs};
    QTest::newRow("a landline's digits") << u"65123456"_qs << QStringList{u"Tom李"_qs};
    QTest::newRow("nothing matches") << u"qqq"_qs << QStringList{};
    QTest::newRow("nothing typed") << u" "_qs << QStringList{};
}

void tst_QuickFindIndex::finds()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    QuickFindIndex index(m_data->db());
    index.start();
    index.waitForWorker();
    const QuickFindIndex::Result found = index.find(typed, 50);
    QCOMPARE(applicants(found), expected);
    QCOMPARE(found.total, expected.size());
}

void tst_QuickFindIndex::followsWrites()
{
    QuickFindIndex index(m_data->db());
    index.start();
    index.waitForWorker();
    QCOMPARE(index.recordCount(), 5);

    const qint64 added = m_data->add(QStringLiteral("2024-04-01"), QStringLiteral("欧阳明"), QStringLiteral("18612345678"));
    QVERIFY(added > 0);
    // On the server the notice comes after the commit, through the event loop.
    QTRY_COMPARE(applicants(index.find(u"oym"_qs, 50)), QStringList{u"欧阳明"_qs});

    QVERIFY(m_data->db().execute(QStringLiteral("update main_qvzt_com set yps = ? where id = ?"),
                                 {QStringLiteral("欧阳娜"), added}));
    QTRY_COMPARE(applicants(index.find(u"oyn"_qs, 50)), QStringList{u"欧阳娜"_qs});
    QCOMPARE(index.find(u"oym"_qs, 50).total, 0);

    // A deleted record is never shown, and is swept from the index.
    QVERIFY(m_data->db().execute(QStringLiteral("delete from main_qvzt_com where id = ?"), {added}));
    QTRY_COMPARE(index.find(u"oyn"_qs, 50).total, 0);
    QCOMPARE(index.recordCount(), 5);
}

void tst_QuickFindIndex::reportsProgressAndWaitsForTheBuild()
{
    QuickFindIndex index(m_data->db());
    QCOMPARE(index.find(u"zs"_qs, 50).total, 0);  // not built: nothing, and no wait
    qint64 lastDone = -1, lastTotal = -1;
    index.start([&](qint64 done, qint64 total) {
        lastDone = done;
        lastTotal = total;
    });
    index.waitForWorker();
    QVERIFY(index.isReady());
    QCOMPARE(lastDone, 5);
    QCOMPARE(lastTotal, 5);
    QVERIFY(index.memoryBytes() > 0);
}

QTEST_GUILESS_MAIN(tst_QuickFindIndex)
#include "tst_QuickFindIndex.moc"
