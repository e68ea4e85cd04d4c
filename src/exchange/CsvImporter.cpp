#include "exchange/CsvImporter.h"

#include <array>
#include <optional>

#include <QBuffer>

#include "common/GbkCodec.h"
#include "common/RecordText.h"
#include "exchange/CsvExporter.h"
#include "exchange/CsvLineReader.h"
#include "exchange/ImportJournal.h"
#include "exchange/ImportRehearsal.h"
#include "store/ChangeCommand.h"
#include "store/RecordStatements.h"
#include "store/RecordStore.h"
#include "store/StoreCommand.h"

namespace {

QString flagText(QStringView field)
{
    return RecordText::yesNoText(RecordText::isYes(CsvExporter::fieldValue(field)));
}

// The storage date text of the date a field names. A field that names no date
// gives nothing: the reading yields 100-01-01 for it, which no real record has.
std::optional<QString> storageDate(const QString& field)
{
    // The day alone: a date with its time of day would look up the time zone for
    // every line.
    const QDate date = RecordText::readDay(field);
    if (date == RecordText::invalidDate())
        return std::nullopt;
    return RecordText::storageDateText(date);
}

// What a line's write leaves in a record, for the journal.
ImportJournal::Values written(const CsvImporter::Line& line, const QString& addtime)
{
    return {{addtime, line.zt, line.yys, line.yps, line.tel, line.msr, line.yndg, line.bs, line.yngs}};
}

}  // namespace

QString CsvImporter::Counts::statusText() const
{
    return textUnder(QStringLiteral("【导入CSV】"));
}

QString CsvImporter::Counts::workbookStatusText() const
{
    return textUnder(QStringLiteral("【导入Excel】"));
}

QString CsvImporter::Counts::textUnder(const QString& tag) const
{
    return tag + QStringLiteral("添加成功：%1个，失败：%2个。更新成功：%3个，失败：%4个。")
                     .arg(added)
                     .arg(addFailed)
                     .arg(updated)
                     .arg(updateFailed);
}

QString CsvImporter::notExportedText()
{
    return QStringLiteral("请打开从本软件导出的信息表！");
}

bool CsvImporter::isHeaderLine(QByteArrayView firstLine)
{
    static const QByteArray header = Gbk::encode(CsvExporter::headerLine());
    return firstLine.endsWith(header);
}

bool CsvImporter::isDataLine(QStringView line)
{
    return line.contains(u',');
}

std::optional<CsvImporter::Line> CsvImporter::parseLine(QStringView line)
{
    // Splitting at every comma gives the fields of the line; an empty last field
    // still counts, so a line of eleven fields with field 11 empty has eleven.
    // Only the first eleven are read, so they are cut out in place, without a
    // list for every line.
    std::array<QStringView, CsvExporter::fieldCount> fields;
    size_t found = 0;
    for (qsizetype start = 0; found < fields.size();) {
        const qsizetype comma = line.indexOf(u',', start);
        if (comma < 0) {
            fields[found++] = line.sliced(start);
            break;
        }
        fields[found++] = line.sliced(start, comma - start);
        start = comma + 1;
    }
    if (found < fields.size())
        return std::nullopt;
    // A value the export wrote with an apostrophe in front, so that a spreadsheet
    // shows it as text, is read without it.
    Line parsed;
    parsed.addtime = CsvExporter::fieldValue(fields[1]);
    parsed.zt = CsvExporter::fieldValue(fields[3]);
    parsed.yys = CsvExporter::fieldValue(fields[4]);
    parsed.yps = CsvExporter::fieldValue(fields[5]);
    parsed.tel = CsvExporter::fieldValue(fields[6]);
    parsed.msr = CsvExporter::fieldValue(fields[7]);
    parsed.yndg = flagText(fields[8]);
    parsed.bs = CsvExporter::fieldValue(fields[9]);
    parsed.yngs = flagText(fields[10]);
    return parsed;
}

CsvImporter::Step CsvImporter::decide(const std::optional<Line>& line, int matching)
{
    // A line cut short would be read past its last field. A count that broke off
    // part-way may have missed the applicant: adding would make a second record
    // of it, so the line fails instead. A count that cannot run finds nothing.
    if (!line || matching == RecordStatements::countFailed)
        return Step::Fail;
    return matching == 0 ? Step::Add : Step::Update;
}

void CsvImporter::count(Outcome outcome, Counts& counts)
{
    switch (outcome) {
        case Outcome::Added:
            ++counts.added;
            break;
        case Outcome::AddFailed:
            ++counts.addFailed;
            break;
        case Outcome::Updated:
            ++counts.updated;
            break;
        case Outcome::UpdateFailed:
            ++counts.updateFailed;
            break;
    }
}

