// Figures for the record store: reading a large list through StoreRows against
// the raw SQLite step loop over the same statement, and the GBK codec against Qt's
// own GBK converter over the same bytes. Each figure is the best of several runs.

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "StoreAccess.h"
#include "common/GbkCodec.h"
#include "store/RecordStore.h"

namespace {

// Used both to fill the table and in the printed report, so the two agree when it is changed.
constexpr int rows = 100000;
constexpr int runs = 9;
// The same ten columns, in the same order, as the table made in fill. The raw loops read by
// position 0 to 9 and the walks by name, so a column missing here or in nameViews would make the
// character totals differ.
const char* const columns[] = {"id", "addtime", "zt", "yys", "yps", "tel", "msr", "yndg", "bs", "yngs"};
const QString listStatement = QStringLiteral("SELECT * FROM main_qvzt_com ORDER BY id DESC");

// Runs work several times and returns the shortest time in milliseconds, since other load on the
// machine can only lengthen a run. check ends up with the result of the last run, which callers
// compare between the ways of reading.
double bestMs(const std::function<qint64()>& work, qint64* check)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        *check = work();
        // Nanoseconds divided by 1e6 keep the fraction of a millisecond: 1,500,000 ns counts as
        // 1.5.
        best = qMin(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// Creates the table and inserts the rows, stopping with false at the first insert that fails. The
// id is left out of the insert, so SQLite numbers the rows itself, from 1 up in the empty table.
bool fill(RecordStore& db)
{
    if (!db.execute(QStringLiteral(
            "CREATE TABLE main_qvzt_com (id INTEGER PRIMARY KEY UNIQUE, addtime DATETIME, zt VARCHAR (50), "
            "yys VARCHAR (30), yps VARCHAR (30), tel VARCHAR (20), msr VARCHAR (30), yndg VARCHAR (4), bs TEXT, "
            "yngs VARCHAR (4))")))
        return false;
    // One transaction around all inserts; without it SQLite would commit each row on its own,
    // which takes far longer.
    db.execute(QStringLiteral("BEGIN"));
    for (int i = 0; i < rows; ++i) {
        // The values follow the column order of the INSERT below. For i = 13 the date is
        // 2024-02-14 (13 % 12 + 1 and 13 % 28 + 1) and the number 13800000013. Days stop at 28, so
        // the date exists in every month.
        const QVariantList values{QStringLiteral("2024-%1-%2")
                                      .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                                      .arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                                  QStringLiteral("某某人力资源有限公司"),
                                  QStringLiteral("李四"),
                                  QStringLiteral("张三%1").arg(i),
                                  QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')),
                                  QStringLiteral("王五"),
                                  i % 3 ? QStringLiteral("是") : QStringLiteral("否"),
                                  QStringLiteral("家里有事，下周再来"),
                                  i % 2 ? QStringLiteral("是") : QStringLiteral("否")};
        if (!db.execute(QStringLiteral("INSERT INTO main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        values))
            return false;
    }
    return db.execute(QStringLiteral("COMMIT"));
}

void benchRead()
{
    // Declared before db, so it is destroyed after it: the folder is removed only once the store
    // is gone.
    QTemporaryDir dir;
    RecordStore db;
    if (!db.open(dir.filePath(QStringLiteral("bench.qvzt")), true) || !fill(db)) {
        std::printf("BENCH store_read failed to build the table\n");
        return;
    }
    const QByteArray sql = listStatement.toUtf8();

    // Baseline: step and turn every column into a QString, nothing else.
    qint64 rawCount = 0;
    // Preparing and finalizing are timed too, as the walks below also start from the statement's
    // text in each run.
    const double raw = bestMs(
        [&] {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(StoreAccess::fileHandle(db), sql.constData(), int(sql.size()), &stmt, nullptr);
            qint64 chars = 0;
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                // Ten is the number of columns SELECT * returns for this table.
                for (int c = 0; c < 10; ++c) {
                    // The text is asked for before the byte count, because this call turns the
                    // integer id into text and the count then refers to that text.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    // Counts UTF-16 units, the same unit as the size() of the strings the walks
                    // read, so the totals can be compared.
                    chars += QString::fromUtf8(text, sqlite3_column_bytes(stmt, c)).size();
                }
            }
            sqlite3_finalize(stmt);
            return chars;
        },
        &rawCount);

    // The step loop alone, to show what the conversion to QString costs.
    qint64 bareCount = 0;
    const double bare = bestMs(
        [&] {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(StoreAccess::fileHandle(db), sql.constData(), int(sql.size()), &stmt, nullptr);
            qint64 bytes = 0;
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                for (int c = 0; c < 10; ++c) {
                    sqlite3_column_text(stmt, c);
                    // UTF-8 bytes, not characters: a Chinese character here counts 3 instead of 1.
                    // This total therefore stays out of the comparison below.
                    bytes += sqlite3_column_bytes(stmt, c);
                }
            }
            sqlite3_finalize(stmt);
            return bytes;
        },
        &bareCount);

    // The program's walk by column name (query, moveNext, readText per column).
    qint64 byNameCount = 0;
    const double byName = bestMs(
        [&] {
            StoreRows set = db.query(listStatement);
            qint64 chars = 0;
            // The first moveNext steps onto the first row, so atEnd is asked only after a move.
            for (set.moveNext(); !set.atEnd(); set.moveNext()) {
                for (const char* column : columns)
                    chars += set.readText(QString::fromLatin1(column)).size();
            }
            return chars;
        },
        &byNameCount);

    // The same with names held as views, as a list refresh would keep them.
    static const QStringView nameViews[] = {u"id",  u"addtime", u"zt",   u"yys", u"yps",
                                            u"tel", u"msr",     u"yndg", u"bs",  u"yngs"};
    qint64 byViewCount = 0;
    const double byView = bestMs(
        [&] {
            StoreRows set = db.query(listStatement);
            qint64 chars = 0;
            for (set.moveNext(); !set.atEnd(); set.moveNext()) {
                for (QStringView column : nameViews)
                    chars += set.readText(column).size();
            }
            return chars;
        },
        &byViewCount);

    // Names resolved once, then read by index.
    qint64 byIndexCount = 0;
    const double byIndex = bestMs(
        [&] {
            StoreRows set = db.query(listStatement);
            // Filled before the first moveNext: ten lookups per run instead of ten for every row.
            int index[10];
            for (int c = 0; c < 10; ++c)
                index[c] = set.columnIndex(nameViews[c]);
            qint64 chars = 0;
            for (set.moveNext(); !set.atEnd(); set.moveNext()) {
                for (int c = 0; c < 10; ++c)
                    chars += set.textAt(index[c]).size();
            }
            return chars;
        },
        &byIndexCount);

    // The full walk with the counting rewind in front of it.
    qint64 rewindCount = 0;
    const double withRewind = bestMs(
        [&] {
            StoreRows set = db.query(listStatement);
            set.rewind();
            qint64 chars = 0;
            for (set.moveNext(); !set.atEnd(); set.moveNext()) {
                for (QStringView column : nameViews)
                    chars += set.readText(column).size();
            }
            // Times zero, recordCount is still called within the timed run but leaves the
            // character total comparable with the others.
            return chars + set.recordCount() * 0;
        },
        &rewindCount);

    // Compares total lengths over the whole table, not the strings one by one.
    const bool same =
        rawCount == byNameCount && rawCount == byViewCount && rawCount == byIndexCount && rawCount == rewindCount;
    // A ratio above 1 means the walk is slower than the raw loop: 150 ms against 100 ms prints
    // 1.50. This line takes the walk with name views; the one that converts names is reported
    // next.
    std::printf("BENCH store_read_by_name ratio=%.2f raw=%.1fms walk=%.1fms rows=%d columns=10 same_text=%s\n",
                byView / raw, raw, byView, rows, same ? "yes" : "NO");
    std::printf(
        "BENCH store_read_by_name_converted ratio=%.2f raw=%.1fms walk=%.1fms (a QString made from each name per "
        "read)\n",
        byName / raw, raw, byName);
    std::printf("BENCH store_read_by_index ratio=%.2f raw=%.1fms walk=%.1fms\n", byIndex / raw, raw, byIndex);
    std::printf("BENCH store_read_vs_bare_step ratio=%.2f bare_step=%.1fms walk=%.1fms (no QString in the baseline)\n",
                byView / bare, bare, byView);
    std::printf("BENCH store_read_with_rewind ratio=%.2f raw=%.1fms walk=%.1fms (counting pass included)\n",
                withRewind / raw, raw, withRewind);
}

// Builds CSV lines until the text holds at least a million UTF-16 units, then encodes it to GBK.
// The last line is kept whole, so the text can run slightly over.
QByteArray csvBytes(bool rareCharacterPerLine)
{
    QString text;
    int line = 0;
    while (text.size() < 1000000) {
        // The line number goes into the name and the rare character, or nothing, into the remark.
        // The rare one takes two UTF-16 units.
        text += QStringLiteral(
                    "2024-03-05,某某人力资源有限公司,李四,张三%1,13800138000,王五,是,家里有事，下周再来%2,否\r\n")
                    .arg(line++)
                    .arg(rareCharacterPerLine ? QStringLiteral("𠮷") : QString());
    }
    return Gbk::encode(text);
}

void benchCodec()
{
    // The first text with a character GBK lacks builds the table of GBK's characters.
    QElapsedTimer first;
    // This must come before csvBytes(true) below, whose rare characters would otherwise build the
    // table outside this timer.
    first.start();
    const QByteArray rare = Gbk::encode(u"𠮷");
    std::printf("BENCH gbk_table_build value=%.1fms (once per run, first text with a character GBK lacks) ok=%s\n",
                first.nsecsElapsed() / 1e6, rare == QByteArray::fromHex("9534b235") ? "yes" : "NO");

    for (bool rare : {false, true}) {
        // Made once, outside the timers, so both decoders get the same bytes and only decoding is
        // measured.
        const QByteArray bytes = csvBytes(rare);
        const char* name = rare ? "gbk_decode_rare_per_line" : "gbk_decode";

        qint64 baseChars = 0;
        // Qt's decode returns a proxy that converts only when turned into a QString, so the
        // explicit conversion is what makes the work happen.
        const double base =
            bestMs([&] { return QStringDecoder("GBK").decode(bytes).operator QString().size(); }, &baseChars);
        qint64 ourChars = 0;
        // Lives outside the lambda because the text of the last run is the input of both encoders
        // below.
        QString decoded;
        const double ours = bestMs(
            [&] {
                decoded = Gbk::decode(bytes);
                return qint64(decoded.size());
            },
            &ourChars);
        std::printf("BENCH %s ratio=%.2f qt_gbk=%.1fms ours=%.1fms bytes=%lld\n", name, ours / base, base, ours,
                    qint64(bytes.size()));

        const char* encName = rare ? "gbk_encode_rare_per_line" : "gbk_encode";
        qint64 baseBytes = 0;
        // As with decoding, the conversion to QByteArray triggers Qt's encoding.
        const double encBase =
            bestMs([&] { return qint64(QByteArray(QStringEncoder("GBK").encode(decoded)).size()); }, &baseBytes);
        qint64 ourBytes = 0;
        const double encOurs = bestMs([&] { return qint64(Gbk::encode(decoded).size()); }, &ourBytes);
        // Encodes once more outside the timers and compares with the input byte for byte, so the
        // round trip covers decode and encode together.
        std::printf("BENCH %s ratio=%.2f qt_gbk=%.1fms ours=%.1fms chars=%lld round_trip=%s\n", encName,
                    encOurs / encBase, encBase, encOurs, qint64(decoded.size()),
                    Gbk::encode(decoded) == bytes ? "exact" : "DIFFERS");
    }
}

}  // namespace

// Returns 0 whatever happens: a table that could not be built, or a NO or DIFFERS, shows only in
// the printed lines. The codec figures do not depend on the store and are still taken if the first
// part gives up.
int main()
{
    benchRead();
    benchCodec();
    return 0;
}
