#include "exchange/CsvImporter.h"

#include <QMutexLocker>

#include "exchange/CsvExporter.h"
#include "store/GbkCodec.h"
#include "store/RecordStatements.h"
#include "store/RecordText.h"
#include "store/RecordWriteLock.h"
#include "store/SqliteDB.h"

namespace {

const QString crLf = QStringLiteral("\r\n");

QString flagText(QStringView field)
{
    return RecordText::yesNoText(RecordText::isYes(field));
}

// The storage date text of the date a field names. A field that names no date
// gives nothing: the reading yields 100-01-01 for it, which no real record has.
std::optional<QString> storageDate(const QString& field)
{
    const QDate date = RecordText::readDate(field).date();
    if (date == RecordText::invalidDate())
        return std::nullopt;
    return RecordText::storageDateText(date);
}

}  // namespace

QString CsvImporter::Counts::statusText() const
{
    return QStringLiteral("【导入CSV】添加成功：%1个，失败：%2个。更新成功：%3个，失败：%4个。")
        .arg(added)
        .arg(addFailed)
        .arg(updated)
        .arg(updateFailed);
}

std::optional<QString> CsvImporter::exportedText(QByteArrayView bytes)
{
    QString text = Gbk::decode(bytes);
    if (!text.contains(CsvExporter::headerLine() + crLf))
        return std::nullopt;
    return text;
}

QStringList CsvImporter::dataLines(const QString& text)
{
    QStringList lines = text.split(crLf);
    // The piece after the last CR LF is no line when it is empty.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    if (!lines.isEmpty())
        lines.removeFirst();
    lines.removeIf([](const QString& line) { return !line.contains(u','); });
    return lines;
}

std::optional<CsvImporter::Line> CsvImporter::parseLine(QStringView line)
{
    // Splitting at every comma gives the fields of the line; an empty last field
    // still counts, so a line of eleven fields with field 11 empty has eleven.
    const QList<QStringView> fields = line.split(u',');
    if (fields.size() < CsvExporter::fieldCount)
        return std::nullopt;
    Line parsed;
    parsed.date = fields[1].toString();
    parsed.zt = fields[3].toString();
    parsed.yys = fields[4].toString();
    parsed.yps = fields[5].toString();
    parsed.tel = fields[6].toString();
    parsed.msr = fields[7].toString();
    parsed.yndg = flagText(fields[8]);
    parsed.bs = fields[9].toString();
    parsed.yngs = flagText(fields[10]);
    return parsed;
}

bool CsvImporter::add(const Line& line)
{
    const QString addtime = storageDate(line.date).value_or(RecordText::storageDateText(RecordText::invalidDate()));
    return RecordStatements::insertRecord(
        m_db, {addtime, line.zt, line.yys, line.yps, line.tel, line.msr, line.yndg, line.bs, line.yngs});
}

bool CsvImporter::update(const Line& line)
{
    // A date is stored in its storage form here too, or the record would drop out
    // of the date-range search and the date sort; only a field that names no date
    // is kept as written.
    const QString addtime = storageDate(line.date).value_or(line.date);
    return m_db.execute(QStringLiteral("update main_qvzt_com set addtime = ?, zt = ?, yys = ?, msr = ?, yndg = ?, "
                                       "bs = ?, yngs = ? where yps = ? and tel = ?"),
                        {addtime, line.zt, line.yys, line.msr, line.yndg, line.bs, line.yngs, line.yps, line.tel});
}

void CsvImporter::apply(const std::optional<Line>& line)
{
    // A line cut short would be read past its last field.
    if (!line) {
        ++m_counts.addFailed;
        return;
    }

    // The count and the write belong together: another writer adding the same
    // applicant in between would make two records of one applicant.
    QMutexLocker lock(&RecordWriteLock::mutex());
    // A count that cannot run finds nothing, and the line is added. A count that
    // broke off part-way may have missed the applicant: adding would make a second
    // record of it, so the line fails instead.
    const int matching = RecordStatements::countApplicant(m_db, line->yps, line->tel);

    if (matching == RecordStatements::countFailed) {
        ++m_counts.addFailed;
    } else if (matching == 0) {
        if (add(*line))
            ++m_counts.added;
        else
            ++m_counts.addFailed;
    } else {
        if (update(*line))
            ++m_counts.updated;
        else
            ++m_counts.updateFailed;
    }
}

CsvImporter::Result CsvImporter::run(QByteArrayView bytes, const std::function<void(const Counts&)>& afterLine,
                                     const std::atomic_bool* stop)
{
    m_counts = Counts();
    const std::optional<QString> text = exportedText(bytes);
    if (!text)
        return Result::NotExported;

    const QStringList lines = dataLines(*text);
    for (const QString& line : lines) {
        if (stop && stop->load(std::memory_order_relaxed))
            return Result::Stopped;
        apply(parseLine(line));
        if (afterLine)
            afterLine(m_counts);
    }
    return Result::Applied;
}
