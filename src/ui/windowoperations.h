#pragma once

#include <QRect>

class QWidget;

// Operations on top-level windows that every window of the program shares.

// Brings the program to the front, even from the background, and makes the window the active
// one, in front of the others.
void makeKeyAndActivate(QWidget *window);
// Hides the window after handing the keyboard back, so that no hidden window keeps it.
void resignKeyAndOrderOut(QWidget *window);
// Hides a visible window, shows a hidden one without activating it.
void toggleWindowShown(QWidget *window);

// Top-most: the window stays above the others.
void setTopMost(QWidget *window, bool topMost);
bool topMost(const QWidget *window);
// Bottom-most: the window stays below the others, just above the desktop.
void setBottomMost(QWidget *window, bool bottomMost);
bool bottomMost(const QWidget *window);
// Borderless: no title bar and no border; false leaves the window's style alone.
void setBorderless(QWidget *window, bool borderless);
bool borderless(const QWidget *window);

// The frame moved into the area: off the right edge it moves left, off the bottom it moves up,
// off the left edge it moves right, off the top it moves down, each rule applied to the result
// of the one before, so a frame larger than the area keeps its top-left corner inside it.
QRect constrainToVisibleFrame(const QRect &frame, const QRect &area);
// The same within the available area of the screen under the mouse pointer (else the primary
// screen's); the frame unchanged when there is no screen.
QRect constrainToVisibleFrame(const QRect &frame);
// The available area of the screen under the mouse pointer, else of the primary screen; empty
// when there is no screen.
QRect visibleFrameUnderMouse();

// How long a fade takes.
inline constexpr int fadeDurationMs = 300;
// Shows the window transparent, makes it active and front-most, and brings it to full opacity
// over fadeDurationMs. However the fade ends (finished, the window hidden meanwhile, a new fade),
// the window is left fully opaque.
void fadeIn(QWidget *window);
// Takes the window to transparent over fadeDurationMs, then hides it and makes it opaque again,
// so that the next plain show is fully opaque.
void fadeOut(QWidget *window);
