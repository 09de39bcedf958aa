#pragma once

#include "shell/Result.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The settings dialog: shows the stored settings, writes them back on OK.
class PropertyFrm : public QWidget {
    Q_OBJECT
public:
    explicit PropertyFrm(QWidget* parent = nullptr);

    // The folder picker's title.
    static QString BrowseTitle();

private:
    void keepOffTheEdges();
    bool load();
    void CmdOK_Click();
    void CmdCancel_Click();
    void CmdPOPath_Click();
    // Shows a failing settings call; false when the caller must stop.
    bool reportRead(const Result<QString>& r, QLineEdit* box);

    QLineEdit* m_txtServerName;
    QLineEdit* m_txtID;
    QLineEdit* m_txtDBName;
    QLineEdit* m_txtPassword;
    QLineEdit* m_txtPOPath;
    QPushButton* m_cmdPOPath;
    QComboBox* m_comPrinter;
    QCheckBox* m_chkPdfCopy;
    QPushButton* m_cmdCancel;
    QPushButton* m_cmdOK;
};
