#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Window geometry is designed in twips (1/1440 inch) and scaled by the screen's
// logical DPI, so the arrangement holds at any DPI and font size.
int Twips(int twips);
QRect TwipsRect(int left, int top, int width, int height);
QSize TwipsSize(int width, int height);

// A control's designed place in twips, relative to its window or frame.
struct TwipsBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Places a child by its twips rectangle, and remembers that rectangle as its design:
// fitting a window to its font (FitToFont) starts from it.
void PlaceTwips(QWidget* w, const TwipsBox& box);
void PlaceTwips(QWidget* w, int left, int top, int width, int height);
// The rectangle a child was placed at by PlaceTwips, in pixels; empty when none.
QRect DesignedRect(const QWidget* w);
