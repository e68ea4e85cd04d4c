/*
 * Joins the matches of a telephone lookup into one line of text, empty when there are none.
 */
#include "editing/DuplicateHint.h"

#include <QStringList>

#include "common/RecordText.h"

namespace DuplicateHint {

QString text(const TelephoneIndex::Result& found)
{
    if (found.total <= 0 || found.matches.isEmpty())
        return {};
    QStringList parts;
    for (const TelephoneIndex::Match& match : found.matches) {
        const QString status = RecordText::isYes(match.arrived) ? QStringLiteral("已到岗") : QStringLiteral("未到岗");
        parts.append(QStringList{match.applicant, match.date, status}.join(u' '));
    }
    QString line = QStringLiteral("已有：") + parts.join(QStringLiteral("；"));
    // Gives the full total, not the remainder: 5 found with 3 listed ends in 等5条.
    if (found.total > found.matches.size())
        line += QStringLiteral(" 等%1条").arg(found.total);
    return line;
}

}  // namespace DuplicateHint
