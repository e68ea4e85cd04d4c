// 查找此人 on the embedded file of 200,000 records, as the user starts it in
// its window: the find against a bare walk of the same records' names and
// numbers, and 删除此人的全部信息 (its secure erase rewrites the file) against
// a backup copy of the same file, each interleaved in the same run.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "BenchRuns.h"
#include "BenchSupport.h"
#include "app/PersonDataWindow.h"
#include "editing/AutoBackupPolicy.h"
#include "store/DatabaseFile.h"
#include "store/RecordStore.h"

namespace {

constexpr int recordCount = 200000;
constexpr int personRecords = 6;

double timed(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

bool openSettled(RecordStore& db, const QString& path)
{
    if (!db.open(path, false))
        return false;
    db.settleIn();
    QElapsedTimer settling;
    settling.start();
    while (!db.isSettled() && settling.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return db.isSettled();
}

// The window's find, until it shows what it found; how many it found.
qint64 findInWindow(PersonDataWindow& window)
{
    window.nameBox()->setText(QStringLiteral("张三"));
    window.telephoneBox()->setText(QStringLiteral("13800138000"));
    QSignalSpy presented(&window, &PersonDataWindow::presented);
    window.findButton()->click();
    while (presented.isEmpty())
        presented.wait(1000);
    return window.found().count();
}

struct Round {
    double findMs = 0;
    double walkMs = 0;
    double eraseMs = 0;
    double backupMs = 0;
    double eraseWithBackupMs = 0;  // the same erasure with one automatic backup beside the file
    qint64 found = -1;
    qint64 walked = -1;
    qint64 left = -1;
};

// 删除此人的全部信息 in window, until it found the person again.
double timedErase(PersonDataWindow& window)
{
    return timed([&] {
        QSignalSpy presented(&window, &PersonDataWindow::presented);
        window.eraseButton()->click();
        // Found again once erased: the second presentation ends it.
        while (presented.isEmpty())
            presented.wait(1000);
    });
}

Round round(const QString& templatePath, bool withBackup)
{
    Round result;
    QTemporaryDir dir;
    const QString path = BenchRuns::freshCopy(templatePath, dir.path());
    RecordStore db;
    if (!openSettled(db, path))
        return result;
    BenchSupport::BenchPrompts prompts;
    // With the folder given, the erasure also goes through its automatic backups.
    PersonDataWindow window(db, prompts, PersonDataWindow::Rules{true, false, withBackup ? dir.path() : QString()});
    window.show();
    result.walkMs = timed([&] {
        StoreRows rows = db.walk(QStringLiteral("select id, yps, tel from main_qvzt_com order by id"));
        qint64 n = 0;
        if (rows.start()) {
            while (rows.moveNext())
                n += rows.readText(u"yps").isEmpty() ? 0 : 1;
        }
        result.walked = n;
    });
    result.findMs = timed([&] { result.found = findInWindow(window); });
    result.backupMs = timed([&] { db.backupTo(dir.filePath(QStringLiteral("copy.qvzt"))); });
    if (withBackup) {
        QDir().mkpath(AutoBackupPolicy::folder(dir.path()));
        db.backupTo(QDir(AutoBackupPolicy::folder(dir.path()))
                        .filePath(AutoBackupPolicy::fileName(QDateTime(QDate(2024, 4, 1), QTime(9, 0)))));
        result.eraseWithBackupMs = timedErase(window);
    } else {
        result.eraseMs = timedErase(window);
    }
    result.left = window.found().count();
    window.close();
    db.close();
    return result;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    DatabaseFile::ensure(dir.path());
    const QString path = DatabaseFile::databasePath(dir.path());
    {
        RecordStore filler;
        filler.open(path, false);
        filler.execute(BenchSupport::fillStatement(recordCount));
        for (int i = 0; i < personRecords; ++i)
            filler.execute(QStringLiteral("insert into main_qvzt_com (addtime, yps, tel, bs) values (?, ?, ?, ?)"),
                           {QStringLiteral("2024-03-%1").arg(i + 1, 2, 10, QChar(u'0')), QStringLiteral("张三"),
                            i % 2 ? QStringLiteral("138 0013 8000") : QStringLiteral("13800138000"),
                            QStringLiteral("备注%1").arg(i)});
    }
    round(path, false);  // warms the caches
    Round best;
    best.findMs = best.walkMs = best.eraseMs = best.backupMs = best.eraseWithBackupMs = 1e300;
    for (int i = 0; i < 6; ++i) {
        const bool withBackup = i % 2 == 1;
        const Round r = round(path, withBackup);
        if (r.found != personRecords || r.walked != recordCount + personRecords || r.left != 0) {
            std::fprintf(stderr, "round read nothing or erased nothing: found %lld, walked %lld, left %lld\n",
                         static_cast<long long>(r.found), static_cast<long long>(r.walked),
                         static_cast<long long>(r.left));
            return 1;
        }
        best.findMs = std::min(best.findMs, r.findMs);
        best.walkMs = std::min(best.walkMs, r.walkMs);
        if (withBackup)
            best.eraseWithBackupMs = std::min(best.eraseWithBackupMs, r.eraseWithBackupMs);
        else
            best.eraseMs = std::min(best.eraseMs, r.eraseMs);
        best.backupMs = std::min(best.backupMs, r.backupMs);
    }
    std::printf("BENCH person_find ratio=%.2f records=%d find_ms=%.1f walk_ms=%.1f (查找此人 in its window against a "
                "bare walk of names and numbers)\n",
                best.findMs / best.walkMs, recordCount + personRecords, best.findMs, best.walkMs);
    std::printf("BENCH person_erase ratio=%.2f records=%d erase_ms=%.1f backup_ms=%.1f (删除此人的全部信息 with the "
                "secure erase against a backup copy of the same file)\n",
                best.eraseMs / best.backupMs, recordCount + personRecords, best.eraseMs, best.backupMs);
    std::printf("BENCH person_erase_with_backup ratio=%.2f records=%d with_backup_ms=%.1f erase_ms=%.1f (删除此人的全部信息 "
                "with one automatic backup to erase too, against none)\n",
                best.eraseWithBackupMs / best.eraseMs, recordCount + personRecords, best.eraseWithBackupMs, best.eraseMs);
    return 0;
}