QString CsvImporter::addedDate(const Line& line)
{
    return storageDate(line.addtime).value_or(RecordText::storageDateText(RecordText::invalidDate()));
}

QString CsvImporter::updatedDate(const Line& line)
{
    // A date is stored in its storage form here too, or the record would drop out
    // of the date-range search and the date sort; only a field that names no date
    // is kept as written.
    return storageDate(line.addtime).value_or(line.addtime);
}

bool CsvImporter::add(const Line& line)
{
    Record added = line;
    added.addtime = addedDate(line);
    return RecordStatements::insertRecord(m_db, added.values());
}

bool CsvImporter::update(const Line& line)
{
    static const QString sql = QStringLiteral("update ") + RecordTable::table() + QStringLiteral(" set ") +
                               RecordTable::joined(updatedFields, QLatin1StringView(" = ?")) +
                               QStringLiteral(" where ") + RecordTable::applicantCondition();
    const QString addtime = updatedDate(line);
    return m_db.execute(sql, {addtime, line.zt, line.yys, line.msr, line.yndg, line.bs, line.yngs, line.yps, line.tel});
}

bool CsvImporter::apply(const std::optional<Line>& line)
{
    return apply(line, 0, FailReason::FewFields);
}

bool CsvImporter::apply(const std::optional<Line>& line, qint64 place, FailReason incomplete)
{
    if (m_rehearsal) {
        count(m_rehearsal->rehearse(place, line, incomplete), m_counts);
        return true;
    }
    bool writeFailed = false;
    const bool reached = applyCounting(line, m_counts, &writeFailed);
    // Outside a group the line's write was committed, or not kept, by now.
    if (m_journal && writeFailed)
        m_journal->dropPending();
    else if (m_journal)
        m_journal->keepPending();
    return reached;
}

bool CsvImporter::applyCounting(const std::optional<Line>& line, Counts& counts, bool* writeFailed)
{
    *writeFailed = false;
    if (decide(line, 0) == Step::Fail) {
        count(Outcome::AddFailed, counts);
        return true;
    }

    // The count and the write belong together: another writer adding the same
    // applicant in between would make two records of one applicant.
    Outcome result = Outcome::AddFailed;
    // The line's count goes out with its lock, and the command with them.
    const ChangeCommand::Scope command(ChangeCommand::import);
    const bool kept = m_db.withApplicantLocked(line->yps, line->tel, [&] {
        // With a journal its reading of the applicant's records is the count.
        const Step step = decide(line, m_journal ? m_journal->before(m_db, line->yps, line->tel)
                                                 : RecordStatements::countApplicant(m_db, line->yps, line->tel));
        if (step == Step::Fail)
            return false;
        if (step == Step::Add)
            result = add(*line) ? Outcome::Added : Outcome::AddFailed;
        else
            result = update(*line) ? Outcome::Updated : Outcome::UpdateFailed;
        if (m_journal && result == Outcome::Added)
            m_journal->added(m_db, written(*line, addedDate(*line)));
        if (m_journal && result == Outcome::Updated)
            m_journal->updated(written(*line, updatedDate(*line)));
        return result == Outcome::Added || result == Outcome::Updated;
    });
    // A write that could not be committed is no write: only kept lines count.
    if (!kept && result == Outcome::Added)
        result = Outcome::AddFailed;
    if (!kept && result == Outcome::Updated)
        result = Outcome::UpdateFailed;
    count(result, counts);
    *writeFailed = !kept;
    return kept || !m_db.connectionLost();
}

bool CsvImporter::applyInGroup(std::optional<Line> line, qsizetype size, qint64 bytesDone, const AfterLine& afterLine)
{
    if (m_group.empty()) {
        m_groupCounts = m_counts;
        m_groupBytes = 0;
        m_groupTimer.start();
    }
    // A line cut short fails without a write and spoils nothing; after a failed
    // write the group ends here, since on the team's server it is spoiled.
    bool writeFailed = false;
    applyCounting(line, m_groupCounts, &writeFailed);
    m_group.push_back({std::move(line), bytesDone});
    m_groupBytes += size;
    if (!writeFailed && m_group.size() < size_t(groupLines) && m_groupBytes < groupBytes &&
        !m_groupTimer.hasExpired(groupMilliseconds))
        return true;
    return endGroup(afterLine);
}

