#pragma once

#include "Result.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The settings dialog: shows the six stored settings, writes them back on OK.
class PropertyFrm : public QWidget {
    Q_OBJECT
public:
    explicit PropertyFrm(QWidget* parent = nullptr);

    // The folder picker's title.
    static QString BrowseTitle();

private:
    bool load();
    void CmdOK_Click();
    void CmdCancel_Click();
    void CmdPOPath_Click();
    // Shows a failing settings call; false when the caller must stop.
    bool reportRead(const Result<QString>& r, QLineEdit* box);

    QLabel* m_label1;
    QLineEdit* m_txtServerName;
    QLabel* m_label4;
    QLineEdit* m_txtID;
    QLabel* m_label8;
    QLineEdit* m_txtDBName;
    QLabel* m_label5;
    QLineEdit* m_txtPassword;
    QLabel* m_label2;
    QLineEdit* m_txtPOPath;
    QPushButton* m_cmdPOPath;
    QLabel* m_label3;
    QComboBox* m_comPrinter;
    QPushButton* m_cmdCancel;
    QPushButton* m_cmdOK;
};
