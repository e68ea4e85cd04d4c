#pragma once

#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

// A user's way into a date picker: a click with the mouse where a section of the
// shown date is (delivered through the window, so it lands in the picker's text
// as a real click does), then keys. The picker's window must be shown.
namespace DateTyping {

// Where section (0 for the first) of the shown date begins in the text, and how
// long it is; -1 when the text has no such section.
inline std::pair<int, int> sectionSpan(const QString& text, int section)
{
    int found = -1;
    for (int at = 0; at < text.size();) {
        if (!text.at(at).isDigit()) {
            ++at;
            continue;
        }
        int end = at;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
        if (++found == section)
            return {at, end - at};
        at = end;
    }
    return {-1, 0};
}

// Clicks into picker's text just after the first digit of section. False when
// no point of the text puts the cursor there.
inline bool clickSection(QDateEdit* picker, int section)
{
    auto* text = picker->findChild<QLineEdit*>();
    if (!text)
        return false;
    const int wanted = sectionSpan(text->text(), section).first + 1;
    if (wanted <= 0)
        return false;
    const int middle = text->height() / 2;
    for (int x = 0; x < text->width(); ++x) {
        if (text->cursorPositionAt(QPoint(x, middle)) == wanted) {
            QWidget* window = picker->window();
            const QPoint point = text->mapTo(window, QPoint(x, middle));
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::KeyboardModifiers(), point);
            return text->cursorPosition() == wanted;
        }
    }
    return false;
}

}  // namespace DateTyping
