#include <QFile>
#include <QLabel>
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "app/StatusProgress.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "exchange/ImportCommands.h"
#include "common/GbkCodec.h"
#include "store/RecordWriteLock.h"

// The status bar's progress on the real main window: an import's count and cancel,
// and the delayed busy indicator.
class TestStatusProgress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void barShowsLinesOfFile();
    void importCountsUpToTheTotal();
    void cancelStopsBetweenLines();
    void nextImportAfterCancelRunsWhole();
    void busyIndicatorOnlyAfterDelay();
    void refreshStartsTheDelay();

private:
    QString writeImportFile(int lines);
    ImportCommands* commands() const { return &m_fx->workbench().importCommands(); }
    StatusProgress* progress() const { return m_window->statusProgress(); }
    void waitIdle();

    std::unique_ptr<WindowFixture> m_fx;
    TestDatabase* m_data = nullptr;  // m_fx's
    ScriptedPrompts m_prompts;
    MainWindow* m_window = nullptr;  // m_fx's, from open() on
    // Holds the import files of one test.
    QTemporaryDir* m_files = nullptr;
};

void TestStatusProgress::init()
{
    m_fx = std::make_unique<WindowFixture>(m_prompts);
    m_data = &m_fx->data();
    QVERIFY(m_data->isValid());
    m_files = new QTemporaryDir;
    QVERIFY(m_fx->open());
    m_window = &m_fx->window();
    waitIdle();
    QVERIFY(commands());
    QVERIFY(!progress()->isVisible());
}

void TestStatusProgress::cleanup()
{
    m_fx.reset();
    m_window = nullptr;
    m_data = nullptr;
    delete m_files;
    m_prompts.reset();
}

void TestStatusProgress::waitIdle()
{
    QVERIFY(m_fx->waitIdle());
}

// Writes a heading and the given number of records in GBK and returns the path, or an empty string
// if the file cannot be written. Applicant and telephone number both carry the line's index (应聘0
// with 0, 应聘1 with 1), so no two lines describe the same person and each is an addition to an
// empty database.
QString TestStatusProgress::writeImportFile(int lines)
{
    QString text =
        QStringLiteral("月份,日期,星期,主体,邀约者,应聘者,电话号码,面试人,是否到岗,备注（未到岗原因）,录用跟踪\r\n");
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("1月份,2024-01-01,周一,主体,邀约,应聘%1,%1,面试,是,,否\r\n").arg(i);
    const QString path = m_files->filePath(QStringLiteral("导入%1.csv").arg(lines));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(Gbk::encode(text)) < 0)
        return QString();
    return path;
}

void TestStatusProgress::barShowsLinesOfFile()
{
    const QString path = writeImportFile(40);
    // Held here, the lock keeps the worker before its first line.
    QMutexLocker lock(&RecordWriteLock::mutex());
    QSignalSpy finished(commands(), &ImportCommands::importFinished);
    m_prompts.queueFileName(path);
    m_window->importAction()->trigger();

    QTRY_VERIFY(progress()->importBar()->isVisible());
    QVERIFY(progress()->cancelButton()->isVisible());
    QCOMPARE(progress()->importBar()->maximum(), 40);
    QCOMPARE(progress()->importBar()->value(), 0);
    QCOMPARE(progress()->importBar()->text(), QStringLiteral("0/40"));
    lock.unlock();

    QVERIFY(finished.wait(30000));
    QVERIFY(!progress()->isVisible());
    QCOMPARE(m_window->leftStatus()->text(),
             QStringLiteral("【导入CSV】添加成功：40个，失败：0个。更新成功：0个，失败：0个。"));
}

void TestStatusProgress::importCountsUpToTheTotal()
{
    const QString path = writeImportFile(500);
    QSignalSpy steps(commands(), &ImportCommands::importProgress);
    QSignalSpy finished(commands(), &ImportCommands::importFinished);
    m_prompts.queueFileName(path);
    m_window->importAction()->trigger();
    QVERIFY(finished.wait(60000));

    QVERIFY(!steps.isEmpty());
    qint64 previous = -1;
    for (const QList<QVariant>& step : steps) {
        const qint64 done = step.at(0).toLongLong();
        QCOMPARE(step.at(1).toLongLong(), qint64(500));
        QVERIFY(done >= previous && done <= 500);
        previous = done;
    }
    QCOMPARE(steps.first().at(0).toLongLong(), qint64(0));
    QVERIFY(!progress()->importBar()->isVisible());
    QCOMPARE(m_data->count(), 500);
}

