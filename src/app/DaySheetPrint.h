#pragma once

#include <QDate>
#include <QList>

#include "records/DayInterviews.h"

class QPagedPaintDevice;

// The day's interview sheet on paper: a heading with the day and the count, then
// one row per interview with an empty box to tick on arrival (a ticked one for
// an applicant marked already), pages as many as the rows take, the column
// titles on each.
namespace DaySheetPrint {

// Rows of handwriting height that fit one A4 page below the heading.
int rowsPerPage(QPagedPaintDevice& device);

// False when nothing could be painted on device.
bool paint(QPagedPaintDevice& device, const QDate& day, const QList<DayInterview>& interviews);

}  // namespace DaySheetPrint
