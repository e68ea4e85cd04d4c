#include "exchange/XlsxExportStream.h"

#include <QFile>
#include <xlsxwriter.h>

#include "browser/RecordColumns.h"
#include "common/RecordText.h"
#include "store/ReplacementFile.h"

namespace {

constexpr int columnCount = RecordColumns::Count - 1;  // the list's columns 1 to 11
constexpr int maxWidth = 60;

// How many widths of a digit the text takes at most on one of its lines: East
// Asian characters take two.
int displayWidth(QStringView text)
{
    int widest = 0;
    int width = 0;
    for (const QChar c : text) {
        if (c == u'\n') {
            widest = qMax(widest, width);
            width = 0;
        } else {
            width += c.unicode() >= 0x1100 ? 2 : 1;
        }
    }
    return qMax(widest, width);
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// The cell text of a stored value: a CR LF, how records hold a line break,
// becomes the sheet's line break; bytes that are no UTF-8 become U+FFFD. The
// writer escapes characters XML cannot carry as _xHHHH_; a value that holds such
// a text itself gets its underscore escaped, or a reader would take it for one.
QString cellText(QByteArrayView utf8)
{
    QString text = QString::fromUtf8(utf8);
    if (text.contains(u'\r'))
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!text.contains(QStringLiteral("_x")))
        return text;
    QString escaped;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool looksEscaped = text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' &&
                                  isHexDigit(text[i + 2]) && isHexDigit(text[i + 3]) && isHexDigit(text[i + 4]) &&
                                  isHexDigit(text[i + 5]) && text[i + 6] == u'_';
        escaped += looksEscaped ? QStringLiteral("_x005F_") : QString(text[i]);
    }
    return escaped;
}

}  // namespace

XlsxExportStream::XlsxExportStream() = default;

XlsxExportStream::~XlsxExportStream()
{
    abandon();
}

