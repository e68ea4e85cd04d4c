// Month proportions over 100,000 records against the raw SQLite step loop over the
// same statement, and the longest stall of the UI thread while the window counts.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "common/Prompts.h"
#include "stats/MonthProportions.h"
#include "stats/StatisticsDialog.h"
#include "common/Clock.h"
#include "store/DatabaseFile.h"
#include "common/RecordText.h"
#include "store/RecordStore.h"

namespace {

constexpr int recordCount = 100000;
// The odd number gives the median a true middle value; the same constant also sets how many button
// clicks the window test makes.
constexpr int rounds = 7;

// Answers every prompt at once with a refusal or an empty result, so no modal box can hold up the
// unattended run or count as a stall.
class SilentPrompts final : public Prompts {
public:
    void notice(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString&) override {}
    bool question(QWidget*, const QString&, const QString&) override { return false; }
    QString chooseFile(QWidget*, const FileRequest&) override { return {}; }
    bool choosePrinter(QWidget*, QPrinter&) override { return false; }
};

bool fill(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        return false;
    sqlite3_exec(db, DatabaseFile::createTableStatement, nullptr, nullptr, nullptr);
    // One transaction around all inserts; without it SQLite would commit each of the 100,000 rows
    // on its own.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                       "values (?, '某某科技有限公司', '张三', ?, ?, '李四', ?, '个人原因未到岗', ?)",
                       -1, &insert, nullptr);
    const QDate first(2024, 1, 1);
    for (int i = 0; i < recordCount; ++i) {
        // 2024 has 366 days, so the remainder keeps every row inside the year that is counted
        // later: i = 365 gives 31 December and i = 366 starts again at 1 January.
        const QByteArray date = RecordText::storageDateText(first.addDays(i % 366)).toUtf8();
        const QByteArray name = QStringLiteral("应聘者%1").arg(i).toUtf8();
        const QByteArray tel = QByteArray::number(13800000000LL + i);
        // SQLITE_TRANSIENT makes SQLite take its own copy, since these byte arrays are gone at the
        // end of each pass; the literals bound below outlive the statement and need none.
        sqlite3_bind_text(insert, 1, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, tel.constData(), int(tel.size()), SQLITE_TRANSIENT);
        // Parameters number only the question marks, so 4 is yndg and 5 is yngs. Two rows in three
        // get 是 here, one in four below.
        sqlite3_bind_text(insert, 4, i % 3 ? "是" : "否", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, i % 4 ? "否" : "是", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        // A stepped statement must be reset before new values can be bound to it.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return true;
}

// One walk of the statement with the C API, reading addtime of every row.
qint64 rawStepLoop(sqlite3* db, const QByteArray& sql, qint64& checksum)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr);
    int addtime = 0;
    // Finds the column by name, so the loop does not depend on the column order of a statement
    // built elsewhere.
    while (addtime < sqlite3_column_count(stmt) && qstrcmp(sqlite3_column_name(stmt, addtime), "addtime") != 0)
        ++addtime;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, addtime);
        // The text is fetched before its length, so the length is that of the UTF-8 form. The sum
        // is printed at the end, which keeps the reads from being dropped as unused work.
        checksum += sqlite3_column_bytes(stmt, addtime) + (text ? text[6] : 0);
    }
    sqlite3_finalize(stmt);
    return timer.nsecsElapsed();
}

qint64 median(QList<qint64> values)
{
    // The list is a copy, so sorting leaves the caller's order alone; with seven values the result
    // is the one at index 3.
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

}  // namespace

int main(int argc, char** argv)
{
    // Must run before QApplication is built, which picks its platform then; a platform already set
    // in the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hrdate.qvzt"));
    if (!dir.isValid() || !fill(path)) {
        std::fprintf(stderr, "cannot build the benchmark database\n");
        return 1;
    }

    RecordStore db;
    sqlite3* raw = nullptr;
    // The raw loop gets a read-only connection of its own, separate from the store's.
    if (!db.open(path, false) || sqlite3_open_v2(path.toUtf8().constData(), &raw,
                                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open the benchmark database\n");
        return 1;
    }

    const QString measure = QStringLiteral("总人数占比");
    const QByteArray sql = MonthProportions::statement(measure).toUtf8();
    QList<qint64> rawTimes, ourTimes;
    qint64 checksum = 0;
    int counted = 0;
    for (int round = 0; round < rounds; ++round) {
        rawTimes.append(rawStepLoop(raw, sql, checksum));
        QElapsedTimer timer;
        timer.start();
        const auto counts = MonthProportions::count(db, 2024, measure);
        ourTimes.append(timer.nsecsElapsed());
        // Cleared each round, so the printed figure is the sum of one count, not of seven.
        counted = 0;
        for (int month : counts.months)
            counted += month;
    }
    sqlite3_close(raw);
    const double rawMs = median(rawTimes) / 1e6;
    const double ourMs = median(ourTimes) / 1e6;
    std::printf(
        "BENCH stats_month ratio=%.2f month_ms=%.1f raw_step_loop_ms=%.1f records=%d counted=%d "
        "statement=\"%s\" (checksum %lld)\n",
        ourMs / rawMs, ourMs, rawMs, recordCount, counted, sql.constData(), checksum);

    // The window counting on a worker while the UI thread serves a 1 ms timer.
    Clock::pin(QDateTime(QDate(2024, 12, 31), QTime(12, 0)));
    // Declared before the dialog, which uses it by reference and is therefore destroyed first.
    SilentPrompts prompts;
    StatisticsDialog dialog(db, prompts);
    auto* monthButton = dialog.findChild<QPushButton*>(QStringLiteral("monthButton"));
    QElapsedTimer clock;
    // Negative until the first tick, which has no earlier tick to measure from.
    qint64 last = -1;
    qint64 longestGap = 0;
    int ticks = 0;
    int commands = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // The ticks run on the UI thread, so a block of 30 ms shows as a gap of at least that
        // length; an idle thread still shows about 1 ms.
        if (last >= 0)
            longestGap = std::max(longestGap, now - last);
        last = now;
        ++ticks;
        if (!dialog.isCounting()) {
            // Only ticks that find no count running get here: the first seven click, the eighth
            // quits, so the printed commands value ends one above the clicks.
            if (++commands > rounds) {
                app.quit();
                return;
            }
            // The click handler runs inside this tick, after last was set, so time it spends on
            // the UI thread falls into the next gap.
            monthButton->click();
        }
    });
    clock.start();
    dialog.show();  // the opening runs the first count
    ticker.start();
    QElapsedTimer total;
    total.start();
    app.exec();
    std::printf("BENCH stats_ui_gap value=%.1f ms_longest_gap_between_1ms_ticks ticks=%d commands=%d total_ms=%lld\n",
                longestGap / 1e6, ticks, commands, total.elapsed());
    return 0;
}
