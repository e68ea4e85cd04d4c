// 清理过期信息 of 500,000 expired records among 1,000,000 on the embedded file,
// as the user starts it from the 查看状态 menu (the question answered OK):
// history, secure deletion and the file's rewrite included, the window's
// longest stall measured meanwhile. The baseline is a plain UPDATE of the same
// rows on a bare connection (no history, no secure deletion, no rewrite) of a
// fresh copy of the same file, interleaved in the same run.
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "BenchRuns.h"
#include "BenchSupport.h"
#include "app/CleanExpiredCommand.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "common/Clock.h"
#include "editing/PrivacySettings.h"
#include "editing/ValueListFiles.h"
#include "store/DatabaseFile.h"
#include "store/RecordStore.h"

namespace {

constexpr int recordCount = 1000000;
constexpr int expired = 500000;
constexpr int months = 24;  // before 2023-06-15 on the pinned day
const char cutoff[] = "2023-06-15";

int countOf(RecordStore& db, const QString& sql)
{
    StoreRows rows = db.query(sql);
    return rows.moveNext() ? int(rows.integerAt(0)) : -1;
}

struct Round {
    double seconds = 0;
    double longestStallMs = 0;
    int cleaned = -1;
};

Round commandRound(const QString& templatePath)
{
    QTemporaryDir dir;
    BenchRuns::freshCopy(templatePath, dir.path());
    PrivacySettings settings;
    settings.retentionMonths = months;
    ValueListFiles files(dir.path());
    if (!settings.write(files))
        return {};
    RecordStore db;
    BenchSupport::BenchPrompts prompts;
    MainWindow window;
    auto workbench = BenchRuns::startProgram(db, prompts, window, dir.path());
    if (!workbench)
        return {};
    bool finished = false;
    QObject::connect(&workbench->cleanExpired(), &CleanExpiredCommand::finished, &window,
                     [&finished] { finished = true; });
    BenchSupport::GapMeter gaps;
    Round round;
    QElapsedTimer timer;
    timer.start();
    gaps.start();
    window.cleanExpiredAction()->trigger();
    while (!finished && timer.elapsed() < 600000)
        QTest::qWait(1);
    round.seconds = timer.nsecsElapsed() / 1e9;
    round.longestStallMs = gaps.stop();
    round.cleaned = countOf(db, QStringLiteral("select count(*) from main_qvzt_com where yps = '（已清理）'"));
    workbench.reset();
    db.close();
    return round;
}

// The same rows changed by one bare statement and committed.
Round plainRound(const QString& templatePath)
{
    QTemporaryDir dir;
    const QString path = BenchRuns::freshCopy(templatePath, dir.path());
    sqlite3* db = nullptr;
    Round round;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return round;
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA secure_delete=OFF", nullptr, nullptr, nullptr);
    QElapsedTimer timer;
    timer.start();
    const QByteArray sql = QByteArray("update main_qvzt_com set yps = '（已清理）', tel = '', bs = '' "
                                      "where addtime >= '1000' and addtime < '") +
                           cutoff + "'";
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    round.cleaned = sqlite3_changes(db);
    round.seconds = timer.nsecsElapsed() / 1e9;
    sqlite3_close(db);
    return round;
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Clock::pin(QDateTime(QDate(2025, 6, 15), QTime(9, 0)));
    QTemporaryDir dir;
    DatabaseFile::ensure(dir.path());
    const QString path = DatabaseFile::databasePath(dir.path());
    {
        RecordStore filler;
        filler.open(path, false);
        filler.execute(BenchSupport::fillStatement(expired, 2019));
        filler.execute(BenchSupport::fillStatement(recordCount - expired, 2024));
    }
    double command = 1e300;
    double plain = 1e300;
    double stall = 0;
    for (int i = 0; i < 3; ++i) {
        const Round bare = plainRound(path);
        const Round round = commandRound(path);
        if (bare.cleaned != expired || round.cleaned != expired) {
            std::fprintf(stderr, "rounds did not clean %d records: plain %d, command %d\n", expired, bare.cleaned,
                         round.cleaned);
            return 1;
        }
        std::printf("round %d: command %.2f s (longest stall %.0f ms), plain update %.2f s\n", i + 1, round.seconds,
                    round.longestStallMs, bare.seconds);
        std::fflush(stdout);
        plain = std::min(plain, bare.seconds);
        command = std::min(command, round.seconds);
        stall = std::max(stall, round.longestStallMs);
    }
    std::printf("BENCH clean_expired value=%.2f expired=%d of=%d longest_stall_ms=%.0f (清理过期信息 from the menu, "
                "history, secure deletion and rewrite included; best of 3)\n",
                command, expired, recordCount, stall);
    std::printf("BENCH clean_expired_vs_plain_update ratio=%.2f command_s=%.2f plain_update_s=%.2f\n",
                command / plain, command, plain);
    return 0;
}
