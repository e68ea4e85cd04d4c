#include "exchange/ImportRehearsal.h"

#include <QCryptographicHash>
#include <algorithm>

#include "browser/RecordColumns.h"
#include "exchange/XlsxImporter.h"
#include "store/RecordStatements.h"
#include "store/RecordStore.h"

namespace {

// The list's columns of Values, in order.
const std::array<int, 7> valueColumns = {RecordColumns::Date, RecordColumns::Zt,   RecordColumns::Yys,
                                         RecordColumns::Msr,  RecordColumns::Yndg, RecordColumns::Bs,
                                         RecordColumns::Yngs};

// A lost connection and an unreadable file both end as BrokeOff: in either case the counts cover
// only a part of the file.
ImportPreview::End endOf(CsvImporter::Result result)
{
    switch (result) {
        case CsvImporter::Result::Applied:
            return ImportPreview::End::Read;
        case CsvImporter::Result::NotExported:
            return ImportPreview::End::Refused;
        case CsvImporter::Result::Stopped:
            return ImportPreview::End::Stopped;
        case CsvImporter::Result::ReadFailed:
        case CsvImporter::Result::ConnectionLost:
            break;
    }
    return ImportPreview::End::BrokeOff;
}

}  // namespace

ImportPreview ImportRehearsal::ofCsv(RecordStore& db, QIODevice& device, const Progress& progress,
                                     const std::atomic_bool* stop)
{
    CsvImporter importer(db);
    ImportRehearsal rehearsal(db);
    importer.setRehearsal(&rehearsal);
    std::atomic_bool halt{false};
    const CsvImporter::Result result = importer.run(
        device,
        [&](const CsvImporter::Counts& counts) {
            rehearsal.haltOn(stop, &halt);
            if (!progress)
                return;
            const qint64 done = qint64(counts.added) + counts.addFailed + counts.updated + counts.updateFailed;
            const qint64 bytes = importer.bytesDone();
            progress(done, bytes > 0 ? qint64(double(done) * double(importer.bytesTotal()) / double(bytes)) : 0);
        },
        &halt);
    ImportPreview preview = rehearsal.take();
    preview.counts = importer.counts();
    preview.end = rehearsal.m_readFailed ? ImportPreview::End::BrokeOff : endOf(result);
    if (result == CsvImporter::Result::NotExported)
        preview.refusal = CsvImporter::notExportedText();
    return preview;
}

ImportPreview ImportRehearsal::ofWorkbook(RecordStore& db, const QString& path, const Progress& progress,
                                          const std::atomic_bool* stop)
{
    XlsxImporter importer(db);
    ImportRehearsal rehearsal(db);
    importer.setRehearsal(&rehearsal);
    std::atomic_bool halt{false};
    const XlsxImporter::Result result = importer.run(
        path,
        [&](const CsvImporter::Counts&) {
            rehearsal.haltOn(stop, &halt);
            if (progress)
                progress(importer.rowsTotal(), 0);
        },
        &halt);
    ImportPreview preview = rehearsal.take();
    preview.counts = importer.counts();
    preview.refusal = XlsxImporter::refusalText(result);
    if (rehearsal.m_readFailed)
        preview.end = ImportPreview::End::BrokeOff;
    else if (!preview.refusal.isEmpty())
        preview.end = ImportPreview::End::Refused;
    else if (result == XlsxImporter::Result::Stopped)
        preview.end = ImportPreview::End::Stopped;
    else if (result == XlsxImporter::Result::ConnectionLost)
        preview.end = ImportPreview::End::BrokeOff;
    return preview;
}

QString ImportRehearsal::heldForm(const QString& text)
{
    // What the list shows of it, then a character no file can carry and the
    // digest of the whole text, so that two texts stay told apart.
    constexpr qsizetype digestChars = 64;
    const bool held = text.size() > digestChars && text[text.size() - digestChars - 1] == QChar(0xFFFF);
    if (text.size() <= RecordColumns::maxCellChars || held)
        return text;
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t))),
        QCryptographicHash::Sha256);
    return RecordColumns::cellPrefix(text) + QChar(0xFFFF) + QString::fromLatin1(digest.toHex());
}

ImportRehearsal::Values ImportRehearsal::heldForm(const Values& values)
{
    Values held;
    for (size_t i = 0; i < values.size(); ++i)
        held[i] = heldForm(values[i]);
    return held;
}

ImportRehearsal::Values ImportRehearsal::valuesOf(const CsvImporter::Line& line, bool added)
{
    // Additions and updates differ only in the date, which CsvImporter derives by separate rules.
    // The order here must stay that of valueColumns, because noteChange pairs the two by index.
    return {added ? CsvImporter::addedDate(line) : CsvImporter::updatedDate(line),
            line.zt,
            line.yys,
            line.msr,
            line.yndg,
            line.bs,
            line.yngs};
}

QList<ImportRehearsal::Values> ImportRehearsal::readStored(const CsvImporter::Line& line, bool withValues, int* count)
{
    // The rows the import's count would count, with what its update would change.
    static const QString withValuesSql = QStringLiteral(
        "select addtime, zt, yys, msr, yndg, bs, yngs from main_qvzt_com where yps = ? and tel = ? order by id");
    static const QString idsSql = QStringLiteral("select id from main_qvzt_com where yps = ? and tel = ?");
    StoreRows rows = m_db.query(withValues ? withValuesSql : idsSql, {line.yps, line.tel});
    QList<Values> stored;
    int found = 0;
    if (rows.start()) {
        while (rows.moveNext()) {
            ++found;
            if (!withValues)
                continue;
            Values values;
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = rows.textAt(int(i));
            stored.append(std::move(values));
        }
    }
    *count = rows.failed() ? RecordStatements::countFailed : found;
    m_readFailed = m_readFailed || rows.failed();
    return stored;
}

