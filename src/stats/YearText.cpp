/*
 * Turns free text into a year number and tests it. readNumber folds full-width characters,
 * measures the longest decimal prefix by hand and converts that slice alone, so text after the
 * number does no harm. Its 0.0 for unreadable text lies outside the range of isAccepted, so a
 * caller that checks there next needs no separate error flag.
 */
#include "stats/YearText.h"

#include <cmath>

#include <QString>

namespace {

constexpr double margin = 0.0000001;

char16_t asciiForm(char16_t c)
{
    // These forms sit at a fixed distance from ASCII: U+FF12 minus 0xFEE0 is 0x32, the digit 2.
    if (c >= 0xFF01 && c <= 0xFF5E)
        return static_cast<char16_t>(c - 0xFEE0);
    if (c == 0x3000)
        return u' ';
    return c;
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

}  // namespace

double YearText::readNumber(QStringView text)
{
    QString ascii(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        ascii[i] = QChar(asciiForm(text[i].unicode()));

    qsizetype pos = 0;
    const qsizetype size = ascii.size();
    // Past the end this yields 0, which is no space, sign, digit or point, so the scans below stop
    // there by themselves.
    auto at = [&](qsizetype i) { return i < size ? ascii[i].unicode() : char16_t(0); };

    while (isSpace(at(pos)))
        ++pos;
    const qsizetype start = pos;
    if (at(pos) == u'+' || at(pos) == u'-')
        ++pos;
    int mantissaDigits = 0;
    while (isDigit(at(pos))) {
        ++pos;
        ++mantissaDigits;
    }
    if (at(pos) == u'.') {
        ++pos;
        while (isDigit(at(pos))) {
            ++pos;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return 0.0;
    // An exponent counts only when at least one digit follows "e" and its sign.
    if (at(pos) == u'e' || at(pos) == u'E') {
        // Scanned on a separate position, so "2024e+" leaves pos before the "e" and still reads as
        // 2024.
        qsizetype expPos = pos + 1;
        if (at(expPos) == u'+' || at(expPos) == u'-')
            ++expPos;
        if (isDigit(at(expPos))) {
            while (isDigit(at(expPos)))
                ++expPos;
            pos = expPos;
        }
    }

    bool ok = false;
    const double number = QStringView(ascii).mid(start, pos - start).toDouble(&ok);
    return ok ? number : 0.0;
}

bool YearText::isAccepted(double year)
{
    // Fractions pass: 2024.5 is accepted here, yet matches no whole dateYear.
    return year > 2000 + margin && year < 3000 - margin;
}

bool YearText::matches(double year, int dateYear)
{
    return std::fabs(year - dateYear) <= margin;
}
