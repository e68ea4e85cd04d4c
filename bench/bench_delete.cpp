// 删除招聘 of 10,000 of 20,000 records on the embedded file, as the user starts
// it from the toolbar (the question answered yes, the automatic backup before a
// bulk delete included), with the history and the recycle bin against the same
// command on a connection without them, interleaved in the same run.
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "BenchRuns.h"
#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "store/DatabaseFile.h"
#include "store/RecordStore.h"

namespace {

constexpr int recordCount = 20000;
constexpr int deleted = 10000;

int countOf(RecordStore& db, const QString& sql)
{
    StoreRows rows = db.query(sql);
    return rows.moveNext() ? int(rows.integerAt(0)) : -1;
}

struct Round {
    double ms = 0;
    int left = -1;
    int binned = -1;
};

// One delete command on a fresh copy of the filled file; recorded false runs
// it on a connection whose history triggers were taken off after the start.
Round deleteRound(const QString& templatePath, bool recorded)
{
    QTemporaryDir dir;
    BenchRuns::freshCopy(templatePath, dir.path());
    RecordStore db;
    BenchSupport::BenchPrompts prompts;
    MainWindow window;
    auto workbench = BenchRuns::startProgram(db, prompts, window, dir.path());
    if (!workbench)
        return {};
    if (!recorded) {
        for (const char* trigger : {"tarsin_history_added", "tarsin_history_changed", "tarsin_history_deleted"})
            db.execute(QStringLiteral("drop trigger if exists temp.%1").arg(QLatin1String(trigger)));
    }
    QTableView* list = window.recordList();
    auto* model = window.recordModel();
    list->selectionModel()->select(
        QItemSelection(model->index(recordCount / 4, 0), model->index(recordCount / 4 + deleted - 1, 11)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Round round;
    round.ms = BenchRuns::untilRefreshed(&workbench->browser(),
                                         [&] { window.triggerToolbarButton(MainWindow::DeleteButton); });
    round.left = countOf(db, QStringLiteral("select count(*) from main_qvzt_com"));
    round.binned = recorded ? countOf(db, QStringLiteral("select count(*) from tarsin_history_bin")) : 0;
    workbench.reset();
    db.close();
    return round;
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
    }
    // One of each to warm the caches, then the best of three of each, interleaved.
    deleteRound(path, false);
    deleteRound(path, true);
    double plain = 1e300;
    double recorded = 1e300;
    for (int i = 0; i < 3; ++i) {
        const Round without = deleteRound(path, false);
        const Round with = deleteRound(path, true);
        if (without.left != recordCount - deleted || with.left != recordCount - deleted || with.binned != deleted) {
            std::fprintf(stderr, "delete rounds did not delete %d rows: left %d / %d, in the bin %d\n", deleted,
                         without.left, with.left, with.binned);
            return 1;
        }
        plain = std::min(plain, without.ms);
        recorded = std::min(recorded, with.ms);
    }
    std::printf(
        "BENCH delete_history ratio=%.2f rows=%d of=%d with_history_and_bin_ms=%.1f without_ms=%.1f (删除招聘 from "
        "the toolbar, backup included)\n",
        recorded / plain, deleted, recordCount, recorded, plain);
    return 0;
}
