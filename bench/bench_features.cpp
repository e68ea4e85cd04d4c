// The effectiveness count against one raw grouped query, the telephone look-up at
// a million records, an automatic backup against the backup API alone, and the
// day's interview sheet opened against the raw read of its day.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QTableWidget>
#include <QTemporaryDir>

#include "BenchSupport.h"
#include "StoreAccess.h"
#include "app/DaySheetDialog.h"
#include "common/RecordText.h"
#include "store/DatabaseTuning.h"
#include "store/RecordStatements.h"
#include "store/SqlDialect.h"
#include "editing/AutoBackup.h"
#include "editing/TelephoneIndex.h"
#include "editing/TelephoneNumber.h"
#include "stats/Effectiveness.h"
#include "common/Clock.h"
#include "store/DatabaseFile.h"
#include "store/RecordStore.h"

namespace {

// Fills a separate database per benchmark in one temporary directory, times the program's own
// operation and a bare SQLite or Qt baseline on equal data, and prints the results as BENCH lines.
// The effectiveness, backup and day sheet benchmarks alternate both sides within a round, so a
// slow spell of the machine touches both, and compare the medians. The telephone benchmark instead
// times 2,000 single look-ups against one index. Where a result depends on the current time, the
// shared Clock is pinned for the measurement and released afterwards.
constexpr int rounds = 7;

// Sorts its own copy, so the caller's samples keep their order. Seven values give index 3, the
// fourth smallest; an even number gives the upper of the two middle ones. The list must not be
// empty, because index 0 is read even then.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Leaves db open and filled for the caller. The steps stop at the first failure, and the callers
// then print a message and skip their measurement.
bool makeDatabase(RecordStore& db, const QString& path, int count)
{
    if (!db.open(path, true) || !db.execute(QString::fromLatin1(DatabaseFile::createTableStatement)))
        return false;
    return db.execute(BenchSupport::fillStatement(count));
}

// The same grouping stepped with the raw C API: the floor for any count.
int rawGroupedQuery(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    // SQLite works out both sums for each group although only the count is read back, so the
    // baseline pays for the same aggregates.
    sqlite3_prepare_v2(db,
                       "select yys, count(*), sum(yndg='是'), sum(yngs='是') from main_qvzt_com "
                       "where addtime>=? and addtime<? group by yys",
                       -1, &stmt, nullptr);
    // The range is half open and compares text, which works because the dates are zero-padded from
    // year to day. SQLITE_STATIC makes no copy; string literals outlive the statement.
    sqlite3_bind_text(stmt, 1, "2024-01-01", -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, "2025-01-01", -1, SQLITE_STATIC);
    int total = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        total += sqlite3_column_int(stmt, 1);
    sqlite3_finalize(stmt);
    return total;
}

void benchEffectiveness(const QString& dir)
{
    RecordStore db;
    const QString path = dir + QStringLiteral("/effectiveness.qvzt");
    if (!makeDatabase(db, path, 100000)) {
        std::printf("effectiveness: could not fill\n");
        return;
    }
    std::vector<double> ours, raw;
    int counted = 0, rawCounted = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // The filled days run from 1 to 28, so no record is later than 2024-12-28 and the
        // different ways of writing the year's end cannot change the counts. Both counts are
        // printed so that they can be compared.
        const Effectiveness::Table table =
            Effectiveness::count(db, QDate(2024, 1, 1), QDate(2024, 12, 31), Effectiveness::Grouping::Inviter);
        ours.push_back(timer.nsecsElapsed() / 1e6);
        counted = table.total.booked;
        timer.restart();
        rawCounted = rawGroupedQuery(StoreAccess::fileHandle(db));
        raw.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("BENCH effectiveness_count ratio=%.2f ours_ms=%.1f raw_grouped_ms=%.1f records=%d raw_records=%d\n",
                median(ours) / median(raw), median(ours), median(raw), counted, rawCounted);
}

void benchLookup(const QString& dir)
{
    constexpr int records = 1000000;
    RecordStore db;
    const QString path = dir + QStringLiteral("/lookup.qvzt");
    if (!makeDatabase(db, path, records)) {
        std::printf("lookup: could not fill\n");
        return;
    }
    const long before = BenchSupport::residentKilobytes();
    QElapsedTimer timer;
    // The build time runs from constructing the index until its worker is done. The look-ups start
    // after that wait, so they do not overlap the build.
    timer.start();
    TelephoneIndex index(db);
    index.start();
    index.waitForWorker();
    const double buildMs = timer.nsecsElapsed() / 1e6;

    // Numbers as a user types them: grouped, with a country code, some absent.
    std::vector<double> lookups;
    int found = 0;
    for (int i = 0; i < 2000; ++i) {
        // The stride scatters the numbers instead of walking them in order, and the product stays
        // within int (at most 1999 * 7919 = 15,830,081). Stored numbers end in 1 to 1,000,000: i =
        // 1000 gives 912,000, typed as +86 138-0091-2000 and present, while i = 0 gives 0 and i =
        // 632 gives 1,000,808, both absent.
        const int n = (i * 7919) % (records + 1000);
        const QString typed = QStringLiteral("+86 138-%1-%2")
                                  .arg(n / 10000, 4, 10, QLatin1Char('0'))
                                  .arg(n % 10000, 4, 10, QLatin1Char('0'));
        // Restarted after the text is made, so that formatting is not part of the look-up time.
        timer.restart();
        found += index.lookup(typed).total;
        lookups.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The order is needed below, where the median is read at index 1000, the 99th percentile at
    // index 1980 and the maximum at the end.
    std::sort(lookups.begin(), lookups.end());

    // The floor: a probe of Qt's own hash with the same keys.
    QHash<quint64, qint64> plain;
    plain.reserve(records);
    for (int i = 1; i <= records; ++i)
        plain.insert(TelephoneNumber::key(QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'))), i);
    timer.restart();
    qint64 hits = 0;
    for (int i = 0; i < 2000; ++i) {
        const QString typed = QStringLiteral("+86 138-%1").arg((i * 7919) % (records + 1000), 8, 10, QLatin1Char('0'));
        // Adds up record ids, not matches; an absent number adds 0. Printing the sum keeps the
        // probes' results in use.
        hits += plain.value(TelephoneNumber::key(TelephoneNumber::normalise(typed)));
    }
    // A mean over the 2,000 passes, which includes making and normalising each text, whereas the
    // index's figure is a median of single look-ups.
    const double probeMs = timer.nsecsElapsed() / 1e6 / 2000;

    std::printf(
        "BENCH telephone_lookup value=%.3f ms_median p99_ms=%.3f max_ms=%.3f probe_baseline_ms=%.4f "
        "records=%d found=%d table_bytes=%lld table_entries=%d build_ms=%.0f rss_growth_kb=%ld (hits %lld)\n",
        lookups[lookups.size() / 2], lookups[lookups.size() * 99 / 100], lookups.back(), probeMs, records, found,
        index.memoryBytes(), index.entryCount(), buildMs, BenchSupport::residentKilobytes() - before, hits);
}

void benchAutoBackup(const QString& dir)
{
    RecordStore db;
    const QString path = dir + QStringLiteral("/backup.qvzt");
    if (!makeDatabase(db, path, 100000)) {
        std::printf("backup: could not fill\n");
        return;
    }
    BenchSupport::BenchPrompts prompts;
    AutoBackup backup(db, prompts, dir);
    std::vector<double> ours, plain;
    QDateTime at(QDate(2024, 3, 5), QTime(9, 0));
    for (int round = 0; round < rounds; ++round) {
        // Advanced before it is pinned, so the rounds run at 9:01 to 9:07 on the pinned day.
        at = at.addSecs(60);  // one a minute: every round is due
        Clock::pin(at);
        QElapsedTimer timer;
        timer.start();
        const AutoBackup::Outcome outcome = backup.take();
        ours.push_back(timer.nsecsElapsed() / 1e6);
        // The round's time has already been added to the samples, so this message is the only sign
        // that the median includes a backup that was not taken.
        if (outcome != AutoBackup::Outcome::Taken)
            std::printf("automatic backup not taken in round %d\n", round);
        timer.restart();
        db.backupTo(dir + QStringLiteral("/plain.qvzt"));
        plain.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The pin would otherwise outlast this function and reach the benchmarks that run after it.
    Clock::unpin();
    std::printf("BENCH auto_backup ratio=%.2f auto_ms=%.1f backup_api_ms=%.1f records=100000 kept=%lld\n",
                median(ours) / median(plain), median(ours), median(plain),
                qlonglong(QDir(backup.folder()).entryList(QDir::Files).size()));
}

// The day's statement stepped with the raw C API, every column read as text:
// the sheet's own condition (by the date index), or the plain range of the
// date column that the tray read before there was an index.
int rawDayRead(sqlite3* db, const QDate& day, bool indexed)
{
    // Either condition has to take exactly two placeholders, start before end, because the binds
    // below are the same for both.
    const QString condition = indexed ? RecordStatements::indexedDateRangeCondition(SqlDialect::sqlite())
                                      : RecordStatements::dateRangeCondition(SqlDialect::sqlite());
    const QByteArray sql = (QStringLiteral("select id, addtime, yps, tel, zt, yys, msr, yndg from main_qvzt_com where ") +
                            condition + QStringLiteral(" order by addtime, id"))
                               .toUtf8();
    // Both byte arrays are bound without a copy, so they must live until the statement is
    // finalized. For 2 June 2025 the bounds are the storage texts of 2 and 3 June.
    const QByteArray from = RecordText::storageDateText(day).toUtf8();
    const QByteArray to = RecordText::storageDateText(day.addDays(1)).toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, from.constData(), -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, to.constData(), -1, SQLITE_STATIC);
    int rows = 0;
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // The limit matches the eight columns selected above. The text is fetched before its
        // length, so the length is that of the text form, also for the numeric id; a null column
        // adds 0.
        for (int c = 0; c < 8; ++c) {
            sqlite3_column_text(stmt, c);
            bytes += size_t(sqlite3_column_bytes(stmt, c));
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    return bytes > 0 ? rows : 0;
}

// From the command to the filled list of the day: the dialog made and shown, its
// day read on the worker and filled in; the baseline is the same read alone.
// A usual day holds a few dozen interviews; a busy one here 2,000.
void benchDaySheet(const QString& dir, int records)
{
    RecordStore db;
    // The record count is part of the name because the run at a million records uses the same
    // directory as the one at 100,000.
    const QString path = dir + QStringLiteral("/day%1.qvzt").arg(records);
    if (!makeDatabase(db, path, records)) {
        std::printf("day sheet: could not fill\n");
        return;
    }
    const QDate usual(2025, 6, 2);
    // Six interviews an hour, ten minutes apart: i = 39 gives hour 9 + 6 and minute 3 * 10, so the
    // last is at 15:30.
    for (int i = 0; i < 40; ++i)
        db.execute(QStringLiteral("insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                                  "values (?, '主体1', '邀约1', ?, ?, '面试1', '否', '', '否')"),
                   {QStringLiteral("2025-06-02 %1:%2").arg(9 + i / 6).arg(i % 6 * 10, 2, 10, QLatin1Char('0')),
                    QStringLiteral("今日%1").arg(i), QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'))});
    QElapsedTimer timer;
    timer.start();
    DatabaseTuning::apply(db);  // the first start's index build
    const double tuneMs = timer.nsecsElapsed() / 1e6;
    BenchSupport::BenchPrompts prompts;
    sqlite3* handle = StoreAccess::fileHandle(db);
    // The filled records all carry one text that names no day.
    const QDate busiest(2025, 6, 3);
    // Added after the tuning, so tuning_ms does not include these rows. Hours run from 08 to 17: i
    // = 2000 gives 2025-06-03 08:20. The filled records are dated 2024 and so fall on neither
    // measured day.
    db.execute(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
        "insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
        "select '2025-06-03 ' || substr('0' || (8 + i % 10), -2) || ':' || substr('0' || (i % 60), -2), "
        "'主体' || (i % 7), '邀约' || (i % 5), '忙日' || i, '137' || i, '面试' || (i % 4), '否', '', '否' from n"));
    for (const QDate& day : {usual, busiest}) {
        // The dialog is not told a day, so the pinned clock is what points it at the one being
        // measured.
        Clock::pin(QDateTime(day, QTime(8, 0)));
        std::vector<double> ours, raw, unindexed;
        int listed = 0;
        int rawRows = 0;
        for (int round = 0; round < rounds; ++round) {
            timer.restart();
            {
                // The inner scope destroys the dialog before the raw read starts, and the sample
                // is taken before that, so closing is in neither time.
                DaySheetDialog dialog(db, prompts, {});
                dialog.show();
                // The UI thread has to keep running events here, since the worker's rows are put
                // into the list on this thread.
                while (dialog.shownReads() == 0)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                ours.push_back(timer.nsecsElapsed() / 1e6);
                listed = dialog.interviewList()->rowCount();
            }
            timer.restart();
            rawRows = rawDayRead(handle, day, true);
            raw.push_back(timer.nsecsElapsed() / 1e6);
            // The unindexed median therefore rests on three samples, the other two on seven.
            if (round < 3) {
                timer.restart();
                rawDayRead(handle, day, false);
                unindexed.push_back(timer.nsecsElapsed() / 1e6);
            }
        }
        Clock::unpin();
        std::printf("BENCH %s value=%.1f ms_median ratio=%.2f raw_indexed_read_ms=%.2f "
                    "raw_unindexed_read_ms=%.1f records=%d listed=%d raw_rows=%d max_ms=%.1f tuning_ms=%.0f\n",
                    day == usual ? "day_sheet_open" : "day_sheet_open_busiest", median(ours),
                    median(ours) / median(raw), median(raw), median(unindexed), records, listed, rawRows,
                    *std::max_element(ours.begin(), ours.end()), tuneMs);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    // Has to be set before QApplication is constructed, because Qt chooses its platform plugin
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Deleted with its databases when main returns; by then the benchmarks' own stores have gone
    // out of scope.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    benchEffectiveness(dir.path());
    benchAutoBackup(dir.path());
    benchLookup(dir.path());
    benchDaySheet(dir.path(), 100000);
    // The option adds only the larger day sheet run; the telephone benchmark fills a million
    // records with or without it.
    if (app.arguments().contains(QStringLiteral("--million")))
        benchDaySheet(dir.path(), 1000000);
    return 0;
}
