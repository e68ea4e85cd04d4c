#include "exchange/CsvExportStream.h"

#include <QIODevice>
#include <array>
#include <charconv>
#include <cstring>

#include "common/GbkCodec.h"
#include "common/RecordText.h"
#include "exchange/CsvExporter.h"
#include "records/RecordColumns.h"

namespace {

// The month and weekday texts of the list in GBK, by QDate's month (1-12) and
// day of the week (1-7, Monday first).
struct DateNames {
    std::array<QByteArray, 13> months;
    std::array<QByteArray, 8> weekdays;
};

const DateNames& dateNames()
{
    static const DateNames names = [] {
        DateNames n;
        for (int month = 1; month <= 12; ++month)
            n.months[size_t(month)] =
                Gbk::encode(RecordColumns::dateCellText(QDate(2024, month, 1), RecordColumns::Month));
        // 1 January 2024 was a Monday.
        for (int day = 1; day <= 7; ++day)
            n.weekdays[size_t(day)] =
                Gbk::encode(RecordColumns::dateCellText(QDate(2024, 1, day), RecordColumns::Weekday));
        return n;
    }();
    return names;
}

void appendTwoDigits(QByteArray& out, int n)
{
    out.append(char('0' + n / 10));
    out.append(char('0' + n % 10));
}

// U+FF0C in GBK.
constexpr char fullWidthComma[] = "\xA3\xAC";

bool isLeadingSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether CsvExporter puts an apostrophe in front of the value: it begins with
// one, or with a formula sign after leading spaces. The signs are ASCII, which
// UTF-8 never uses inside a longer character, so the bytes tell.
bool needsApostrophe(QByteArrayView value)
{
    if (value.isEmpty())
        return false;
    if (value.front() == '\'')
        return true;
    qsizetype start = 0;
    while (start < value.size() && isLeadingSpace(value[start]))
        ++start;
    if (start == value.size())
        return false;
    const char first = value[start];
    return first == '=' || first == '@' || first == '+' || first == '-';
}

}  // namespace

void CsvExportStream::begin(QIODevice* device)
{
    m_device = device;
    m_failed = device == nullptr;
    m_recordCount = 0;
    m_lastAddtime.clear();
    m_lastDateFields.clear();
    m_pending.clear();
    m_pending.reserve(chunkBytes + 4096);
    m_pending += CsvExporter::headerBytes();
}

void CsvExportStream::add(const StoredRecord& record)
{
    ++m_recordCount;
    if (m_failed)
        return;  // nothing of it could reach the file
    if (m_lastDateFields.isEmpty() || record.addtime != QByteArrayView(m_lastAddtime))
        updateDateFields(record.addtime);

    // The whole line written in place: room for every value twice over (an
    // ASCII comma becomes a two-byte full-width one), then cut to what it took.
    qsizetype room = m_lastDateFields.size() + 2;
    for (const QByteArrayView& value : record.fields)
        room += 1 + 2 * value.size();
    const qsizetype start = m_pending.size();
    m_pending.resize(start + room);
    char* out = m_pending.data() + start;
    std::memcpy(out, m_lastDateFields.constData(), size_t(m_lastDateFields.size()));
    out += m_lastDateFields.size();
    for (const QByteArrayView& value : record.fields) {
        *out++ = ',';
        out = writeField(out, value);
        if (!out)
            break;
    }
    if (out) {
        *out++ = '\r';
        *out++ = '\n';
        m_pending.truncate(out - m_pending.constData());
    } else {
        // A value for CsvExporter's own road: the line again, a field at a time.
        m_pending.truncate(start);
        m_pending += m_lastDateFields;
        for (const QByteArrayView& value : record.fields) {
            m_pending.append(',');
            appendField(value);
        }
        m_pending.append("\r\n", 2);
    }
    if (m_pending.size() >= chunkBytes)
        flush();
}

bool CsvExportStream::end()
{
    flush();
    m_device = nullptr;
    m_pending = QByteArray();
    return !m_failed;
}

void CsvExportStream::updateDateFields(QByteArrayView addtime)
{
    const QDate date = RecordText::readDayUtf8(addtime);
    m_lastAddtime.truncate(0);
    m_lastAddtime.append(addtime);
    m_lastDateFields.truncate(0);
    const DateNames& names = dateNames();
    // Month, storage date text and weekday, as the list shows them.
    m_lastDateFields += names.months[size_t(date.month())];
    m_lastDateFields.append(',');
    char year[12];
    const auto written = std::to_chars(std::begin(year), std::end(year), date.year());
    m_lastDateFields.append(year, written.ptr - year);
    m_lastDateFields.append('-');
    appendTwoDigits(m_lastDateFields, date.month());
    m_lastDateFields.append('-');
    appendTwoDigits(m_lastDateFields, date.day());
    m_lastDateFields.append(',');
    m_lastDateFields += names.weekdays[size_t(date.dayOfWeek())];
}

char* CsvExportStream::writeField(char* out, QByteArrayView value)
{
    if (needsApostrophe(value))
        return nullptr;
    const qsizetype size = value.size();
    // An empty or NULL value has no data pointer at all, which memchr must not be given.
    if (size == 0)
        return out;
    const char* const data = value.data();
    // Most values hold neither sign: one pass of the codec.
    if (!std::memchr(data, ',', size_t(size)) && !std::memchr(data, '\r', size_t(size)))
        return Gbk::writeUtf8(out, value);
    qsizetype from = 0;
    for (qsizetype i = 0; i < size && out; ++i) {
        const bool crLf = data[i] == '\r' && i + 1 < size && data[i + 1] == '\n';
        if (data[i] != ',' && !crLf)
            continue;
        out = Gbk::writeUtf8(out, value.sliced(from, i - from));
        if (!out)
            return nullptr;
        if (crLf) {
            *out++ = ' ';
            ++i;
        } else {
            *out++ = fullWidthComma[0];
            *out++ = fullWidthComma[1];
        }
        from = i + 1;
    }
    return out ? Gbk::writeUtf8(out, value.sliced(from)) : nullptr;
}

void CsvExportStream::appendField(QByteArrayView value)
{
    // A formula sign, a character the table lacks or bytes that are no UTF-8:
    // CsvExporter's own road, which the bytes of writeField() equal wherever
    // they apply.
    m_pending += Gbk::encode(CsvExporter::fieldText(QString::fromUtf8(value)));
}

void CsvExportStream::flush()
{
    if (!m_failed && !m_pending.isEmpty() && (!m_device || m_device->write(m_pending) != m_pending.size()))
        m_failed = true;
    m_pending.truncate(0);
}
