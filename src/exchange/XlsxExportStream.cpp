#include "exchange/XlsxExportStream.h"

#include <QFile>
#include <xlsxwriter.h>

#include "common/BoundedQueue.h"
#include "common/RecordText.h"
#include "records/RecordColumns.h"
#include "store/ReplacementFile.h"

namespace {

static_assert(XlsxExportStream::columnCount == RecordColumns::Count - 1);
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

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool looksEscaped(QByteArrayView text, qsizetype i)
{
    return text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && isHexDigit(text[i + 2]) &&
           isHexDigit(text[i + 3]) && isHexDigit(text[i + 4]) && isHexDigit(text[i + 5]) && text[i + 6] == '_';
}

// The cell text of a stored value, appended to out in UTF-8: a CR LF, how
// records hold a line break, becomes the sheet's line break; bytes that are no
// UTF-8 become U+FFFD. The writer escapes characters XML cannot carry as
// _xHHHH_; a value that holds such a text itself gets its underscore escaped,
// or a reader would take it for one. Worked on the bytes as they come: a
// detour through UTF-16 and back cost more than the rest of the preparation.
void appendCellText(QByteArrayView value, QByteArray& out, QByteArray& scratch)
{
    if (!value.isValidUtf8()) {
        scratch = QString::fromUtf8(value).toUtf8();
        value = scratch;
    }
    if (!value.contains('\r') && !value.contains("_x")) {
        out.append(value);
        return;
    }
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
            continue;  // the LF that follows stays
        if (looksEscaped(value, i))
            out.append("_x005F_");
        else
            out.append(value[i]);
    }
}

