#pragma once

#include <QStringView>

// How the statistics window reads the year typed or picked in its year box.
namespace YearText {

// The decimal number at the start of the text (leading spaces skipped, optional
// sign, digits with an optional decimal point and exponent), full-width
// characters read as their ASCII forms; 0 when the text starts with no number.
double readNumber(QStringView text);

// Strictly between 2000 and 3000, with a margin of 0.0000001 on each side.
bool isAccepted(double year);

// The year of a date matches the number when they differ by at most 0.0000001.
bool matches(double year, int dateYear);

}  // namespace YearText
