#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Where automatic backups go, what they are called, when one is due and which old
// ones go: 数据库备份/自动/招聘信息管理_YYYYMMDD_HHMMSS.qvzt, at most one a
// minute, the newest twenty kept. Only files of that name form are ever counted
// or removed.
class AutoBackupPolicy {
public:
    static constexpr int kept = 20;
    static constexpr int minimumSeconds = 60;

    // <programDir>/数据库备份/自动
    static QString folder(const QString& programDir);
    static QString fileName(const QDateTime& at);
    // The time a file name carries; invalid for any other name.
    static QDateTime timeOf(const QString& fileName);

    // Whether a backup may be taken at now, given the names in the folder: not
    // when one was taken less than a minute before. One dated in the future (the
    // clock was set back) does not block.
    static bool isDue(const QDateTime& now, const QStringList& names);
    // Backup names beyond the newest kept, oldest first.
    static QStringList surplus(const QStringList& names);
};
