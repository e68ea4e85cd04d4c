#pragma once

struct sqlite3;
struct sqlite3_stmt;

// The embedded file's history of the records: every insert, change and delete
// made through this connection leaves a row in tarsin_history: which record,
// when, who, by which command, what kind of change, and in its column fields
// every field it set, changed or took away, a JSON object of [old, new] per
// column name ({"tel": ["138", "139"], "bs": [null, "改期"]}). TEMP triggers
// on the connection write it inside the statement that changes the record, so
// both are kept or lost together; the file itself gets no trigger, and another
// program's writes are not recorded. The tables come into the file at the
// first recorded change, not before. Older programs kept a change's fields in
// rows of tarsin_history_fields: the first change moves them into their
// changes.
namespace SqliteHistory {

inline constexpr char changesTable[] = "tarsin_history";
// Where older programs kept the fields, a row each.
inline constexpr char fieldsTable[] = "tarsin_history_fields";
// The recycle bin: one row per deleted record not yet restored, purged or
// erased, naming the history's change that deleted it (its values are that
// change's old ones). Its name begins with the history's, so a file whose
// history came before the bin gets it the same way at its next change.
inline constexpr char binTable[] = "tarsin_history_bin";

// Puts the triggers on the connection: who is the operating system's user
// name, when the local time. True when they are in place.
bool install(sqlite3* db);

// True when stmt writes rows (an insert, update or delete): it may change
// records, whose history needs the tables.
bool changesRecords(sqlite3_stmt* stmt);
// The same for a statement's text, before it could be prepared: a read (of
// the history itself, say) never makes the tables.
bool writesRows(const char* sql);
// True when message (an engine error) says a history table is missing, or
// that the history is still in an older program's form.
bool missesTables(const char* message);
// Makes the tables (and the index that finds one record's history) in the
// transaction that is open, if any, and brings an older history into this
// form. True when they are there afterwards.
bool createTables(sqlite3* db);

}  // namespace SqliteHistory
