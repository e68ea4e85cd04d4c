/*
 * Builds CSV lines on the caller's thread and encodes them to GBK on one worker; fileBytes()
 * waits, then joins the parts in record order behind the header.
 */
#include "exchange/CsvExportBatches.h"

#include "store/GbkCodec.h"

CsvExportBatches::CsvExportBatches()
{
    m_pool.setMaxThreadCount(1);
}

CsvExportBatches::~CsvExportBatches()
{
    m_pool.waitForDone();
}

void CsvExportBatches::add(const RecordRow& row)
{
    m_pending.addRecord(row);
    ++m_recordCount;
    if (m_pending.lineCount() >= batchRecords)
        submitPending();
}

void CsvExportBatches::submitPending()
{
    if (m_pending.lineCount() == 0)
        return;
    // Shared with the task, so m_parts may grow while the bytes are written.
    auto part = std::make_shared<QByteArray>();
    m_parts.push_back(part);
    m_pool.start([part, text = m_pending.takeLineText()] { *part = Gbk::encode(text); });
}

QByteArray CsvExportBatches::fileBytes()
{
    // Sends the short last batch: 9000 records make 4000, 4000 and 1000.
    submitPending();
    m_pool.waitForDone();
    QByteArray bytes = CsvExporter::headerBytes();
    qsizetype size = bytes.size();
    for (const auto& part : m_parts)
        size += part->size();
    bytes.reserve(size);
    for (const auto& part : m_parts)
        bytes += *part;
    return bytes;
}

void CsvExportBatches::clear()
{
    m_pool.waitForDone();
    m_pending.clear();
    m_parts.clear();
    m_recordCount = 0;
}
