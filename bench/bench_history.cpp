// 修改历史 as the user starts it: the list's context-menu entry (Ctrl+H) on the
// selected record, timed from the command to its history shown in the window.
// At 1,000,000 records with 5,000,000 history rows on the embedded file,
// against the same command at 1,000 records with 5,000 history rows in the same
// run (the ratio tells whether the look-up grows with the tables).
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "WindowFixture.h"
#include "app/HistoryCommand.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordListModel.h"
#include "editing/RecordSave.h"
#include "store/ChangeCommand.h"

namespace {

constexpr int rounds = 15;

struct Timing {
    double medianMs = -1;
    double worstMs = -1;
    int lines = 0;  // lines the window showed
};

// Five changes a record, each of one or two fields, spread over every record:
// the shape of a file that has been worked on for years.
bool fillHistory(RecordStore& db, int records, int changes)
{
    return db.execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                                     "insert into tarsin_history (record, at, who, how, kind, fields) "
                                     "select i % ? + 1, '2024-01-01 08:00:00', 'bench', '保存', 'changed', "
                                     "case when (i / ?) % 2 = 0 then '{\"addtime\":[\"2024-01-01\",\"2024-01-02\"],"
                                     "\"bs\":[\"\",\"未到\"]}' else '{\"addtime\":[\"2024-01-01\","
                                     "\"2024-01-02\"]}' end from n"),
                      {changes, records, records});
}

Timing measure(int records, int changes)
{
    Timing timing;
    WindowFixture program;
    if (!program.data().db().execute(BenchSupport::fillStatement(records)))
        return timing;
    if (!program.open() || !program.waitIdle(600000))
        return timing;
    while (!program.store().isSettled())
        QTest::qWait(20);
    MainWindow& window = program.window();
    const qint64 id = window.recordModel()->idAt(0);
    // The program's own change makes the history's tables, as on a user's file.
    {
        const ChangeCommand::Scope command(ChangeCommand::save);
        Record values = {0, "2024-05-06", "主体1", "邀约1", "应聘者x", "13800000000", "面试1", "否", "", "否"};
        if (RecordSave::save(program.store(), EditorMode::Change, id, values) != RecordSave::Outcome::Saved)
            return timing;
    }
    if (!fillHistory(program.store(), records, changes))
        return timing;
    program.browser().refreshNow();
    if (!program.waitIdle(600000))
        return timing;
    window.recordList()->selectRow(0);

    QElapsedTimer clock;
    std::vector<double> times;
    QObject::connect(&program.workbench().history(), &HistoryCommand::historyShown, &window,
                     [&](HistoryWindow* shown) {
                         times.push_back(clock.nsecsElapsed() / 1e6);
                         timing.lines = shown->table()->rowCount();
                         shown->reject();
                     });
    for (int round = 0; round < rounds; ++round) {
        clock.start();
        window.historyAction()->trigger();
    }
    if (int(times.size()) != rounds)
        return timing;
    std::sort(times.begin(), times.end());
    timing.medianMs = times[times.size() / 2];
    timing.worstMs = times.back();
    return timing;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Timing small = measure(1000, 5000);
    const Timing large = measure(1000000, 5000000);
    // A round that showed no history measured nothing.
    if (small.medianMs < 0 || large.medianMs < 0 || small.lines == 0 || large.lines == 0) {
        std::printf("BENCH history_open_1m FAILED: small %d lines, large %d lines\n", small.lines, large.lines);
        return 1;
    }
    std::printf("BENCH history_open_1m value=%.2fms ratio=%.2f worst=%.2fms lines=%d baseline_1k=%.2fms "
                "(median of %d: Ctrl+H to the history shown, 1,000,000 records and 5,000,000 history rows "
                "against 1,000 and 5,000) loadavg=%s\n",
                large.medianMs, large.medianMs / std::max(small.medianMs, 0.001), large.worstMs, large.lines,
                small.medianMs, rounds, qPrintable(loadAverage()));
    return 0;
}
