#include "exchange/PersonWorkbook.h"

#include <xlsxwriter.h>
#include <QFile>

#include "common/PrivateFiles.h"
#include "records/RecordColumns.h"
#include "store/ReplacementFile.h"

namespace PersonWorkbook {

namespace {

// One sheet written row by row; the first failure stops every later write.
class Sheet {
public:
    Sheet(lxw_workbook* book, const char* name, const QStringList& titles, lxw_format* titleFormat)
        : m_sheet(workbook_add_worksheet(book, name))
    {
        m_ok = m_sheet != nullptr;
        for (qsizetype column = 0; column < titles.size(); ++column)
            text(int(column), titles[column], titleFormat);
        if (m_ok)
            worksheet_freeze_panes(m_sheet, 1, 0);
        m_row = 1;
    }

    void text(int column, const QString& value, lxw_format* format = nullptr)
    {
        if (value.isEmpty() || !m_ok)
            return;
        const QByteArray utf8 = value.left(32767).toUtf8();
        m_ok = worksheet_write_string(m_sheet, m_row, lxw_col_t(column), utf8.constData(), format) == LXW_NO_ERROR;
    }
    void number(int column, qint64 value)
    {
        if (m_ok)
            m_ok = worksheet_write_number(m_sheet, m_row, lxw_col_t(column), double(value), nullptr) == LXW_NO_ERROR;
    }
    void widths(const QList<double>& widths)
    {
        for (qsizetype column = 0; m_ok && column < widths.size(); ++column)
            worksheet_set_column(m_sheet, lxw_col_t(column), lxw_col_t(column), widths[column], nullptr);
    }
    void nextRow() { ++m_row; }
    bool ok() const { return m_ok; }

private:
    lxw_worksheet* m_sheet = nullptr;
    lxw_row_t m_row = 0;
    bool m_ok = false;
};

void writeRecord(Sheet& sheet, const QString& place, const Record& record, const QString& deletedAt = {},
                 const QString& deletedBy = {})
{
    sheet.text(0, place);
    sheet.number(1, record.id);
    for (int field = 0; field < RecordTable::FieldCount; ++field)
        sheet.text(2 + field, record[RecordTable::Field(field)]);
    sheet.text(2 + RecordTable::FieldCount, deletedAt);
    sheet.text(3 + RecordTable::FieldCount, deletedBy);
    sheet.nextRow();
}

void writeHistory(Sheet& sheet, qint64 record, const QList<RecordHistory::Line>& lines)
{
    for (const RecordHistory::Line& line : lines) {
        sheet.number(0, record);
        sheet.text(1, line.at);
        sheet.text(2, line.who);
        sheet.text(3, line.how);
        sheet.text(4, RecordHistory::fieldTitle(line.field));
        sheet.text(5, line.old);
        sheet.text(6, line.now);
        sheet.nextRow();
    }
}

}  // namespace

QStringList recordTitles()
{
    QStringList titles{QStringLiteral("位置"), QStringLiteral("编号")};
    for (int field = 0; field < RecordTable::FieldCount; ++field)
        titles << RecordColumns::title(RecordColumns::columnOf(RecordTable::Field(field)));
    titles << QStringLiteral("删除时间") << QStringLiteral("删除者");
    return titles;
}

QStringList historyTitles()
{
    return {QStringLiteral("编号"), QStringLiteral("时间"), QStringLiteral("操作者"), QStringLiteral("操作"),
            QStringLiteral("字段"), QStringLiteral("原值"),  QStringLiteral("新值")};
}

bool write(const QString& path, const PersonRecords::Found& found)
{
    if (path.isEmpty() || !found.ok)
        return false;
    ReplacementFile file(path);
    if (!file.isValid())
        return false;
    lxw_workbook* book = workbook_new(QFile::encodeName(file.path()).constData());
    if (!book)
        return false;
    lxw_format* titleFormat = workbook_add_format(book);
    format_set_bold(titleFormat);

    Sheet records(book, "记录", recordTitles(), titleFormat);
    records.widths({10, 8, 16, 12, 10, 10, 16, 10, 8, 30, 8, 20, 10});
    for (const Record& record : found.records)
        writeRecord(records, QStringLiteral("记录"), record);
    for (const RecycleBin::Entry& entry : found.binEntries)
        writeRecord(records, QStringLiteral("回收站"), entry.record, entry.deletedAt, entry.deletedBy);

    Sheet history(book, "修改历史", historyTitles(), titleFormat);
    history.widths({8, 20, 12, 12, 16, 24, 24});
    for (const Record& record : found.records)
        writeHistory(history, record.id, found.history.value(record.id));
    for (const RecycleBin::Entry& entry : found.binEntries)
        writeHistory(history, entry.record.id, found.binHistory.value(entry.change));

    const bool written = records.ok() && history.ok();
    const bool closed = workbook_close(book) == LXW_NO_ERROR;
    // Owner-only whatever file it replaces: it holds one person's data whole.
    return written && closed && QFile::setPermissions(file.path(), PrivateFiles::filePermissions) &&
           file.replaceTarget();
}

}  // namespace PersonWorkbook
