#pragma once

#include <QStringList>
#include <functional>
#include <memory>

#include "store/StoreEngine.h"

struct pg_result;

// The rows of one statement's result on the team server. The result is held
// whole on the client, so reading rows never touches the connection and any
// thread may walk it. Or, for a walk over many rows, the result of a cursor
// held a chunk at a time: next fetches the chunk after a full one (null when
// that failed), and done runs once when the rows are closed. Such rows are read
// forward only, once, on the thread that opened them.
class PgRows final : public EngineRows {
public:
    using Fetch = std::function<pg_result*()>;

    explicit PgRows(pg_result* result);
    PgRows(pg_result* firstChunk, int chunkRows, Fetch next, std::function<void()> done);
    // The rows of a statement that reached the server and failed there (or
    // found it gone): none, and every start or rewind fails with failed() set,
    // as the embedded file tells an error met while its rows are read.
    static std::unique_ptr<PgRows> failedStatement();
    ~PgRows() override;
    PgRows(const PgRows&) = delete;
    PgRows& operator=(const PgRows&) = delete;

    bool rewind() override;
    bool start() override;
    int recordCount() const override { return m_count; }
    bool moveNext() override;
    bool atEnd() const override { return m_atEnd; }
    // A whole result arrives whole or not at all; a cursor's chunk may fail.
    bool failed() const override { return m_failed; }
    int columnIndex(QStringView column) const override;
    QString textAt(int index) const override;
    QByteArrayView utf8At(int index) const override;
    qint64 integerAt(int index) const override;
    QStringList columnNames() const override { return m_columnNames; }

    void close();

private:
    bool onRow(int index) const;

    pg_result* m_result = nullptr;
    QStringList m_columnNames;
    int m_rows = 0;   // rows in the result
    int m_count = 0;  // what rewind reports
    int m_row = -1;   // current row, -1 before the first
    bool m_atEnd = true;
    bool m_failed = false;
    int m_chunkRows = 0;  // 0 for a whole result
    Fetch m_next;
    std::function<void()> m_done;
};
