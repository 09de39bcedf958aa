#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

// The startup window. The search dialog lives in a library built on this one, so
// the application hands over its opener; the settings dialog opens by default.
class MainForm : public QWidget {
    Q_OBJECT
public:
    using Opener = std::function<void()>;

    explicit MainForm(QWidget* parent = nullptr);

    static void setSearchOpener(Opener opener);
    static void setPropertyOpener(Opener opener);

private:
    void CmdSearch_Click();
    void CmdProperty_Click();

    QPushButton* m_cmdSearch;
    QPushButton* m_cmdProperty;
};
