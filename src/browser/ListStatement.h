#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <optional>

#include "browser/ViewState.h"
#include "records/RecordColumns.h"
#include "store/SqlDialect.h"

// Everything a list refresh derives from the view state before it reads a row:
// the statement with its bound values, the header titles, and the status-bar and
// menu-mark changes that belong to the view.
struct ListStatement {
    QString sql;   // every column of the listed records
    QString tail;  // the condition and order of sql, for a narrower select over the same rows
    QString condition;  // the where clause of tail alone; empty when every record is listed
    QVariantList params;
    // In a sorted view the order of sql as a total one (an order-by list
    // without "order by"), ranking any few records as sql would list them;
    // empty in default order.
    QString ranking;
    // Set when a column 1-11 is sorted: the titles of every column, the sorted
    // one carrying its arrow. Unset: the headers stay as they are.
    std::optional<std::array<QString, RecordColumns::Count>> headerTitles;
    bool clearMarks = false;            // clear the five check marks of the status menu
    std::optional<QString> leftStatus;  // new text of the left status part
    bool clearRightStatus = false;
};

namespace ListStatements {

// "select * from" the records table: what sql starts with.
QString selectAll();
// What a refresh keeps of each listed row: its id, and the two flags the
// statistics line counts, over the rows of statement.
QString listedSql(const ListStatement& statement);

// from and to are the date pickers' dates, used by the date-range view only.
ListStatement build(const ViewState& state, const QDate& from, const QDate& to,
                    const SqlDialect& dialect = SqlDialect::sqlite());

// The field search's field names, in the order of the search-field box.
QStringList searchFieldNames();

// "当前共：…" or the welcome text when nothing is listed.
QString statisticsLine(int total, int arrived, int tracked);
// 100 x count / total rounded half up (a value short of a half by less than 1e-12 counts as a half).
int roundedPercent(int count, int total);

}  // namespace ListStatements
