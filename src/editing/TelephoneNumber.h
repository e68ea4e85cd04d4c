#pragma once

#include <QString>

// A telephone number reduced to what identifies it, so that 138 0013 8000,
// +86-138-0013-8000 and ８６１３８００１３８０００ name the same line.
namespace TelephoneNumber {

// Digits only (full-width digits folded to ASCII); a leading 86 or 0086 in front
// of an eleven-digit mobile number dropped. Landlines keep their area code.
QString normalise(QStringView typed);

// A 64-bit key of a normalised number, 0 for an empty one. Different numbers may
// share a key, so a look-up checks the stored number again.
quint64 key(QStringView normalised);

}  // namespace TelephoneNumber