void XlsxExportStream::begin(const QString& path)
{
    abandon();
    m_result = Result::Written;
    m_recordCount = 0;
    m_nextRow = 0;
    m_fitted = false;
    m_held.clear();
    m_widths.assign(columnCount, 0);
    m_lastAddtime.clear();
    if (path.isEmpty()) {
        fail(Result::WriteFailed);
        return;
    }
    m_file = std::make_unique<ReplacementFile>(path);
    // Owner-only before a byte of an applicant goes in.
    if (!m_file->isValid() ||
        !QFile::setPermissions(m_file->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        fail(Result::WriteFailed);
        return;
    }
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;  // a row at a time, whatever the size of the view
    options.use_zip64 = LXW_TRUE;        // a view of millions of records passes 4 GB unpacked
    m_workbook = workbook_new_opt(QFile::encodeName(m_file->path()).constData(), &options);
    m_sheet = m_workbook ? workbook_add_worksheet(m_workbook, nullptr) : nullptr;
    if (!m_sheet) {
        fail(Result::WriteFailed);
        return;
    }
    m_dateFormat = workbook_add_format(m_workbook);
    format_set_num_format(m_dateFormat, "yyyy-mm-dd");
    m_wrapFormat = workbook_add_format(m_workbook);
    format_set_text_wrap(m_wrapFormat);
    format_set_align(m_wrapFormat, LXW_ALIGN_VERTICAL_TOP);
    worksheet_freeze_panes(m_sheet, 1, 0);
    for (int column = 0; column < columnCount; ++column)
        m_widths[size_t(column)] = displayWidth(RecordColumns::title(column + 1));
}

void XlsxExportStream::add(const StoredRecord& record)
{
    ++m_recordCount;
    if (!m_sheet)
        return;
    if (m_fitted) {
        writeRecord(record.addtime, record.fields);
        return;
    }
    HeldRecord held;
    held.addtime = record.addtime.toByteArray();
    for (const QByteArrayView& value : record.fields)
        held.fields.push_back(value.toByteArray());
    m_held.push_back(std::move(held));
    if (m_held.size() == size_t(measuredRecords))
        fitColumns();
}

void XlsxExportStream::fitColumns()
{
    m_fitted = true;
    for (const HeldRecord& held : m_held) {
        for (int field = 0; field < StoredRecord::FieldCount; ++field) {
            int& width = m_widths[size_t(RecordColumns::Zt - 1 + field)];
            width = qMax(width, displayWidth(cellText(held.fields[size_t(field)])));
        }
    }
    m_widths[RecordColumns::Date - 1] = qMax(m_widths[RecordColumns::Date - 1], 10);
    for (int column = 0; column < columnCount; ++column) {
        const double width = qMin(m_widths[size_t(column)], maxWidth) + 2;
        // The remark keeps its line breaks: its column wraps.
        worksheet_set_column(m_sheet, lxw_col_t(column), lxw_col_t(column), width,
                             column + 1 == RecordColumns::Bs ? m_wrapFormat : nullptr);
    }
    for (int column = 0; column < columnCount; ++column)
        writeText(0, column, RecordColumns::title(column + 1));
    m_nextRow = 1;

    const std::vector<HeldRecord> held = std::exchange(m_held, {});
    for (const HeldRecord& record : held) {
        std::array<QByteArrayView, StoredRecord::FieldCount> fields;
        for (int field = 0; field < StoredRecord::FieldCount; ++field)
            fields[size_t(field)] = record.fields[size_t(field)];
        writeRecord(record.addtime, fields);
    }
}

void XlsxExportStream::writeRecord(QByteArrayView addtime,
                                   const std::array<QByteArrayView, StoredRecord::FieldCount>& fields)
{
    if (!m_sheet)
        return;
    const lxw_row_t row = m_nextRow++;
    if (m_lastAddtime.isEmpty() || addtime != QByteArrayView(m_lastAddtime)) {
        m_lastAddtime = addtime.toByteArray();
        m_lastDate = RecordText::readDayUtf8(addtime);
    }
    writeText(row, RecordColumns::Month - 1, RecordColumns::dateCellText(m_lastDate, RecordColumns::Month));
    // Excel counts days from 1900; a record dated before keeps the date's text.
    if (m_lastDate.year() >= 1900 && m_lastDate.year() <= 9999) {
        lxw_datetime date = {m_lastDate.year(), m_lastDate.month(), m_lastDate.day(), 0, 0, 0};
        if (worksheet_write_datetime(m_sheet, row, RecordColumns::Date - 1, &date, m_dateFormat) != LXW_NO_ERROR)
            fail(Result::WriteFailed);
    } else {
        writeText(row, RecordColumns::Date - 1, RecordColumns::dateCellText(m_lastDate, RecordColumns::Date));
    }
    writeText(row, RecordColumns::Weekday - 1, RecordColumns::dateCellText(m_lastDate, RecordColumns::Weekday));
    for (int field = 0; field < StoredRecord::FieldCount; ++field)
        writeText(row, RecordColumns::Zt - 1 + field, cellText(fields[size_t(field)]));
}

void XlsxExportStream::writeText(lxw_row_t row, int column, const QString& text)
{
    if (!m_sheet || text.isEmpty())
        return;
    // A cell holds so many characters and no more; cut, the value would be lost.
    if (text.size() > maxCellChars) {
        fail(Result::TooLong);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    if (worksheet_write_string(m_sheet, row, lxw_col_t(column), utf8.constData(), nullptr) != LXW_NO_ERROR)
        fail(Result::WriteFailed);
}

void XlsxExportStream::fail(Result result)
{
    if (m_result == Result::Written)
        m_result = result;
    abandon();
}

XlsxExportStream::Result XlsxExportStream::end()
{
    if (m_sheet && !m_fitted)
        fitColumns();
    if (!m_workbook) {
        abandon();
        return m_result == Result::Written ? Result::WriteFailed : m_result;
    }
    const lxw_error closed = workbook_close(std::exchange(m_workbook, nullptr));
    m_sheet = nullptr;
    const bool written = closed == LXW_NO_ERROR && m_result == Result::Written && m_file->replaceTarget();
    m_file.reset();
    return written ? Result::Written : (m_result == Result::Written ? Result::WriteFailed : m_result);
}

void XlsxExportStream::abandon()
{
    if (m_workbook) {
        // Closing is the writer's only way to let go of its memory and temporary
        // files; what it writes goes to the replacement file, removed below.
        workbook_close(std::exchange(m_workbook, nullptr));
    }
    m_sheet = nullptr;
    m_held.clear();
    m_file.reset();
}
