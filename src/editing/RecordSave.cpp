#include "editing/RecordSave.h"

#include <QMutexLocker>

#include "store/RecordStatements.h"
#include "store/RecordText.h"
#include "store/RecordWriteLock.h"
#include "store/SqliteDB.h"

namespace RecordSave {

Values values(const Form& form)
{
    Values v;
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

Outcome save(SqliteDB& db, EditorMode mode, qint64 id, const Values& values)
{
    if (values.yps.isEmpty())
        return Outcome::EmptyApplicant;

    QMutexLocker lock(&RecordWriteLock::mutex());
    bool written = false;
    if (mode == EditorMode::Add) {
        // A count that cannot run finds nothing, and the insert is tried; one that
        // broke off part-way may have missed the applicant, so nothing is written.
        const int matching = RecordStatements::countApplicant(db, values.yps, values.tel);
        if (matching == RecordStatements::countFailed)
            return Outcome::Failed;
        if (matching > 0)
            return Outcome::Duplicate;
        written = RecordStatements::insertRecord(db, values.params());
    } else {
        // A count that cannot run finds nothing, and the record counts as gone.
        const int found =
            RecordStatements::countRows(db, QStringLiteral("select id from main_qvzt_com where id = ?"), {id});
        if (found == RecordStatements::countFailed)
            return Outcome::Failed;
        if (found == 0)
            return Outcome::Gone;
        QVariantList params = values.params();
        params.append(id);
        written = db.execute(QStringLiteral("update main_qvzt_com set addtime = ?, zt = ?, yys = ?, yps = ?, tel = ?, "
                                            "msr = ?, yndg = ?, bs = ?, yngs = ? where id = ?"),
                             params);
    }
    return written ? Outcome::Saved : Outcome::Failed;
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
        case Outcome::Saved:
            return QStringLiteral("保存成功！");
    }
    return {};
}

}  // namespace RecordSave
