#pragma once

#include <QLatin1StringView>
#include <QString>
#include <array>
#include <initializer_list>

// The one table of recruitment records and its columns, named here and nowhere
// else outside the store. The names are short lower-case abbreviations of the
// Chinese labels; the first-start file and the team's schema fix them, so they
// never change.
namespace RecordTable {

inline constexpr char name[] = "main_qvzt_com";

// The record's number: the engine gives it on insert (one more than the
// largest), the program never writes it. The list, the editor and the delete
// find a record by it.
inline constexpr char id[] = "id";

// The nine stored values of a record, in table order. Every column but id may
// hold NULL (a record written by another tool), which reads as empty text.
enum Field { Addtime = 0, Zt, Yys, Yps, Tel, Msr, Yndg, Bs, Yngs, FieldCount };

inline constexpr std::array<const char*, FieldCount> columns = {
    // 日期, the interview date: the storage date text (2024-03-05), so text
    // order is date order; a file written elsewhere may add a time of day.
    "addtime",
    // 主体, the hiring entity, normally an entry of the value list 主体.
    "zt",
    // 邀约者, the inviter who found the applicant (value list 邀约者).
    "yys",
    // 应聘者, the applicant's name, trimmed and never empty when the editor
    // writes it. With tel it is the applicant: the duplicate rule compares the
    // pair as exact texts.
    "yps",
    // 联系电话 / 电话号码, the applicant's telephone number, text so leading zeros stay.
    "tel",
    // 面试人, the interviewer (value list 面试人).
    "msr",
    // 是否到岗, arrived at the post: the yes/no text; only "是" counts as yes.
    "yndg",
    // 备注（未到岗原因）, the remark, usually why the applicant did not arrive;
    // lines end CR LF.
    "bs",
    // 录用跟踪, tracked for hiring: the yes/no text.
    "yngs",
};

constexpr const char* column(Field field)
{
    return columns[size_t(field)];
}

// The eight texts after the date, zt to yngs: the packed forms of a record
// (the list's, the export's) keep them in this order, index i for field Zt + i.
inline constexpr int textCount = FieldCount - Zt;

constexpr Field textField(int index)
{
    return Field(Zt + index);
}

inline QLatin1StringView table()
{
    return QLatin1StringView(name);
}

inline QLatin1StringView columnName(Field field)
{
    return QLatin1StringView(column(field));
}

// "addtime, zt, yys, yps, tel, msr, yndg, bs, yngs": the nine in table order.
QString fieldList();
// "id, " and the nine: what a whole record's select names.
QString recordList();
// The fields, comma separated, each followed by suffix ("zt = ?" for " = ?").
QString joined(const Field* fields, size_t count, QLatin1StringView suffix = {});
inline QString joined(std::initializer_list<Field> fields, QLatin1StringView suffix = {})
{
    return joined(fields.begin(), fields.size(), suffix);
}
template <size_t N>
QString joined(const std::array<Field, N>& fields, QLatin1StringView suffix = {})
{
    return joined(fields.data(), N, suffix);
}

// "yps = ? and tel = ?": the records of one applicant (the duplicate rule),
// bound with the name and the number.
QString applicantCondition();

// The condition that a yes/no column holds "是", and its opposite, which a NULL
// also meets. Without "where" and without brackets: "yndg='是'" and
// "yndg<>'是' or yndg is null".
QString isYes(Field field);
QString isNotYes(Field field);

}  // namespace RecordTable
