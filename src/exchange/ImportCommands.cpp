#include "exchange/ImportCommands.h"

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <optional>

#include "browser/RecordBrowser.h"
#include "common/ProductTexts.h"
#include "common/Prompts.h"
#include "exchange/CsvLineCount.h"
#include "exchange/ImportPreviewPrompt.h"
#include "exchange/ImportRehearsal.h"
#include "store/RecordStore.h"

namespace {

// A CSV file read as it is previewed or applied, never whole. One that cannot
// be opened reads as empty and is refused like any file that is no export.
class CsvSource {
public:
    explicit CsvSource(const QString& path) : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            m_unreadable.open(QIODevice::ReadOnly);
    }
    QIODevice& device() { return m_file.isOpen() ? static_cast<QIODevice&>(m_file) : m_unreadable; }

private:
    QFile m_file;
    QBuffer m_unreadable;
};

}  // namespace

ImportCommands::ImportCommands(RecordStore& db, Prompts& prompts, RecordBrowser& browser, ExchangeFiles& files,
                               const Controls& controls, QObject* parent)
    : QObject(parent), m_db(db), m_prompts(prompts), m_browser(browser), m_files(files), m_controls(controls)
{
    m_pool.setMaxThreadCount(1);
}

ImportCommands::~ImportCommands()
{
    // The worker writes through the database object the program closes after us;
    // it stops between two lines.
    m_stopping.store(true);
    m_pool.clear();
    m_pool.waitForDone();
}

void ImportCommands::importFile()
{
    const QString path = m_files.chooseToOpen(QStringLiteral("打开从本软件导出的数据表"), Kind::Csv);
    if (!path.isEmpty())
        backUpAndImport(path, Kind::Csv);
}

void ImportCommands::importWorkbook()
{
    const QString path = m_files.chooseToOpen(QStringLiteral("打开Excel工作簿"), Kind::Workbook);
    if (!path.isEmpty())
        backUpAndImport(path, Kind::Workbook);
}

void ImportCommands::previewImport()
{
    const QString path = m_files.chooseAnyToOpen(QStringLiteral("打开要预览导入的数据表或Excel工作簿"));
    if (path.isEmpty())
        return;
    if (m_previewPrompt)
        preview(path, ExchangeFiles::kindOf(path));
    else
        backUpAndImport(path, ExchangeFiles::kindOf(path));
}

void ImportCommands::preview(const QString& path, Kind kind)
{
    // On the import worker, so it follows an import still under way and sees
    // what that wrote; counted as one, so a cancel reaches it and no undo runs
    // meanwhile. It reads through the connection the import would write through.
    ++m_imports;
    Q_EMIT undoAvailable(false);
    m_pool.start([this, path, kind] {
        RecordStore own;
        RecordStore& db = own.openServerLike(m_db) ? own : m_db;
        const auto progress = [this](qint64 done, qint64 total) { publishPreviewProgress(done, total); };
        publishPreviewProgress(0, 0);
        ImportPreview preview;
        if (kind == Kind::Workbook) {
            preview = ImportRehearsal::ofWorkbook(db, path, progress, &m_stopping);
        } else {
            CsvSource source(path);
            preview = ImportRehearsal::ofCsv(db, source.device(), progress, &m_stopping);
        }
        own.close();
        QMetaObject::invokeMethod(
            this, [this, path, kind, preview] { previewed(path, kind, preview); }, Qt::QueuedConnection);
    });
}

void ImportCommands::previewed(const QString& path, Kind kind, const ImportPreview& preview)
{
    if (--m_imports == 0)
        m_stopping.store(false);
    bool go = false;
    switch (preview.end) {
        case ImportPreview::End::Read:
            go = m_previewPrompt->confirmImport(m_controls.dialogParent, preview);
            break;
        case ImportPreview::End::Refused:
            // The import's own message for a file it refuses; nothing was written.
            m_prompts.notice(m_controls.dialogParent, ProductTexts::noticeTitle(), preview.refusal);
            break;
        case ImportPreview::End::BrokeOff:
            m_prompts.error(m_controls.dialogParent, ProductTexts::noticeTitle(), ProductTexts::operationFailed());
            break;
        case ImportPreview::End::Stopped:
            break;
    }
    if (go) {
        backUpAndImport(path, kind);
        return;
    }
    // Nothing was written and the list stays as it is.
    Q_EMIT undoAvailable(m_lastJournal && m_imports == 0);
    Q_EMIT importFinished();
}

