#include "common/MaskedNumber.h"

namespace {

// ASCII and full-width digits, as the number would be dialled; 0 for no digit.
char16_t digitOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u;
    if (u >= u'\uFF10' && u <= u'\uFF19')
        return char16_t(u'0' + (u - u'\uFF10'));
    return 0;
}

bool isSeparator(QChar c)
{
    const char16_t u = c.unicode();
    return c.isSpace() || u == u'-' || u == u'\uFF0D' || u == u'+' || u == u'\uFF0B' || u == u'(' || u == u')';
}

// The eleven digits of a mainland mobile number written with spaces, dashes,
// brackets or a leading +86 / 0086; empty for anything else.
QString mobileDigits(QStringView stored)
{
    QString digits;
    digits.reserve(stored.size());
    for (const QChar c : stored) {
        if (const char16_t d = digitOf(c))
            digits += QChar(d);
        else if (!isSeparator(c))
            return {};
    }
    QStringView view(digits);
    if (view.size() == 15 && view.startsWith(u"0086"))
        view = view.sliced(4);
    else if (view.size() == 13 && view.startsWith(u"86"))
        view = view.sliced(2);
    return view.size() == 11 && view.front() == u'1' ? view.toString() : QString();
}

}  // namespace

namespace MaskedNumber {

QString shown(QStringView stored)
{
    const QString mobile = mobileDigits(stored);
    if (!mobile.isEmpty())
        return mobile.first(3) + QStringLiteral("****") + mobile.last(4);
    QString result(stored.size(), QChar(u'*'));
    int kept = 0;
    for (qsizetype at = stored.size() - 1; at >= 0 && kept < 4; --at) {
        if (const char16_t d = digitOf(stored[at])) {
            result[at] = QChar(d);
            ++kept;
        }
    }
    return result;
}

QByteArray shownUtf8(QByteArrayView stored)
{
    return shown(QString::fromUtf8(stored)).toUtf8();
}

}  // namespace MaskedNumber
