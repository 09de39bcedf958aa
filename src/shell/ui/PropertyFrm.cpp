#include "shell/ui/PropertyFrm.h"

#include "shell/Settings.h"
#include "shell/ui/MessageSeam.h"
#include "shell/ui/PrinterList.h"
#include "shell/ui/Twips.h"
#include "shell/ui/TwipsBuilder.h"
#include "shell/ui/UiFont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

PropertyFrm::PropertyFrm(QWidget* parent) : QWidget(parent, Qt::Window) {
    ApplyUiFont(this);
    setObjectName(QStringLiteral("PropertyFrm"));
    setWindowTitle(QStringLiteral("環境設定"));
    // Designed 3375 high; the row of "PDFも保存する" under the printer adds 300.
    resize(TwipsSize(6270, 3675));

    const TwipsBuilder on(this);
    on.label("Label1", QStringLiteral("サーバ名"), {0, 0, 735, 255});
    m_txtServerName = on.textBox("txtServerName", {840, 0, 1575, 270});
    on.label("Label4", QStringLiteral("ID"), {480, 360, 255, 255});
    m_txtID = on.textBox("txtID", {840, 360, 1575, 270});
    on.label("Label8", QStringLiteral("データベース"), {2640, 480, 1095, 255});
    m_txtDBName = on.textBox("txtDBName", {3960, 480, 975, 270});
    on.label("Label5", QStringLiteral("Password"), {0, 720, 735, 255});
    m_txtPassword = on.textBox("txtPassword", {840, 720, 1575, 270});
    on.label("Label2", QStringLiteral("海外生産管理ファイルPATH"), {0, 1080, 2295, 255});
    m_txtPOPath = on.textBox("txtPOPath", {840, 1320, 4215, 270});
    m_cmdPOPath = on.button("CmdPOPath", QStringLiteral("..."), {5040, 1320, 375, 255});
    on.label("Label3", QStringLiteral("プリンター設定"), {0, 1680, 1215, 255});
    m_comPrinter = on.comboBox("ComPrinter", {840, 2040, 4455, 300});
    m_chkPdfCopy =
        on.checkBox("ChkPdfCopy", QStringLiteral("PDFも保存する"), {840, 2400, 2055, 255});
    m_cmdCancel = on.button("CmdCancel", QStringLiteral("取り消し"), {960, 2820, 975, 375});
    m_cmdOK = on.button("CmdOK", QStringLiteral("OK"), {4200, 2820, 1215, 375});

    // Shown as "*", one per character; no input method, so the password is typed
    // as plain keys and never composed or offered as a suggestion.
    m_txtPassword->setEchoMode(QLineEdit::Password);
    m_txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    m_txtPassword->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_txtPassword->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                       Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);

    QWidget* order[] = {m_cmdOK,       m_cmdCancel, m_txtPOPath,     m_cmdPOPath,  m_txtDBName,
                        m_txtPassword, m_txtID,     m_txtServerName, m_comPrinter, m_chkPdfCopy};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    FitToFont(this);
    keepOffTheEdges();

    connect(m_cmdOK, &QPushButton::clicked, this, &PropertyFrm::CmdOK_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &PropertyFrm::CmdCancel_Click);
    connect(m_cmdPOPath, &QPushButton::clicked, this, &PropertyFrm::CmdPOPath_Click);

    if (!load()) {
        // Showing a half-read dialog would let OK overwrite the settings it could
        // not read; it closes instead, and the next opening reads afresh.
        m_cmdOK->setEnabled(false);
        QTimer::singleShot(0, this, &QWidget::close);
    }
    m_cmdOK->setFocus();
}

void PropertyFrm::keepOffTheEdges() {
    // The design puts its first labels on the window's very edge: the controls move,
    // as they are, onto a client area set in by a margin all round.
    const int margin = Twips(120);
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    const QSize designed = size();
    for (QWidget* c : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (c == client)
            continue;
        const QRect at = c->geometry();
        c->setParent(client);
        c->setGeometry(at);
        c->show();
    }
    client->setGeometry(margin, margin, designed.width(), designed.height());
    resize(designed.width() + 2 * margin, designed.height() + 2 * margin);
}

