// The record list at 100,000 records (and at 1,000,000 with --million): the
// refresh against the raw SQLite step loop over the same statement, the time to
// the first screenful, the first rows of a header click against the raw
// statement's first row, the UI thread's longest stall during each command, and
// the memory the list adds.
#include <sqlite3.h>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "browser/RecordReader.h"
#include "browser/ViewCommands.h"
#include "editing/EditingCommands.h"
#include "editing/RecordEditor.h"
#include "editing/ValueListFile.h"
#include "store/BackgroundTuning.h"
#include "store/DatabaseFile.h"
#include "store/RecordStore.h"

namespace {

double msSince(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

double rawStepLoopMs(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    BenchSupport::rawDefaultViewLoop(path);
    return msSince(timer);
}

// The raw statement of the 日期 header click, prepared and stepped to its first row.
double rawFirstRowMs(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select * from main_qvzt_com order by addtime desc", -1, &stmt, nullptr);
    sqlite3_step(stmt);
    const double ms = msSince(timer);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ms;
}

using BenchSupport::GapMeter;

struct CommandFigures {
    double totalMs = 0;
    double firstRowsMs = 0;  // the first rows in the list and painted
    double gapMs = 0;
};

// Runs command, then waits for the refresh it leads to (and for done, when
// given, to become true) while the gap meter runs.
CommandFigures measure(MainWindow& window, std::unique_ptr<Workbench>& workbench, const std::function<void()>& command,
                       const std::function<bool()>& done = {})
{
    CommandFigures figures;
    GapMeter meter;
    QElapsedTimer timer;
    bool firstSeen = false;
    const QMetaObject::Connection first =
        QObject::connect(window.recordModel(), &QAbstractItemModel::rowsInserted, [&] {
            if (firstSeen)
                return;
            firstSeen = true;
            window.recordList()->viewport()->repaint();
            figures.firstRowsMs = msSince(timer);
        });
    // The start-up makes the workbench whose refresh it waits for; the refresh
    // ends by a queued signal, so a spy made right after the command hears it.
    std::optional<QSignalSpy> finished;
    if (workbench)
        finished.emplace(&workbench->browser(), &RecordBrowser::refreshFinished);
    meter.start();
    timer.start();
    command();
    if (!workbench)
        return figures;
    if (!finished)
        finished.emplace(&workbench->browser(), &RecordBrowser::refreshFinished);
    while (finished->isEmpty() && timer.elapsed() < 600000)
        finished->wait(1000);
    while (done && !done() && timer.elapsed() < 600000)
        QTest::qWait(1);
    figures.totalMs = msSince(timer);
    figures.gapMs = meter.stop();
    QObject::disconnect(first);
    return figures;
}

// A command that does not refresh: the whole of it is a stall.
double stallMs(const std::function<void()>& command)
{
    GapMeter meter;
    meter.start();
    QElapsedTimer timer;
    timer.start();
    command();
    const double ms = msSince(timer);
    meter.stop();
    return ms;
}

// Opens the editor through command and closes it once it has shown and painted:
// the window's longest stall from the command until the editor has closed, and
// (as firstRowsMs) the time until it showed.
CommandFigures measureEditor(EditingCommands& commands, const std::function<void()>& command)
{
    CommandFigures figures;
    GapMeter meter;
    QElapsedTimer timer;
    QTimer closer;
    closer.setInterval(1);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* editor = qobject_cast<RecordEditor*>(QApplication::activeModalWidget());
        if (!editor)
            return;
        editor->repaint();
        if (figures.firstRowsMs == 0)
            figures.firstRowsMs = msSince(timer);
        editor->reject();
    });
    closer.start();
    meter.start();
    timer.start();
    command();
    while (commands.isEditorBusy() && timer.elapsed() < 60000)
        QTest::qWait(1);
    figures.totalMs = msSince(timer);
    figures.gapMs = meter.stop();
    if (figures.firstRowsMs == 0)
        std::printf("editor did not open\n");
    return figures;
}

