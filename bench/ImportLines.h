#pragma once

#include <QList>
#include <QString>
#include <array>

#include "records/StoredRecord.h"
#include "common/GbkCodec.h"
#include "exchange/XlsxExportStream.h"

// The lines the import benchmarks feed the importer: new and stored applicants
// alternate, the stored ones spread over the table's records 1..recordCount.
namespace ImportLines {

struct Line {
    QString date, zt, yys, yps, tel, msr, yndg, bs, yngs;
};

// count lines, of which storedApplicants name records already stored.
inline QList<Line> make(int count, int recordCount, int storedApplicants)
{
    QList<Line> lines;
    for (int i = 0; i < count; ++i) {
        Line line;
        const int n = i / 2;
        if (i % 2 == 0 && n < storedApplicants) {
            const int stored = 1 + n * (recordCount / storedApplicants);
            line.yps = QStringLiteral("应聘者%1").arg(stored);
            line.tel = QStringLiteral("138%1").arg(stored, 8, 10, QLatin1Char('0'));
        } else {
            line.yps = QStringLiteral("新人%1").arg(n);
            line.tel = QStringLiteral("139%1").arg(n, 8, 10, QLatin1Char('0'));
        }
        line.date = QStringLiteral("2025-%1-%2")
                        .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                        .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
        line.zt = QStringLiteral("导入主体%1").arg(i % 9);
        line.yys = QStringLiteral("邀约%1").arg(i % 5);
        line.msr = QStringLiteral("面试%1").arg(i % 4);
        line.yndg = i % 3 == 0 ? QStringLiteral("是") : QStringLiteral("否");
        line.bs = QStringLiteral("导入的备注%1").arg(i);
        line.yngs = i % 4 == 0 ? QStringLiteral("是") : QStringLiteral("否");
        lines.append(line);
    }
    return lines;
}

// The lines as an export file: the header line, then one GBK line each.
inline QByteArray csvBytes(const QList<Line>& lines)
{
    QString text =
        QStringLiteral("月份,日期,星期,主体,邀约者,应聘者,电话号码,面试人,是否到岗,备注（未到岗原因）,录用跟踪\r\n");
    for (const Line& l : lines) {
        text += QStringLiteral("月份,%1,周,%2,%3,%4,%5,%6,%7,%8,%9\r\n")
                    .arg(l.date, l.zt, l.yys, l.yps, l.tel, l.msr, l.yndg, l.bs, l.yngs);
    }
    return Gbk::encode(text);
}

// The lines as a workbook, written by our export.
inline void writeWorkbook(const QList<Line>& lines, const QString& path)
{
    XlsxExportStream stream;
    stream.begin(path);
    for (const Line& l : lines) {
        const std::array<QByteArray, StoredRecord::FieldCount> utf8 = {l.zt.toUtf8(),  l.yys.toUtf8(), l.yps.toUtf8(),
                                                                       l.tel.toUtf8(), l.msr.toUtf8(), l.yndg.toUtf8(),
                                                                       l.bs.toUtf8(),  l.yngs.toUtf8()};
        const QByteArray date = l.date.toUtf8();
        StoredRecord record;
        record.addtime = date;
        for (size_t field = 0; field < utf8.size(); ++field)
            record.fields[field] = utf8[field];
        stream.add(record);
    }
    stream.end();
}

}  // namespace ImportLines
