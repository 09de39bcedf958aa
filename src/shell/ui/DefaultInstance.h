#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// One default instance per window class: created (and so loaded) on first
// reference, destroyed by unloading, created afresh on the next reference.
template <class T> class DefaultInstance {
public:
    static T& get() {
        if (!s_window) {
            T* w = new T();
            w->setAttribute(Qt::WA_DeleteOnClose);
            s_window = w;
        }
        return *s_window;
    }
    static bool isLoaded() { return !s_window.isNull(); }
    static T* ifLoaded() { return s_window.data(); }
    // Shows the instance non-modal, without owner; an open one only comes to the front.
    static T& show() {
        T& w = get();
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
