/*
 * Operates ValueListWindow through its widgets and checks what arrives in its source, which is the
 * list files unless useTeamTable() has switched to a database table. init() prepares the folder
 * and the file source, and open() builds the window on whatever m_lists points to, so the source
 * and its content must be in place by then. saveAndWait() clicks the button and waits for the
 * worker; after that the cases look at the stored text, the recorded prompts, the saved signal and
 * whether the window is still open.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "ScriptedPrompts.h"
#include "ValueListTableFixture.h"
#include "editing/ValueListFile.h"
#include "editing/ValueListFiles.h"
#include "editing/ValueListTable.h"
#include "editing/ValueListWindow.h"
#include "store/DatabaseFile.h"
#include "common/GbkCodec.h"
#include "store/RecordStore.h"

class TestValueListWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void windowOfEachList_data();
    void windowOfEachList();
    void savesLinesAsCrLfGbk_data();
    void savesLinesAsCrLfGbk();
    void unchangedTextIsWrittenBack_data();
    void unchangedTextIsWrittenBack();
    void failedWriteKeepsWindowOpen();
    void teamListIsReadAndSavedInTheDatabase();
    void refusedTeamWriteKeepsWindowOpen();
    void teamListOutOfReachCannotBeSaved();

private:
    // The window stays owned by m_window, and the next open() or cleanup() deletes it, so callers
    // must not.
    ValueListWindow* open(const QString& listName);
    // Makes the team's table (m_table), in a database of its own, the window's source.
    bool useTeamTable();
    QByteArray fileBytes(const QString& listName) const;
    void writeFile(const QString& listName, const QByteArray& bytes);
    // The box is found by its object name; if that name changes, this returns null and the cases
    // crash on it.
    QPlainTextEdit* editBox() const { return m_window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框1")); }
    // The write runs on the window's worker.
    void saveAndWait()
    {
        // The wait keeps the event loop running, so that the worker's result can reach the window.
        // After a timeout the macro leaves this helper alone, and the calling case goes on to its
        // own checks.
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isSaving(), 20000);
    }
    QPushButton* saveButton() const { return m_window->findChild<QPushButton*>(QStringLiteral("按钮1")); }

    QTemporaryDir* m_dir = nullptr;
    std::unique_ptr<ValueListFiles> m_files;
    // Owns nothing: it points into m_files or m_table and is cleared before those are released.
    ValueListSource* m_lists = nullptr;  // the window's source: the files unless a case says otherwise
    // The connection m_table works on, so it has to stay open as long as the table is in use.
    RecordStore m_team;
    std::unique_ptr<ValueListTable> m_table;
    ScriptedPrompts m_prompts;
    ValueListWindow* m_window = nullptr;
};

void TestValueListWindow::init()
{
    m_dir = new QTemporaryDir;
    // The folder has to exist beforehand, because a first save creates the list file but not the
    // folder around it.
    QVERIFY(QDir(m_dir->path()).mkpath(DatabaseFile::dataDirectory(m_dir->path())));
    m_files = std::make_unique<ValueListFiles>(m_dir->path());
    m_lists = m_files.get();
}

void TestValueListWindow::cleanup()
{
    // The window goes first, since it was given references to the source and the prompts. Then the
    // table is released before its connection is closed, and the folder is removed last.
    delete m_window;
    m_window = nullptr;
    m_lists = nullptr;
    m_files.reset();
    m_table.reset();
    m_team.close();
    delete m_dir;
    // The prompts object lives through all the cases, so its record is emptied here; otherwise the
    // next case would count this one's messages.
    m_prompts.reset();
}

ValueListWindow* TestValueListWindow::open(const QString& listName)
{
    // Deleting null does nothing, so the first call in a case needs no check.
    delete m_window;
    // The source is bound here. Pointing m_lists elsewhere later does not reach a window that is
    // already open.
    m_window = new ValueListWindow(listName, *m_lists, m_prompts);
    m_window->show();
    return m_window;
}

bool TestValueListWindow::useTeamTable()
{
    if (!m_team.open(QDir(m_dir->path()).filePath(QStringLiteral("team.qvzt")), true) ||
        !ValueListTableFixture::createTable(m_team))
        return false;
    m_table = std::make_unique<ValueListTable>(m_team);
    // Takes effect with the next open(), so a case calls this first.
    m_lists = m_table.get();
    return true;
}

QByteArray TestValueListWindow::fileBytes(const QString& listName) const
{
    QFile file(ValueListFile::path(m_dir->path(), listName));
    // Tells a missing file from an empty one, which matters where an emptied box is expected to
    // write an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

void TestValueListWindow::writeFile(const QString& listName, const QByteArray& bytes)
{
    QFile file(ValueListFile::path(m_dir->path(), listName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is closed, and its buffer written out, when the function ends, so a window opened
    // afterwards reads the full content.
    file.write(bytes);
}

void TestValueListWindow::windowOfEachList_data()
{
    QTest::addColumn<QString>("listName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("message");

    QTest::newRow("主体") << "主体"
                          << "主体管理"
                          << "一行一个主体："
                          << "保存主体成功！";
    QTest::newRow("邀约者") << "邀约者"
                            << "邀约者管理"
                            << "一行一个邀约者："
                            << "保存邀约者成功！";
    QTest::newRow("面试人") << "面试人"
                            << "面试人管理"
                            << "一行一个面试人："
                            << "保存面试人成功！";
}

void TestValueListWindow::windowOfEachList()
{
    QFETCH(QString, listName);
    ValueListWindow* window = open(listName);
    QTEST(window->windowTitle(), "caption");
    auto* label = window->findChild<QLabel*>(QStringLiteral("透明标签1"));
    QVERIFY(label);
    QTEST(label->text(), "label");
    QCOMPARE(label->geometry(), QRect(8, 8, 264, 16));
    QCOMPARE(label->buddy(), editBox());
    QCOMPARE(editBox()->geometry(), QRect(0, 31, 280, 336));
    QCOMPARE(saveButton()->geometry(), QRect(152, 376, 96, 40));
    QCOMPARE(saveButton()->text(), QStringLiteral("保存"));
    QCOMPARE(window->size(), QSize(286, 452));

    // No file yet: an empty box, and the first save creates the file.
    QCOMPARE(editBox()->toPlainText(), QString());
    // Set up before the save, as a spy records the signals sent after it was made.
    QSignalSpy saved(window, &ValueListWindow::saved);
    editBox()->setPlainText("甲");
    saveAndWait();
    // 甲 is BC D7 in GBK; no line break is added after a last line that was typed without one.
    QCOMPARE(fileBytes(listName), QByteArray::fromHex("bcd7"));
    QCOMPARE(m_prompts.shown().size(), 1);
    QCOMPARE(m_prompts.shown()[0].kind, ScriptedPrompts::Kind::Notice);
    QCOMPARE(m_prompts.shown()[0].title, QStringLiteral("Zelkor提醒您："));
    QTEST(m_prompts.shown()[0].text, "message");
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).toString(), listName);
    // A successful save also closes the window, and with the result Accepted.
    QVERIFY(!window->isVisible());
    QCOMPARE(window->result(), int(QDialog::Accepted));
}

void TestValueListWindow::savesLinesAsCrLfGbk_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("after");

    // 张 D5C5, 三 C8FD, 李 C0EE, 四 CBC4.
    QTest::newRow("two lines, none after the last")
        << QByteArray() << "张三\n李四" << QByteArray::fromHex("d5c5c8fd0d0ac0eecbc4");
    QTest::newRow("line break after the last kept") << QByteArray() << "张三\n" << QByteArray::fromHex("d5c5c8fd0d0a");
    // Empty lines are skipped when entries are read, not when text is saved: both line breaks
    // become CR LF, and the outer spaces stay.
    QTest::newRow("empty lines and spaces written as they stand")
        << QByteArray() << " A\n\nB " << QByteArray(" A\r\n\r\nB ");
    // An emptied box counts as a change like any other: the file stays, with no bytes in it.
    QTest::newRow("emptied box writes an empty file") << QByteArray("A\r\nB\r\n") << "" << QByteArray();
    QTest::newRow("replaces a longer file") << QByteArray("AAAA\r\nBBBB\r\nCCCC\r\n") << "C" << QByteArray("C");
}

void TestValueListWindow::savesLinesAsCrLfGbk()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, typed);
    QFETCH(QByteArray, after);
    // No bytes in the row means that there is no file before the save.
    if (!before.isEmpty())
        writeFile("面试人", before);
    open("面试人");
    editBox()->setPlainText(typed);
    saveAndWait();
    QCOMPARE(fileBytes("面试人").toHex(' '), after.toHex(' '));
}

void TestValueListWindow::unchangedTextIsWrittenBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("CR LF lines") << QByteArray::fromHex("d5c5c8fd0d0ac0eecbc40d0a") << "张三\n李四\n";
    // The box shows the bare LF and the CR LF alike as line ends. Text taken from the box would
    // come out as A, B and C on three CR LF lines, so an untouched list has to be saved from what
    // was read.
    QTest::newRow("bare LF inside an entry") << QByteArray("A\nB\r\nC") << "A\nB\nC";
    // The box turns a bare CR into a line end too, so what it shows no longer tells which byte was
    // there.
    QTest::newRow("bare CR inside an entry") << QByteArray("A\rB") << "A\nB";
}

void TestValueListWindow::unchangedTextIsWrittenBack()
{
    QFETCH(QByteArray, bytes);
    writeFile("主体", bytes);
    open("主体");
    QTEST(editBox()->toPlainText(), "shown");
    // Nothing is typed before this save; that is what has to bring the original bytes back.
    saveAndWait();
    QCOMPARE(fileBytes("主体").toHex(' '), bytes.toHex(' '));
    QCOMPARE(m_prompts.messages(), QStringList{"保存主体成功！"});
}

void TestValueListWindow::failedWriteKeepsWindowOpen()
{
    // A folder where the file should be: the write cannot replace it.
    QVERIFY(QDir().mkpath(ValueListFile::path(m_dir->path(), "邀约者")));
    ValueListWindow* window = open("邀约者");
    QSignalSpy saved(window, &ValueListWindow::saved);
    editBox()->setPlainText("小王");
    saveAndWait();
    // A failed write brings no notice and no signal; the typed text simply stays for another try.
    QVERIFY(m_prompts.shown().isEmpty());
    QCOMPARE(saved.count(), 0);
    QVERIFY(window->isVisible());
    QCOMPARE(editBox()->toPlainText(), QStringLiteral("小王"));
}

void TestValueListWindow::teamListIsReadAndSavedInTheDatabase()
{
    QVERIFY(useTeamTable());
    ValueListTable& team = *m_table;
    QVERIFY(team.write("面试人", u"张面\r\n李面\r\n"));
    // A list file of the machine's own, which the team's window must not touch.
    writeFile("面试人", Gbk::encode(u"本地\r\n"));
    // Opened after both lists are in place, because the box is filled when the window opens. The
    // text shown below can only be the team's, as the local file holds another entry.
    ValueListWindow* window = open("面试人");
    QCOMPARE(editBox()->toPlainText(), QStringLiteral("张面\n李面\n"));

    QSignalSpy saved(window, &ValueListWindow::saved);
    editBox()->setPlainText("王面\n张面");
    saveAndWait();
    // The box's line end is stored as CR LF in the table as well, with none added after the last
    // line.
    QCOMPARE(team.read("面试人"), QStringLiteral("王面\r\n张面"));
    QCOMPARE(m_prompts.messages(), QStringList{"保存面试人成功！"});
    QCOMPARE(saved.count(), 1);
    QVERIFY(!window->isVisible());
    QCOMPARE(fileBytes("面试人"), Gbk::encode(u"本地\r\n"));
    // The local list is still the one file in the data folder, so the save left nothing else
    // beside it.
    QCOMPARE(QDir(DatabaseFile::dataDirectory(m_dir->path())).entryList(QDir::Files), QStringList{"面试人.txt"});
}

void TestValueListWindow::refusedTeamWriteKeepsWindowOpen()
{
    QVERIFY(useTeamTable());
    ValueListTable& team = *m_table;
    QVERIFY(team.write("邀约者", u"小王\r\n"));
    ValueListWindow* window = open("邀约者");
    // Comes after the team's list is saved and the window has read it, so that the save is the one
    // step to fail.
    QVERIFY(ValueListTableFixture::refuseWrites(m_team));
    QSignalSpy saved(window, &ValueListWindow::saved);
    editBox()->setPlainText("小张");
    saveAndWait();
    // As a file that cannot be written: no message, the window and its text stay.
    QVERIFY(m_prompts.shown().isEmpty());
    QCOMPARE(saved.count(), 0);
    QVERIFY(window->isVisible());
    QCOMPARE(editBox()->toPlainText(), QStringLiteral("小张"));
    // The window and this table share one connection, and reading over it still works while writes
    // are refused.
    QCOMPARE(team.read("邀约者"), QStringLiteral("小王\r\n"));
}

void TestValueListWindow::teamListOutOfReachCannotBeSaved()
{
    QVERIFY(useTeamTable());
    QVERIFY(m_team.execute(QStringLiteral("drop table tarsin_value_lists")));
    // The table is already gone when the window opens, so its first read fails. The box is empty
    // for that reason and not because the list is.
    ValueListWindow* window = open("主体");
    QCOMPARE(editBox()->toPlainText(), QString());
    // Saving the empty box would replace the team's list once it is back.
    QVERIFY(!saveButton()->isEnabled());
    // With the table back, a write would succeed again. What must still prevent it is the window
    // remembering that its read failed, even after new text is typed.
    QVERIFY(ValueListTableFixture::createTable(m_team));
    editBox()->setPlainText("甲");
    // Called directly, as a disabled button takes no click; save() has to refuse by itself.
    window->save();
    QVERIFY(m_prompts.shown().isEmpty());
    QVERIFY(window->isVisible());
    QCOMPARE(m_table->read("主体"), QString());
}

// These cases show real widgets, which need the application object that QTEST_MAIN creates; the
// guiless variant would not do.
QTEST_MAIN(TestValueListWindow)
#include "tst_ValueListWindow.moc"
