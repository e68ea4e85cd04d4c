#include "exchange/ExchangeCommands.h"

#include <QBuffer>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <set>

#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"

namespace {

const QString noticeTitle = QStringLiteral("Zelkor提醒您：");

}  // namespace

ExchangeCommands::ExchangeCommands(SqliteDB& db, Prompts& prompts, RecordBrowser& browser, const Controls& controls,
                                   const QString& programDir, QObject* parent)
    : QObject(parent), m_db(db), m_prompts(prompts), m_browser(browser), m_controls(controls), m_programDir(programDir)
{
    m_importPool.setMaxThreadCount(1);
    m_browser.setListExport(this);
}

ExchangeCommands::~ExchangeCommands()
{
    // The worker writes through the database object the program closes after us;
    // it stops between two lines.
    m_stopping.store(true);
    m_importPool.clear();
    m_importPool.waitForDone();
}

QString ExchangeCommands::chooseFile(bool save, const QString& title)
{
    Prompts::FileRequest request;
    request.save = save;
    request.title = title;
    request.directory = m_programDir;
    request.fileName = m_lastFileName;
    request.filter = QStringLiteral("*.csv (*.csv)");
    request.defaultSuffix = QStringLiteral("csv");
    request.confirmOverwrite = true;
    request.mustExist = !save;
    const QString path = m_prompts.chooseFile(m_controls.dialogParent, request);
    if (!path.isEmpty())
        m_lastFileName = path;
    return path;
}

void ExchangeCommands::writeExport(const QString& path, const QByteArray& bytes)
{
    if (CsvExporter::writeFile(path, bytes))
        m_prompts.notice(m_controls.dialogParent, QStringLiteral("恭喜："), QStringLiteral("导出文档成功！"));
    else
        m_prompts.error(m_controls.dialogParent, noticeTitle, QStringLiteral("操作失败！"));
}

void ExchangeCommands::exportView()
{
    const QString path = chooseFile(true, QStringLiteral("选择导出的文件名"));
    if (path.isEmpty())
        return;
    m_viewExportPath = path;
    m_viewExport.clear();
    m_browser.state().exportRequest = true;
    m_browser.refreshNow();
}

void ExchangeCommands::collect(const RecordRow& row)
{
    m_viewExport.add(row);
}

void ExchangeCommands::finish(bool completed)
{
    // The request is spent either way: a refresh that could not read its rows
    // writes nothing, and neither does any later one.
    const QString path = std::exchange(m_viewExportPath, QString());
    if (completed && !path.isEmpty())
        writeExport(path, m_viewExport.fileBytes());
    m_viewExport.clear();
}

void ExchangeCommands::exportSelection()
{
    std::set<int> rows;
    if (QItemSelectionModel* selection = m_controls.recordList->selectionModel()) {
        // By ranges: a whole list selected is one range, not a million indexes.
        for (const QItemSelectionRange& range : selection->selection()) {
            for (int row = range.top(); row <= range.bottom(); ++row)
                rows.insert(row);
        }
    }
    if (rows.empty()) {
        m_prompts.notice(m_controls.dialogParent, noticeTitle, QStringLiteral("至少选择一个信息才能导出！"));
        return;
    }

    // The texts are taken before the dialog: a refresh that lands meanwhile would
    // empty the list under the selected row numbers.
    CsvExporter exporter;
    for (const int row : rows) {
        QStringList cells;
        for (int column = RecordColumns::Month; column <= RecordColumns::Yngs; ++column)
            cells.append(m_controls.model->cellText(row, column));
        exporter.addCells(cells);
    }

    const QString path = chooseFile(true, QStringLiteral("选择导出的文件名"));
    if (path.isEmpty())
        return;
    writeExport(path, exporter.fileBytes());
}

void ExchangeCommands::importFile()
{
    const QString path = chooseFile(false, QStringLiteral("打开从本软件导出的数据表"));
    if (path.isEmpty())
        return;

    ++m_imports;
    m_importPool.start([this, path] {
        // The file is read as it is applied, never whole. One that cannot be
        // opened reads as empty and is refused like any file that is no export.
        QFile file(path);
        QBuffer unreadable;
        QIODevice* device = &file;
        if (!file.open(QIODevice::ReadOnly)) {
            unreadable.open(QIODevice::ReadOnly);
            device = &unreadable;
        }

        bool countedAny = false;
        CsvImporter importer(m_db);
        const CsvImporter::Result result = importer.run(
            *device,
            [this, &countedAny](const CsvImporter::Counts& counts) {
                countedAny = true;
                publishCounts(counts);
            },
            &m_stopping);
        const CsvImporter::Counts counts = importer.counts();
        QMetaObject::invokeMethod(
            this, [this, result, countedAny, counts] { importEnded(result, countedAny, counts); },
            Qt::QueuedConnection);
    });
}

void ExchangeCommands::publishCounts(const CsvImporter::Counts& counts)
{
    {
        QMutexLocker lock(&m_countsLock);
        m_latestCounts = counts;
    }
    if (!m_updatePosted.exchange(true))
        QMetaObject::invokeMethod(this, &ExchangeCommands::showLatestCounts, Qt::QueuedConnection);
}

void ExchangeCommands::showLatestCounts()
{
    m_updatePosted.store(false);
    CsvImporter::Counts counts;
    {
        QMutexLocker lock(&m_countsLock);
        counts = m_latestCounts;
    }
    m_controls.leftStatus->setText(counts.statusText());
}

void ExchangeCommands::importEnded(CsvImporter::Result result, bool countedAny, const CsvImporter::Counts& counts)
{
    --m_imports;
    if (result == CsvImporter::Result::NotExported) {
        m_prompts.notice(m_controls.dialogParent, noticeTitle, QStringLiteral("请打开从本软件导出的信息表！"));
    } else {
        // Updates still queued came before this call; the final counts go last.
        if (countedAny)
            m_controls.leftStatus->setText(counts.statusText());
        // A file that broke off while being read is not passed off as done; the
        // lines applied before stay applied and are shown.
        if (result == CsvImporter::Result::ReadFailed)
            m_prompts.error(m_controls.dialogParent, noticeTitle, QStringLiteral("操作失败！"));
        m_browser.refreshInBackground();
    }
    Q_EMIT importFinished();
}
