#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "records/DayInterviews.h"

// The day's interview sheet as an Excel workbook: one sheet named after the day,
// the sheet's column titles, then one row per interview in the sheet's order.
// The date is a real date (with its time of day where the text gives one); a
// text that names none stays text. Written to a fresh file beside the target
// (owner-only when new) that takes the target's name only once complete.
namespace DaySheetWorkbook {

// 日期, 应聘者, 联系电话, 主体, 邀约者, 面试人, 是否到岗.
QStringList columnTitles();

bool write(const QString& path, const QDate& day, const QList<DayInterview>& interviews);

}  // namespace DaySheetWorkbook
