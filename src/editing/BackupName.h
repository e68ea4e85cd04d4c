#pragma once

#include <QDate>
#include <QString>

// Names for the database backup.
namespace BackupName {

// <programDir>/数据库备份
QString folder(const QString& programDir);

// 招聘信息管理_YYYYMMDD
QString defaultName(const QDate& day);

// The chosen path with ".qvzt" appended unless it already ends with exactly that
// (letter case counts: "x.QVZT" becomes "x.QVZT.qvzt").
QString withExtension(const QString& chosen);

}  // namespace BackupName
