#pragma once

class RecordStore;

// The team's value-list table on a database of the tests, made with the server's
// own create statement.
namespace ValueListTableFixture {

// Readies one connection for the table: an embedded database learns the collation
// "C" that the table names, as byte order, which is what it means on the server
// (and what SQLite's BINARY does). Every connection needs it to use the table.
bool prepareConnection(RecordStore& db);
// prepareConnection, then the table.
bool createTable(RecordStore& db);

// Makes the connection refuse every write from now on, as a role that may only
// read does.
bool refuseWrites(RecordStore& db);

}  // namespace ValueListTableFixture
