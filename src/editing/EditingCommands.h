#pragma once

#include <QList>
#include <QObject>
#include <QThreadPool>
#include <functional>

#include "browser/ListSelection.h"
#include "editing/EditorInput.h"
#include "editing/ValueListFiles.h"
#include "editing/ValueListReads.h"

class Prompts;
class QTableView;
class QWidget;
class RecordBrowser;
class RecordEditor;
class RecordStore;
class ValueListSource;

// The toolbar's "添加新招聘", "修改招聘信息" (and a double click on the list),
// "删除招聘" and "备份数据库". Keeps the editor mode and the captured row for
// as long as the main window lives.
class EditingCommands final : public QObject {
    Q_OBJECT
public:
    EditingCommands(RecordStore& db, Prompts& prompts, RecordBrowser& browser, QTableView* recordList,
                    const QString& programDir, QWidget* window);

    // Both return at once: the record and the value lists are read on a worker,
    // and the editor opens modally when they arrive. While one is on its way or
    // open, another request (a second click, a double click) is ignored.
    void openForAdd();
    // Captures the selected row with the lowest position; with none selected the
    // editor opens for a new record.
    void openForChange();
    // Opens the editor for the record id as 修改 whether or not the list shows
    // it (quick find reaches records outside the current view).
    void openForChange(qint64 id);
    // From a request to open the editor until it has closed.
    bool isEditorBusy() const { return m_editorBusy; }
    // The ids are taken before the question; the deletes run on a worker, then
    // the list is refreshed once.
    void deleteSelected();
    bool isDeleting() const { return m_deleting; }
    // The copy runs on a worker; its message follows when it has ended. A second
    // backup meanwhile is not started.
    void backup();
    bool isBackingUp() const { return m_backingUp; }

    const EditorInput& editorInput() const { return m_input; }

    // Waits until no worker of these commands runs any more; for the window's
    // end, before what the workers read (the team's value lists) goes.
    void waitForWorkers();

    // Where the editor's value lists live from the next editor on; the files in the
    // data directory until then. lists must outlive this object.
    void setValueLists(ValueListSource& lists) { m_lists = &lists; }
    // Where the value lists live now; other commands offer the same entries.
    ValueListSource& valueLists() { return *m_lists; }

    // Asked after the confirmation of a delete of more than one record. It answers
    // through proceed, possibly later (on the UI thread); false cancels the delete.
    using Guard = std::function<void(std::function<void(bool)> proceed)>;
    void setBeforeBulkDelete(Guard guard) { m_beforeBulkDelete = std::move(guard); }
    // Given every editor before it opens, to add what the program offers beside it.
    void setEditorExtension(std::function<void(RecordEditor&, const EditorInput&)> extend)
    {
        m_extendEditor = std::move(extend);
    }
    const std::function<void(RecordEditor&, const EditorInput&)>& editorExtension() const { return m_extendEditor; }

Q_SIGNALS:
    // The editor asked for has closed, or was not opened because its record
    // could not be read.
    void editorClosed();

private:
    struct EditorRead;
    // Reads the record of id (none for 0) and the value lists on the worker.
    void requestEditor(qint64 id);
    void editorReadArrived(int generation, const EditorRead& read);
    void openEditor(const ValueListReads& lists);
    void setBusy(bool busy);
    // Deletes the records listed under the spans' rows, on the worker.
    void startDeletes(const ListSelection::Spans& spans, const QList<qint64>& listed);
    QList<qint64> idsOf(const QList<int>& rows) const;
    void deleteEnded(int failures, const QList<qint64>& ids);
    void backupEnded(bool copied);

    RecordStore& m_db;
    Prompts& m_prompts;
    RecordBrowser& m_browser;
    QTableView* m_recordList;
    QString m_programDir;
    ValueListFiles m_listFiles;
    ValueListSource* m_lists = &m_listFiles;
    QWidget* m_window;
    EditorInput m_input;
    Guard m_beforeBulkDelete;
    std::function<void(RecordEditor&, const EditorInput&)> m_extendEditor;
    QThreadPool m_deletePool;  // one thread; waited for before the database object goes
    QThreadPool m_readPool;    // the editor's reads, one thread, likewise
    QThreadPool m_backupPool;  // the backup's copy, one thread, likewise
    int m_readGeneration = 0;
    int m_busy = 0;
    bool m_deleting = false;
    bool m_editorBusy = false;
    bool m_backingUp = false;
};
