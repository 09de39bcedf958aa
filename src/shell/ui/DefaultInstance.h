#pragma once

#include "shell/ui/ScreenFit.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <utility>

// One default instance per window class: created (and so loaded) on first
// reference, destroyed by unloading, created afresh on the next reference. The
// reference that creates it may hand the window its collaborators: args go to the
// constructor then, and are not used while the instance is loaded.
template <class T> class DefaultInstance {
public:
    template <class... Args> static T& get(Args&&... args) {
        if (!s_window) {
            T* w = new T(std::forward<Args>(args)...);
            w->setAttribute(Qt::WA_DeleteOnClose);
            s_window = w;
        }
        return *s_window;
    }
    static bool isLoaded() { return !s_window.isNull(); }
    static T* ifLoaded() { return s_window.data(); }
    // Shows the instance non-modal, without owner; an open one only comes to the front.
    // A window about to open is fitted into its screen first (FitIntoScreen).
    template <class... Args> static T& show(Args&&... args) {
        T& w = get(std::forward<Args>(args)...);
        if (!w.isVisible())
            FitIntoScreen(&w);
        w.show();
        w.raise();
        w.activateWindow();
        return w;
    }
    static void unload() {
        if (s_window) {
            T* w = s_window.data();
            s_window = nullptr;
            w->hide();
            delete w;
        }
    }

private:
    static inline QPointer<T> s_window;
};
