#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

// The startup window. Its two buttons open the search dialog and the settings dialog
// through the openers the application hands it (the search dialog lives in a library
// built on this one); an empty opener opens nothing.
class MainForm : public QWidget {
    Q_OBJECT
public:
    using Opener = std::function<void()>;
    struct Openers {
        Opener search;
        Opener property;
    };

    explicit MainForm(Openers openers, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CmdSearch_Click();
    void CmdProperty_Click();

    Openers m_openers;
    QPushButton* m_cmdSearch;
    QPushButton* m_cmdProperty;
};
