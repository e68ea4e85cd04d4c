#include "exchange/ImportJournal.h"

#include "records/RecordTable.h"
#include "store/ChangeCommand.h"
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
    QString sql = QStringLiteral("select id");
    for (const QString& column : columns)
        sql += QStringLiteral(", %1, case when %1 is null then 1 else 0 end as %1_null").arg(column);
    return sql + QStringLiteral(" from ") + table +
           QStringLiteral(" where %1 = ? and %2 = ?").arg(columns[RecordTable::Yps], columns[RecordTable::Tel]);
}

// "column is null" for a null value, "column = ?" otherwise: the record must still
// hold exactly what the import left in it.
QString sameAs(const ImportJournal::Values& values, QVariantList* params)
{
    QString condition;
    for (size_t i = 0; i < columns.size(); ++i) {
        condition += QStringLiteral(" and ");
        if (values[i].isNull()) {
            condition += columns[i] + QStringLiteral(" is null");
        } else {
            condition += columns[i] + QStringLiteral(" = ?");
            *params << values[i];
        }
    }
    return condition;
}

QString applicantName(const ImportJournal::Values& values)
{
    return QStringLiteral("%1（%2）").arg(values[RecordTable::Yps].toString(), values[RecordTable::Tel].toString());
}

}  // namespace

std::map<qint64, ImportJournal::Values> ImportJournal::read(RecordStore& db, const QString& yps, const QString& tel,
                                                            bool* ok)
{
    static const QString sql = selectStatement();
    std::map<qint64, Values> records;
    StoreRows rows = db.query(sql, {yps, tel});
    *ok = rows.start();
    while (*ok && rows.moveNext()) {
        Values values;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (rows.readInteger(QString(columns[i] + QStringLiteral("_null"))) == 0)
                values[i] = rows.readText(columns[i]);
        }
        records[rows.readInteger(u"id")] = std::move(values);
    }
    *ok = *ok && !rows.failed();
    return records;
}

void ImportJournal::before(RecordStore& db, const QString& yps, const QString& tel)
{
    bool ok = false;
    m_lineBefore = read(db, yps, tel, &ok);
    m_lineBeforeRead = ok;
}

void ImportJournal::after(RecordStore& db, const QString& yps, const QString& tel)
{
    bool ok = false;
    const std::map<qint64, Values> now = read(db, yps, tel, &ok);
    // Without both readings the line's write cannot be told apart: it is not
    // taken back rather than taken back wrongly.
    if (!ok || !m_lineBeforeRead)
        return;
    for (const auto& [id, values] : now) {
        const auto old = m_lineBefore.find(id);
        if (old == m_lineBefore.end())
            m_pending.push_back({id, Entry{std::nullopt, values}});
        else if (old->second != values)
            m_pending.push_back({id, Entry{old->second, values}});
    }
    m_lineBeforeRead = false;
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

ImportJournal::Undone ImportJournal::undo(RecordStore& db)
{
    const ChangeCommand::Scope command(ChangeCommand::undoImport);
    Undone undone;
    for (const auto& [id, entry] : m_entries) {
        // One statement each, conditional on the record being as the import left
        // it, so a colleague's change between a check and the write cannot be lost.
        QVariantList params;
        QString sql;
        if (!entry.before) {
            params << id;
            sql =
                QStringLiteral("delete from ") + table + QStringLiteral(" where id = ?") + sameAs(entry.after, &params);
        } else {
            sql = QStringLiteral("update ") + table + QStringLiteral(" set ");
            for (size_t i = 0; i < columns.size(); ++i) {
                sql += (i == 0 ? QString() : QStringLiteral(", ")) + columns[i] + QStringLiteral(" = ?");
                params << (*entry.before)[i];
            }
            params << id;
            sql += QStringLiteral(" where id = ?") + sameAs(entry.after, &params);
        }
        qint64 changed = 0;
        if (!db.execute(sql, params, &changed)) {
            undone.failed = true;
            undone.keptApplicants << applicantName(entry.after);
        } else if (changed == 0) {
            undone.keptApplicants << applicantName(entry.after);
        } else if (entry.before) {
            ++undone.restored;
        } else {
            ++undone.deleted;
        }
    }
    m_entries.clear();
    m_added = 0;
    return undone;
}
