/*
 * Checks that a value list saved over one database connection is what another connection reads,
 * once on an embedded database and once on a server. For each data row init() makes a new folder,
 * connects m_mine and m_colleague to the same database and creates the table; cleanup() takes this
 * apart in reverse. The cases wrap the two stores in ValueListTable objects and check the text
 * together with the ReadState, which tells an empty list from one that is too large or cannot be
 * read.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "GbkRiskyCharacters.h"
#include "TestDatabase.h"
#include "ValueListTableFixture.h"
#include "editing/ValueListFile.h"
#include "editing/ValueListFiles.h"
#include "editing/ValueListTable.h"
#include "store/DatabaseFile.h"
#include "store/RecordStore.h"

using ReadState = ValueListSource::ReadState;

// The team's lists in a database: every case runs once per engine of the global
// table; connect() is the one place that knows how to reach each.
class TestValueListTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void colleaguesListIsWhatTheNextReadGets_data();
    void colleaguesListIsWhatTheNextReadGets();
    void textComesBackAsTheFileGivesIt_data();
    void textComesBackAsTheFileGivesIt();
    void sizeLimit_data();
    void sizeLimit();
    void failedWriteKeepsTheOldList_data();
    void failedWriteKeepsTheOldList();
    void listOutOfReachIsNotAnEmptyList_data();
    void listOutOfReachIsNotAnEmptyList();

private:
    // A new connection to the one database of this case.
    bool connect(RecordStore& db);

    // Holds the embedded database file as well as the list files that the table is compared with.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestDatabase> m_server;  // a fresh database per case, on the server row
    RecordStore m_mine;
    RecordStore m_colleague;
};

void TestValueListTable::initTestCase_data()
{
    // This table is global: Qt Test runs all the cases with its first row and then again with its
    // second, and QFETCH_GLOBAL reads the current one.
    QTest::addColumn<QString>("engine");
    QTest::newRow("embedded") << QStringLiteral("embedded");
    QTest::newRow("server") << QStringLiteral("server");
}

bool TestValueListTable::connect(RecordStore& db)
{
    QFETCH_GLOBAL(QString, engine);
    // Both stores open the same file here, and each connection has to be prepared for itself.
    if (engine == QLatin1String("embedded"))
        return db.open(QDir(m_dir->path()).filePath(QStringLiteral("team.qvzt")), true) &&
               ValueListTableFixture::prepareConnection(db);
    // Made by the first call for a case and reused by the second. A TestDatabase for each store
    // would give two databases, and neither side would see the other's lists.
    if (!m_server)
        m_server = std::make_unique<TestDatabase>(TestDatabase::Engine::Server);
    return m_server->isValid() && m_server->connect(db);
}

void TestValueListTable::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(connect(m_mine));
    // Created through one store alone, since both reach the same database.
    QVERIFY(ValueListTableFixture::createTable(m_mine));
    QVERIFY(connect(m_colleague));
}

void TestValueListTable::cleanup()
{
    // The connections are closed before the server database and the folder are given up, as both
    // are in use until then.
    m_colleague.close();
    m_mine.close();
    m_server.reset();
    m_dir.reset();
}

void TestValueListTable::colleaguesListIsWhatTheNextReadGets_data()
{
    QTest::addColumn<QString>("listName");
    for (const QString& name : ValueListFile::listNames())
        QTest::newRow(qPrintable(name)) << name;
}

void TestValueListTable::colleaguesListIsWhatTheNextReadGets()
{
    QFETCH(QString, listName);
    ValueListTable mine(m_mine);
    ValueListTable colleagues(m_colleague);

    // Never saved: an empty list, read without fault.
    auto state = ReadState::Unreadable;
    // The state starts as Unreadable, so that Read below can only come from read() having set it.
    QCOMPARE(mine.read(listName, &state), QString());
    QCOMPARE(state, ReadState::Read);

    QVERIFY(colleagues.write(listName, u"甲公司\r\n乙公司\r\n"));
    QCOMPARE(mine.read(listName, &state), QStringLiteral("甲公司\r\n乙公司\r\n"));
    QCOMPARE(state, ReadState::Read);

    // A second save replaces the whole list, for everybody.
    QVERIFY(mine.write(listName, u"丙公司"));
    QCOMPARE(colleagues.read(listName), QStringLiteral("丙公司"));
    QCOMPARE(mine.read(listName), QStringLiteral("丙公司"));

    // The other lists are untouched.
    for (const QString& other : ValueListFile::listNames()) {
        // init() gave this case a new table, so a list that was not written here must still be
        // empty.
        if (other != listName)
            QCOMPARE(colleagues.read(other), QString());
    }
}

void TestValueListTable::textComesBackAsTheFileGivesIt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read");

    const QString risky = gbkRiskyCharacters().join(QStringLiteral("\r\n"));
    QTest::newRow("characters GBK handling gets wrong") << risky << risky;
    QTest::newRow("bare LF and CR inside entries")
        << QStringLiteral("甲\n乙\r\n丙\r丁\r\n") << QStringLiteral("甲\n乙\r\n丙\r丁\r\n");
    QTest::newRow("empty lines and spaces as written")
        << QStringLiteral("A\r\n\r\n  \r\n B \r\n") << QStringLiteral("A\r\n\r\n  \r\n B \r\n");
    QTest::newRow("no line break after the last entry") << QStringLiteral("甲\r\n乙") << QStringLiteral("甲\r\n乙");
    QTest::newRow("empty list") << QString() << QString();
    // These characters take two QChars each. The list file further down must bring them back as
    // well, so its encoding cannot stop at the two-byte GBK characters.
    QTest::newRow("beyond the basic plane") << QStringLiteral("𠮷\r\n😀") << QStringLiteral("𠮷\r\n😀");
    // An apostrophe would end a literal if the text were pasted into the statement, and % and _
    // are wildcards in a LIKE pattern; here they have to arrive as plain text.
    QTest::newRow("quotes and wildcards")
        << QStringLiteral("O'Brien\r\n\"x\"\r\n100%_\r\n\\") << QStringLiteral("O'Brien\r\n\"x\"\r\n100%_\r\n\\");
    // The list file cuts its text at the first zero, and the table has to give back the same
    // shortened text, although write() accepts the longer one.
    QTest::newRow("text ends at its first zero")
        << QStringLiteral("甲\r\n乙") + QChar(u'\0') + QStringLiteral("丙") << QStringLiteral("甲\r\n乙");
}

void TestValueListTable::textComesBackAsTheFileGivesIt()
{
    QFETCH(QString, text);
    QFETCH(QString, read);
    ValueListTable mine(m_mine);
    ValueListTable colleagues(m_colleague);
    QVERIFY(mine.write(QStringLiteral("主体"), text));
    auto state = ReadState::Unreadable;
    QCOMPARE(colleagues.read(QStringLiteral("主体"), &state), read);
    QCOMPARE(state, ReadState::Read);

    // The same as a list file beside the program gives back.
    QVERIFY(QDir().mkpath(DatabaseFile::dataDirectory(m_dir->path())));
    ValueListFiles files(m_dir->path());
    QVERIFY(files.write(QStringLiteral("主体"), text));
    QCOMPARE(files.read(QStringLiteral("主体")), read);
}

void TestValueListTable::sizeLimit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tooLarge");

    const qsizetype limit = ValueListFile::maxFileBytes;
    QTest::newRow("one-byte characters at the limit") << QString(limit, u'a') << false;
    QTest::newRow("one-byte characters one over") << QString(limit + 1, u'a') << true;
    // The limit counts encoded bytes and not characters: 名 takes two, so half as many characters
    // fill it, and a single one-byte "a" goes over.
    QTest::newRow("two-byte characters at the limit") << QString(limit / 2, u'名') << false;
    QTest::newRow("two-byte characters one byte over") << QString(limit / 2, u'名') + u'a' << true;
    // This character takes four bytes when encoded but two QChars in memory, so the text at the
    // limit has a size() of half the limit.
    QTest::newRow("four-byte characters at the limit") << QStringLiteral("𠮷").repeated(limit / 4) << false;
    QTest::newRow("four-byte characters one byte over") << QStringLiteral("𠮷").repeated(limit / 4) + u'a' << true;
    QTest::newRow("far over") << QString(3 * limit, u'a') << true;
}

void TestValueListTable::sizeLimit()
{
    QFETCH(QString, text);
    QFETCH(bool, tooLarge);
    ValueListTable mine(m_mine);
    // Saving is not refused, as a file's is not: reading it again is.
    QVERIFY(mine.write(QStringLiteral("面试人"), text));
    auto state = ReadState::Unreadable;
    // Read over the other connection, so the answer comes from the database and not from anything
    // the writing side may still hold.
    const QString read = ValueListTable(m_colleague).read(QStringLiteral("面试人"), &state);
    QCOMPARE(state, tooLarge ? ReadState::TooLarge : ReadState::Read);
    // Both sizes are in QChars, so they can be compared whatever the encoded length is.
    QCOMPARE(read.size(), tooLarge ? 0 : text.size());
    if (!tooLarge)
        QVERIFY(read == text);
}

void TestValueListTable::failedWriteKeepsTheOldList_data()
{
    QTest::addColumn<QString>("old");
    QTest::newRow("a saved list") << QStringLiteral("小王\r\n小李\r\n");
    QTest::newRow("a list never saved") << QString();
}

void TestValueListTable::failedWriteKeepsTheOldList()
{
    QFETCH(QString, old);
    ValueListTable mine(m_mine);
    ValueListTable colleagues(m_colleague);
    // In the second row nothing is saved first: the refused write must then leave the list as
    // empty as it was.
    if (!old.isEmpty())
        QVERIFY(colleagues.write(QStringLiteral("邀约者"), old));

    // Writes are refused from here on; the old list had to be in place before.
    QVERIFY(ValueListTableFixture::refuseWrites(m_mine));
    QCOMPARE(mine.write(QStringLiteral("邀约者"), u"小张"), false);
    auto state = ReadState::Unreadable;
    // Reading still works while writes are refused, so the state is Read and both sides get the
    // old list.
    QCOMPARE(colleagues.read(QStringLiteral("邀约者"), &state), old);
    QCOMPARE(state, ReadState::Read);
    QCOMPARE(mine.read(QStringLiteral("邀约者")), old);
}

void TestValueListTable::listOutOfReachIsNotAnEmptyList_data()
{
    QTest::addColumn<bool>("dropTable");
    QTest::newRow("table gone") << true;
    QTest::newRow("connection closed") << false;
}

void TestValueListTable::listOutOfReachIsNotAnEmptyList()
{
    QFETCH(bool, dropTable);
    ValueListTable mine(m_mine);
    QVERIFY(mine.write(QStringLiteral("主体"), u"甲"));
    // The write above has shown that the table and connection worked. Now either the table goes,
    // dropped from the other side, or this side's own connection does.
    if (dropTable)
        QVERIFY(m_colleague.execute(QStringLiteral("drop table tarsin_value_lists")));
    else
        m_mine.close();

    auto state = ReadState::Read;
    // The text is empty here just as for a list that was never saved. The state is the one thing
    // that tells them apart, and it starts as Read to prove that it gets changed.
    QCOMPARE(mine.read(QStringLiteral("主体"), &state), QString());
    QCOMPARE(state, ReadState::Unreadable);
    QCOMPARE(mine.write(QStringLiteral("主体"), u"乙"), false);
}

QTEST_GUILESS_MAIN(TestValueListTable)
#include "tst_ValueListTable.moc"