// How many UTF-16 units valid UTF-8 makes: one for each character, two for one
// outside the Basic Multilingual Plane.
qsizetype utf16Length(QByteArrayView utf8)
{
    qsizetype units = 0;
    for (const char c : utf8) {
        const uchar b = uchar(c);
        units += (b & 0xC0) != 0x80;
        units += b >= 0xF0;
    }
    return units;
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
    m_nextRow = 1;  // row 0 holds the titles
    m_fitted = false;
    m_batch = {};
    m_widths.assign(columnCount, 0);
    m_lastAddtime.clear();
    m_writeFailed.store(false);
    if (path.isEmpty()) {
        fail(Result::WriteFailed);
        return;
    }
    // Owner-only for a new file (a replaced one keeps the mode its owner gave it)
    // before a byte of an applicant goes in.
    m_file = std::make_unique<ReplacementFile>(path);
    if (!m_file->isValid()) {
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
    // A cell cut would lose the value: the workbook is not written at all.
    if (!prepare(record.addtime, record.fields)) {
        fail(Result::TooLong);
        return;
    }
    if (!m_fitted) {
        if (m_batch.rows.size() == size_t(measuredRecords))
            fitColumns();
        return;
    }
    if (m_batch.rows.size() >= size_t(batchRows) || m_batch.bytes.size() >= 1024 * 1024)
        sendBatch();
}

bool XlsxExportStream::prepare(QByteArrayView addtime,
                               const std::array<QByteArrayView, StoredRecord::FieldCount>& fields)
{
    if (m_lastAddtime.isEmpty() || addtime != QByteArrayView(m_lastAddtime)) {
        m_lastAddtime = addtime.toByteArray();
        m_lastDate = RecordText::readDayUtf8(addtime);
        // Excel counts days from 1900; a record dated before keeps the date's text.
        const bool real = m_lastDate.year() >= 1900 && m_lastDate.year() <= 9999;
        m_lastDateText = real ? QByteArray()
                              : RecordColumns::dateCellText(m_lastDate, RecordColumns::Date).toUtf8();
        QByteArray& month = m_monthTexts[size_t(qBound(0, m_lastDate.month(), 12))];
        if (month.isEmpty())
            month = RecordColumns::dateCellText(m_lastDate, RecordColumns::Month).toUtf8();
        QByteArray& weekday = m_weekdayTexts[size_t(qBound(0, m_lastDate.dayOfWeek(), 7))];
        if (weekday.isNull())
            weekday = RecordColumns::dateCellText(m_lastDate, RecordColumns::Weekday).toUtf8();
    }
    Batch& batch = m_batch;
    PreparedRow row;
    row.row = m_nextRow++;
    row.at.fill(-1);
    const auto cell = [&batch, &row](int column, QByteArrayView text) {
        if (text.isEmpty())
            return;
        row.at[size_t(column)] = qint32(batch.bytes.size());
        batch.bytes.append(text).append('\0');
    };
    cell(RecordColumns::Month - 1, m_monthTexts[size_t(qBound(0, m_lastDate.month(), 12))]);
    if (m_lastDateText.isEmpty())
        row.date = m_lastDate;
    else
        cell(RecordColumns::Date - 1, m_lastDateText);
    cell(RecordColumns::Weekday - 1, m_weekdayTexts[size_t(qBound(0, m_lastDate.dayOfWeek(), 7))]);
    for (int field = 0; field < StoredRecord::FieldCount; ++field) {
        const qsizetype start = batch.bytes.size();
        appendCellText(fields[size_t(field)], batch.bytes, m_valueScratch);
        const qsizetype length = batch.bytes.size() - start;
        // UTF-8 takes at least a byte for each UTF-16 unit: only a long text is counted.
        if (length > maxCellChars && utf16Length(QByteArrayView(batch.bytes).sliced(start)) > maxCellChars)
            return false;
        if (length > 0) {
            row.at[size_t(RecordColumns::Zt - 1 + field)] = qint32(start);
            batch.bytes.append('\0');
        }
    }
    batch.rows.push_back(row);
    return true;
}

void XlsxExportStream::fitColumns()
{
    m_fitted = true;
    for (const PreparedRow& row : m_batch.rows) {
        for (int column = RecordColumns::Zt - 1; column < columnCount; ++column) {
            if (row.at[size_t(column)] >= 0) {
                int& width = m_widths[size_t(column)];
                width = qMax(width, displayWidth(QString::fromUtf8(m_batch.bytes.constData() + row.at[size_t(column)])));
            }
        }
    }
    m_widths[RecordColumns::Date - 1] = qMax(m_widths[RecordColumns::Date - 1], 10);
    for (int column = 0; column < columnCount; ++column) {
        const double width = qMin(m_widths[size_t(column)], maxWidth) + 2;
        // The remark keeps its line breaks: its column wraps.
        worksheet_set_column(m_sheet, lxw_col_t(column), lxw_col_t(column), width,
                             column + 1 == RecordColumns::Bs ? m_wrapFormat : nullptr);
    }
    for (int column = 0; column < columnCount; ++column) {
        const QByteArray title = RecordColumns::title(column + 1).toUtf8();
        if (worksheet_write_string(m_sheet, 0, lxw_col_t(column), title.constData(), nullptr) != LXW_NO_ERROR) {
            fail(Result::WriteFailed);
            return;
        }
    }
    // From here on only the sheet's thread touches the workbook, until it ends.
    m_batches = std::make_unique<BoundedQueue<Batch>>(batchesHeld);
    m_writer = std::thread([this] { writeBatches(); });
    sendBatch();
}

void XlsxExportStream::sendBatch()
{
    if (m_batch.rows.empty())
        return;
    if (!m_batches->put(std::exchange(m_batch, {})))
        fail(Result::WriteFailed);  // the sheet's thread met an error
}

void XlsxExportStream::writeBatches()
{
    while (std::optional<Batch> batch = m_batches->take()) {
        if (!writeBatch(*batch)) {
            m_writeFailed.store(true);
            m_batches->close();
            return;
        }
    }
}

bool XlsxExportStream::writeBatch(const Batch& batch)
{
    for (const PreparedRow& row : batch.rows) {
        for (int column = 0; column < columnCount; ++column) {
            lxw_error error = LXW_NO_ERROR;
            if (column == RecordColumns::Date - 1 && row.date.isValid()) {
                lxw_datetime date = {row.date.year(), row.date.month(), row.date.day(), 0, 0, 0};
                error = worksheet_write_datetime(m_sheet, row.row, lxw_col_t(column), &date, m_dateFormat);
            } else if (row.at[size_t(column)] >= 0) {
                error = worksheet_write_string(m_sheet, row.row, lxw_col_t(column),
                                               batch.bytes.constData() + row.at[size_t(column)], nullptr);
            }
            if (error != LXW_NO_ERROR)
                return false;
        }
    }
    return true;
}

bool XlsxExportStream::stopWriter(bool drain)
{
    if (!m_writer.joinable())
        return !m_writeFailed.load();
    if (drain)
        m_batches->finish();
    else
        m_batches->close();
    m_writer.join();
    m_batches.reset();
    return !m_writeFailed.load();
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
    if (m_sheet && m_fitted)
        sendBatch();
    if (!stopWriter(true) && m_result == Result::Written)
        m_result = Result::WriteFailed;
    if (!m_workbook || m_result != Result::Written) {
        abandon();
        return m_result == Result::Written ? Result::WriteFailed : m_result;
    }
    const lxw_error closed = workbook_close(std::exchange(m_workbook, nullptr));
    m_sheet = nullptr;
    const bool written = closed == LXW_NO_ERROR && m_file->replaceTarget();
    m_file.reset();
    return written ? Result::Written : Result::WriteFailed;
}

void XlsxExportStream::abandon()
{
    stopWriter(false);
    if (m_workbook) {
        // Closing is the writer's only way to let go of its memory and temporary
        // files; what it writes goes to the replacement file, removed below.
        workbook_close(std::exchange(m_workbook, nullptr));
    }
    m_sheet = nullptr;
    m_batch = {};
    m_file.reset();
}
