#pragma once

// Case folding of ASCII letters alone: names and prefixes compared this way match
// the same on every machine, whatever the locale's rules for other scripts.
namespace AsciiCase {

inline char16_t lower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

}  // namespace AsciiCase
