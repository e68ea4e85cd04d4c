/*
 * Sorts a QVariant by its stored type id, without trying conversions, once invalid and null values
 * of whatever type have been taken out as Null.
 */
#include "store/BoundValue.h"

#include <limits>

BoundValue::Kind BoundValue::classify(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return Kind::Null;
    switch (value.typeId()) {
        case QMetaType::QString:
            return Kind::Text;
        case QMetaType::Bool:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return Kind::Integer;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // The limit is that of a signed 64-bit integer: 9223372036854775807 is still Integer,
            // while one more would turn negative in a qint64 and is refused.
            return value.toULongLong() > qulonglong(std::numeric_limits<qint64>::max()) ? Kind::Unbindable
                                                                                         : Kind::Integer;
        case QMetaType::Float:
        case QMetaType::Double:
            return Kind::Real;
        case QMetaType::QByteArray:
            return Kind::Bytes;
        // QDate and QDateTime end here too, so a date has to be turned into text before it is
        // bound.
        default:
            return Kind::Unbindable;
    }
}
