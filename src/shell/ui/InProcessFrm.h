#pragma once

#include <QWidget>

class QLabel;

// The busy window shown while PO sheets are produced. Its callers show it, disable
// their own window, do the work, then unload it.
class InProcessFrm : public QWidget {
    Q_OBJECT
public:
    explicit InProcessFrm(QWidget* parent = nullptr);

    // Progress under the fixed text: "3 / 12　PO番号"; painted at once, since the
    // work runs on this thread.
    void setProgress(int current, int total, const QString& poNumber);
    QString progressText() const;

    static QString ProgressText(int current, int total, const QString& poNumber);

private:
    QLabel* m_label1;
    QLabel* m_progress;
};