void TestStatusProgress::cancelStopsBetweenLines()
{
    const QString path = writeImportFile(300);
    QMutexLocker lock(&RecordWriteLock::mutex());
    QSignalSpy finished(commands(), &ImportCommands::importFinished);
    m_prompts.queueFileName(path);
    m_window->importAction()->trigger();
    QTRY_VERIFY(progress()->cancelButton()->isVisible());

    // The worker waits inside line 1; the cancel lets it finish that line only.
    QTest::mouseClick(progress()->cancelButton(), Qt::LeftButton);
    QVERIFY(!progress()->cancelButton()->isEnabled());
    lock.unlock();
    QVERIFY(finished.wait(30000));
    waitIdle();

    QCOMPARE(m_data->count(), 1);
    QCOMPARE(m_window->leftStatus()->text(),
             QStringLiteral("【导入CSV】添加成功：1个，失败：0个。更新成功：0个，失败：0个。"));
    QVERIFY(!progress()->isVisible());
    QCOMPARE(m_window->recordModel()->rowCount(), 1);
}

void TestStatusProgress::nextImportAfterCancelRunsWhole()
{
    const QString path = writeImportFile(20);
    {
        QMutexLocker lock(&RecordWriteLock::mutex());
        QSignalSpy finished(commands(), &ImportCommands::importFinished);
        m_prompts.queueFileName(path);
        m_window->importAction()->trigger();
        QTRY_VERIFY(progress()->cancelButton()->isVisible());
        QTest::mouseClick(progress()->cancelButton(), Qt::LeftButton);
        lock.unlock();
        QVERIFY(finished.wait(30000));
    }
    QCOMPARE(m_data->count(), 1);

    QSignalSpy finished(commands(), &ImportCommands::importFinished);
    m_prompts.queueFileName(path);
    m_window->importAction()->trigger();
    QTRY_VERIFY(progress()->cancelButton()->isVisible() || finished.count() > 0);
    QVERIFY(finished.count() > 0 || finished.wait(30000));
    QCOMPARE(m_data->count(), 20);
    QCOMPARE(m_window->leftStatus()->text(),
             QStringLiteral("【导入CSV】添加成功：19个，失败：0个。更新成功：1个，失败：0个。"));
}

void TestStatusProgress::busyIndicatorOnlyAfterDelay()
{
    StatusProgress* bar = progress();
    // A quick refresh: over before the delay, nothing appears.
    bar->busyStarted();
    QVERIFY(bar->isBusyPending());
    QVERIFY(!bar->busyBar()->isVisible());
    bar->busyEnded();
    QVERIFY(!bar->isBusyPending());
    QVERIFY(!bar->isVisible());

    // A long one: the indicator appears after the delay and goes at the end.
    bar->busyStarted();
    QVERIFY(!bar->busyBar()->isVisible());
    // Retried, since the indicator appears only when the delay has run out in the event loop.
    QTRY_VERIFY(bar->busyBar()->isVisible());
    QVERIFY(bar->isVisible());
    bar->busyEnded();
    QVERIFY(!bar->busyBar()->isVisible());
    QVERIFY(!bar->isVisible());
}

void TestStatusProgress::refreshStartsTheDelay()
{
    QSignalSpy refreshed(&m_fx->browser(), &RecordBrowser::refreshFinished);
    m_fx->browser().refreshInBackground();
    // Checked before the event loop runs again, so the delay must have begun by the time
    // refreshInBackground() returns.
    QVERIFY(progress()->isBusyPending());
    QVERIFY(refreshed.wait(20000));
    QVERIFY(!progress()->isBusyPending());
    QVERIFY(!progress()->busyBar()->isVisible());
}

QTEST_MAIN(TestStatusProgress)
#include "tst_StatusProgress.moc"
