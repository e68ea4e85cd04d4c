#include "app/DropDownAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLineEdit>

namespace {

// Keeps the entry list of one box in step with the box. Qt selects the current
// entry in the list only when the list opens, and leaves the last highlighted one
// selected when it closes without a choice.
class EntryListWatch final : public QObject {
public:
    static constexpr const char* watchName = "entryListWatch";

    explicit EntryListWatch(QComboBox* box) : QObject(box), m_box(box)
    {
        setObjectName(QLatin1String(watchName));
        markCurrentEntry();
        connect(box, &QComboBox::currentIndexChanged, this, &EntryListWatch::markCurrentEntry);
        if (QWidget* popup = box->view()->parentWidget())
            popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched == m_box->view()->parentWidget())
            markCurrentEntry();
        return QObject::eventFilter(watched, event);
    }

private:
    void markCurrentEntry()
    {
        QItemSelectionModel* selection = m_box->view()->selectionModel();
        if (!selection)
            return;
        const QModelIndex current =
            m_box->model()->index(m_box->currentIndex(), m_box->modelColumn(), m_box->rootModelIndex());
        // Selected, not made current: a new current item would tell the box's
        // owner that an entry was highlighted.
        if (current.isValid())
            selection->select(current, QItemSelectionModel::ClearAndSelect);
        else
            selection->clearSelection();
    }

    QComboBox* m_box;
};

QAccessibleInterface* dropDownFactory(const QString&, QObject* object)
{
    auto* box = qobject_cast<QComboBox*>(object);
    return box ? new DropDownAccessible(box) : nullptr;
}

}  // namespace

DropDownAccessible::DropDownAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox)
{
    // Qt keeps the interface as long as the box lives, but may make a new one
    // after it was dropped: one watch is enough.
    if (!box->findChild<QObject*>(QLatin1String(EntryListWatch::watchName), Qt::FindDirectChildrenOnly))
        new EntryListWatch(box);
}

void DropDownAccessible::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(dropDownFactory);
}

QComboBox* DropDownAccessible::box() const
{
    return static_cast<QComboBox*>(widget());
}

QString DropDownAccessible::text(QAccessible::Text t) const
{
    switch (t) {
        case QAccessible::Name:
        case QAccessible::Value:
            // No fallback to the label's text: the label is reached through its relation.
            return box()->isEditable() && box()->lineEdit() ? box()->lineEdit()->text() : box()->currentText();
        default:
            return QAccessibleWidget::text(t);
    }
}

// The entry list first, then the edit field of an editable box.
int DropDownAccessible::childCount() const
{
    return box()->isEditable() && box()->lineEdit() ? 2 : 1;
}

QAccessibleInterface* DropDownAccessible::child(int index) const
{
    if (index == 0)
        return QAccessible::queryAccessibleInterface(box()->view());
    if (index == 1 && childCount() == 2)
        return QAccessible::queryAccessibleInterface(box()->lineEdit());
    return nullptr;
}

int DropDownAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    if (child->object() == box()->view())
        return 0;
    if (childCount() == 2 && child->object() == box()->lineEdit())
        return 1;
    return -1;
}

QStringList DropDownAccessible::actionNames() const
{
    return {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()};
}

void DropDownAccessible::doAction(const QString& actionName)
{
    if (actionName != QAccessibleActionInterface::showMenuAction() &&
        actionName != QAccessibleActionInterface::pressAction())
        return;
    if (box()->view()->isVisible()) {
        box()->hidePopup();
        return;
    }
    // As a click does, the box takes the focus before its list opens, so the list
    // hands the focus back to the box when it closes and the reader stays there.
    if (box()->focusPolicy() != Qt::NoFocus)
        box()->setFocus(Qt::OtherFocusReason);
    box()->showPopup();
}
