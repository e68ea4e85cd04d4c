#pragma once

class SqliteDB;

// Settings that make one statement per change affordable on the open database:
// an index for the applicant lookup (applicant and telephone) that every import
// line and every save of a new record runs, and write-ahead logging with normal
// syncing, so a commit costs an append to the log instead of a disk sync. Each
// statement still commits by itself. Call once right after the database is open;
// a step that fails (a read-only file, say) leaves that setting as it was.
namespace DatabaseTuning {

inline constexpr char applicantIndexName[] = "main_qvzt_com_yps_tel";
// Pages the write-ahead log grows to before it is copied back (about 10 MB).
inline constexpr int checkpointPages = 10000;

void apply(SqliteDB& db);

}  // namespace DatabaseTuning
