#include "shell/ui/ScreenFit.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace {

// The size the window asked for before it was first fitted; it grows back towards it
// when the real frame turns out smaller than the one guessed.
const char* const kWanted = "tavloWantedSize";

QMargins shownFrame(const QWidget* w) {
    if (!w->isVisible() || !w->windowHandle())
        return {};
    return w->windowHandle()->frameMargins();
}

void fitNow(QWidget* window, const QMargins& frame) {
    const QRect area = AvailableArea(window);
    if (!window->property(kWanted).isValid())
        window->setProperty(kWanted, window->size());
    const QSize wanted = window->property(kWanted).toSize();
    const QSize room(area.width() - frame.left() - frame.right(),
                     area.height() - frame.top() - frame.bottom());
    const QSize size = wanted.boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Moved))
        return;
    // The frame's top left inside the area, as far as the frame fits at all.
    const QSize outer(size.width() + frame.left() + frame.right(),
                      size.height() + frame.top() + frame.bottom());
    const QPoint at = window->pos();
    const QPoint inside(
        std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())),
        std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    if (inside != at)
        window->move(inside);
}

// Fits the window again once the window system has framed it: the frame comes only
// after the window is shown, and may differ from the one guessed.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, const QMargins& used) : QObject(window), m_used(used) {
        setObjectName(QStringLiteral("FrameWatch"));
        window->installEventFilter(this);
    }
    void fit(QWidget* window) {
        m_used = FrameMargins(window);
        fitNow(window, m_used);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Expose:
        case QEvent::WindowActivate:
            if (const QMargins m = shownFrame(window); !m.isNull() && m != m_used)
                fit(window);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QMargins m_used;
};

} // namespace

QRect AvailableArea(const QWidget* window) {
    const QScreen* screen = window->isVisible() ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QMargins FrameMargins(const QWidget* window) {
    if (const QMargins own = shownFrame(window); !own.isNull())
        return own;
    if (window->isVisible() && window->windowHandle() &&
        (window->windowFlags() & Qt::FramelessWindowHint))
        return {};
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        // A frameless window (the busy window) says nothing of the others' frames.
        if (other == window || (other->windowFlags() & Qt::FramelessWindowHint))
            continue;
        if (const QMargins m = shownFrame(other); !m.isNull())
            return m;
    }
    // Nothing framed yet: a title bar and a thin border, which a real frame seldom
    // exceeds.
    const int border = std::max(1, window->logicalDpiX() / 24);
    return {border, 3 * window->fontMetrics().height() / 2 + border, border, border};
}

void PlaceClearOf(QWidget* window, const QWidget* other) {
    if (!other || !other->isVisible() || window->isVisible())
        return;
    const QRect area =
        other->screen() ? other->screen()->availableGeometry() : AvailableArea(other);
    const QRect avoid = other->frameGeometry();
    const QMargins frame = FrameMargins(window);
    const QSize outer = QSize(window->width() + frame.left() + frame.right(),
                              window->height() + frame.top() + frame.bottom())
                            .boundedTo(area.size());
    // Right of it, below it, left of it, above it; then the area's corners.
    const int right = area.right() + 1 - outer.width();
    const int bottom = area.bottom() + 1 - outer.height();
    const QPoint candidates[] = {
        {avoid.right() + 1, std::clamp(avoid.top(), area.top(), std::max(area.top(), bottom))},
        {std::clamp(avoid.left(), area.left(), std::max(area.left(), right)), avoid.bottom() + 1},
        {avoid.left() - outer.width(),
         std::clamp(avoid.top(), area.top(), std::max(area.top(), bottom))},
        {std::clamp(avoid.left(), area.left(), std::max(area.left(), right)),
         avoid.top() - outer.height()},
        {right, bottom},
        {right, area.top()},
        {area.left(), bottom},
        {area.left(), area.top()}};
    std::optional<QPoint> best;
    qint64 leastCovered = 0;
    for (const QPoint& at : candidates) {
        const QRect placed(at, outer);
        if (!area.contains(placed))
            continue;
        const QRect covered = placed.intersected(avoid);
        const qint64 cost = covered.isEmpty() ? 0 : qint64(covered.width()) * covered.height();
        if (!best || cost < leastCovered) {
            best = at;
            leastCovered = cost;
        }
        if (cost == 0)
            break;
    }
    if (best)
        window->move(*best);
}

void FitIntoScreen(QWidget* window) {
    auto* watch =
        window->findChild<FrameWatch*>(QStringLiteral("FrameWatch"), Qt::FindDirectChildrenOnly);
    if (!watch)
        watch = new FrameWatch(window, {});
    watch->fit(window);
}
