#include "finding/TelephoneDigits.h"

namespace TelephoneDigits {

QString digitsOf(QStringView number)
{
    QStringView rest = number.trimmed();
    if (rest.startsWith(u"+86"))
        rest = rest.mid(3);
    else if (rest.startsWith(u"0086"))
        rest = rest.mid(4);
    QString digits;
    for (QChar c : rest) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
        else if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            digits.append(QChar(u'0' + (c.unicode() - 0xFF10)));
    }
    return digits;
}

// Layout: the low four bits hold the length, digit k (from the left) sits at
// bits 4 * (k + 1).
quint64 pack(QStringView digits)
{
    const QStringView kept = digits.size() > maximum ? digits.right(maximum) : digits;
    if (kept.isEmpty())
        return 0;
    quint64 packed = quint64(kept.size());
    for (qsizetype k = 0; k < kept.size(); ++k)
        packed |= quint64(kept[k].unicode() - u'0') << (4 * (k + 1));
    return packed;
}

int length(quint64 packed)
{
    return int(packed & 0xF);
}

Run::Run(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > maximum)
        return;
    m_length = int(digits.size());
    for (int k = 0; k < m_length; ++k)
        m_pattern |= quint64(digits[k].unicode() - u'0') << (4 * k);
    m_mask = m_length == 16 ? ~quint64(0) : (quint64(1) << (4 * m_length)) - 1;
}

bool Run::within(quint64 packed) const
{
    const int n = length(packed);
    quint64 digits = packed >> 4;
    for (int at = 0; at + m_length <= n; ++at, digits >>= 4) {
        if ((digits & m_mask) == m_pattern)
            return true;
    }
    return false;
}

}  // namespace TelephoneDigits