void run(int recordCount)
{
    const QString tag = recordCount >= 1000000 ? QStringLiteral("1m") : QStringLiteral("%1k").arg(recordCount / 1000);
    QTemporaryDir dir;
    DatabaseFile::ensure(dir.path());
    const QString path = DatabaseFile::databasePath(dir.path());
    {
        RecordStore filler;
        filler.open(path, false);
        filler.execute(BenchSupport::fillStatement(recordCount));
    }
    // Bring the file into the page cache so neither side pays for the first read.
    rawStepLoopMs(path);
    double raw = rawStepLoopMs(path);
    const double rawFirstRow = std::min(rawFirstRowMs(path), rawFirstRowMs(path));

    // Value lists of a busy office, for the editors below.
    for (const QString& name : ValueListFile::listNames()) {
        QString text;
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("%1%2\r\n").arg(name).arg(i);
        ValueListFile::write(ValueListFile::path(dir.path(), name), text);
    }

    RecordStore db;
    BenchSupport::BenchPrompts prompts(dir.filePath(QStringLiteral("导出.csv")));
    MainWindow window;
    std::unique_ptr<Workbench> workbench;
    const auto start = [&] {
        const StoreOpening::Opened opened = Workbench::openStore(db, prompts, dir.path());
        if (opened.ok) {
            workbench = std::make_unique<Workbench>(db, opened, window, prompts, dir.path());
            workbench->start();
        }
    };
    window.show();
    QCoreApplication::processEvents();
    // The first start on this file, which has no applicant index yet: until the
    // list is filled and the index built.
    const CommandFigures startup =
        measure(window, workbench, start, [&] { return db.isSettled(); });
    const int rows = window.recordModel()->rowCount();

    // Best of three refreshes of the default view, taken in turns with the raw loop.
    // The start-up also makes the applicant index; its stall is shown apart.
    CommandFigures refresh;
    for (int round = 0; round < 3; ++round) {
        const CommandFigures again =
            measure(window, workbench, [&] { workbench->viewCommands().showStatus(ViewCommands::AllRecords); });
        raw = std::min(raw, rawStepLoopMs(path));
        refresh.totalMs = round == 0 ? again.totalMs : std::min(refresh.totalMs, again.totalMs);
        refresh.firstRowsMs = round == 0 ? again.firstRowsMs : std::min(refresh.firstRowsMs, again.firstRowsMs);
        refresh.gapMs = std::max(refresh.gapMs, again.gapMs);
    }

    // The same refresh with the telephone column masked (个人信息保护), in turns
    // with it shown as stored; each ends with the screenful painted, where the
    // masked form is made.
    double maskedMs = 0;
    double plainMs = 0;
    bool maskedShown = true;
    // Best of many short rounds: the machine is shared, and a round is a few tens of ms.
    for (int round = 0; round < 15; ++round) {
        for (const bool masked : {false, true}) {
            window.recordModel()->setMaskedNumbers(masked);
            QElapsedTimer timer;
            timer.start();
            measure(window, workbench, [&] { workbench->viewCommands().showStatus(ViewCommands::AllRecords); });
            window.recordList()->viewport()->repaint();
            const double ms = msSince(timer);
            const QString cell = window.recordModel()
                                     ->data(window.recordModel()->index(0, RecordColumns::Tel), Qt::DisplayRole)
                                     .toString();
            if (window.recordModel()->rowCount() != rows || rows == 0 || cell.contains(u'*') != masked)
                maskedShown = false;
            double& best = masked ? maskedMs : plainMs;
            best = round == 0 ? ms : std::min(best, ms);
        }
    }
    window.recordModel()->setMaskedNumbers(false);
    if (!maskedShown) {
        std::printf("list_masking: a round listed nothing or showed the wrong form\n");
        std::exit(1);
    }

    const CommandFigures header = measure(window, workbench, [&] { workbench->viewCommands().headerClicked(2); });
    workbench->viewCommands().headerClicked(0);  // back to the default order, no refresh
    const CommandFigures filter = measure(window, workbench, [&] { workbench->viewCommands().showStatus(ViewCommands::Arrived); });
    const CommandFigures search = measure(window, workbench, [&] {
        window.fieldBox()->setCurrentText(QStringLiteral("电话号码"));
        window.searchTextBox()->setText(QStringLiteral("1380000"));
        workbench->viewCommands().fieldSearch();
    });
    // The list's own memory: an empty list against the full one, both taken long
    // after start-up, so what else the window builds then (the telephone index,
    // SQLite's page cache) is in both figures.
    measure(window, workbench, [&] {
        window.searchTextBox()->setText(QStringLiteral("没有这个号码"));
        workbench->viewCommands().fieldSearch();
    });
    const long heapEmpty = BenchSupport::heapInUseKilobytes();
    measure(window, workbench, [&] { workbench->viewCommands().showStatus(ViewCommands::AllRecords); });
    const long heapFull = BenchSupport::heapInUseKilobytes();
    // The refresh an editor save runs.
    const CommandFigures save = measure(window, workbench, [&] { workbench->browser().refreshNow(); });

    QTableView* list = window.recordList();
    // The refresh for a colleague's write, best of three, with 1,000 rows selected in
    // the middle and the view scrolled there; then once with the whole list selected.
    RecordListModel* model = window.recordModel();
    list->selectionModel()->select(QItemSelection(model->index(rows / 2, 0), model->index(rows / 2 + 999, 11)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->scrollTo(model->index(rows / 2, 1), QAbstractItemView::PositionAtTop);
    // What the selection itself leaves for the event loop is not the refresh's.
    const auto settle = [&] {
        QCoreApplication::processEvents();
        list->viewport()->repaint();
    };
    settle();
    CommandFigures live;
    for (int round = 0; round < 3; ++round) {
        const CommandFigures again = measure(window, workbench, [&] { workbench->browser().refreshKeepingPlace(*list); });
        live.totalMs = round == 0 ? again.totalMs : std::min(live.totalMs, again.totalMs);
        live.gapMs = std::max(live.gapMs, again.gapMs);
    }
    list->selectAll();
    settle();
    const CommandFigures liveAll = measure(window, workbench, [&] { workbench->browser().refreshKeepingPlace(*list); });
    list->clearSelection();

    const double scrollEnd = stallMs([&] {
        list->scrollToBottom();
        list->viewport()->repaint();
    });
    double jump = 0;
    QRandomGenerator random(7);
    for (int i = 0; i < 20; ++i) {
        const int row = int(random.bounded(quint32(rows)));
        jump = std::max(jump, stallMs([&] {
                            list->scrollTo(window.recordModel()->index(row, 1));
                            list->viewport()->repaint();
                        }));
    }

    // The change editor on a row in the middle, and the new editor: the record and
    // the value lists read, the window built and shown.
    auto* commands = &workbench->editingCommands();
    list->selectionModel()->select(model->index(rows / 2, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    settle();
    CommandFigures changeEditor;
    CommandFigures newEditor;
    for (int round = 0; round < 3; ++round) {
        const CommandFigures change =
            measureEditor(*commands, [&] { window.triggerToolbarButton(MainWindow::ChangeButton); });
        const CommandFigures add =
            measureEditor(*commands, [&] { window.triggerToolbarButton(MainWindow::AddButton); });
        changeEditor.gapMs = std::max(changeEditor.gapMs, change.gapMs);
        changeEditor.firstRowsMs = std::max(changeEditor.firstRowsMs, change.firstRowsMs);
        newEditor.gapMs = std::max(newEditor.gapMs, add.gapMs);
        newEditor.firstRowsMs = std::max(newEditor.firstRowsMs, add.firstRowsMs);
    }
    list->clearSelection();

    // 1,000 rows from the middle, deleted through the toolbar (the prompts answer yes).
    list->selectionModel()->select(
        QItemSelection(window.recordModel()->index(rows / 2, 0), window.recordModel()->index(rows / 2 + 999, 11)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const CommandFigures deletion = measure(window, workbench, [&] { window.triggerToolbarButton(MainWindow::DeleteButton); });
    const CommandFigures exporting = measure(window, workbench, [&] { window.exportViewAction()->trigger(); });

    std::printf(
        "BENCH list_masking ratio=%.3f size=%s rows=%d masked_ms=%.1f as_stored_ms=%.1f (the refresh and its "
        "screenful painted, telephone column masked against as stored)\n",
        maskedMs / plainMs, qPrintable(tag), rows, maskedMs, plainMs);
    std::printf("BENCH refresh_%s ratio=%.2f rows=%d refresh_ms=%.1f raw_step_loop_ms=%.1f\n", qPrintable(tag),
                refresh.totalMs / raw, rows, refresh.totalMs, raw);
    std::printf("BENCH first_screen_%s value=%.1fms rows=%d (command to the first rows painted, default order)\n",
                qPrintable(tag), refresh.firstRowsMs, rows);
    std::printf(
        "BENCH header_first_rows_%s ratio=%.2f first_rows_ms=%.1f raw_first_row_ms=%.1f header_refresh_ms=%.1f\n",
        qPrintable(tag), header.firstRowsMs / rawFirstRow, header.firstRowsMs, rawFirstRow, header.totalMs);
    const double gaps[] = {refresh.gapMs,   header.gapMs,       filter.gapMs,   search.gapMs,
                           save.gapMs,      changeEditor.gapMs, newEditor.gapMs, deletion.gapMs,
                           exporting.gapMs, scrollEnd,          jump};
    std::printf(
        "BENCH ui_gap_%s value=%.1fms startup_with_index=%.1f refresh=%.1f header=%.1f filter=%.1f search=%.1f "
        "save=%.1f change_editor=%.1f new_editor=%.1f "
        "delete=%.1f export=%.1f scroll_end=%.1f random_row=%.1f delete_ms=%.1f export_ms=%.1f "
        "change_editor_shown_ms=%.1f new_editor_shown_ms=%.1f\n",
        qPrintable(tag), *std::max_element(std::begin(gaps), std::end(gaps)), startup.gapMs, refresh.gapMs,
        header.gapMs, filter.gapMs, search.gapMs, save.gapMs, changeEditor.gapMs, newEditor.gapMs, deletion.gapMs,
        exporting.gapMs, scrollEnd, jump, deletion.totalMs, exporting.totalMs, changeEditor.firstRowsMs,
        newEditor.firstRowsMs);
    std::printf(
        "BENCH startup_unindexed_gap_%s value=%.1fms rows=%d startup_ms=%.1f (first start on a file without the "
        "applicant index: the window's longest stall until the list is filled and the index built)\n",
        qPrintable(tag), startup.gapMs, rows, startup.totalMs);
    std::printf(
        "BENCH live_refresh_%s ratio=%.2f rows=%d live_ms=%.1f command_refresh_ms=%.1f ui_gap_ms=%.1f "
        "whole_list_selected_ms=%.1f whole_list_ui_gap_ms=%.1f (place kept against a command's refresh)\n",
        qPrintable(tag), live.totalMs / refresh.totalMs, rows, live.totalMs, refresh.totalMs, live.gapMs,
        liveAll.totalMs, liveAll.gapMs);
    std::printf("BENCH list_memory_%s value=%.1fMB rows=%d (heap added by the filled list against an empty one)\n",
                qPrintable(tag), (heapFull - heapEmpty) / 1024.0, rows);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[])
{
    return BenchSupport::runAtSizes(argc, argv, run);
}
