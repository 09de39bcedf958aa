#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// Every window opens inside the available area of its screen (panels excluded), its
// frame included: a window designed larger than the screen leaves is made smaller
// before it is shown, down to its minimum size, and the window lays itself out for
// the size it gets (the part that scrolls takes the difference). Where the screen is
// large enough nothing changes. A window the window system places itself is left to
// it; one already placed is moved back inside.
void FitIntoScreen(QWidget* window);

// Before a window first opens: moves it where its frame does not cover other's (a
// window of the tool that stays in use beside it), on other's screen: beside or
// below it where there is room, else the place covering least of it. Nothing
// changes when other is not shown.
void PlaceClearOf(QWidget* window, const QWidget* other);

// The available area of the screen the window is on (or will open on).
QRect AvailableArea(const QWidget* window);

// The window system's frame round a window: its own once it is shown, before that
// the frame of another window of the tool that is shown, otherwise a title bar's
// worth as the usual window managers draw it.
QMargins FrameMargins(const QWidget* window);
