#pragma once

#include <QString>
#include <QStringList>

#include "finding/PersonRecords.h"

// What the records hold of one person, as an Excel workbook to hand to that
// person: a sheet "记录" with every record and recycle-bin entry (where it is,
// its number, its nine fields, and for an entry when and by whom it was
// deleted), and a sheet "修改历史" with each one's history, newest change
// first. The stored texts as they are: never masked, since the person asks
// for what is held. Written to a fresh owner-only file beside the target that
// takes the target's name only once complete.
namespace PersonWorkbook {

// 位置, 编号, the nine field titles, 删除时间, 删除者.
QStringList recordTitles();
// 编号, 时间, 操作者, 操作, 字段, 原值, 新值.
QStringList historyTitles();

bool write(const QString& path, const PersonRecords::Found& found);

}  // namespace PersonWorkbook
