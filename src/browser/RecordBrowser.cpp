#include "browser/RecordBrowser.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QtConcurrent>

#include "browser/ListExport.h"
#include "browser/RecordListModel.h"
#include "browser/RecordPages.h"
#include "common/Prompts.h"

RecordBrowser::RecordBrowser(SqliteDB& db, Prompts& prompts, const BrowserView& view, QObject* parent)
    : QObject(parent), m_db(db), m_prompts(prompts), m_view(view)
{
    m_pool.setMaxThreadCount(1);
}

RecordBrowser::~RecordBrowser()
{
    // The worker reads through the database object the program closes after us.
    if (m_cancel)
        m_cancel->store(true);
    m_worker.waitForFinished();
    m_pool.waitForDone();
}

void RecordBrowser::setStatusMark(int entry)
{
    for (int i = 0; i < int(m_view.marks.size()); ++i) {
        if (m_view.marks[size_t(i)])
            m_view.marks[size_t(i)]->setChecked(i == entry);
    }
}

ListStatement RecordBrowser::beginRefresh()
{
    ++m_generation;
    m_pending = false;
    if (m_cancel)
        m_cancel->store(true);  // a running worker is superseded: stop it and drop its rows

    const QDate from = m_view.fromDate ? m_view.fromDate->date() : QDate();
    const QDate to = m_view.toDate ? m_view.toDate->date() : QDate();
    ListStatement statement = ListStatements::build(m_state, from, to);

    m_view.model->clear();
    if (statement.headerTitles) {
        for (int c = 1; c < RecordColumns::Count; ++c)
            m_view.model->setHeaderTitle(c, (*statement.headerTitles)[size_t(c)]);
    }
    if (statement.clearMarks)
        setStatusMark(-1);
    if (statement.leftStatus)
        m_view.leftStatus->setText(*statement.leftStatus);
    if (statement.clearRightStatus)
        m_view.rightStatus->clear();
    return statement;
}

RecordReader::RowSink RecordBrowser::exportSink(bool exporting)
{
    if (!exporting || !m_export)
        return {};
    ListExport* listExport = m_export;
    return [listExport](const StoredRecord& record) { listExport->collect(record); };
}

void RecordBrowser::refreshInBackground()
{
    if (m_running) {
        m_pending = true;
        ++m_generation;  // what the running walk still sends is dropped at once
        if (m_cancel)
            m_cancel->store(true);
        return;
    }
    startBackground();
}

void RecordBrowser::startBackground()
{
    Q_EMIT refreshStarted();
    const ListStatement statement = beginRefresh();
    const bool exporting = std::exchange(m_state.exportRequest, false);
    const int generation = m_generation;
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_cancel = cancel;
    m_running = true;
    RecordReader::RowSink rowSink = exportSink(exporting);
    ListExport* listExport = exporting ? m_export : nullptr;
    if (listExport)
        listExport->begin();

    m_worker = QtConcurrent::run(&m_pool, [this, statement, generation, cancel, rowSink, exporting, listExport] {
        bool first = true;
        const RecordReader::Summary summary = RecordReader::read(
            m_db, statement,
            [this, generation, &first](QList<qint64>&& batch) {
                // The first screenful's texts come with the first ids, read here
                // while this worker has the database anyway.
                QHash<qint64, ListedRecord> firstPage;
                if (std::exchange(first, false))
                    RecordPages::readCells(m_db, batch.constData(), int(batch.size()), firstPage);
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, rows = std::move(batch), firstPage]() mutable {
                        deliverBatch(generation, std::move(rows), firstPage);
                    },
                    Qt::QueuedConnection);
            },
            rowSink, cancel.get());
        if (listExport)
            listExport->conclude(summary.opened && !summary.cancelled);
        QMetaObject::invokeMethod(
            this, [this, generation, summary, exporting] { finishBackground(generation, summary, exporting); },
            Qt::QueuedConnection);
    });
}

void RecordBrowser::deliverBatch(int generation, QList<qint64>&& ids, const QHash<qint64, ListedRecord>& firstPage)
{
    // Rows of a superseded refresh never join the rows of the current one.
    if (generation != m_generation)
        return;
    const bool first = m_view.model->rowCount() == 0;
    m_view.model->appendIds(std::move(ids));
    if (first && !firstPage.isEmpty())
        m_view.model->addPage(0, firstPage);
}

void RecordBrowser::finishBackground(int generation, const RecordReader::Summary& summary, bool exporting)
{
    m_running = false;
    if (generation == m_generation && !summary.cancelled)
        completeRefresh(summary, exporting);
    else if (exporting && m_export)
        m_export->finish(false);
    if (m_pending)
        startBackground();
}

void RecordBrowser::completeRefresh(const RecordReader::Summary& summary, bool exporting)
{
    if (!summary.opened) {
        // A walk that failed midway leaves no partial list behind.
        m_view.model->clear();
        m_prompts.error(m_view.dialogParent, QStringLiteral("提示"), QStringLiteral("记录集没打开！"));
    } else {
        m_view.rightStatus->setText(ListStatements::statisticsLine(summary.total, summary.arrived, summary.tracked));
    }
    if (exporting && m_export)
        m_export->finish(summary.opened);
    Q_EMIT refreshFinished();
}