void ImportCommands::backUpAndImport(const QString& path, Kind kind)
{
    // Counted from here, so the program knows an import is under way while the
    // automatic backup before it is taken.
    ++m_imports;
    const auto start = [path, kind](ImportCommands* self) {
        if (kind == Kind::Workbook)
            self->startWorkbookImport(path);
        else
            self->startImport(path);
    };
    if (m_beforeImport) {
        QPointer<ImportCommands> self(this);
        m_beforeImport([self, start](bool go) {
            if (!self)
                return;
            if (go)
                start(self);
            else
                --self->m_imports;
        });
        return;
    }
    start(this);
}

void ImportCommands::runImport(Kind kind, const ImportBody& body)
{
    m_pool.start([this, kind, body] {
        // On the team's server the import writes over a connection of its own: it
        // commits its lines in groups, each holding its connection meanwhile, and
        // the window's reads must not wait for them.
        // The store counts that connection's writes as the program's own.
        RecordStore own;
        RecordStore& db = own.openServerLike(m_db) ? own : m_db;
        bool countedAny = false;
        // The log is copied back once, after the last line, not on the way.
        std::optional<RecordStore::LongWrite> longWrite(std::in_place, db);
        const std::function<void()> ended = body(
            db,
            [this, kind, &countedAny](const CsvImporter::Counts& counts) {
                countedAny = true;
                // Every line applied counts once, as added, updated or failed.
                publishCounts(kind, counts,
                              qint64(counts.added) + counts.addFailed + counts.updated + counts.updateFailed);
            },
            &countedAny);
        longWrite.reset();
        // Closed before the end is told: from then on the server process that
        // served it may serve anyone.
        own.close();
        // The imported records go from the log into the file itself before the
        // end is shown, so a copy of the file taken then holds them all.
        m_db.checkpoint(2000);
        QMetaObject::invokeMethod(this, ended, Qt::QueuedConnection);
    });
}

std::shared_ptr<ImportJournal> ImportCommands::newJournal()
{
    // The import about to start becomes the last one, whatever it writes.
    ++m_journalsMade;
    m_lastJournal.reset();
    Q_EMIT undoAvailable(false);
    return std::make_shared<ImportJournal>();
}

void ImportCommands::startImport(const QString& path)
{
    const std::shared_ptr<ImportJournal> journal = newJournal();
    runImport(Kind::Csv,
              [this, path, journal](RecordStore& db, const auto& afterLine, bool* countedAny) -> std::function<void()> {
                  // The total for the progress: a cheap count before the real read. Line 1
                  // is the header, which the import skips.
                  {
                      QMutexLocker lock(&m_countsLock);
                      m_linesTotal = qMax<qint64>(CsvLineCount::fileLines(path) - 1, 0);
                  }
                  publishCounts(Kind::Csv, CsvImporter::Counts(), 0);

                  CsvSource source(path);
                  CsvImporter importer(db);
                  importer.setJournal(journal.get());
                  const CsvImporter::Result result = importer.run(source.device(), afterLine, &m_stopping);
                  const CsvImporter::Counts counts = importer.counts();
                  const bool counted = *countedAny;
                  return [this, result, counted, counts, journal] {
                      m_runningJournal = journal;
                      importEnded(result, counted, counts);
                  };
              });
}

