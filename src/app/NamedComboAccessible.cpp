#include "app/NamedComboAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

namespace {

QAccessibleInterface* namedComboFactory(const QString&, QObject* object)
{
    // Every box, named yet or not: the interface is made once and kept, and a box
    // may be asked about before its name is set.
    auto* box = qobject_cast<QComboBox*>(object);
    return box ? new NamedComboAccessible(box) : nullptr;
}

}  // namespace

NamedComboAccessible::NamedComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

void NamedComboAccessible::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(namedComboFactory);
}

QComboBox* NamedComboAccessible::box() const
{
    return static_cast<QComboBox*>(widget());
}

QString NamedComboAccessible::text(QAccessible::Text t) const
{
    switch (t) {
        case QAccessible::Name:
            // A box without a name of its own is named by its entry, as Qt does.
            return box()->accessibleName().isEmpty() ? text(QAccessible::Value) : box()->accessibleName();
        case QAccessible::Value:
            return box()->isEditable() && box()->lineEdit() ? box()->lineEdit()->text() : box()->currentText();
        default:
            return QAccessibleWidget::text(t);
    }
}

// The entry list first, then the edit field of an editable box.
int NamedComboAccessible::childCount() const
{
    return box()->isEditable() && box()->lineEdit() ? 2 : 1;
}

QAccessibleInterface* NamedComboAccessible::child(int index) const
{
    if (index == 0)
        return QAccessible::queryAccessibleInterface(box()->view());
    if (index == 1 && childCount() == 2)
        return QAccessible::queryAccessibleInterface(box()->lineEdit());
    return nullptr;
}

int NamedComboAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    if (child->object() == box()->view())
        return 0;
    if (childCount() == 2 && child->object() == box()->lineEdit())
        return 1;
    return -1;
}

QStringList NamedComboAccessible::actionNames() const
{
    return {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()};
}

void NamedComboAccessible::doAction(const QString& actionName)
{
    if (actionName == QAccessibleActionInterface::showMenuAction() ||
        actionName == QAccessibleActionInterface::pressAction()) {
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
}
