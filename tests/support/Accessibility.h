#pragma once

#include <QAbstractSpinBox>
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