void ImportRehearsal::haltOn(const std::atomic_bool* stop, std::atomic_bool* halt) const
{
    if (m_readFailed || (stop && stop->load(std::memory_order_relaxed)))
        halt->store(true, std::memory_order_relaxed);
}

CsvImporter::Outcome ImportRehearsal::rehearse(qint64 place, const std::optional<CsvImporter::Line>& line,
                                               CsvImporter::FailReason incomplete)
{
    if (!line) {
        fail(place, incomplete);
        return CsvImporter::Outcome::AddFailed;
    }
    const bool collecting = m_preview.changes.size() < ImportPreview::shownChanges;
    if (!collecting && !m_written.isEmpty())
        m_written.clear();  // the old values are no longer shown
    // Held for every applicant the file adds: a long text by its digest.
    const Key key{heldForm(line->yps), heldForm(line->tel)};

    // The count the import would find when it reaches this line.
    int matching = 0;
    QList<Values> before;
    const auto written = collecting ? m_written.constFind(key) : m_written.constEnd();
    if (written != m_written.constEnd()) {
        matching = written->records;
        before.append(written->values);
    } else if (m_added.contains(key)) {
        matching = 1;
    } else if (!m_db.dialect().storesText(line->yps) || !m_db.dialect().storesText(line->tel)) {
        // The count cannot run on such a text and finds nothing; the addition
        // then fails on the same text.
        fail(place, CsvImporter::FailReason::NotStorable);
        return CsvImporter::Outcome::AddFailed;
    } else {
        before = readStored(*line, collecting, &matching);
    }

    switch (CsvImporter::decide(line, matching)) {
        case CsvImporter::Step::Fail:
            fail(place, CsvImporter::FailReason::CountFailed);
            return CsvImporter::Outcome::AddFailed;
        case CsvImporter::Step::Add: {
            if (!storable(*line, true)) {
                fail(place, CsvImporter::FailReason::NotStorable);
                return CsvImporter::Outcome::AddFailed;
            }
            m_added.insert(key);
            if (collecting) {
                const Values after = valuesOf(*line, true);
                noteChange(place, *line, true, 1, {}, after);
                m_written.insert(key, {heldForm(after), 1});
            }
            return CsvImporter::Outcome::Added;
        }
        case CsvImporter::Step::Update:
            if (!storable(*line, false)) {
                fail(place, CsvImporter::FailReason::NotStorable);
                return CsvImporter::Outcome::UpdateFailed;
            }
            if (collecting) {
                const Values after = valuesOf(*line, false);
                noteChange(place, *line, false, matching, before, after);
                m_written.insert(key, {heldForm(after), matching});
            }
            return CsvImporter::Outcome::Updated;
    }
    return CsvImporter::Outcome::AddFailed;
}

bool ImportRehearsal::storable(const CsvImporter::Line& line, bool added) const
{
    const SqlDialect& dialect = m_db.dialect();
    // The applicant's name and telephone are not among the values of valuesOf, so they are checked
    // on their own.
    if (!dialect.storesText(line.yps) || !dialect.storesText(line.tel))
        return false;
    const Values written = valuesOf(line, added);
    return std::all_of(written.begin(), written.end(), [&](const QString& text) { return dialect.storesText(text); });
}

void ImportRehearsal::fail(qint64 place, CsvImporter::FailReason reason)
{
    // Beyond the limit only the detail is dropped; the line still counts through the outcome that
    // rehearse returns.
    if (m_preview.failures.size() < ImportPreview::shownFailures)
        m_preview.failures.append({place, reason});
}

void ImportRehearsal::noteChange(qint64 place, const CsvImporter::Line& line, bool added, int records,
                                 const QList<Values>& before, const Values& after)
{
    ImportPreview::Change change;
    change.place = place;
    change.added = added;
    change.records = records;
    // Kept as the list shows a cell: a value of megabytes is not held once for
    // every change shown.
    const auto shown = [](const QString& value) { return RecordColumns::cellPrefix(value); };
    change.yps = shown(line.yps);
    change.tel = shown(line.tel);
    if (added) {
        for (size_t i = 0; i < after.size(); ++i)
            change.fields.append({RecordColumns::title(valueColumns[i]), QString(), shown(after[i])});
        m_preview.changes.append(std::move(change));
        return;
    }
    // An update that leaves every record as it is changes nothing to show; of
    // several records, the first that changes shows its old values.
    // Compared in the form the file's own earlier changes are held in.
    const Values afterHeld = heldForm(after);
    for (const Values& old : before) {
        const Values oldHeld = heldForm(old);
        if (oldHeld == afterHeld)
            continue;
        for (size_t i = 0; i < after.size(); ++i) {
            if (oldHeld[i] != afterHeld[i])
                change.fields.append({RecordColumns::title(valueColumns[i]), shown(old[i]), shown(after[i])});
        }
        m_preview.changes.append(std::move(change));
        return;
    }
}
