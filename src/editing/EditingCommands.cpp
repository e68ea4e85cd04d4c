#include "editing/EditingCommands.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>

#include "browser/RecordBrowser.h"
#include "browser/RecordColumns.h"
#include "common/ProductTexts.h"
#include "common/Prompts.h"
#include "editing/BackupName.h"
#include "editing/RecordEditor.h"
#include "store/Clock.h"
#include "store/SqliteDB.h"

namespace {

const QString noticeTitle = ProductTexts::noticeTitle();
const QString failedText = ProductTexts::operationFailed();

}  // namespace

EditingCommands::EditingCommands(SqliteDB& db, Prompts& prompts, RecordBrowser& browser, QTableView* recordList,
                                 const QString& programDir, QWidget* window)
    : QObject(window),
      m_db(db),
      m_prompts(prompts),
      m_browser(browser),
      m_recordList(recordList),
      m_programDir(programDir),
      m_window(window)
{
    setObjectName(QStringLiteral("editingCommands"));
}

QList<int> EditingCommands::selectedRows() const
{
    QList<int> rows;
    const QItemSelectionModel* selection = m_recordList->selectionModel();
    if (!selection)
        return rows;
    // Ranges rather than selectedRows(): a row counts as selected even where the
    // hidden id column is not part of its selection.
    for (const QItemSelectionRange& range : selection->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QString EditingCommands::cellText(int row, int column) const
{
    const QAbstractItemModel* model = m_recordList->model();
    return model->index(row, column).data(Qt::DisplayRole).toString();
}

void EditingCommands::openForAdd()
{
    m_input.mode = EditorMode::Add;
    openEditor();
}

void EditingCommands::openForChange()
{
    const QList<int> rows = selectedRows();
    CapturedRow& captured = m_input.row;
    if (rows.isEmpty()) {
        captured = CapturedRow();
    } else {
        using namespace RecordColumns;
        const int row = rows.constFirst();
        captured.id = capturedId(cellText(row, Id));
        captured.date = cellText(row, Date);
        captured.zt = cellText(row, Zt);
        captured.yys = cellText(row, Yys);
        captured.yps = cellText(row, Yps);
        captured.tel = cellText(row, Tel);
        captured.msr = cellText(row, Msr);
        captured.yndg = cellText(row, Yndg);
        captured.bs = cellText(row, Bs);
        captured.yngs = cellText(row, Yngs);
    }
    m_input.mode = captured.id >= 1 ? EditorMode::Change : EditorMode::Add;
    openEditor();
}

void EditingCommands::openEditor()
{
    RecordEditor editor(
        m_db, m_prompts, m_programDir, m_input, [this] { m_browser.refreshNow(); }, m_window);
    if (m_extendEditor)
        m_extendEditor(editor, m_input);
    editor.exec();
}

void EditingCommands::deleteSelected()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        m_prompts.notice(m_window, noticeTitle, QStringLiteral("至少选择一个信息才能删除！"));
        return;
    }
    if (!m_prompts.question(m_window, noticeTitle,
                            QStringLiteral("您确定要删除选择好的这%1个信息吗？").arg(rows.size())))
        return;
    if (rows.size() > 1 && m_beforeBulkDelete && !m_beforeBulkDelete())
        return;

    // Ids first: the rows stay put while the deletes run, but reading them all
    // before the first statement keeps the loop independent of the list.
    QList<qint64> ids;
    ids.reserve(rows.size());
    for (int row : rows)
        ids.append(capturedId(cellText(row, RecordColumns::Id)));
    for (qint64 id : ids) {
        if (!m_db.execute(QStringLiteral("delete from main_qvzt_com where id = ?"), {id}))
            m_prompts.error(m_window, noticeTitle, failedText);
    }
    m_browser.refreshNow();
}

void EditingCommands::backup()
{
    const QString folder = BackupName::folder(m_programDir);
    // A folder that cannot be made is no error here: the dialog then starts elsewhere.
    QDir().mkpath(folder);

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
    // half written.
    if (m_db.backupTo(BackupName::withExtension(chosen)))
        m_prompts.notice(m_window, QStringLiteral("恭喜"), QStringLiteral("数据库备份成功！！！"));
    else
        m_prompts.error(m_window, noticeTitle, failedText);
}
