#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

// A telephone number as quick find compares it: its digits only, spaces,
// dashes and a leading +86 ignored, packed four bits a digit beside its length,
// so a million numbers are searched for a run of digits without touching text.
namespace TelephoneDigits {

constexpr int maximum = 15;

// The digits of a number: "+86 138-0013-8000" is "13800138000".
QString digitsOf(QStringView number);
// Packed digits, or 0 for none; a number of more digits than maximum keeps its
// last ones (quick find then checks the stored text).
quint64 pack(QStringView digits);
int length(quint64 packed);

// A run of typed digits to look for in packed numbers.
class Run
{
public:
    explicit Run(QStringView digits);
    bool isEmpty() const { return m_length == 0; }
    bool within(quint64 packed) const;

private:
    quint64 m_pattern = 0;
    quint64 m_mask = 0;
    int m_length = 0;
};

}  // namespace TelephoneDigits
