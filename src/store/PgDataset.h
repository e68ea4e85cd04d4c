#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

struct pg_result;

// A record set over one statement's result on the team server. The result is
// held whole on the client, so reading rows never touches the connection and
// any thread may walk it. Reads follow SqliteDataset: an empty set (never run,
// or closed) gives rewind false, recordCount 0, atEnd true, every read empty or 0.
class PgDataset {
public:
    PgDataset() = default;
    ~PgDataset();
    PgDataset(PgDataset&& other) noexcept;
    PgDataset& operator=(PgDataset&& other) noexcept;
    PgDataset(const PgDataset&) = delete;
    PgDataset& operator=(const PgDataset&) = delete;

    bool rewind();
    bool start();
    int recordCount() const { return m_count; }
    bool moveNext();
    bool atEnd() const { return m_atEnd; }
    bool failed() const { return false; }  // a result arrives whole or not at all

    QString readText(QStringView column) const;
    qint64 readInteger(QStringView column) const;
    int columnIndex(QStringView column) const;
    QString textAt(int index) const;
    QByteArrayView utf8At(int index) const;
    qint64 integerAt(int index) const;
    QStringList columnNames() const { return m_columnNames; }

    void close();

private:
    friend class PgDB;
    explicit PgDataset(pg_result* result);
    bool onRow(int index) const;

    pg_result* m_result = nullptr;
    QStringList m_columnNames;
    int m_rows = 0;   // rows in the result
    int m_count = 0;  // what rewind reports
    int m_row = -1;   // current row, -1 before the first
    bool m_atEnd = true;
};