QString PropertyFrm::BrowseTitle() {
    return QStringLiteral("海外生産管理ファイル");
}

bool PropertyFrm::reportRead(const Result<QString>& r, QLineEdit* box) {
    if (r.isOk()) {
        if (box)
            box->setText(r.value());
        return true;
    }
    if (r.error().number == ErrorCode::PasswordUnreadable) {
        // The box stays empty; the user enters the password again and saves.
        Messages().failure(nullptr, QStringLiteral("保存されたパスワードを読み取れません。"),
                           r.error());
        return true;
    }
    Messages().failure(nullptr, QStringLiteral("設定を読み込めません。"), r.error());
    return false;
}

bool PropertyFrm::load() {
    const Result<QString> printer = ReadSetting(SettingKey::Printer);
    if (!reportRead(printer, nullptr))
        return false;

    m_comPrinter->clear();
    m_comPrinter->setEditText(printer.value());
    // Adding items leaves the edit text and the selection alone.
    const QString kept = m_comPrinter->currentText();
    m_comPrinter->addItems(OfferedPrinterTexts(InstalledPrinters()));
    m_comPrinter->setCurrentIndex(-1);
    m_comPrinter->setEditText(kept);
    if (m_comPrinter->currentText().isEmpty()) {
        if (const auto def = DefaultPrinter())
            m_comPrinter->setEditText(PrinterText(*def));
    }

    const struct {
        SettingKey key;
        QLineEdit* box;
    } reads[] = {
        {SettingKey::SheetFolder, m_txtPOPath}, {SettingKey::ServerName, m_txtServerName},
        {SettingKey::UserId, m_txtID},          {SettingKey::Password, m_txtPassword},
        {SettingKey::DbName, m_txtDBName},
    };
    for (const auto& r : reads) {
        if (!reportRead(ReadSetting(r.key), r.box))
            return false;
    }
    const Result<QString> pdfCopy = ReadSetting(SettingKey::PdfCopy);
    if (!reportRead(pdfCopy, nullptr))
        return false;
    m_chkPdfCopy->setChecked(SettingIsOn(pdfCopy.value()));
    return true;
}

void PropertyFrm::CmdOK_Click() {
    // A password no connection can carry is refused before any entry is written, so
    // the stored settings stay as they were and the dialog keeps what the user typed.
    if (const Status storable = CheckPasswordStorable(m_txtPassword->text()); !storable) {
        Messages().failure(this, QStringLiteral("パスワードを保存できません。"), storable.error());
        m_txtPassword->setFocus();
        return;
    }
    // A box still showing the office's default stores no value of the user's own
    // (see WriteSetting), so a later change of the default reaches this user too.
    const struct {
        SettingKey key;
        QString value;
    } writes[] = {
        {SettingKey::SheetFolder, m_txtPOPath->text()},
        {SettingKey::ServerName, m_txtServerName->text()},
        {SettingKey::UserId, m_txtID->text()},
        {SettingKey::Password, m_txtPassword->text()},
        {SettingKey::DbName, m_txtDBName->text()},
        {SettingKey::Printer, m_comPrinter->currentText()},
        {SettingKey::PdfCopy,
         m_chkPdfCopy->isChecked() ? QStringLiteral("1") : QStringLiteral("0")},
    };
    for (const auto& w : writes) {
        const Status s = WriteSetting(w.key, w.value);
        if (!s) {
            // The dialog stays open with what the user typed; entries written before
            // the failure stay written.
            Messages().failure(this, QStringLiteral("設定を保存できません。"), s.error());
            return;
        }
    }
    close();
}

void PropertyFrm::CmdCancel_Click() {
    close();
}

void PropertyFrm::CmdPOPath_Click() {
    const QString folder =
        BrowseForFolder(BrowseTitle(), this, FolderPickerStart(m_txtPOPath->text()));
    if (!folder.isEmpty())
        m_txtPOPath->setText(folder);
}
