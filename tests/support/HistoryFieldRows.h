#pragma once

#include <QString>

#include "store/SqlDialect.h"

// The history's field values as a table of rows (change, field, old, new),
// to select from in a test's statement: each change keeps its fields in its
// own row, older histories a row per field (SqlDialect::historyFields).
inline QString historyFieldRows(const SqlDialect& dialect)
{
    const SqlDialect::HistoryFields fields = dialect.historyFields();
    return QStringLiteral(
               "(select h.id as change, %1 as field, %2 as old, %3 as new from tarsin_history h%4 "
               "where %1 is not null)")
        .arg(fields.field, fields.old, fields.now, fields.join);
}
