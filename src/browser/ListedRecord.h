#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringView>
#include <array>

#include "records/Record.h"
#include "records/RecordColumns.h"

// One row of the record list as the list keeps it: the eight texts share one
// string, so a list of 100,000 records costs one allocation per row instead of
// eight, and fills that much faster.
class ListedRecord {
public:
    static constexpr int FieldCount = RecordTable::textCount;
    using Utf8Fields = std::array<QByteArrayView, FieldCount>;

    ListedRecord() = default;
    // The texts come as the engine holds them (UTF-8), fields[i] for
    // RecordTable::textField(i); NULL is an empty view.
    ListedRecord(qint64 id, const QDate& date, const Utf8Fields& fields);
    // The date is record's addtime as the date reading takes it.
    explicit ListedRecord(const Record& record);

    qint64 id() const { return m_id; }
    const QDate& date() const { return m_date; }
    // One of the eight texts (Zt .. Yngs); empty for any other field.
    QStringView field(RecordTable::Field field) const;
    // The text the list shows in column (RecordColumns::Column), long texts cut to a prefix.
    QString cellText(int column) const;
    // The whole record, its date as the storage date text.
    Record toRecord() const;

private:
    qint64 m_id = 0;
    QDate m_date;
    QString m_text;
    std::array<int, FieldCount> m_ends{};
};
Q_DECLARE_TYPEINFO(ListedRecord, Q_RELOCATABLE_TYPE);
