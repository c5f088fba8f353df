/*
 * Shows, hides, stacks, places and fades top-level widgets. Changes of window flags go through one
 * helper that restores visibility. A running fade is kept as a named child of its window, not in a
 * table, so fadeIn() and fadeOut() find and stop an earlier one before starting their own.
 */
#include "ui/windowoperations.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// WindowFade declares no meta-object of its own, so findChildren() would match any
// QPropertyAnimation child; this name is what singles out the fades.
const QByteArray fadeName = QByteArrayLiteral("windowFade");

// Changes window flags the way Qt needs it: a visible window is hidden by the change and must be
// shown again.
void setWindowFlagKeepingVisibility(QWidget *window, Qt::WindowType flag, bool on)
{
    if (window->windowFlags().testFlag(flag) == on)
        return;
    // Has to be read before the flag changes, since that change hides the window.
    const bool visible = window->isVisible();
    window->setWindowFlag(flag, on);
    if (visible)
        window->show();
}

// One fade of a window's opacity. Whichever way it stops, it leaves the window opaque; a fade-out
// that ran to its end hides the window first. A fade-in also ends when the window is hidden.
class WindowFade : public QPropertyAnimation
{
public:
    enum class Direction { In, Out };

    WindowFade(QWidget *window, Direction direction)
        : QPropertyAnimation(window, "windowOpacity", window), m_window(window), m_direction(direction)
    {
        setObjectName(QString::fromLatin1(fadeName));
        setDuration(fadeDurationMs);
        setStartValue(direction == Direction::In ? 0.0 : window->windowOpacity());
        setEndValue(direction == Direction::In ? 1.0 : 0.0);
        if (direction == Direction::In)
            window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Hide && state() != Stopped)
            stop();
        return QPropertyAnimation::eventFilter(watched, event);
    }

    void updateState(State newState, State oldState) override
    {
        QPropertyAnimation::updateState(newState, oldState);
        if (newState != Stopped)
            return;
        m_window->removeEventFilter(this);
        // The time tells a finished fade-out from an interrupted one: stopped at 120 of 300 ms the
        // window stays shown, at 300 it is hidden. Hiding comes before the opacity is restored, so
        // the window does not flash up opaque.
        if (m_direction == Direction::Out && currentTime() >= duration())
            m_window->hide();
        m_window->setWindowOpacity(1.0);
        // Deletion is deferred because the animation is still inside its own state change.
        deleteLater();
    }

private:
    QWidget *m_window;
    Direction m_direction;
};

// stop() runs updateState() at once, so on return the window is opaque again.
void stopFade(QWidget *window)
{
    // Stopped fades delete themselves later; only a running one is found here.
    const auto fades = window->findChildren<WindowFade *>(QString::fromLatin1(fadeName), Qt::FindDirectChildrenOnly);
    for (WindowFade *fade : fades) {
        if (fade->state() != QAbstractAnimation::Stopped)
            fade->stop();
    }
}

QScreen *screenUnderMouse()
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

void makeKeyAndActivate(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
    // The native handle may not exist before the window is first shown, hence show() comes first.
    if (QWindow *handle = window->windowHandle())
        handle->requestActivate();
}

void resignKeyAndOrderOut(QWidget *window)
{
    if (QWidget *focus = window->focusWidget())
        focus->clearFocus();
    window->hide();
}

void toggleWindowShown(QWidget *window)
{
    if (window->isVisible()) {
        window->hide();
        return;
    }
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->show();
    // Reset so that later shows of this window activate it as usual.
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void setTopMost(QWidget *window, bool topMost)
{
    // Turning one stacking hint on clears the opposite one first. Turning it off leaves the other
    // alone, so setTopMost(window, false) keeps a bottom-most window where it is.
    if (topMost)
        setWindowFlagKeepingVisibility(window, Qt::WindowStaysOnBottomHint, false);
    setWindowFlagKeepingVisibility(window, Qt::WindowStaysOnTopHint, topMost);
}

bool topMost(const QWidget *window)
{
    return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void setBottomMost(QWidget *window, bool bottomMost)
{
    if (bottomMost)
        setWindowFlagKeepingVisibility(window, Qt::WindowStaysOnTopHint, false);
    setWindowFlagKeepingVisibility(window, Qt::WindowStaysOnBottomHint, bottomMost);
}

bool bottomMost(const QWidget *window)
{
    return window->windowFlags().testFlag(Qt::WindowStaysOnBottomHint);
}

void setBorderless(QWidget *window, bool borderless)
{
    if (borderless)
        setWindowFlagKeepingVisibility(window, Qt::FramelessWindowHint, true);
}

bool borderless(const QWidget *window)
{
    return window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

QRect constrainToVisibleFrame(const QRect &frame, const QRect &area)
{
    if (area.isEmpty())
        return frame;
    // Moves never resize. In an area of 1000 x 800 at 0,0, a 200 x 200 frame at 900,700 ends at
    // 800,600. A frame 1200 wide at 0 is first moved to -200, then back to 0.
    QRect constrained = frame;
    if (constrained.right() > area.right())
        constrained.moveRight(area.right());
    if (constrained.bottom() > area.bottom())
        constrained.moveBottom(area.bottom());
    if (constrained.left() < area.left())
        constrained.moveLeft(area.left());
    // The top wins over the bottom, as the left over the right: a frame taller than the area keeps
    // its title and first row on the screen.
    if (constrained.top() < area.top())
        constrained.moveTop(area.top());
    return constrained;
}

QRect visibleFrameUnderMouse()
{
    const QScreen *screen = screenUnderMouse();
    return screen ? screen->availableGeometry() : QRect();
}

QRect constrainToVisibleFrame(const QRect &frame)
{
    return constrainToVisibleFrame(frame, visibleFrameUnderMouse());
}

void fadeIn(QWidget *window)
{
    // Stopping an earlier fade sets the opacity to 1, so it must precede the 0 below, which in
    // turn must precede showing the window.
    stopFade(window);
    window->setWindowOpacity(0.0);
    makeKeyAndActivate(window);
    auto *fade = new WindowFade(window, WindowFade::Direction::In);
    fade->start();
}

void fadeOut(QWidget *window)
{
    // A fade-in interrupted at 0.4 jumps to 1 here, and the fade-out then starts from 1. A hidden
    // window is left hidden and opaque.
    stopFade(window);
    if (!window->isVisible())
        return;
    auto *fade = new WindowFade(window, WindowFade::Direction::Out);
    fade->start();
}
