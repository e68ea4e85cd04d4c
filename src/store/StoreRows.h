#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>

class EngineRows;

// A record set over one statement, on whichever engine the database object
// runs. Empty (never run, or closed): rewind false, recordCount 0, atEnd true,
// every read empty or 0.
class StoreRows {
public:
    StoreRows();
    explicit StoreRows(std::unique_ptr<EngineRows> rows);
    ~StoreRows();
    StoreRows(StoreRows&& other) noexcept;
    StoreRows& operator=(StoreRows&& other) noexcept;
    StoreRows(const StoreRows&) = delete;
    StoreRows& operator=(const StoreRows&) = delete;

    // Runs the statement from its start, counts every row and leaves the set
    // before the first row. False when the statement cannot run.
    bool rewind();
    // rewind() without the counting pass, for walks that never ask recordCount():
    // the first row is stepped to once, and the first moveNext() makes it current.
    // recordCount() stays 0.
    bool start();
    int recordCount() const;
    // Steps to the next row; true when a row is now current. An engine error in
    // the middle of the rows (a damaged page, say) also ends the walk, but sets
    // failed(): a walk must check it before taking its rows for all of them.
    bool moveNext();
    bool atEnd() const;
    // True when the last rewind, start or walk ended in an engine error rather
    // than at the end of the rows. On both engines a statement that fails as it
    // runs (the team's server computes a result before sending it, or goes
    // away meanwhile) gives a failed set, never merely an empty one; only a
    // statement that cannot be prepared gives an empty set that did not fail.
    bool failed() const;

    // Column names match regardless of ASCII case. Empty for NULL, an unknown
    // column or no current row.
    QString readText(QStringView column) const;
    // 0 for NULL, an unknown column or no current row.
    qint64 readInteger(QStringView column) const;

    // For hot loops: resolve a name once, then read by index (-1 reads empty).
    int columnIndex(QStringView column) const;
    QString textAt(int index) const;
    // The column's UTF-8 bytes as the engine holds them, valid until the next
    // moveNext(); empty for NULL. For readers that pack several columns at once.
    QByteArrayView utf8At(int index) const;
    qint64 integerAt(int index) const;
    // The result's column names in order, as the statement gives them.
    QStringList columnNames() const;

    void close();

private:
    std::unique_ptr<EngineRows> m_rows;
};
