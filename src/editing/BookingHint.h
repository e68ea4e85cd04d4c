#pragma once

#include <QDate>
#include <QString>

#include "editing/BookingIndex.h"

// The line under the editor's date that tells of clashing bookings:
// "王经理当天已有2个面试：张三 14:30、李四；该应聘者7天内已有预约：3月5日".
// Empty when nothing clashes.
namespace BookingHint {

QString text(const QString& interviewer, const QDate& day, const BookingIndex::Clashes& clashes);

}  // namespace BookingHint
