#pragma once

#include <QString>
#include <QVariantList>

class SqliteDB;

// The statements that the editor and the CSV import share, so both apply one
// duplicate rule and write a new record the same way.
namespace RecordStatements {

// Rows the statement selects; a statement that cannot run counts none.
int countRows(SqliteDB& db, const QString& sql, const QVariantList& params);

// Records of the applicant: yps and tel equal as exact texts.
int countApplicant(SqliteDB& db, const QString& yps, const QString& tel);

// One new record; values are addtime, zt, yys, yps, tel, msr, yndg, bs, yngs.
bool insertRecord(SqliteDB& db, const QVariantList& values);

}  // namespace RecordStatements
