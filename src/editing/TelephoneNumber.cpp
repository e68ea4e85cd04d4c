#include "editing/TelephoneNumber.h"

namespace {

// Mobile numbers in China are eleven digits beginning with 1.
bool isMobile(QStringView digits)
{
    return digits.size() == 11 && digits.front() == u'1';
}

}  // namespace

namespace TelephoneNumber {

QString normalise(QStringView typed)
{
    QString digits;
    digits.reserve(typed.size());
    for (const QChar c : typed) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            digits += c;
        else if (u >= u'\uFF10' && u <= u'\uFF19')
            digits += QChar(char16_t(u'0' + (u - u'\uFF10')));
    }
    const QStringView view(digits);
    if (view.startsWith(u"0086") && isMobile(view.sliced(4)))
        return digits.sliced(4);
    if (view.startsWith(u"86") && isMobile(view.sliced(2)))
        return digits.sliced(2);
    return digits;
}

quint64 key(QStringView normalised)
{
    if (normalised.isEmpty())
        return 0;
    // FNV-1a: cheap and well spread for short digit strings.
    quint64 hash = 14695981039346656037ULL;
    for (const QChar c : normalised) {
        hash ^= c.unicode();
        hash *= 1099511628211ULL;
    }
    // 0 marks an empty slot in the index.
    return hash ? hash : 1;
}

}  // namespace TelephoneNumber
