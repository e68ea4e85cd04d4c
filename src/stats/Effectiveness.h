#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class RecordStore;
class SqlDialect;

// Bookings, arrivals and tracked hires per inviter, interviewer or entity over a
// date range: one grouped statement, counted by the same rules as the range
// proportions (the same range, only "是" counts as yes). Only reads, so it may
// run on a worker thread.
class Effectiveness {
public:
    enum class Grouping { Inviter = 0, Interviewer, Entity };
    // Table columns, in order.
    enum Column { Name = 0, Booked, Arrived, ArrivedRate, Tracked, TrackedRate, ColumnCount };

    struct Row {
        QString name;  // as stored; empty and NULL both give ""
        int booked = 0;
        int arrived = 0;
        int tracked = 0;
    };
    struct Table {
        bool opened = false;  // false when the statement could not run
        QList<Row> rows;      // by name
        Row total;
    };

    static QStringList groupingNames();  // "邀约者", "面试人", "主体"
    static QString columnTitle(Column column, Grouping grouping);
    static QString emptyName();  // "（未填）"

    static QString statement(Grouping grouping, const SqlDialect& dialect);
    static Table count(RecordStore& db, const QDate& start, const QDate& end, Grouping grouping);

    // part of whole in percent with one decimal place ("66.7%"); "0.0%" when whole is 0.
    static QString rateText(int part, int whole);
    static double rate(int part, int whole);
    // The text a table cell shows.
    static QString cellText(const Row& row, Column column);
    // Sorts rows by column; names compare as texts, the rest by value, ties by name.
    static void sort(QList<Row>& rows, Column column, Qt::SortOrder order);

    // The table as a CSV file: a title line, the rows, the total row "合计"; GBK,
    // CR LF, values made safe as the record export makes them.
    static QByteArray csvBytes(const Table& table, Grouping grouping);
};
