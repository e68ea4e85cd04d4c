#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Window sizes given as outer sizes, frame and title bar included. The window
// system frames a window only once it is shown, so the inner size that gives an
// outer size can be known only then.
namespace WindowFrame {

// The inner size of a window of outer size outer whose frame has margins frame;
// at least 1 x 1.
QSize innerSize(const QSize& outer, const QMargins& frame);

// The margins of window's frame as the window system reports them now; none
// before the window is shown, and none where nothing frames it.
QMargins margins(const QWidget* window);

// Where a window whose frame would stand at wanted goes in area, the free room
// of its screen: its size where that fits, else as much as area gives, and moved
// back inside area where it would stand past an edge.
QRect withinArea(const QRect& wanted, const QRect& area);

// The free room (the screen less task bars and docks) of the screen window is
// on; before it is shown, parent's screen when given, else the main screen.
// Empty where there is no screen.
QRect availableArea(const QWidget* window, const QWidget* parent = nullptr);

// Resizes window so that its frame, as known now, measures outer.
void resizeOuter(QWidget* window, const QSize& outer);

// Resizes window to wanted, but never past 90% of its screen's free room (nor
// below what its layout needs): its buttons stay in sight on a small or
// scaled-up screen. parent, when given, tells the screen before window is shown.
void resizeWithinScreen(QWidget* window, const QSize& wanted, const QWidget* parent = nullptr);

// Fixes window, whose controls stand at places of their own, at size design,
// inner size, where 90% of its screen's free room holds it. Where it does not
// (a scaled-up screen), the controls keep their places on a page of size design
// that scrolls inside a window the screen holds, in the same Tab order. Call it
// once every control of window is made. parent, when given, tells the screen.
void fixedSizeWithinScreen(QWidget* window, const QSize& design, const QWidget* parent = nullptr);

// Resizes window to outer now, and again each time its frame turns out other
// than assumed, until the user or the program gives the window another size.
// Where outer does not fit the screen's free room, the window takes that room
// instead (a scaled-up screen, a small laptop with a task bar); a window placed
// by the program is moved back inside it.
void keepOuterSize(QWidget* window, const QSize& outer);

}  // namespace WindowFrame
