#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class ValueLabel;

// The busy window shown while PO sheets are produced. Its callers show it, disable
// their own window, do the work, then unload it. It has no title bar: there is
// nothing to minimise, enlarge or close; a border of its own sets it off. Work of
// several POs gets a progress bar and 「中止」, which asks the work to stop once the
// PO under way is done; the work asks cancelRequested() before each PO.
class InProcessFrm : public QWidget {
    Q_OBJECT
public:
    explicit InProcessFrm(QWidget* parent = nullptr);

    // Progress under the fixed text: "3 / 12　PO番号"; painted at once, since the
    // work runs on this thread.
    void setProgress(int current, int total, const QString& poNumber);
    QString progressText() const;
    // A line below the progress, for something the user asked meanwhile that has to
    // wait until the work is over.
    void setNote(const QString& text);
    QString noteText() const;

    static QString ProgressText(int current, int total, const QString& poNumber);

    // Shows the bar and 「中止」 (work of several POs), or hides them.
    void setCancellable(bool cancellable);
    bool isCancellable() const;
    // 「中止」 was pressed: the work stops before its next PO.
    bool cancelRequested() const { return m_cancelRequested; }
    // Stands for a press of 「中止」.
    void requestCancel();

    // Places the window centred over the caller's window, within the caller's screen.
    void centreOver(const QWidget* caller);

protected:
    // The work it stands for stops only through 「中止」, after its PO: a close (a
    // key, the window system's menu) is refused; only unloading ends it.
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ValueLabel* m_progress;
    QProgressBar* m_bar;
    QPushButton* m_cmdCancel;
    QLabel* m_note;
    bool m_cancelRequested = false;
    // The height the bar's row adds.
    int m_barRow = 0;
};
