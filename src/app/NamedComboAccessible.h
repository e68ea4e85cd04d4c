#pragma once

#include <QAccessibleWidget>

class QComboBox;

// What a screen reader is told about a drop-down list that was given a name.
// Qt names a combo box by its current entry on this platform, so a search-field
// box would be announced as "邀约者" instead of "搜索字段"; this interface keeps
// the given name and reports the entry as the value.
class NamedComboAccessible final : public QAccessibleWidget {
public:
    explicit NamedComboAccessible(QComboBox* box);

    // Makes every combo box use this interface. Once per program; later calls do
    // nothing. Boxes asked about before keep the interface they were given.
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
