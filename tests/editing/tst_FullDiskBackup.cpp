#include <sys/resource.h>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>
#include <csignal>

#include "FileBytes.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordListModel.h"
#include "common/Clock.h"
#include "editing/AutoBackupPolicy.h"
#include "editing/BackupName.h"
#include "editing/EditingCommands.h"

namespace {

// A disk that takes no file past a few pages, for this process: every write
// beyond the limit fails as on a full disk (EFBIG instead of ENOSPC), without
// a file system of its own to mount. Undone on destruction.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_set = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        // The signal would end the process; the write should just fail.
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_set = m_set && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool isSet() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = SIG_DFL;
    bool m_set = false;
};

// Everything in a folder, hidden files included, with each file's bytes.
QMap<QString, QByteArray> listing(const QString& folder)
{
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        files.insert(name, readAll(dir.filePath(name)));
    return files;
}

}  // namespace

// Both backups, the command's and the automatic one before a bulk delete, on a
// disk too full for the copy: the failure is told, and the backup folder is
// left exactly as it was, the old copy in it and nothing new beside it.
class TestFullDiskBackup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void failedBackupLeavesNothingNew_data();
    void failedBackupLeavesNothingNew();

private:
    std::unique_ptr<WindowFixture> m_fx;
    ScriptedPrompts m_prompts;
};

void TestFullDiskBackup::init()
{
    Clock::pin(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 5)));
    m_fx = std::make_unique<WindowFixture>(m_prompts);
    QVERIFY(m_fx->data().isValid());
    // More pages than the copy's cache holds, so the copy writes its file, and
    // its journal, before its end.
    QVERIFY(m_fx->data().db().execute(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 12000) "
        "insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
        "select '2024-03-01', '甲公司', '小王', '应聘者' || i, '138' || i, '老李', '是', hex(randomblob(100)), '否' "
        "from n")));
    QVERIFY(m_fx->open());
    QVERIFY(m_fx->waitIdle());
    QVERIFY(m_fx->store().checkpoint(5000));
}

void TestFullDiskBackup::cleanup()
{
    m_fx.reset();
    m_prompts.reset();
    Clock::unpin();
}

void TestFullDiskBackup::failedBackupLeavesNothingNew_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("备份数据库 over an old copy") << false << QStringList{QStringLiteral("操作失败！")};
    QTest::newRow("the automatic one before a bulk delete")
        << true
        << QStringList{QStringLiteral("您确定要删除选择好的这2个信息吗？"), QStringLiteral("自动备份失败，是否继续？")};
}

void TestFullDiskBackup::failedBackupLeavesNothingNew()
{
    QFETCH(bool, automatic);
    QFETCH(QStringList, messages);
    const QString programDir = m_fx->data().programDir();
    const QString folder = automatic ? AutoBackupPolicy::folder(programDir) : BackupName::folder(programDir);
    // An old copy, taken a day before: the automatic backup is due.
    QVERIFY(QDir().mkpath(folder));
    const QString old = QDir(folder).filePath(automatic ? AutoBackupPolicy::fileName(Clock::now().addDays(-1))
                                                        : QStringLiteral("昨天.qvzt"));
    QVERIFY(m_fx->store().backupTo(old));
    const QMap<QString, QByteArray> before = listing(folder);
    QCOMPARE(before.size(), 1);

    MainWindow& window = m_fx->window();
    EditingCommands& commands = m_fx->workbench().editingCommands();
    {
        const FileSizeLimit full(64 * 1024);
        QVERIFY(full.isSet());
        if (automatic) {
            QTableView* list = window.recordList();
            for (int row : {0, 1})
                list->selectionModel()->select(list->model()->index(row, 1),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
            m_prompts.queueAnswer(true);   // the confirmation
            m_prompts.queueAnswer(false);  // no delete without a backup
            window.triggerToolbarButton(MainWindow::DeleteButton);
            QTRY_COMPARE_WITH_TIMEOUT(m_prompts.messages(), messages, 20000);
            QVERIFY(!commands.isDeleting());
        } else {
            m_prompts.queueFileName(old);
            window.triggerToolbarButton(MainWindow::BackupButton);
            QTRY_VERIFY_WITH_TIMEOUT(!commands.isBackingUp(), 20000);
            QCOMPARE(m_prompts.messages(), messages);
        }
    }
    const QMap<QString, QByteArray> after = listing(folder);
    QCOMPARE(after.keys(), before.keys());
    QVERIFY(after == before);
    QCOMPARE(m_fx->data().count(), 12000);
}

QTEST_MAIN(TestFullDiskBackup)
#include "tst_FullDiskBackup.moc"
