#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

class RecordStore;
class SqlDialect;

// The statements that several commands share, so they apply one rule: the
// editor and the CSV import one duplicate rule and one insert, the list and the
// statistics one date range.
namespace RecordStatements {

// What a count gives when its walk met an engine error (a damaged page, a busy
// file): the rows it got through are not all the rows, so no caller may take
// them for a count. Callers write nothing on the strength of such a count.
inline constexpr int countFailed = -1;

// Rows the statement selects; a statement that cannot be prepared counts none,
// a walk that breaks off gives countFailed.
int countRows(RecordStore& db, const QString& sql, const QVariantList& params);

// Records of the applicant: yps and tel equal as exact texts (or countFailed).
int countApplicant(RecordStore& db, const QString& yps, const QString& tel);

// Records dated from .. to, both days included: the condition without "where",
// and its two bound values.
QString dateRangeCondition(const SqlDialect& dialect);
// The same records by one range of the date index, in no order the list relies
// on: for reads of a day, which order by the date themselves.
QString indexedDateRangeCondition(const SqlDialect& dialect);
QVariantList dateRangeParams(const QDate& from, const QDate& to);

// One new record; values are addtime, zt, yys, yps, tel, msr, yndg, bs, yngs.
bool insertRecord(RecordStore& db, const QVariantList& values);

}  // namespace RecordStatements
