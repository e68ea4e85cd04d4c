#pragma once

#include <QObject>

class QLabel;
class QLineEdit;
class QWidget;
class TelephoneIndex;

// Shows under the editor's telephone field which records already hold the number
// being typed. Only a hint: saving keeps its own duplicate rule and is never held up.
class DuplicateWatcher final : public QObject {
    Q_OBJECT
public:
    // Adds the hint line to editor (the record editor); excludeId is the record
    // being changed, 0 for a new one.
    DuplicateWatcher(QWidget* editor, TelephoneIndex& index, qint64 excludeId);

    QLabel* hintLabel() const { return m_hint; }
    void refresh();

private:
    TelephoneIndex& m_index;
    qint64 m_excludeId;
    QLineEdit* m_tel = nullptr;
    QLabel* m_hint = nullptr;
};
