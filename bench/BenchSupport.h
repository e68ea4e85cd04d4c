#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

struct sqlite3;

// Shared by the benchmarks: figures from /proc and a database filled with records.
namespace BenchSupport {

// Resident memory of this process in kilobytes.
inline long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// A statement that adds count records spread over one year, some arrived, some tracked.
inline QString fillStatement(int count, int year = 2024)
{
    return QStringLiteral(
               "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
               "insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
               "select printf('%2-%02d-%02d', i % 12 + 1, i % 28 + 1), '主体' || (i % 7), '邀约' || (i % 5), "
               "'应聘者' || i, '138' || printf('%08d', i), '面试' || (i % 4), "
               "case when i % 3 = 0 then '是' else '否' end, '备注' || (i % 11), "
               "case when i % 5 = 0 then '是' else '否' end from n")
        .arg(count)
        .arg(year);
}

}  // namespace BenchSupport
