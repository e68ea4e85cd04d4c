#include "exchange/CsvExporter.h"

#include <QIODevice>
#include <QSaveFile>

#include "store/GbkCodec.h"

namespace {

const QString crLf = QStringLiteral("\r\n");

// Whether a value needs more than a plain copy: a CR LF, a comma or a join
// token may be in it. Most values hold none of the three signs.
bool needsCare(const QString& value)
{
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'\r' || u == u'<')
            return true;
    }
    return false;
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

void CsvExporter::appendField(const QString& value)
{
    if (!needsCare(value)) {
        m_text += value;
        return;
    }
    // One pass that gives the bytes of three replacements made one after another:
    // - a CR LF would end the line early: one space, as the format has it for the
    //   remark (the other values never hold one when typed into the editor);
    // - an ASCII comma would shift every later field of the line on import: the
    //   full-width comma;
    // - a join token the value holds itself: a comma, as joining with the token
    //   and replacing every token in the finished text would make it. No token
    //   can start inside a value and end in the separator after it, since no
    //   prefix of the token is also its suffix; nor can the first two steps make
    //   or break one, since the token holds no comma, CR LF or space.
    const QString token = joinToken();
    const qsizetype size = value.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = value[i];
        if (c == u'\r' && i + 1 < size && value[i + 1] == u'\n') {
            m_text += u' ';
            ++i;
        } else if (c == u',') {
            m_text += u'\uFF0C';
        } else if (c == u'<' && QStringView(value).sliced(i).startsWith(token)) {
            m_text += u',';
            i += token.size() - 1;
        } else {
            m_text += c;
        }
    }
}

void CsvExporter::addRecord(const RecordRow& row)
{
    // The list's own month, date and weekday texts; they hold no sign that needs care.
    m_text += RecordColumns::dateCellText(row.date, RecordColumns::Month);
    m_text += u',';
    m_text += RecordColumns::dateCellText(row.date, RecordColumns::Date);
    m_text += u',';
    m_text += RecordColumns::dateCellText(row.date, RecordColumns::Weekday);
    for (const QString* value : {&row.zt, &row.yys, &row.yps, &row.tel, &row.msr, &row.yndg, &row.bs, &row.yngs}) {
        m_text += u',';
        appendField(*value);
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
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!writeTo(file, bytes)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
