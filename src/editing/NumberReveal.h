#pragma once

#include <QObject>

class QLineEdit;
class QPushButton;
class QWidget;

// The record editor's telephone number shown masked (MaskedNumber) until the
// user presses "显示": a read-only box takes the telephone field's place, and
// the field itself, which keeps the stored number for the save and the
// duplicate hint, comes back on "显示". Every "显示" is told by revealed(), for
// whoever keeps a record of it.
class NumberReveal final : public QObject {
    Q_OBJECT
public:
    // editor: the record editor, whose telephone field is named 编辑框2.
    explicit NumberReveal(QWidget* editor);

    QLineEdit* maskedBox() const { return m_masked; }
    QPushButton* revealButton() const { return m_button; }
    bool isRevealed() const { return m_revealed; }
    void reveal();

Q_SIGNALS:
    void revealed();

private:
    QLineEdit* m_tel = nullptr;
    QLineEdit* m_masked = nullptr;
    QPushButton* m_button = nullptr;
    bool m_revealed = false;
};
