#pragma once

class RecordStore;

// Settings that make one statement per change affordable on the open database:
// an index for the applicant lookup (applicant and telephone) that every import
// line and every save of a new record runs, one on the date for the reads of a
// day or a date range (the day's interview sheet, the tray's count, the date
// search and the statistics' range), and write-ahead logging with normal
// syncing, so a commit costs an append to the log instead of a disk sync. Each
// statement still commits by itself. Call once right after the database is open.
namespace DatabaseTuning {

inline constexpr char applicantIndexName[] = "main_qvzt_com_yps_tel";
inline constexpr char dateIndexName[] = "main_qvzt_com_addtime";
// Pages the write-ahead log grows to before it is copied back (about 10 MB)
// while writes go on; idle times and the end of an import copy it back sooner.
inline constexpr int checkpointPages = 10000;
// The engine's own size, for a file the program does not tune.
inline constexpr int defaultCheckpointPages = 1000;

// True when the open database holds the records table with its ten columns and
// no others. Only reads: an empty, foreign or damaged file stays as it is.
bool holdsRecordTable(RecordStore& db);

// True when the open database holds the records table but not yet both indexes,
// whose building reads every record. Only reads.
bool lacksIndexes(RecordStore& db);

// Tunes a database that holds the records table; any other file (empty, another
// program's, damaged) is left byte for byte as it was: no index, no log, no new
// header. A step that fails leaves its setting as it was and says so in one line
// on standard error, since without the index an import is hundreds of times
// slower. True when every step took effect.
bool apply(RecordStore& db);

}  // namespace DatabaseTuning
