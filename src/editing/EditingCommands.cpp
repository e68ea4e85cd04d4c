#include "editing/EditingCommands.h"

#include <QPointer>

#include <QDir>
#include <QTableView>

#include "browser/ListSelection.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "common/Clock.h"
#include "common/PrivateFiles.h"
#include "common/ProductTexts.h"
#include "common/Prompts.h"
#include "editing/BackupName.h"
#include "editing/RecordEditor.h"
#include "records/RecordColumns.h"
#include "records/RecordsById.h"
#include "store/ChangeCommand.h"
#include "store/RecordStore.h"
#include "store/StoreCommand.h"

namespace {

const QString noticeTitle = ProductTexts::noticeTitle();
const QString failedText = ProductTexts::operationFailed();
const QString deleteSql = QStringLiteral("delete from ") + RecordTable::table() + QStringLiteral(" where id = ?");

}  // namespace

EditingCommands::EditingCommands(RecordStore& db, Prompts& prompts, RecordBrowser& browser, QTableView* recordList,
                                 const QString& programDir, QWidget* window)
    : m_db(db),
      m_prompts(prompts),
      m_browser(browser),
      m_recordList(recordList),
      m_programDir(programDir),
      m_listFiles(programDir),
      m_window(window)
{
    setObjectName(QStringLiteral("editingCommands"));
    m_deletePool.setMaxThreadCount(1);
    m_readPool.setMaxThreadCount(1);
    m_backupPool.setMaxThreadCount(1);
}

void EditingCommands::waitForWorkers()
{
    m_readPool.waitForDone();
    m_deletePool.waitForDone();
    m_backupPool.waitForDone();
}

QList<qint64> EditingCommands::idsOf(const QList<int>& rows) const
{
    const auto* model = qobject_cast<const RecordListModel*>(m_recordList->model());
    return model ? model->idsOf(rows) : QList<qint64>();
}

// What the worker read for one editor: the record (when one was asked for) and
// the three value lists.
struct EditingCommands::EditorRead {
    qint64 id = 0;
    bool readFailed = false;
    bool found = false;
    Record record;
    ValueListReads lists;
};

void EditingCommands::openForAdd()
{
    if (m_editorBusy)
        return;
    m_input.mode = EditorMode::Add;
    requestEditor(0);
}

void EditingCommands::openForChange()
{
    if (m_editorBusy)
        return;
    // The top row of the selection, without listing every selected row: a
    // million of them would hold the window.
    const ListSelection::Spans spans = ListSelection::spans(m_recordList->selectionModel());
    if (spans.empty()) {
        m_input.row = CapturedRow();
        m_input.mode = EditorMode::Add;
        requestEditor(0);
        return;
    }
    const QList<qint64> ids = idsOf({spans.front().first});
    const qint64 id = ids.isEmpty() ? 0 : ids.constFirst();
    m_input.mode = id >= 1 ? EditorMode::Change : EditorMode::Add;
    if (id < 1)
        m_input.row = CapturedRow();
    requestEditor(id);
}

void EditingCommands::openForChange(qint64 id)
{
    if (m_editorBusy || id < 1)
        return;
    m_input.mode = EditorMode::Change;
    requestEditor(id);
}

void EditingCommands::requestEditor(qint64 id)
{
    m_editorBusy = true;
    setBusy(true);
    const int generation = ++m_readGeneration;
    RecordStore* db = &m_db;
    ValueListSource* lists = m_lists;
    m_readPool.start([this, db, lists, id, generation] {
        EditorRead read;
        read.id = id;
        if (id >= 1) {
            // The whole record as stored now: a cell shows only the start of a long text.
            QHash<qint64, Record> found;
            read.readFailed = !RecordsById::readFull(*db, &id, 1, found);
            read.found = !found.isEmpty();
            if (read.found)
                read.record = *found.cbegin();
        }
        if (!read.readFailed)
            read.lists = readValueLists(*lists);
        QMetaObject::invokeMethod(
            this, [this, generation, read] { editorReadArrived(generation, read); }, Qt::QueuedConnection);
    });
}

void EditingCommands::editorReadArrived(int generation, const EditorRead& read)
{
    if (generation != m_readGeneration)
        return;
    setBusy(false);
    if (read.readFailed) {
        // The server did not answer in time, or the file cannot be read: no
        // editor on a record it could not show; the next request tries again.
        m_prompts.error(m_window, QStringLiteral("提示"), QStringLiteral("记录集没打开！"));
    } else {
        if (read.id >= 1) {
            CapturedRow& captured = m_input.row;
            captured = CapturedRow();
            // Deleted since the list was read: the editor still opens on that id, so
            // saving says the record no longer exists instead of adding a new one.
            captured.id = read.id;
            if (read.found) {
                captured = read.record;
                // The date as the list shows it: the storage date text of its reading.
                captured.addtime = RecordColumns::cellText(read.record, RecordColumns::Date);
            }
        }
        openEditor(read.lists);
    }
    m_editorBusy = false;
    Q_EMIT editorClosed();
}

