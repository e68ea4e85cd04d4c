#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// A telephone number as it is shown where masking applies (the day sheet on
// the front desk, say): a mainland mobile number keeps its first three and last
// four digits, "138****8000"; any other text keeps only its last four digits,
// every other character a "*". Only what is shown changes: the stored number
// stays as it is for every reader.
namespace MaskedNumber {

QString shown(QStringView stored);
// The same for a text as the engine holds it (UTF-8).
QByteArray shownUtf8(QByteArrayView stored);

}  // namespace MaskedNumber
