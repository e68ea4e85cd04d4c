#include "exchange/CsvExporter.h"

#include <QIODevice>
#include <QSaveFile>

#include "common/GbkCodec.h"
#include "common/PrivateFiles.h"
#include "common/RecordText.h"

namespace {

const QString crLf = QStringLiteral("\r\n");

// Whether a value needs more than a plain copy: a CR LF or a comma may be in
// it, or it may have to open as text. Most values need none of it.
bool needsCare(const QString& value)
{
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'\r')
            return true;
    }
    return CsvExporter::needsApostrophe(value);
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Digits with at most one decimal point among them, at least one digit.
bool isPlainNumber(QStringView text)
{
    bool digit = false;
    bool point = false;
    for (const QChar c : text) {
        if (isDigit(c)) {
            digit = true;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

bool isLeadingSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

}  // namespace

QString CsvExporter::headerLine()
{
    return QStringLiteral("月份,日期,星期,主体,邀约者,应聘者,电话号码,面试人,是否到岗,备注（未到岗原因）,录用跟踪");
}

QByteArray CsvExporter::headerBytes()
{
    return Gbk::encode(QString(headerLine() + crLf));
}

QString CsvExporter::joinToken()
{
    return QStringLiteral("<!zelkor!>");
}

QString CsvExporter::fieldText(const QString& value)
{
    CsvExporter exporter;
    exporter.appendField(value);
    return exporter.m_text;
}

bool CsvExporter::looksLikeFormula(QStringView field)
{
    qsizetype start = 0;
    while (start < field.size() && isLeadingSpace(field[start]))
        ++start;
    if (start == field.size())
        return false;
    const QChar first = field[start];
    if (first == u'=' || first == u'@')
        return true;
    if (first == u'+' || first == u'-')
        return !isPlainNumber(field.sliced(start + 1));
    return false;
}

bool CsvExporter::needsApostrophe(QStringView value)
{
    // A value that begins with an apostrophe gets a second one, so the import can
    // tell the export's apostrophe from one the value had: it takes one off only
    // where the rest would have been given one.
    return value.startsWith(u'\'') || looksLikeFormula(value);
}

QString CsvExporter::fieldValue(QStringView field)
{
    if (field.startsWith(u'\'') && needsApostrophe(field.sliced(1)))
        return field.sliced(1).toString();
    return field.toString();
}

void CsvExporter::appendField(const QString& value)
{
    if (!needsCare(value)) {
        m_text += value;
        return;
    }
    // A spreadsheet shows a field that begins with an apostrophe as the text after
    // it, so values from an imported file cannot run there (=HYPERLINK(...)). The
    // replacements below never change whether a value needs one: they touch no
    // leading sign, and a CR LF that becomes a space is a leading space either way.
    if (needsApostrophe(value))
        m_text += u'\'';
    // One pass for two replacements:
    // - a CR LF would end the line early: one space, as the format has it for the
    //   remark (the other values never hold one when typed into the editor);
    // - an ASCII comma would shift every later field of the line on import: the
    //   full-width comma.
    const qsizetype size = value.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = value[i];
        if (c == u'\r' && i + 1 < size && value[i + 1] == u'\n') {
            m_text += u' ';
            ++i;
        } else if (c == u',') {
            m_text += u'\uFF0C';
        } else {
            m_text += c;
        }
    }
}

void CsvExporter::addRecord(const Record& row)
{
    // The list's own month, date and weekday texts; they hold no sign that needs care.
    const QDate date = RecordText::readDay(row.addtime);
    m_text += RecordColumns::dateCellText(date, RecordColumns::Month);
    m_text += u',';
    m_text += RecordColumns::dateCellText(date, RecordColumns::Date);
    m_text += u',';
    m_text += RecordColumns::dateCellText(date, RecordColumns::Weekday);
    for (int f = 0; f < RecordTable::textCount; ++f) {
        m_text += u',';
        appendField(row[RecordTable::textField(f)]);
    }
    m_text += crLf;
    ++m_lineCount;
}

void CsvExporter::addCells(const QStringList& cells)
{
    for (int field = 0; field < fieldCount; ++field) {
        if (field > 0)
            m_text += u',';
        appendField(cells.value(field));
    }
    m_text += crLf;
    ++m_lineCount;
}

void CsvExporter::clear()
{
    m_text.clear();
    m_lineCount = 0;
}

QByteArray CsvExporter::lineBytes() const
{
    return Gbk::encode(m_text);
}

QString CsvExporter::takeLineText()
{
    m_lineCount = 0;
    return std::exchange(m_text, QString());
}

bool CsvExporter::writeTo(QIODevice& device, const QByteArray& bytes)
{
    return device.write(bytes) == bytes.size();
}

bool CsvExporter::writeFile(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!PrivateFiles::openForWriting(file))
        return false;
    if (!writeTo(file, bytes)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
