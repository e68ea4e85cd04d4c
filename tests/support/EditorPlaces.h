#pragma once

#include <QLabel>
#include <QMap>
#include <QRect>
#include <QString>
#include <QWidget>

// Where the editor's designed controls sit, so a test can check that a line
// added beside them (a hint) moved none of them and covers none.
namespace EditorPlaces {

inline QMap<QString, QRect> of(const QWidget* editor)
{
    QMap<QString, QRect> places;
    for (const QWidget* child : editor->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        places.insert(child->objectName(), child->geometry());
    return places;
}

// Empty when every control of before is where it was and, labels aside, clear
// of added; otherwise which control moved or is covered.
inline QString movedOrCovered(const QWidget* editor, const QMap<QString, QRect>& before, const QWidget* added)
{
    QStringList wrong;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QWidget* control = editor->findChild<QWidget*>(it.key(), Qt::FindDirectChildrenOnly);
        if (!control || control->geometry() != it.value())
            wrong.append(it.key() + QStringLiteral(" moved"));
        // Transparent labels reach into neighbouring rows by design; real controls must stay clear.
        else if (!qobject_cast<const QLabel*>(control) && control->geometry().intersects(added->geometry()))
            wrong.append(it.key() + QStringLiteral(" covered"));
    }
    return wrong.join(QStringLiteral(", "));
}

}  // namespace EditorPlaces
