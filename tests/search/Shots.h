#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

class QWidget;

// Where the program says what went wrong: standard error.
QTextStream& err();

// The named shots of tavlo_screenshots, and the taking of them from the screen.
class Shots {
public:
    // Brings windows into a state; returns the windows to take, shown.
    using Stage = std::function<QList<QWidget*>(Shots&)>;
    // Opens a modal box or picker; it is taken while up, then dismissed.
    using Modal = std::function<void()>;

    void add(const QString& name, const QString& what, Stage stage) {
        m_shots.push_back({name, what, std::move(stage), {}});
    }
    void addModal(const QString& name, const QString& what, Modal open) {
        m_shots.push_back({name, what, {}, std::move(open)});
    }
    // Runs when the current shot has been taken, before its windows are unloaded.
    void atEnd(std::function<void()> f) { m_atEnd.push_back(std::move(f)); }

    void list(QTextStream& out) const {
        for (const Shot& s : m_shots)
            out << s.name << "\t" << s.what << "\n";
    }
    bool has(const QString& name) const {
        return std::any_of(m_shots.begin(), m_shots.end(),
                           [&](const Shot& s) { return s.name == name; });
    }

    // Takes the shots named (all when none), each into OUTDIR/NAME.png.
    bool run(const QString& outDir, const QStringList& only);

private:
    struct Shot {
        QString name;
        QString what;
        Stage stage;
        Modal modal;
    };

    // Waits until the window manager framed every window and drew it, then saves the
    // part of the screen that holds their frames (and any tooltip or popup over them).
    static bool take(const Shot& s, QList<QWidget*> windows, const QString& outDir);
    // Watches for the box the shot opens without holding the thread, takes it once it
    // is up and dismisses it, so the opening call returns.
    static bool takeModal(const Shot& s, const QString& outDir);
    static void unloadAll();

    std::vector<Shot> m_shots;
    std::vector<std::function<void()>> m_atEnd;
};