bool CsvImporter::endGroup(const AfterLine& afterLine)
{
    if (m_group.empty())
        return true;
    const std::vector<Pending> group = std::exchange(m_group, {});
    if (m_db.endGroup()) {
        if (m_journal)
            m_journal->keepPending();
        m_counts = m_groupCounts;
        m_bytesDone = group.back().bytesDone;
        if (afterLine)
            afterLine(m_counts);
        return true;
    }
    // Nothing of the group was kept: one of its lines failed on the team's
    // server, it lost a deadlock to a colleague's import, the server went, or the
    // embedded file's engine rolled it back. Its lines are applied again one by
    // one, each committed by itself, so the counts are those of a run without
    // groups and a failing line fails alone.
    if (m_journal)
        m_journal->dropPending();
    for (const Pending& pending : group) {
        m_bytesDone = pending.bytesDone;
        const bool reached = apply(pending.line);
        if (afterLine)
            afterLine(m_counts);
        if (!reached)
            return false;
    }
    return true;
}

bool CsvImporter::holdsHeaderLine(QIODevice& device)
{
    if (!device.seek(0))
        return false;
    const QByteArray header = CsvExporter::headerBytes();
    QByteArray window;
    QByteArray piece(CsvLineReader::chunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 read = device.read(piece.data(), piece.size());
        if (read <= 0)
            return false;
        window.append(piece.constData(), read);
        if (window.contains(header))
            return true;
        // Keep just enough to find a header line cut between two pieces.
        window.remove(0, qMax<qsizetype>(0, window.size() - (header.size() - 1)));
    }
}

CsvImporter::Result CsvImporter::run(QIODevice& device, const std::function<void(const Counts&)>& afterLine,
                                     const std::atomic_bool* stop)
{
    m_counts = Counts();
    // Another program's write lock is waited out by one line at most.
    const StoreCommand command;
    CsvLineReader reader(device);
    m_bytesDone = 0;
    m_bytesTotal = reader.bytesTotal();

    // An export starts with its header line, so the first line usually decides
    // after a few bytes. Any file that holds the header line with its CR LF is
    // taken, wherever the line stands; for the others the file is searched in
    // pieces, never held whole, and then read again from its start. Line 1 is
    // skipped either way.
    QByteArray bytes;
    const CsvLineReader::Read first = reader.next(&bytes, 2 * CsvExporter::headerBytes().size(), false);
    const bool endedByCrLf = reader.bytesDone() == bytes.size() + 2;
    std::optional<CsvLineReader> rereader;
    if (first != CsvLineReader::Read::Line || !endedByCrLf || !isHeaderLine(bytes)) {
        if (!holdsHeaderLine(device) || !device.seek(0))
            return Result::NotExported;
        rereader.emplace(device);
        if (rereader->next(&bytes, 0, true) == CsvLineReader::Read::Failed)
            return Result::ReadFailed;
    }
    CsvLineReader& lines = rereader ? *rereader : reader;
    qint64 place = 1;  // line 1 has been read

    // The lines of an open group are committed before any way out: a stop, the
    // end or a read failure keeps what was applied.
    m_grouping = false;
    auto leave = [&](Result result) { return endLines(afterLine) ? result : Result::ConnectionLost; };
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed))
            return leave(Result::Stopped);
        const CsvLineReader::Read read = lines.next(&bytes, maxLineBytes);
        if (read == CsvLineReader::Read::End)
            return leave(Result::Applied);
        if (read == CsvLineReader::Read::Failed)
            return leave(Result::ReadFailed);
        ++place;
        std::optional<Line> line;
        const bool tooLong = read == CsvLineReader::Read::TooLong;
        if (!tooLong) {
            const QString text = Gbk::decode(bytes);
            if (!isDataLine(text))
                continue;
            line = parseLine(text);
        }
        if (m_rehearsal) {
            m_bytesDone = lines.bytesDone();
            apply(line, place, tooLong ? FailReason::LineTooLong : FailReason::FewFields);
            if (afterLine)
                afterLine(m_counts);
            continue;
        }
        if (!applyNext(std::move(line), bytes.size(), lines.bytesDone(), afterLine))
            return Result::ConnectionLost;
    }
}

bool CsvImporter::applyNext(std::optional<Line> line, qsizetype size, qint64 bytesDone, const AfterLine& afterLine)
{
    if (!m_grouping || m_group.empty())
        m_grouping = m_db.beginGroup();
    if (m_grouping)
        return applyInGroup(std::move(line), size, bytesDone, afterLine);
    m_bytesDone = bytesDone;
    const bool reached = apply(line);
    if (afterLine)
        afterLine(m_counts);
    return reached;
}

bool CsvImporter::endLines(const AfterLine& afterLine)
{
    return !m_grouping || endGroup(afterLine);
}

CsvImporter::Result CsvImporter::run(QByteArrayView bytes, const std::function<void(const Counts&)>& afterLine,
                                     const std::atomic_bool* stop)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return run(buffer, afterLine, stop);
}
