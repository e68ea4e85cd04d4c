#pragma once

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

// The input fields of window that a screen reader could not name: no accessible
// name of their own and no label whose buddy they are. Line edits inside combo
// boxes and spin boxes belong to those and are not counted apart.
inline QStringList unnamedInputs(QWidget* window)
{
    QSet<QWidget*> labelled;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy())
            labelled.insert(label->buddy());
    }
    QStringList unnamed;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const bool input = qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
                           qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
                           (qobject_cast<QLineEdit*>(widget) && !qobject_cast<QComboBox*>(widget->parentWidget()) &&
                            !qobject_cast<QAbstractSpinBox*>(widget->parentWidget()));
        if (input && widget->accessibleName().isEmpty() && !labelled.contains(widget))
            unnamed.append(widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                          : widget->objectName());
    }
    return unnamed;
}

// What a screen reader hears as the name of object.
inline QString accessibleName(QObject* object)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// The objects that label object, through the labelled-by relation.
inline QList<QObject*> labelledBy(QObject* object)
{
    QList<QObject*> labels;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    if (!accessible)
        return labels;
    for (const auto& relation : accessible->relations(QAccessible::Label))
        labels.append(relation.first->object());
    return labels;
}

// The names of the items a drop-down list's entry list reports as selected.
inline QStringList selectedEntries(QComboBox* box)
{
    QStringList selected;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
    QAccessibleInterface* list = accessible ? accessible->child(0) : nullptr;
    if (!list)
        return {QStringLiteral("<no entry list>")};
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* item = list->child(i);
        if (item && item->state().selected)
            selected.append(item->text(QAccessible::Name));
    }
    return selected;
}
