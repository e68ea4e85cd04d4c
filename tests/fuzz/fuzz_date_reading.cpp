// Date reading: any text gives a date, the day alone agrees with the date-time,
// and a date read is written in its storage form that reads back as itself.
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "common/RecordText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime read = RecordText::readDate(text);
    const QDate day = RecordText::readDay(text);
    if (!read.date().isValid() || read.date() != day)
        std::abort();
    const QString stored = RecordText::storageDateText(day);
    if (RecordText::readDay(stored) != day)
        std::abort();
    RecordText::weekdayName(day);
    return 0;
}
