#pragma once

#include "shell/Result.h"
#include "shell/Settings.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class ValueLabel;

// The settings dialog: shows the settings in force, writes them back on OK. Which boxes
// show the administrator's default is said under the buttons.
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
    // Shows a failing settings call; false when the caller must stop. Keeps what was
    // read, so that OK can tell a box left as the default from a value typed.
    bool reportRead(SettingKey key, const Result<SettingInForce>& r, QLineEdit* box);
    // The text each setting's box holds now.
    QString boxText(SettingKey key) const;
    // Names the boxes that still show the administrator's default.
    void showOrigins();

    std::array<SettingInForce, kSettingKeys.size()> m_loaded;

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
    ValueLabel* m_labOrigin;
};
