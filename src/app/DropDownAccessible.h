#pragma once

#include <QAccessibleWidget>

class QComboBox;

// What a screen reader is told about a drop-down list, as Qt and GTK tell it on
// Linux: the box is named after its current entry (empty when there is none), its
// label is tied to it by the labelled-by relation of the label's buddy, and in its
// entry list the current entry is the selected item, whether it was chosen by the
// program, by the keyboard or in the open list.
class DropDownAccessible final : public QAccessibleWidget {
public:
    explicit DropDownAccessible(QComboBox* box);

    // Makes every combo box of the program use this interface. Once per program;
    // later calls do nothing. Boxes asked about before keep the interface they were given.
    static void install();

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    QComboBox* box() const;
};
