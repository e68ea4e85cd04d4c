#pragma once

#include <QStringView>

// Case folding of ASCII letters alone: names and prefixes compared this way match
// the same on every machine, whatever the locale's rules for other scripts.
namespace AsciiCase {

inline char16_t lower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// Column names of a result: ASCII letters fold, a name in another script
// matches exactly.
inline bool sameName(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (pa[i] != pb[i] && lower(pa[i]) != lower(pb[i]))
            return false;
    }
    return true;
}

}  // namespace AsciiCase
