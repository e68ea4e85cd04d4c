// The export of the current view with 100,000 records through the real menu
// command (a list refresh that fills the list and collects the lines, then the
// file written), against the raw SQLite step loop over the same statement plus
// writing the same bytes.
#include <sqlite3.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "app/MainWindow.h"
#include "app/Prompts.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "store/DatabaseFile.h"
#include "store/SqliteDB.h"

namespace {

constexpr int recordCount = 100000;
constexpr int rounds = 3;

// Answers the file dialog with one path; reports an error message if one comes.
class BenchPrompts final : public Prompts {
public:
    explicit BenchPrompts(const QString& path) : m_path(path) {}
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

QString fillStatement()
{
    return QStringLiteral(
               "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
               "insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
               "select printf('2024-%02d-%02d', i % 12 + 1, i % 28 + 1), '主体' || (i % 7), '邀约' || (i % 5), "
               "'应聘者' || i, '138' || printf('%08d', i), '面试' || (i % 4), "
               "case when i % 3 = 0 then '是' else '否' end, '备注' || (i % 11) || char(13, 10) || '第二行', "
               "case when i % 5 = 0 then '是' else '否' end from n")
        .arg(recordCount);
}

// The statement the default view runs, every column read as text, then the
// export's bytes written to a file.
double rawMs(const QString& dbPath, const QByteArray& bytes, const QString& outPath)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select * from main_qvzt_com order by id desc", -1, &stmt, nullptr);
    QElapsedTimer timer;
    timer.start();
    size_t read = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < 10; ++c) {
            const unsigned char* text = sqlite3_column_text(stmt, c);
            read += text ? size_t(sqlite3_column_bytes(stmt, c)) : 0;
        }
    }
    QFile out(outPath);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(bytes);
    out.close();
    const double ms = timer.nsecsElapsed() / 1e6;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (read == 0)
        std::printf("raw loop read nothing\n");
    return ms;
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    DatabaseFile::ensure(dir.path());
    const QString dbPath = DatabaseFile::databasePath(dir.path());
    {
        SqliteDB filler;
        filler.open(dbPath, false);
        filler.execute(fillStatement());
    }

    const QString exportPath = dir.filePath(QStringLiteral("导出.csv"));
    SqliteDB db;
    BenchPrompts prompts(exportPath);
    MainWindow window(db, prompts, dir.path());
    window.show();
    window.initialize();
    QSignalSpy startup(window.browser(), &RecordBrowser::refreshFinished);
    startup.wait(60000);

    double ours = 0;
    double raw = 0;
    double refreshOnly = 0;
    QByteArray bytes;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        window.exportViewAction()->trigger();
        const double oursRound = timer.nsecsElapsed() / 1e6;

        QFile written(exportPath);
        written.open(QIODevice::ReadOnly);
        bytes = written.readAll();
        const double rawRound = rawMs(dbPath, bytes, dir.filePath(QStringLiteral("raw.csv")));
        // The same refresh without the export, for where the time goes.
        timer.restart();
        window.browser()->refreshNow();
        const double refreshRound = timer.nsecsElapsed() / 1e6;
        refreshOnly = round == 0 ? refreshRound : std::min(refreshOnly, refreshRound);
        ours = round == 0 ? oursRound : std::min(ours, oursRound);
        raw = round == 0 ? rawRound : std::min(raw, rawRound);
    }
    const int lines = int(bytes.count("\r\n"));
    std::printf(
        "BENCH export ratio=%.2f records=%d lines=%d bytes=%lld export_ms=%.1f raw_step_loop_and_write_ms=%.1f "
        "refresh_without_export_ms=%.1f listed=%d\n",
        ours / raw, recordCount, lines, qint64(bytes.size()), ours, raw, refreshOnly, window.recordModel()->rowCount());
    return 0;
}
