#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <array>

#include "records/RecordTable.h"

class StoreRows;

// One recruitment record: its number and its nine stored texts, NULL read as
// empty. What the editor is opened on and saves, what the day sheet lists and
// marks, what the import compares. The date is the stored text; readers that
// need a calendar date read it with RecordText::readDay.
struct Record {
    qint64 id = 0;
    QString addtime;
    QString zt;
    QString yys;
    QString yps;
    QString tel;
    QString msr;
    QString yndg;
    QString bs;
    QString yngs;

    QString& operator[](RecordTable::Field field) { return this->*members[size_t(field)]; }
    const QString& operator[](RecordTable::Field field) const { return this->*members[size_t(field)]; }

    // The nine values in table order, as an insert or a whole update binds them.
    QVariantList values() const;

    bool arrived() const;
    bool tracked() const;

    friend bool operator==(const Record&, const Record&) = default;

private:
    static constexpr std::array<QString Record::*, RecordTable::FieldCount> members = {
        &Record::addtime, &Record::zt,   &Record::yys, &Record::yps, &Record::tel,
        &Record::msr,     &Record::yndg, &Record::bs,  &Record::yngs};
};
// Moving records in memory is safe: a list grows by relocation, not by copying strings.
Q_DECLARE_TYPEINFO(Record, Q_RELOCATABLE_TYPE);

// The one way a whole record is read from a row: select recordColumns() (id,
// then the nine in table order), and read() the current row.
namespace Records {

QString recordColumns();
// "select <recordColumns> from main_qvzt_com": add a condition.
QString selectRecords();
Record read(const StoreRows& rows);

}  // namespace Records