void ImportCommands::startWorkbookImport(const QString& path)
{
    const std::shared_ptr<ImportJournal> journal = newJournal();
    runImport(Kind::Workbook,
              [this, path, journal](RecordStore& db, const auto& afterLine, bool* countedAny) -> std::function<void()> {
                  {
                      QMutexLocker lock(&m_countsLock);
                      m_linesTotal = 0;  // known once the workbook has been checked
                  }
                  publishCounts(Kind::Workbook, CsvImporter::Counts(), 0);
                  XlsxImporter importer(db);
                  importer.setJournal(journal.get());
                  const XlsxImporter::Result result = importer.run(
                      path,
                      [this, &importer, &afterLine](const CsvImporter::Counts& counts) {
                          {
                              QMutexLocker lock(&m_countsLock);
                              m_linesTotal = importer.rowsTotal();
                          }
                          afterLine(counts);
                      },
                      &m_stopping);
                  const CsvImporter::Counts counts = importer.counts();
                  const bool counted = *countedAny;
                  return [this, result, counted, counts, journal] {
                      m_runningJournal = journal;
                      workbookImportEnded(result, counted, counts);
                  };
              });
}

void ImportCommands::cancelImports()
{
    if (m_imports > 0)
        m_stopping.store(true);
}

QString ImportCommands::statusText(Kind kind, const CsvImporter::Counts& counts)
{
    return kind == Kind::Workbook ? counts.workbookStatusText() : counts.statusText();
}

void ImportCommands::publishCounts(Kind kind, const CsvImporter::Counts& counts, qint64 linesDone)
{
    {
        QMutexLocker lock(&m_countsLock);
        m_latestCounts = counts;
        m_latestKind = kind;
        m_latestLinesDone = linesDone;
        m_latestIsPreview = false;
    }
    if (!m_updatePosted.exchange(true))
        QMetaObject::invokeMethod(this, &ImportCommands::showLatestCounts, Qt::QueuedConnection);
}

void ImportCommands::publishPreviewProgress(qint64 linesDone, qint64 linesTotal)
{
    {
        QMutexLocker lock(&m_countsLock);
        m_latestLinesDone = linesDone;
        m_linesTotal = linesTotal;
        m_latestIsPreview = true;
    }
    if (!m_updatePosted.exchange(true))
        QMetaObject::invokeMethod(this, &ImportCommands::showLatestCounts, Qt::QueuedConnection);
}

void ImportCommands::showLatestCounts()
{
    m_updatePosted.store(false);
    CsvImporter::Counts counts;
    Kind kind = Kind::Csv;
    qint64 linesDone = 0;
    qint64 linesTotal = 0;
    bool preview = false;
    {
        QMutexLocker lock(&m_countsLock);
        counts = m_latestCounts;
        kind = m_latestKind;
        linesDone = m_latestLinesDone;
        linesTotal = m_linesTotal;
        preview = m_latestIsPreview;
    }
    if (preview) {
        Q_EMIT previewProgress(linesDone, linesTotal);
        return;
    }
    // Before the first line there are no counts to show yet, only the total.
    if (linesDone > 0)
        m_controls.leftStatus->setText(statusText(kind, counts));
    Q_EMIT importProgress(linesDone, qMax(linesTotal, linesDone));
}

void ImportCommands::importEnded(CsvImporter::Result result, bool countedAny, const CsvImporter::Counts& counts)
{
    importDone();
    if (result == CsvImporter::Result::NotExported)
        m_prompts.notice(m_controls.dialogParent, ProductTexts::noticeTitle(), CsvImporter::notExportedText());
    else
        importApplied(Kind::Csv,
                      result == CsvImporter::Result::ReadFailed || result == CsvImporter::Result::ConnectionLost,
                      countedAny, counts);
    Q_EMIT importFinished();
}

void ImportCommands::workbookImportEnded(XlsxImporter::Result result, bool countedAny,
                                         const CsvImporter::Counts& counts)
{
    importDone();
    // A refused workbook wrote nothing: its reason alone is shown.
    const QString refusal = XlsxImporter::refusalText(result);
    if (!refusal.isEmpty())
        m_prompts.notice(m_controls.dialogParent, ProductTexts::noticeTitle(), refusal);
    else
        importApplied(Kind::Workbook, result == XlsxImporter::Result::ConnectionLost, countedAny, counts);
    Q_EMIT importFinished();
}

