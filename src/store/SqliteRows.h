#pragma once

#include <QString>
#include <QVarLengthArray>
#include <functional>

#include "store/StoreEngine.h"

struct sqlite3_stmt;

// The rows of one prepared statement on the embedded file.
class SqliteRows final : public EngineRows {
public:
    // What close does with the statement; by default it is finalized.
    using Release = std::function<void(sqlite3_stmt*)>;

    explicit SqliteRows(sqlite3_stmt* stmt, Release release = {});
    ~SqliteRows() override;
    SqliteRows(const SqliteRows&) = delete;
    SqliteRows& operator=(const SqliteRows&) = delete;

    bool rewind() override;
    bool start() override;
    int recordCount() const override { return m_count; }
    bool moveNext() override;
    bool atEnd() const override { return m_atEnd; }
    bool failed() const override { return m_failed; }
    int columnIndex(QStringView column) const override;
    QString textAt(int index) const override;
    QByteArrayView utf8At(int index) const override;
    qint64 integerAt(int index) const override;
    QStringList columnNames() const override;

    void close();

private:
    sqlite3_stmt* m_stmt = nullptr;
    Release m_release;
    int m_columns = 0;
    // The columns' names as the engine gives them (UTF-8, each ended by a zero),
    // copied at the first look-up by name: most sets are read by position.
    mutable QVarLengthArray<char, 256> m_names;
    mutable QVarLengthArray<int, 16> m_nameStarts;
    int m_count = 0;
    bool m_atEnd = true;
    bool m_onRow = false;
    bool m_firstRowWaiting = false;
    bool m_exhausted = false;  // moveNext found the end; only rewind starts over
    bool m_failed = false;
};
