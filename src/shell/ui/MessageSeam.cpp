#include "MessageSeam.h"

#include "UiFont.h"

#include <QFileDialog>
#include <QMessageBox>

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

private:
    static void show(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
        // Values are escaped where they enter a message; this catches any that were not.
        QMessageBox box(icon, kTitle, DisplayedMessage(text), QMessageBox::Ok, parent);
        box.setFont(UiFont());
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
};

BoxSeam& boxSeam() {
    static BoxSeam seam;
    return seam;
}

MessageSeam* g_seam = nullptr;

} // namespace

MessageSeam& Messages() {
    return g_seam ? *g_seam : boxSeam();
}

void SetMessageSeam(MessageSeam* seam) {
    g_seam = seam;
}

QString BrowseForFolder(const QString& title, QWidget* owner) {
    return Messages().browseForFolder(title, owner);
}
