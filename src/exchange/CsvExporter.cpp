#include "exchange/CsvExporter.h"

#include <QIODevice>
#include <QSaveFile>

#include "store/GbkCodec.h"
#include "store/RecordText.h"

namespace {

const QString crLf = QStringLiteral("\r\n");

}  // namespace

QString CsvExporter::headerLine()
{
    return QStringLiteral("月份,日期,星期,主体,邀约者,应聘者,电话号码,面试人,是否到岗,备注（未到岗原因）,录用跟踪");
}

QString CsvExporter::joinToken()
{
    return QStringLiteral("<!zelkor!>");
}

void CsvExporter::appendField(QString value)
{
    // A CR LF would end the line early. For the remark it is the rule of the
    // format; the other values never hold one when typed into the editor.
    if (value.contains(crLf))
        value.replace(crLf, QStringLiteral(" "));
    // A comma would shift every later field of the line on import. Only a token
    // the value holds itself comes out as a comma, as the join rule has it.
    if (value.contains(u','))
        value.replace(u',', u'\uFF0C');
    // Joining with the token and replacing every token in the finished text gives
    // these same bytes: the token has no prefix that is also its suffix, so no
    // token can start inside a value and end inside the separator after it.
    if (value.contains(joinToken()))
        value.replace(joinToken(), QStringLiteral(","));
    m_text += value;
}

void CsvExporter::addRecord(const RecordRow& row)
{
    QStringList cells;
    cells.reserve(fieldCount);
    for (int column = RecordColumns::Month; column <= RecordColumns::Yngs; ++column)
        cells.append(RecordColumns::cellText(row, column));
    addCells(cells);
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

QByteArray CsvExporter::fileBytes() const
{
    QByteArray bytes = Gbk::encode(QString(headerLine() + crLf));
    bytes += Gbk::encode(m_text);
    return bytes;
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
