#pragma once

#include <sqlite3.h>
#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTimer>

#include <malloc.h>
#include <algorithm>
#include <cstdio>

#include "ProcessMemory.h"
#include "common/Prompts.h"

// Shared by the benchmarks: figures from /proc and a database filled with records.
namespace BenchSupport {

// The entry of the list benchmarks: offscreen, at 100,000 records, and at
// 1,000,000 too when asked with --million (that run takes a while).
inline int runAtSizes(int argc, char* argv[], void (*run)(int recordCount))
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    run(100000);
    if (app.arguments().contains(QStringLiteral("--million")))
        run(1000000);
    return 0;
}

// A 1 ms timer on the UI thread; the longest gap between its ticks is the longest stall.
class GapMeter {
public:
    GapMeter()
    {
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed() / 1e6);
            m_sinceTick.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_sinceTick.start();
        m_ticker.start();
    }
    double stop()
    {
        m_ticker.stop();
        return std::max(m_longest, m_sinceTick.nsecsElapsed() / 1e6);
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    double m_longest = 0;
};

// Resident memory of this process in kilobytes.
inline long residentKilobytes()
{
    return ProcessMemory::statusKilobytes("VmRSS:");
}

// Heap bytes the process holds now, whatever the allocator keeps back from the
// system: a list emptied and filled again shows its own size here, where the
// resident figure stays flat because freed pages are reused.
inline long heapInUseKilobytes()
{
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

// A statement that adds count records spread over one year, some arrived, some
// tracked; remarkTail (an SQL expression) is appended to every remark.
// No printf() in the text: QString::arg would take its %02d for a place marker.
inline QString fillStatement(int count, int year = 2024, const QString& remarkTail = QString())
{
    return QStringLiteral(
               "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
               "insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
               "select '%2-' || substr('0' || (i % 12 + 1), -2) || '-' || substr('0' || (i % 28 + 1), -2), "
               "'主体' || (i % 7), '邀约' || (i % 5), "
               "'应聘者' || i, '138' || substr('0000000' || i, -8), '面试' || (i % 4), "
               "case when i % 3 = 0 then '是' else '否' end, '备注' || (i % 11)%3, "
               "case when i % 5 = 0 then '是' else '否' end from n")
        .arg(count)
        .arg(year)
        .arg(remarkTail.isEmpty() ? QString() : QStringLiteral(" || ") + remarkTail);
}

// The same records spelled for PostgreSQL, made as the table bench_template
// that each team-mode round copies its records from (drop it first).
inline QString serverTemplateStatement()
{
    return QStringLiteral(
        "create table bench_template as select i as id, "
        "format('2024-%s-%s', lpad((i % 12 + 1)::text, 2, '0'), lpad((i % 28 + 1)::text, 2, "
        "'0')) as addtime, "
        "'主体' || (i % 7) as zt, '邀约' || (i % 5) as yys, '应聘者' || i as yps, "
        "'138' || lpad(i::text, 8, '0') as tel, '面试' || (i % 4) as msr, "
        "case when i % 3 = 0 then '是' else '否' end as yndg, '备注' || (i % 11) as bs, "
        "case when i % 5 = 0 then '是' else '否' end as yngs from generate_series(1, ?) as i");
}

// The default view's statement stepped with the raw C API, every column read as
// text: the baseline the list refresh and the export are measured against.
// Returns the bytes read.
inline size_t rawDefaultViewLoop(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select * from main_qvzt_com order by id desc", -1, &stmt, nullptr);
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < 10; ++c) {
            const unsigned char* text = sqlite3_column_text(stmt, c);
            bytes += text ? size_t(sqlite3_column_bytes(stmt, c)) : 0;
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (bytes == 0)
        std::printf("raw loop read nothing\n");
    return bytes;
}

// Answers every file dialog with one path and lets every message pass.
class BenchPrompts final : public Prompts {
public:
    explicit BenchPrompts(const QString& path = QString()) : m_path(path) {}
    void notice(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString& text) override
    {
        std::printf("error shown: %s\n", qPrintable(text));
    }
    bool question(QWidget*, const QString&, const QString&) override { return true; }
    QString chooseFile(QWidget*, const FileRequest&) override { return m_path; }
    bool choosePrinter(QWidget*, QPrinter&) override { return false; }

private:
    QString m_path;
};

}  // namespace BenchSupport
