#include "exchange/ImportJournal.h"

#include <utility>

#include "records/RecordTable.h"
#include "store/ChangeCommand.h"
#include "store/RecordStatements.h"
#include "store/RecordStore.h"

namespace {

// The nine stored values, in table order: a journal's Values index them the same way.
const std::array<QString, RecordTable::FieldCount> columns = [] {
    std::array<QString, RecordTable::FieldCount> names;
    for (int f = 0; f < RecordTable::FieldCount; ++f)
        names[size_t(f)] = RecordTable::columnName(RecordTable::Field(f));
    return names;
}();

const QString table = RecordTable::table();

QString selectStatement()
{
    // The id, each column, then one number whose bit i tells column i is NULL:
    // a NULL reads as empty text like an empty text does.
    QString sql = QStringLiteral("select id");
    QString nulls;
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += QStringLiteral(", ") + columns[i];
        nulls += QStringLiteral("%1case when %2 is null then %3 else 0 end")
                     .arg(i == 0 ? QString() : QStringLiteral(" + "), columns[i])
                     .arg(1 << i);
    }
    return sql + QStringLiteral(", ") + nulls + QStringLiteral(" as nulls from ") + table +
           QStringLiteral(" where %1 = ? and %2 = ?").arg(columns[RecordTable::Yps], columns[RecordTable::Tel]);
}

// "column is null" for a null value, "column = ?" otherwise: the record must still
// hold exactly what the import left in it.
QString sameAs(const ImportJournal::Values& values, QVariantList* params)
{
    QString condition;
    for (size_t i = 0; i < columns.size(); ++i) {
        condition += QStringLiteral(" and ");
        if (values.isNull(i)) {
            condition += columns[i] + QStringLiteral(" is null");
        } else {
            condition += columns[i] + QStringLiteral(" = ?");
            *params << values.texts[i];
        }
    }
    return condition;
}

QString applicantName(const ImportJournal::Values& values)
{
    return QStringLiteral("%1（%2）").arg(values.texts[RecordTable::Yps], values.texts[RecordTable::Tel]);
}

}  // namespace

std::map<qint64, ImportJournal::Values> ImportJournal::read(RecordStore& db, const QString& yps, const QString& tel,
                                                            bool* ok)
{
    static const QString sql = selectStatement();
    std::map<qint64, Values> records;
    StoreRows rows = db.query(sql, {yps, tel});
    // A statement that cannot be prepared finds nothing, as the count does.
    *ok = rows.start() || !rows.failed();
    while (*ok && rows.moveNext()) {
        // id, the columns, then their null flags.
        Values values;
        values.nulls = quint32(rows.integerAt(int(1 + columns.size())));
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!values.isNull(i))
                values.texts[i] = rows.textAt(int(1 + i));
        }
        records[rows.integerAt(0)] = std::move(values);
    }
    *ok = *ok && !rows.failed();
    return records;
}

int ImportJournal::before(RecordStore& db, const QString& yps, const QString& tel)
{
    bool ok = false;
    m_lineBefore = read(db, yps, tel, &ok);
    m_lineBeforeRead = ok;
    return ok ? int(m_lineBefore.size()) : RecordStatements::countFailed;
}

void ImportJournal::added(RecordStore& db, const Values& written)
{
    if (!std::exchange(m_lineBeforeRead, false))
        return;
    // The applicant's ids, which are covered by its index: the one not there
    // before is the new record.
    static const QString sql =
        QStringLiteral("select id from ") + table + QStringLiteral(" where ") + RecordTable::applicantCondition();
    StoreRows rows = db.query(sql, {written.texts[RecordTable::Yps], written.texts[RecordTable::Tel]});
    std::vector<qint64> found;
    if (rows.start()) {
        while (rows.moveNext()) {
            const qint64 id = rows.integerAt(0);
            if (!m_lineBefore.contains(id))
                found.push_back(id);
        }
    }
    // Without a sure reading the line's write cannot be told apart: it is not
    // taken back rather than taken back wrongly.
    if (rows.failed() || found.size() != 1)
        return;
    m_pending.push_back({found.front(), Entry{std::nullopt, written}});
}

void ImportJournal::updated(const Values& written)
{
    if (!std::exchange(m_lineBeforeRead, false))
        return;
    // Every record found holds the written values now; yps and tel are the
    // ones it was found by.
    for (const auto& [id, old] : m_lineBefore) {
        Values now = written;
        constexpr quint32 found = (1u << RecordTable::Yps) | (1u << RecordTable::Tel);
        now.texts[RecordTable::Yps] = old.texts[RecordTable::Yps];
        now.texts[RecordTable::Tel] = old.texts[RecordTable::Tel];
        now.nulls = (written.nulls & ~found) | (old.nulls & found);
        if (old != now)
            m_pending.push_back({id, Entry{old, std::move(now)}});
    }
}

void ImportJournal::keepPending()
{
    for (auto& [id, entry] : m_pending) {
        const auto known = m_entries.find(id);
        if (known != m_entries.end()) {
            // A later line of the same import changed it again: the state before
            // the import stays, the newest state is what undoing expects.
            known->second.after = entry.after;
            continue;
        }
        if (!entry.before)
            ++m_added;
        m_entries.emplace(id, std::move(entry));
    }
    m_pending.clear();
}

void ImportJournal::dropPending()
{
    m_pending.clear();
    m_lineBeforeRead = false;
}

ImportJournal::Undone ImportJournal::undo(RecordStore& db, const Progress& progress)
{
    const ChangeCommand::Scope command(ChangeCommand::undoImport);
    Undone undone;
    const int total = int(m_entries.size());
    int done = 0;
    // One transaction: an undo cut off half-way (a kill, a lost server, a
    // refused statement) leaves the records exactly as the import left them,
    // and the journal can try again. A record is named as changed since only
    // when its statement ran and found it changed.
    const bool kept = db.transaction([&] {
        for (const auto& [id, entry] : m_entries) {
            // Conditional on the record being as the import left it, so a
            // colleague's change between a check and the write cannot be lost.
            QVariantList params;
            QString sql;
            if (!entry.before) {
                params << id;
                sql = QStringLiteral("delete from ") + table + QStringLiteral(" where id = ?") +
                      sameAs(entry.after, &params);
            } else {
                sql = QStringLiteral("update ") + table + QStringLiteral(" set ");
                for (size_t i = 0; i < columns.size(); ++i) {
                    sql += (i == 0 ? QString() : QStringLiteral(", ")) + columns[i] + QStringLiteral(" = ?");
                    params << entry.before->at(i);
                }
                params << id;
                sql += QStringLiteral(" where id = ?") + sameAs(entry.after, &params);
            }
            qint64 changed = 0;
            if (!db.execute(sql, params, &changed))
                return false;
            if (changed == 0)
                undone.keptApplicants << applicantName(entry.after);
            else if (entry.before)
                ++undone.restored;
            else
                ++undone.deleted;
            if (progress)
                progress(++done, total);
        }
        return true;
    });
    if (!kept) {
        Undone none;
        none.failed = true;
        return none;
    }
    m_entries.clear();
    m_added = 0;
    return undone;
}
