/*
 * Turns a preview's counters and failure reasons into the Chinese texts shown to the user.
 */
#include "exchange/ImportPreview.h"

#include "exchange/CsvExporter.h"

QString ImportPreview::summaryText() const
{
    // Failed additions and failed updates are shown as one number, added in 64 bits so that the
    // sum has room.
    return QStringLiteral("将添加%1个，更新%2个，失败%3个")
        .arg(counts.added)
        .arg(counts.updated)
        .arg(qint64(counts.addFailed) + counts.updateFailed);
}

QString ImportPreview::reasonText(Reason reason)
{
    switch (reason) {
        case Reason::FewFields:
            return QStringLiteral("字段不足%1个").arg(CsvExporter::fieldCount);
        case Reason::LineTooLong:
            // The division gives whole megabytes.
            return QStringLiteral("该行超过%1MB").arg(CsvImporter::maxLineBytes / (1024 * 1024));
        case Reason::CellTooLong:
            return QStringLiteral("单元格文字过长");
        case Reason::CountFailed:
            return QStringLiteral("无法读取该应聘者已有的信息");
        case Reason::NotStorable:
            return QStringLiteral("含有数据库无法保存的字符");
    }
    return {};
}
