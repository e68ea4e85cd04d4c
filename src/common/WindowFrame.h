#pragma once

#include <QMargins>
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

// Resizes window so that its frame, as known now, measures outer.
void resizeOuter(QWidget* window, const QSize& outer);

// Resizes window to wanted, but never past 90% of its screen's free room (nor
// below what its layout needs): its buttons stay in sight on a small or
// scaled-up screen. parent, when given, tells the screen before window is shown.
void resizeWithinScreen(QWidget* window, const QSize& wanted, const QWidget* parent = nullptr);

// Resizes window to outer now, and again each time its frame turns out other
// than assumed, until the user or the program gives the window another size.
void keepOuterSize(QWidget* window, const QSize& outer);

}  // namespace WindowFrame
