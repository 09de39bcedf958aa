#include "shell/ui/PropertyFrm.h"

#include "shell/Settings.h"
#include "shell/ui/MessageSeam.h"
#include "shell/ui/PrinterList.h"
#include "shell/ui/Twips.h"
#include "shell/ui/TwipsBuilder.h"
#include "shell/ui/UiFont.h"
#include "shell/ui/ValueLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

PropertyFrm::PropertyFrm(QWidget* parent) : QWidget(parent, Qt::Window) {
    ApplyUiFont(this);
    setObjectName(QStringLiteral("PropertyFrm"));
    setWindowTitle(QStringLiteral("環境設定"));
    // Designed 3375 high; the row of "PDFも保存する" under the printer adds 300, the
    // row naming the administrator's defaults under the buttons another 300.
    resize(TwipsSize(6270, 3975));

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
    m_labOrigin = on.valueLabel("LabOrigin", {120, 3300, 6030, 255});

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
    for (QLineEdit* box : {m_txtServerName, m_txtID, m_txtDBName, m_txtPassword, m_txtPOPath})
        connect(box, &QLineEdit::textChanged, this, &PropertyFrm::showOrigins);
    connect(m_comPrinter, &QComboBox::currentTextChanged, this, &PropertyFrm::showOrigins);
    connect(m_chkPdfCopy, &QCheckBox::toggled, this, &PropertyFrm::showOrigins);

    if (!load()) {
        // Showing a half-read dialog would let OK overwrite the settings it could
        // not read; it closes instead, and the next opening reads afresh.
        m_cmdOK->setEnabled(false);
        QTimer::singleShot(0, this, &QWidget::close);
    }
    showOrigins();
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

bool PropertyFrm::reportRead(SettingKey key, const Result<SettingInForce>& r, QLineEdit* box) {
    if (r.isOk()) {
        m_loaded[static_cast<size_t>(key)] = r.value();
        if (box)
            box->setText(r.value().value);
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
    const Result<SettingInForce> printer = ReadSettingInForce(SettingKey::Printer);
    if (!reportRead(SettingKey::Printer, printer, nullptr))
        return false;

    m_comPrinter->clear();
    m_comPrinter->setEditText(printer.value().value);
    // Adding items leaves the edit text and the selection alone.
    const QString kept = m_comPrinter->currentText();
    m_comPrinter->addItems(OfferedPrinterTexts(InstalledPrinters()));
    m_comPrinter->setCurrentIndex(-1);
    m_comPrinter->setEditText(kept);
    // Only where nobody chose: no printer of the user's own (an empty one is the
    // choice to print nothing) and none from the administrator.
    if (printer.value().origin == SettingOrigin::Default && m_comPrinter->currentText().isEmpty()) {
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
        if (!reportRead(r.key, ReadSettingInForce(r.key), r.box))
            return false;
    }
    const Result<SettingInForce> pdfCopy = ReadSettingInForce(SettingKey::PdfCopy);
    if (!reportRead(SettingKey::PdfCopy, pdfCopy, nullptr))
        return false;
    m_chkPdfCopy->setChecked(SettingIsOn(pdfCopy.value().value));
    return true;
}

QString PropertyFrm::boxText(SettingKey key) const {
    switch (key) {
    case SettingKey::ServerName:
        return m_txtServerName->text();
    case SettingKey::UserId:
        return m_txtID->text();
    case SettingKey::Password:
        return m_txtPassword->text();
    case SettingKey::DbName:
        return m_txtDBName->text();
    case SettingKey::SheetFolder:
        return m_txtPOPath->text();
    case SettingKey::Printer:
        return m_comPrinter->currentText();
    case SettingKey::PdfCopy:
        break;
    case SettingKey::HistoryFolder:
    case SettingKey::HoldWait:
    case SettingKey::Offices:
        // An office's setting, given through the defaults or the command line: the
        // dialog shows no box for it.
        return m_loaded[static_cast<size_t>(key)].value;
    }
    // A switch left as a default set it reads as that default's own text, so that it
    // stays the default's.
    const SettingInForce& loaded = m_loaded[static_cast<size_t>(SettingKey::PdfCopy)];
    if (loaded.origin != SettingOrigin::User &&
        m_chkPdfCopy->isChecked() == SettingIsOn(loaded.value))
        return loaded.value;
    return m_chkPdfCopy->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

void PropertyFrm::showOrigins() {
    const struct {
        SettingKey key;
        const char* caption;
    } boxes[] = {
        {SettingKey::ServerName, "サーバ名"},
        {SettingKey::UserId, "ID"},
        {SettingKey::DbName, "データベース"},
        {SettingKey::SheetFolder, "海外生産管理ファイルPATH"},
        {SettingKey::Printer, "プリンター設定"},
        {SettingKey::PdfCopy, "PDFも保存する"},
    };
    QStringList names;
    QStringList files;
    for (const auto& b : boxes) {
        const SettingInForce& loaded = m_loaded[static_cast<size_t>(b.key)];
        if (loaded.origin != SettingOrigin::System || boxText(b.key) != loaded.value)
            continue;
        names << QString::fromUtf8(b.caption);
        if (!files.contains(loaded.file))
            files << loaded.file;
    }
    m_labOrigin->setValue(names.isEmpty() ? QString()
                                          : QStringLiteral("管理者の既定値: %1（%2）")
                                                .arg(names.join(QStringLiteral("、")),
                                                     files.join(QStringLiteral("、"))));
}

void PropertyFrm::CmdOK_Click() {
    // A password no connection can carry is refused before any entry is written, so
    // the stored settings stay as they were and the dialog keeps what the user typed.
    if (const Status storable = CheckPasswordStorable(m_txtPassword->text()); !storable) {
        Messages().failure(this, QStringLiteral("パスワードを保存できません。"), storable.error());
        m_txtPassword->setFocus();
        return;
    }
    // A box left as it showed a default stores no value of the user's own, so a later
    // change of the default reaches this user too; a box the user changed is theirs,
    // an emptied one included (an empty printer prints nothing).
    const SettingKey writes[] = {
        SettingKey::SheetFolder, SettingKey::ServerName, SettingKey::UserId,  SettingKey::Password,
        SettingKey::DbName,      SettingKey::Printer,    SettingKey::PdfCopy,
    };
    for (const SettingKey key : writes) {
        const SettingInForce& loaded = m_loaded[static_cast<size_t>(key)];
        const QString text = boxText(key);
        const Status s = loaded.origin != SettingOrigin::User && text == loaded.value
                             ? UnsetSetting(key)
                             : WriteSetting(key, text);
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
