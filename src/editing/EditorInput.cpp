#include "editing/EditorInput.h"

#include <cmath>

qint64 capturedId(const QString& text)
{
    bool ok = false;
    const qint64 whole = text.toLongLong(&ok);
    if (ok)
        return whole;
    const double number = text.toDouble(&ok);
    // Out of range means no record the list could have shown.
    if (!ok || !std::isfinite(number) || std::fabs(number) >= 9.2e18)
        return 0;
    return qint64(std::trunc(number));
}
