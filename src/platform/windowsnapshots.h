#pragma once

#include <QImage>
#include <QtGlobal>

#include <optional>

// Pictures of single windows and the question which window is in front, answered by the X server;
// other sessions (Wayland, offscreen) keep windows to themselves and answer nothing.

// An image of just that window (its contents, frame left out, one pixel per screen pixel); parts
// outside the screen stay transparent. Nothing for a window that does not exist or is not mapped,
// for an image 1 pixel wide or less, or outside X11.
std::optional<QImage> take_window_screenshot(qint64 window);

// The front window of the active application: the application owning the window the window manager
// calls active (_NET_ACTIVE_WINDOW; the same _NET_WM_PID, else the same WM_CLIENT_LEADER), and of
// its windows, front to back (_NET_CLIENT_LIST_STACKING, else the root's children), the first that
// is mapped and not hidden, is a normal or dialog window not kept above or below the others, has a
// name (unless no window on the screen has one) and is at least 36 × 36. -1 when there is none or
// outside X11.
qint64 frontmost_window_id();
