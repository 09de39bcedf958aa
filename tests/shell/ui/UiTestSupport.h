#pragma once

#include "MessageSeam.h"
#include "TestDb.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QVector>

class QWidget;

// Answers every box and folder picker of the windows under test, and remembers them.
class RecordingSeam : public MessageSeam {
public:
    struct Box {
        QString kind; // "inform" or "failure"
        QString text; // inform text, or the failure's lead line
        Error error;
    };

    RecordingSeam() { SetMessageSeam(this); }
    ~RecordingSeam() override { SetMessageSeam(nullptr); }

    void inform(QWidget*, const QString& text) override { boxes.push_back({"inform", text, {}}); }
    void failure(QWidget*, const QString& lead, const Error& error) override {
        boxes.push_back({"failure", lead, error});
    }
    QString browseForFolder(const QString& title, QWidget* owner) override {
        pickerTitles << title;
        pickerOwners.push_back(owner);
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }

    QVector<Box> boxes;
    QStringList folderAnswers; // empty text answers as a cancel
    QStringList pickerTitles;
    QVector<QWidget*> pickerOwners;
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

// Empty when the control sits where its twips rectangle says; a label or button may
// be wider to fit its text (a label keeps its left edge, a button its centre).
QString TwipsMismatch(QWidget* control, int left, int top, int width, int height);

#define VERIFY_TWIPS(control, l, t, w, h)                                                          \
    do {                                                                                           \
        const QString m_ = TwipsMismatch(control, l, t, w, h);                                     \
        QVERIFY2(m_.isEmpty(), qPrintable(m_));                                                    \
    } while (false)
