#pragma once

#include "MessageSeam.h"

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

// An isolated settings store (own XDG dirs, own application name) and a SQLite file
// with the two PO tables that the tool is pointed at.
class TestEnv {
public:
    enum Use { WithDatabase, NoDatabase };
    explicit TestEnv(const QString& appName, Use use = WithDatabase);
    ~TestEnv();
    QString dir() const { return m_dir.path(); }
    QString dbPath() const { return m_dir.path() + QStringLiteral("/po.db"); }

    // Inserts one header with the given columns set (others NULL).
    void header(const QVariantMap& columns) const;
    void exec(const QString& sql, const QVariantList& params = {}) const;
    // Values read straight from the file, as text, one per row of the query.
    QStringList column(const QString& sql, const QVariantList& params = {}) const;
    // Points SERVER/NAME somewhere else (a missing file makes every open fail).
    void setServer(const QString& dataSource) const;

private:
    QTemporaryDir m_dir;
};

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
