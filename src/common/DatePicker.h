#pragma once

#include <QDateEdit>
#include <QString>

// The date picker of every window. A date typed as it is written lands on that
// date: "2024/03/01", "2024-3-1" or "20240301", typed from the section the
// cursor is in (a click, Home, Tab), whatever separators the display uses.
// QDateEdit alone moves to the next section once a section is full and again on
// the separator that follows, and drops digits typed where a click left the
// cursor without a selection.
//
// Typed digits fill the sections in order: a section is done when it is full
// (four year digits, two for month and day, or one that no second digit could
// follow) or at a separator; a separator right after a full section only
// confirms it. A key that cannot lead to a real date is refused. Whenever what
// is typed so far names a whole date, the picker takes it (and reports it as any
// changed date); a part typed so far shows until the typing ends (another key,
// a click, the focus leaving), when the picker shows its date again.
class DatePicker : public QDateEdit {
    Q_OBJECT

public:
    explicit DatePicker(const QDate& date, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Field { Year, Month, Day };
    struct Typing;

    bool typeCharacter(QChar character);
    bool eraseCharacter();
    // Applies text typed from section start: false when it cannot lead to a real date.
    bool apply(int start, const QString& typed);
    void endTyping();
    int sectionAtCursor() const;
    QList<Field> fields() const;
    QStringList separators() const;

    bool m_typing = false;
    bool m_taking = false;  // our own setDate while typing
    int m_start = 0;        // the section typing began in
    int m_section = 0;      // the section typed last
    QString m_typed;        // digits and separators as typed
    QDate m_base;           // the date when typing began
};
