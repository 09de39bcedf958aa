/*
 * Converts twips to pixels at the primary screen's logical DPI and places widgets, keeping each
 * pixel rectangle in a dynamic property that DesignedRect reads back.
 */
#include "shell/ui/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {
const char* const kDesignProperty = "tavloTwipsBox";

double logicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen 96 DPI applies, where 15 twips make one pixel.
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}
} // namespace

int Twips(int twips) {
    return static_cast<int>(std::lround(twips * logicalDpi() / 1440.0));
}

QRect TwipsRect(int left, int top, int width, int height) {
    // Each value is rounded alone: at 96 DPI, left 100 and width 100 give 7 + 7 = 14, though
    // Twips(200) is 13.
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

QSize TwipsSize(int width, int height) {
    return QSize(Twips(width), Twips(height));
}

void PlaceTwips(QWidget* w, const TwipsBox& box) {
    const QRect r = TwipsRect(box.left, box.top, box.width, box.height);
    w->setProperty(kDesignProperty, r);
    w->setGeometry(r);
}

void PlaceTwips(QWidget* w, int left, int top, int width, int height) {
    PlaceTwips(w, TwipsBox{left, top, width, height});
}

QRect DesignedRect(const QWidget* w) {
    return w->property(kDesignProperty).toRect();
}
