#pragma once

#include <QVariant>

// What a value bound to a statement becomes in a column, the same on every
// engine: a typed null is NULL (as in Qt SQL) while QVariant(QString()) is an
// empty text, every integral type is an integer, and a type with no column form
// (or an unsigned number past the largest integer) cannot be bound at all, so
// the statement fails rather than store something the caller did not mean.
namespace BoundValue {

enum class Kind { Null, Text, Integer, Real, Bytes, Unbindable };

Kind classify(const QVariant& value);

}  // namespace BoundValue