void EditingCommands::openEditor(const ValueListReads& lists)
{
    RecordEditor editor(
        m_db, m_prompts, *m_lists, m_input, lists,
        [this](qint64 savedId) { m_browser.placeOwnWrites(savedId > 0 ? QList<qint64>{savedId} : QList<qint64>()); },
        m_window);
    if (m_extendEditor)
        m_extendEditor(editor, m_input);
    editor.exec();
}

void EditingCommands::setBusy(bool busy)
{
    m_busy += busy ? 1 : -1;
    if (busy && m_busy == 1)
        m_window->setCursor(Qt::BusyCursor);
    else if (!busy && m_busy == 0)
        m_window->unsetCursor();
}

void EditingCommands::deleteSelected()
{
    const ListSelection::Spans spans = ListSelection::spans(m_recordList->selectionModel());
    const qsizetype count = ListSelection::rowCount(spans);
    if (count == 0) {
        m_prompts.notice(m_window, noticeTitle, QStringLiteral("至少选择一个信息才能删除！"));
        return;
    }
    // The ids now, before the question: a refresh that lands while it is open
    // (an import ending, say) moves other records under the selected rows. The
    // list's ids are shared, not copied; the worker picks the selected ones, a
    // million of them taking longer than the window may stand still.
    const auto* model = qobject_cast<const RecordListModel*>(m_recordList->model());
    const QList<qint64> listed = model ? model->ids() : QList<qint64>();
    if (!m_prompts.question(m_window, noticeTitle, QStringLiteral("您确定要删除选择好的这%1个信息吗？").arg(count)))
        return;
    m_deleting = true;
    if (count > 1 && m_beforeBulkDelete) {
        QPointer<EditingCommands> self(this);
        m_beforeBulkDelete([self, spans, listed](bool go) {
            if (!self)
                return;
            if (go)
                self->startDeletes(spans, listed);
            else
                self->m_deleting = false;
        });
        return;
    }
    startDeletes(spans, listed);
}

void EditingCommands::startDeletes(const ListSelection::Spans& spans, const QList<qint64>& listed)
{
    setBusy(true);
    m_deletePool.start([this, spans, listed] {
        const ChangeCommand::Scope named(ChangeCommand::remove);
        // Another program's write lock is waited out by one row at most.
        const StoreCommand command;
        int failures = 0;
        bool lost = false;
        const QList<qint64> ids = ListSelection::idsOf(spans, listed);
        for (const qint64 id : ids) {
            // Once the team's server is gone, each further row would wait out the
            // connect deadline again: the rest fail at once, each one counted.
            if (lost || !m_db.execute(deleteSql, {id})) {
                ++failures;
                lost = lost || m_db.connectionLost();
            }
        }
        QMetaObject::invokeMethod(
            this, [this, failures, ids] { deleteEnded(failures, ids); }, Qt::QueuedConnection);
    });
}

void EditingCommands::deleteEnded(int failures, const QList<qint64>& ids)
{
    setBusy(false);
    for (int i = 0; i < failures; ++i)
        m_prompts.error(m_window, noticeTitle, failedText);
    m_deleting = false;
    m_browser.placeOwnWrites(ids);
}

void EditingCommands::backup()
{
    if (m_backingUp)
        return;
    const QString folder = BackupName::folder(m_programDir);
    // A folder that cannot be made is no error here: the dialog then starts elsewhere.
    PrivateFiles::makeFolder(folder);

    Prompts::FileRequest request;
    request.save = true;
    request.title = QStringLiteral("备份为");
    request.directory = folder;
    request.fileName = BackupName::defaultName(Clock::today());
    request.filter = QStringLiteral("*.qvzt");
    request.confirmOverwrite = true;
    const QString chosen = m_prompts.chooseFile(m_window, request);
    if (chosen.isEmpty())
        return;

    // The online backup copies one consistent state of the open database, even
    // while an import writes to it; a plain file copy could catch a statement
    // half written. A million records take a while, and the team's server may
    // not answer: the copy runs on a worker.
    m_backingUp = true;
    setBusy(true);
    const QString target = BackupName::withExtension(chosen);
    m_backupPool.start([this, target] {
        const bool copied = m_db.backupTo(target);
        QMetaObject::invokeMethod(
            this, [this, copied] { backupEnded(copied); }, Qt::QueuedConnection);
    });
}

void EditingCommands::backupEnded(bool copied)
{
    setBusy(false);
    m_backingUp = false;
    if (copied)
        m_prompts.notice(m_window, QStringLiteral("恭喜"), QStringLiteral("数据库备份成功！！！"));
    else
        m_prompts.error(m_window, noticeTitle, failedText);
}
