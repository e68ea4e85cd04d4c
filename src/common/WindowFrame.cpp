#include "common/WindowFrame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Watches the window until its frame is known: the frame comes with the first
// move or resize the window system makes after showing it.
class OuterSizeKeeper final : public QObject {
public:
    OuterSizeKeeper(QWidget* window, const QSize& outer)
        : QObject(window), m_window(window), m_outer(outer), m_frame(WindowFrame::margins(window))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window) {
            switch (event->type()) {
                case QEvent::Show:
                    // The frame follows the show; look again once the window system has answered.
                    QTimer::singleShot(0, this, &OuterSizeKeeper::check);
                    break;
                case QEvent::Move:
                case QEvent::Resize:
                case QEvent::ActivationChange:
                    check();
                    break;
                default:
                    break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void check()
    {
        const QMargins frame = WindowFrame::margins(m_window);
        if (frame == m_frame)
            return;
        if (m_window->size() != WindowFrame::innerSize(m_outer, m_frame)) {
            // Resized since by someone else: that size stands.
            m_window->removeEventFilter(this);
            deleteLater();
            return;
        }
        m_frame = frame;
        m_window->resize(WindowFrame::innerSize(m_outer, frame));
        // A window manager may place a window that fills the screen's free room
        // partly past its edge; once framed, it goes back inside.
        const QRect placed(m_window->frameGeometry().topLeft(), m_outer);
        const QRect inside = WindowFrame::withinArea(placed, WindowFrame::availableArea(m_window));
        if (inside.topLeft() != placed.topLeft())
            m_window->move(inside.topLeft());
    }

    QWidget* m_window;
    QSize m_outer;
    QMargins m_frame;  // the frame the current inner size was computed for
};

}  // namespace

QSize WindowFrame::innerSize(const QSize& outer, const QMargins& frame)
{
    return QSize(qMax(1, outer.width() - frame.left() - frame.right()),
                 qMax(1, outer.height() - frame.top() - frame.bottom()));
}

QMargins WindowFrame::margins(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

void WindowFrame::resizeOuter(QWidget* window, const QSize& outer)
{
    window->resize(innerSize(outer, margins(window)));
}

QRect WindowFrame::withinArea(const QRect& wanted, const QRect& area)
{
    if (area.isEmpty())
        return wanted;
    QRect placed(wanted.topLeft(), wanted.size().boundedTo(area.size()));
    placed.moveLeft(qBound(area.left(), placed.left(), area.right() + 1 - placed.width()));
    placed.moveTop(qBound(area.top(), placed.top(), area.bottom() + 1 - placed.height()));
    return placed;
}

QRect WindowFrame::availableArea(const QWidget* window, const QWidget* parent)
{
    const QScreen* screen = nullptr;
    if (window->isVisible())
        screen = window->screen();
    else if (parent)
        screen = parent->screen();
    else if (window->parentWidget())
        screen = window->parentWidget()->screen();
    else
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void WindowFrame::keepOuterSize(QWidget* window, const QSize& outer)
{
    const QRect area = availableArea(window);
    const bool fits = area.isEmpty() || (outer.width() <= area.width() && outer.height() <= area.height());
    QRect wanted(window->pos(), outer);
    // A window cut down to the free room has one place to go: the room's own, which
    // the window system is told; one that fits is placed by it, or where the program put it.
    if (!fits && !window->testAttribute(Qt::WA_Moved))
        wanted.moveCenter(area.center());
    const QRect placed = withinArea(wanted, area);
    resizeOuter(window, placed.size());
    if (!fits || window->testAttribute(Qt::WA_Moved))
        window->move(placed.topLeft());
    new OuterSizeKeeper(window, placed.size());
}

void WindowFrame::resizeWithinScreen(QWidget* window, const QSize& wanted, const QWidget* parent)
{
    QSize size = wanted;
    const QRect area = availableArea(window, parent);
    if (!area.isEmpty())
        size = size.boundedTo(area.size() * 0.9).expandedTo(window->minimumSizeHint());
    window->resize(size);
}

void WindowFrame::fixedSizeWithinScreen(QWidget* window, const QSize& design, const QWidget* parent)
{
    const QRect area = availableArea(window, parent);
    const QSize room = area.isEmpty() ? design : area.size() * 0.9;
    if (design.width() <= room.width() && design.height() <= room.height()) {
        window->setFixedSize(design);
        return;
    }
    QList<QWidget*> tabChain;
    for (QWidget* next = window->nextInFocusChain(); next && next != window; next = next->nextInFocusChain())
        tabChain.append(next);

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("designPage"));
    page->setFixedSize(design);
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!control->isWindow())
            control->setParent(page);
    }
    auto* scroller = new QScrollArea(window);
    scroller->setObjectName(QStringLiteral("designScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setWidget(page);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroller);
    for (qsizetype at = 1; at < tabChain.size(); ++at)
        QWidget::setTabOrder(tabChain[at - 1], tabChain[at]);
    // Room for the one scroll bar where the other way fits, so that it needs no second.
    QSize size = design.boundedTo(room);
    const int bar = scroller->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller);
    if (design.height() > room.height())
        size.setWidth(qMin(design.width() + bar, room.width()));
    if (design.width() > room.width())
        size.setHeight(qMin(design.height() + bar, room.height()));
    window->setFixedSize(size);
}