void ImportCommands::importApplied(Kind kind, bool brokeOff, bool countedAny, const CsvImporter::Counts& counts)
{
    // Updates still queued came before this call; the final counts go last.
    if (countedAny)
        m_controls.leftStatus->setText(statusText(kind, counts));
    // A file that broke off while being read, or a server that went away, is
    // not passed off as done; the lines applied before stay applied and are
    // shown.
    if (brokeOff)
        m_prompts.error(m_controls.dialogParent, ProductTexts::noticeTitle(), ProductTexts::operationFailed());
    m_browser.refreshInBackground();
}

void ImportCommands::importDone()
{
    // A cancel reaches the imports under way, not the next one the user starts.
    if (--m_imports == 0)
        m_stopping.store(false);
    // What a stopped or broken-off import wrote can be taken back as well.
    if (m_runningJournal && !m_runningJournal->isEmpty())
        m_lastJournal = std::move(m_runningJournal);
    m_runningJournal.reset();
    Q_EMIT undoAvailable(m_lastJournal && m_imports == 0);
}

void ImportCommands::undoLastImport()
{
    if (!m_lastJournal || m_imports > 0)
        return;
    const QString question = QStringLiteral(
                                 "将撤销上次导入：删除其添加的%1个信息，恢复其更新的%2个信息。"
                                 "导入后被他人修改过的信息不会改动。确定撤销吗？")
                                 .arg(m_lastJournal->addedCount())
                                 .arg(m_lastJournal->changedCount());
    if (!m_prompts.question(m_controls.dialogParent, ProductTexts::noticeTitle(), question))
        return;
    std::shared_ptr<ImportJournal> journal = std::exchange(m_lastJournal, {});
    Q_EMIT undoAvailable(false);
    // One at a time with the imports, on a connection of its own in team mode.
    ++m_imports;
    const int journalsBefore = m_journalsMade;
    m_pool.start([this, journal, journalsBefore] {
        RecordStore own;
        RecordStore& db = own.openServerLike(m_db) ? own : m_db;
        const ImportJournal::Undone result = journal->undo(db);
        own.close();
        m_db.checkpoint(2000);
        QMetaObject::invokeMethod(
            this,
            [this, result, journal, journalsBefore] {
                // A failed undo took nothing back: it can be tried again, unless
                // another import has started since and is now the last one.
                if (result.failed && m_journalsMade == journalsBefore)
                    m_lastJournal = journal;
                undone(result);
            },
            Qt::QueuedConnection);
    });
}

QString ImportCommands::undoFailedText()
{
    return QStringLiteral("操作失败！撤销未完成，没有任何信息被改动，可再次撤销上次导入。");
}

void ImportCommands::undone(const ImportJournal::Undone& result)
{
    --m_imports;
    if (result.failed) {
        m_prompts.error(m_controls.dialogParent, ProductTexts::noticeTitle(), undoFailedText());
        Q_EMIT undoAvailable(m_lastJournal && m_imports == 0);
        Q_EMIT undoFinished();
        return;
    }
    QString text = QStringLiteral("已撤销上次导入：删除%1个，恢复%2个。").arg(result.deleted).arg(result.restored);
    if (!result.keptApplicants.isEmpty()) {
        // A long list is cut: the box must fit on the screen.
        constexpr int shown = 20;
        text += QStringLiteral("\n以下%1个信息在导入后已被修改，未撤销：\n").arg(result.keptApplicants.size());
        text += result.keptApplicants.mid(0, shown).join(QStringLiteral("、"));
        if (result.keptApplicants.size() > shown)
            text += QStringLiteral("等");
    }
    m_prompts.notice(m_controls.dialogParent, ProductTexts::noticeTitle(), text);
    m_browser.refreshInBackground();
    Q_EMIT undoAvailable(m_lastJournal && m_imports == 0);
    Q_EMIT undoFinished();
}
