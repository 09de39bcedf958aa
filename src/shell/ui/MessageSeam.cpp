#include "MessageSeam.h"

#include "UiFont.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

const QString kTitle = QStringLiteral("Tavlo");

// The boxes the user sees: modal, titled "Tavlo", OK only.
class BoxSeam final : public MessageSeam {
public:
    void inform(QWidget* parent, const QString& text) override {
        show(parent, QMessageBox::NoIcon, text);
    }
    void failure(QWidget* parent, const QString& lead, const Error& error) override {
        show(parent, QMessageBox::Critical, FailureText(lead, error));
    }
    QString browseForFolder(const QString& title, QWidget* owner) override {
        // Only folders can be confirmed; the dialog returns the path without a
        // trailing separator except for the root itself.
        return QFileDialog::getExistingDirectory(owner, title, QString(),
                                                 QFileDialog::ShowDirsOnly);
    }
    bool informWithFolder(QWidget* parent, const QString& text, bool failed,
                          const QString& folder) override {
        QMessageBox box(failed ? QMessageBox::Critical : QMessageBox::NoIcon, kTitle,
                        DisplayedMessage(text), QMessageBox::Ok, parent);
        prepare(box);
        QPushButton* open = nullptr;
        if (!folder.isEmpty())
            open = box.addButton(OpenFolderCaption(), QMessageBox::ActionRole);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
        return open && box.clickedButton() == open;
    }
    QString saveFileName(QWidget* owner, const QString& title, const QString& suggested,
                         const QString& filter) override {
        // The dialog asks before an existing file is replaced.
        return QFileDialog::getSaveFileName(owner, title, suggested, filter);
    }
    bool openFolder(const QString& folder) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }

private:
    static void prepare(QMessageBox& box) {
        box.setFont(UiFont());
        box.setTextFormat(Qt::PlainText);
    }
    static void show(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
        // Values are escaped where they enter a message; this catches any that were not.
        QMessageBox box(icon, kTitle, DisplayedMessage(text), QMessageBox::Ok, parent);
        prepare(box);
        box.exec();
    }
};

BoxSeam& boxSeam() {
    static BoxSeam seam;
    return seam;
}

MessageSeam* g_seam = nullptr;

} // namespace

bool MessageSeam::informWithFolder(QWidget* parent, const QString& text, bool, const QString&) {
    inform(parent, text);
    return false;
}

QString MessageSeam::saveFileName(QWidget*, const QString&, const QString&, const QString&) {
    return QString();
}

bool MessageSeam::openFolder(const QString&) {
    return false;
}

MessageSeam& Messages() {
    return g_seam ? *g_seam : boxSeam();
}

void SetMessageSeam(MessageSeam* seam) {
    g_seam = seam;
}

QString BrowseForFolder(const QString& title, QWidget* owner) {
    return Messages().browseForFolder(title, owner);
}

QString OpenFolderCaption() {
    return QStringLiteral("フォルダを開く");
}

void OpenFolderOrSay(QWidget* parent, const QString& folder) {
    const QString shown = Displayed(QDir::toNativeSeparators(folder));
    if (folder.isEmpty()) {
        Messages().inform(parent, QStringLiteral("シートの保存先フォルダが設定されていません。"
                                                 "環境設定で保存先フォルダを選んでください。"));
        return;
    }
    if (!QFileInfo(folder).isDir()) {
        Messages().inform(parent,
                          QStringLiteral("シートの保存先フォルダ「%1」がありません。").arg(shown));
        return;
    }
    if (!Messages().openFolder(QFileInfo(folder).absoluteFilePath()))
        Messages().inform(parent,
                          QStringLiteral("フォルダ「%1」を開けません。ファイルマネージャーが"
                                         "見つかりませんでした。")
                              .arg(shown));
}
