#include "editing/RecordSave.h"

#include <QHash>

#include "common/RecordText.h"
#include "records/RecordHistory.h"
#include "records/RecordsById.h"
#include "store/ChangeCommand.h"
#include "store/RecordStatements.h"
#include "store/RecordStore.h"

namespace {

using RecordSave::Outcome;

// Every stored value of one record.
const QString& updateSql()
{
    using namespace RecordTable;
    static const QString sql = QStringLiteral("update ") + table() + QStringLiteral(" set ") +
                               joined({Addtime, Zt, Yys, Yps, Tel, Msr, Yndg, Bs, Yngs}, QLatin1StringView(" = ?")) +
                               QStringLiteral(" where id = ?");
    return sql;
}

// Rewrites all nine values of record id, unless it no longer exists.
bool rewrite(RecordStore& db, qint64 id, const Record& values, Outcome& outcome)
{
    // A count that cannot run finds nothing, and the record counts as gone.
    const QString findRecord =
        QStringLiteral("select id from ") + RecordTable::table() + QStringLiteral(" where id = ?");
    const int before = RecordStatements::countRows(db, findRecord, {id});
    if (before == 0)
        outcome = Outcome::Gone;
    if (before == 0 || before == RecordStatements::countFailed)
        return false;
    QVariantList params = values.values();
    params.append(id);
    // A colleague on the team's server may delete the record between the count
    // and the update, which then changes nothing.
    qint64 changed = 0;
    if (!db.execute(updateSql(), params, &changed))
        return false;
    outcome = changed == 0 ? Outcome::Gone : Outcome::Saved;
    return outcome == Outcome::Saved;
}

// What became of a save whose locked body ended with outcome, kept or not.
Outcome settled(RecordStore& db, bool kept, Outcome outcome)
{
    // Writes that could not be committed were not kept.
    if (!kept && outcome == Outcome::Saved)
        outcome = Outcome::Failed;
    // Checking the input would not help against these; nor is a record gone
    // because the server did not answer the count.
    if ((outcome == Outcome::Failed || outcome == Outcome::Gone) && db.connectionLost())
        outcome = Outcome::Unreachable;
    else if (outcome == Outcome::Failed && db.writeRefused())
        outcome = Outcome::Refused;
    return outcome;
}

}  // namespace

namespace RecordSave {

Record values(const Form& form)
{
    Record v;
    v.addtime = RecordText::storageDateText(form.date);
    v.zt = form.zt;
    v.yys = form.yys;
    v.yps = RecordText::trimSpaces(form.applicant);
    v.tel = RecordText::trimSpaces(form.tel);
    v.msr = form.msr;
    v.yndg = RecordText::yesNoText(form.arrived);
    v.bs = RecordText::sanitizeRemark(form.remark);
    v.yngs = RecordText::yesNoText(form.tracked);
    return v;
}

Outcome save(RecordStore& db, EditorMode mode, qint64 id, const Record& values, qint64* savedId)
{
    if (values.yps.isEmpty())
        return Outcome::EmptyApplicant;

    Outcome outcome = Outcome::Failed;
    const bool kept = db.withApplicantLocked(values.yps, values.tel, [&] {
        if (mode == EditorMode::Add) {
            // A count that cannot run finds nothing, and the insert is tried; one that
            // broke off part-way may have missed the applicant, so nothing is written.
            const int matching = RecordStatements::countApplicant(db, values.yps, values.tel);
            if (matching == RecordStatements::countFailed)
                return false;
            if (matching > 0) {
                outcome = Outcome::Duplicate;
                return false;
            }
            outcome = RecordStatements::insertRecord(db, values.values()) ? Outcome::Saved : Outcome::Failed;
            if (outcome == Outcome::Saved && savedId) {
                // Under the applicant's lock the new record is the only one of the applicant.
                StoreRows added = db.query(QStringLiteral("select max(id) from ") + RecordTable::table() +
                                               QStringLiteral(" where yps = ? and tel = ?"),
                                           {values.yps, values.tel});
                *savedId = added.start() && added.moveNext() ? added.integerAt(0) : 0;
            }
            return outcome == Outcome::Saved;
        }
        if (!rewrite(db, id, values, outcome))
            return false;
        if (savedId)
            *savedId = id;
        return true;
    });
    return settled(db, kept, outcome);
}

Outcome restore(RecordStore& db, qint64 id, const Record& values)
{
    if (values.yps.isEmpty())
        return Outcome::EmptyApplicant;
    static const QString others = QStringLiteral("select id from ") + RecordTable::table() +
                                  QStringLiteral(" where ") + RecordTable::applicantCondition() +
                                  QStringLiteral(" and id <> ?");
    Outcome outcome = Outcome::Failed;
    const bool kept = db.withApplicantLocked(values.yps, values.tel, [&] {
        // A count that cannot run may have missed the other record: nothing is written.
        const int matching = RecordStatements::countRows(db, others, {values.yps, values.tel, id});
        if (matching == RecordStatements::countFailed)
            return false;
        if (matching > 0) {
            outcome = Outcome::Duplicate;
            return false;
        }
        return rewrite(db, id, values, outcome);
    });
    return settled(db, kept, outcome);
}

Outcome restoreVersion(RecordStore& db, qint64 id, qint64 change)
{
    const ChangeCommand::Scope command(ChangeCommand::restore);
    const RecordHistory::Read history = RecordHistory::read(db, id);
    QHash<qint64, Record> current;
    if (!history.ok || !RecordsById::readFull(db, &id, 1, current))
        return db.connectionLost() ? Outcome::Unreachable : Outcome::Failed;
    if (!current.contains(id))
        return Outcome::Gone;
    return restore(db, id, RecordHistory::versionAfter(current.value(id), history.lines, change));
}

QString message(Outcome outcome)
{
    switch (outcome) {
        case Outcome::EmptyApplicant:
            return {};
        case Outcome::Duplicate:
            return QStringLiteral("该应聘者已存在！请勿重复添加！");
        case Outcome::Gone:
            return QStringLiteral("该记录已不存在！");
        case Outcome::Failed:
            return QStringLiteral("保存失败，请检查输入的内容再重试！");
        case Outcome::Unreachable:
            return QStringLiteral("保存失败，无法连接团队数据库服务器，请稍后再试！");
        case Outcome::Refused:
            return QStringLiteral("保存失败，团队数据库服务器拒绝写入（只读或没有写入权限），请联系管理员！");
        case Outcome::Saved:
            return QStringLiteral("保存成功！");
    }
    return {};
}

}  // namespace RecordSave
