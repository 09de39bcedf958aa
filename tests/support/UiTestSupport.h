#pragma once

#include "TestDb.h"
#include "shell/ui/MessageSeam.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QVector>

class QColor;
class QWidget;

// Answers every box, folder and file picker of the windows under test, and every
// request to open a folder, and remembers them.
class RecordingSeam : public MessageSeam {
public:
    struct Box {
        QString kind; // "inform", "failure", "summary" (informWithFolder) or "confirm"
        QString text; // inform or summary text, or the failure's lead line
        Error error;
        bool failed = false; // a summary of work that stopped at a failure
        QString folder;      // a summary's folder; empty: no "フォルダを開く"
    };

    RecordingSeam() { SetMessageSeam(this); }
    ~RecordingSeam() override { SetMessageSeam(nullptr); }

    void inform(QWidget*, const QString& text) override {
        boxes.push_back({"inform", text, {}, false, {}});
    }
    void failure(QWidget*, const QString& lead, const Error& error) override {
        boxes.push_back({"failure", lead, error, false, {}});
    }
    QString browseForFolder(const QString& title, QWidget* owner) override {
        return browseForFolderFrom(title, owner, QString());
    }
    QString browseForFolderFrom(const QString& title, QWidget* owner,
                                const QString& startFolder) override {
        pickerTitles << title;
        pickerOwners.push_back(owner);
        pickerStarts << startFolder;
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }
    bool informWithFolder(QWidget*, const QString& text, bool failed,
                          const QString& folder) override {
        boxes.push_back({"summary", text, {}, failed, folder});
        return !folder.isEmpty() && pressOpenFolder;
    }
    QString saveFileName(QWidget* owner, const QString& title, const QString& suggested,
                         const QString& filter) override {
        saveTitles << title;
        saveSuggested << suggested;
        saveFilters << filter;
        pickerOwners.push_back(owner);
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
    bool openFolder(const QString& folder) override {
        openedFolders << folder;
        return openFolderWorks;
    }
    bool confirm(QWidget*, const QString& text) override {
        boxes.push_back({"confirm", text, {}, false, {}});
        return confirmAnswers.isEmpty() ? false : confirmAnswers.takeFirst();
    }

    // The boxes of one kind, in order.
    QVector<Box> ofKind(const QString& kind) const {
        QVector<Box> out;
        for (const Box& b : boxes)
            if (b.kind == kind)
                out.push_back(b);
        return out;
    }
    // What a person reads in a box: a failure's lead line with the error's number and
    // description.
    static QString shown(const Box& box) {
        return box.kind == QLatin1String("failure") ? FailureText(box.text, box.error) : box.text;
    }
    // What the boxes of the given kinds showed, in order; every box without kinds.
    QStringList texts(const QStringList& kinds = {}) const {
        QStringList out;
        for (const Box& b : boxes)
            if (kinds.isEmpty() || kinds.contains(b.kind))
                out << shown(b);
        return out;
    }
    // Every box as "kind: what it showed", in order.
    QStringList lines() const {
        QStringList out;
        for (const Box& b : boxes)
            out << b.kind + QStringLiteral(": ") + shown(b);
        return out;
    }

    QVector<Box> boxes;
    bool pressOpenFolder = false; // the answer to a summary that offers its folder
    QStringList saveAnswers;      // empty text answers as a cancel
    QStringList saveTitles, saveSuggested, saveFilters;
    QStringList openedFolders;
    bool openFolderWorks = true;
    QList<bool> confirmAnswers; // none left answers "いいえ"
    QStringList folderAnswers;  // empty text answers as a cancel
    QStringList pickerTitles;
    QVector<QWidget*> pickerOwners;
    QStringList pickerStarts;
};

// The windows' tests use the shared database fixture.
using TestEnv = TestDb;

// Every label, button and check box of the window shows its whole text.
QStringList CutOffTexts(QWidget* window);

#define VERIFY_NOTHING_CUT_OFF(window)                                                             \
    do {                                                                                           \
        const QStringList cut_ = CutOffTexts(window);                                              \
        QVERIFY2(cut_.isEmpty(), qPrintable(cut_.join(QStringLiteral("; "))));                     \
    } while (false)

// What a person would see wrong in a window, one line per fault, checked on every
// visible control of it (frames included, recursively):
// - clipped: a label, check box or button narrower or lower than its text (a label
//   showing a value, ValueLabel, may be narrower when the whole value is its tooltip);
//   a text box, drop-down list or date picker lower than a line of its font; a date
//   picker narrower than its date; a frame narrower than its caption, or a control of
//   it reaching into the caption;
// - overlapping: two visible sibling controls sharing pixels;
// - outside: a control not wholly inside its window or frame;
// - patched: a label that paints its own background (on a frame it shows as a patch).
// Controls without an object name (a widget's own parts) are not checked. Used by the
// tests of every window, and meant to be.
QStringList LayoutFaults(QWidget* window);

#define VERIFY_LAYOUT(window)                                                                      \
    do {                                                                                           \
        const QStringList faults_ = LayoutFaults(window);                                          \
        QVERIFY2(faults_.isEmpty(), qPrintable(faults_.join(QStringLiteral("; "))));               \
    } while (false)

// The contrast of two colours as the web's accessibility rules measure it, from 1 (the
// same) to 21 (black on white); text wants 4.5 or more.
double ContrastRatio(const QColor& a, const QColor& b);

// Empty when the control was designed at this twips rectangle and sits there, except
// as fitting the window to its font moves it: a label or button may be wider to fit
// its text (a label keeps its left edge, a button its centre); a control may sit
// lower and be taller, when its font or something above it needed the room; a box
// may be a pixel or two narrower where it was designed to run into its neighbour.
QString TwipsMismatch(QWidget* control, int left, int top, int width, int height);

#define VERIFY_TWIPS(control, l, t, w, h)                                                          \
    do {                                                                                           \
        const QString m_ = TwipsMismatch(control, l, t, w, h);                                     \
        QVERIFY2(m_.isEmpty(), qPrintable(m_));                                                    \
    } while (false)
