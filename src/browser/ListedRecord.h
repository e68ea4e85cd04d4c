#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringView>
#include <array>

#include "browser/RecordColumns.h"

// One row of the record list as the list keeps it: the eight texts share one
// string, so a list of 100,000 records costs one allocation per row instead of
// eight, and fills that much faster.
class ListedRecord {
public:
    enum Field { Zt = 0, Yys, Yps, Tel, Msr, Yndg, Bs, Yngs, FieldCount };
    using Utf8Fields = std::array<QByteArrayView, FieldCount>;

    ListedRecord() = default;
    // The texts come as the engine holds them (UTF-8); NULL is an empty view.
    ListedRecord(qint64 id, const QDate& date, const Utf8Fields& fields);
    explicit ListedRecord(const RecordRow& row);

    qint64 id() const { return m_id; }
    const QDate& date() const { return m_date; }
    QStringView field(int field) const;
    // The text the list shows in column (RecordColumns::Column), long texts cut to a prefix.
    QString cellText(int column) const;
    RecordRow toRow() const;

private:
    qint64 m_id = 0;
    QDate m_date;
    QString m_text;
    std::array<int, FieldCount> m_ends{};
};
Q_DECLARE_TYPEINFO(ListedRecord, Q_RELOCATABLE_TYPE);
