#include "shell/ui/MessageSeam.h"

#include "shell/ui/FolderOpener.h"
#include "shell/ui/MessageLines.h"
#include "shell/ui/UiFont.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <vector>

namespace {

const QString kTitle = QStringLiteral("Tavlo");

// How wide a box's text may run: about forty full-width characters, so that a path
// fits a line or two; and the widest it can be, which the screen leaves for a box.
struct MessageWidth {
    int wanted;
    int widest;
};
MessageWidth messageWidth(const QFontMetrics& fm, const QWidget* parent) {
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    // Beyond this a message box breaks its text anywhere, whatever it is given.
    const int boxLimit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    // The box's margins, icon and spacing around the text.
    const int around = 140;
    const int widest = std::max(fm.averageCharWidth() * 10, boxLimit - around);
    return {std::max(fm.averageCharWidth() * 10,
                     std::min(fm.horizontalAdvance(QString(40, QChar(0x3042))), widest)),
            widest};
}

// Puts the prompt above everything else the dialog shows.
void addPrompt(QFileDialog& dialog, const QString& prompt) {
    auto* label = new QLabel(prompt, &dialog);
    label->setObjectName(QStringLiteral("FolderPrompt"));
    label->setTextFormat(Qt::PlainText);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        struct Cell {
            QLayoutItem* item;
            int row, column, rowSpan, columnSpan;
        };
        std::vector<Cell> cells;
        while (grid->count() > 0) {
            Cell c{nullptr, 0, 0, 0, 0};
            grid->getItemPosition(0, &c.row, &c.column, &c.rowSpan, &c.columnSpan);
            c.item = grid->takeAt(0);
            cells.push_back(c);
        }
        for (const Cell& c : cells)
            grid->addItem(c.item, c.row + 1, c.column, c.rowSpan, c.columnSpan);
        grid->addWidget(label, 0, 0, 1, grid->columnCount());
    } else if (auto* box = qobject_cast<QBoxLayout*>(dialog.layout())) {
        box->insertWidget(0, label);
    } else {
        delete label;
    }
}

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
        return browseForFolderFrom(title, owner, QString());
    }
    QString browseForFolderFrom(const QString& title, QWidget* owner,
                                const QString& startFolder) override {
        // Qt's own dialog on every desktop: it shows the prompt and speaks Japanese.
        QFileDialog dialog(owner, title);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        // Only folders can be confirmed.
        dialog.setOption(QFileDialog::ShowDirsOnly);
        // Names only: the detail columns (kind, date) follow the process's locale, not
        // the windows' language.
        dialog.setViewMode(QFileDialog::List);
        dialog.setDirectory(startFolder.isEmpty() ? FolderPickerStart(QString()) : startFolder);
        addPrompt(dialog, title);
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        const QString chosen = dialog.selectedFiles().value(0);
        // The path without a trailing separator except for the root itself.
        return chosen.isEmpty() ? QString() : QDir::cleanPath(chosen);
    }
    bool informWithFolder(QWidget* parent, const QString& text, bool failed,
                          const QString& folder) override {
        QMessageBox box(failed ? QMessageBox::Critical : QMessageBox::NoIcon, kTitle, QString(),
                        QMessageBox::Ok, parent);
        prepare(box, text, parent);
        QPushButton* open = nullptr;
        if (!folder.isEmpty())
            open = box.addButton(OpenFolderCaption(), QMessageBox::ActionRole);
        box.setDefaultButton(QMessageBox::Ok);
        // With a second button the box has no Esc of its own: Esc is OK, never the folder.
        box.setEscapeButton(QMessageBox::Ok);
        box.exec();
        return open && box.clickedButton() == open;
    }
    QString saveFileName(QWidget* owner, const QString& title, const QString& suggested,
                         const QString& filter) override {
        // The dialog asks before an existing file is replaced.
        return QFileDialog::getSaveFileName(owner, title, suggested, filter);
    }
    bool openFolder(const QString& folder) override { return ShowInFileManager(folder); }
    bool ask(QWidget* parent, const QString& question) override {
        QMessageBox box(QMessageBox::Question, kTitle, QString(), QMessageBox::NoButton, parent);
        prepare(box, question, parent);
        QPushButton* yes = box.addButton(QStringLiteral("はい"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("いいえ"), QMessageBox::NoRole);
        box.setDefaultButton(no);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes;
    }

private:
    static void prepare(QMessageBox& box, const QString& text, QWidget* parent) {
        const QFont font = UiFont();
        const QFontMetrics fm(font);
        // Values are escaped where they enter a message; this catches any that were not.
        const MessageWidth width = messageWidth(fm, parent);
        const QStringList lines =
            BreakMessageLines(DisplayedMessage(text), fm, width.wanted, width.widest);
        box.setFont(font);
        box.setTextFormat(Qt::PlainText);
        box.setText(lines.join(QLatin1Char('\n')));
        // The box is as wide as its widest line, so it wraps none of them again.
        int widest = 0;
        for (const QString& l : lines)
            widest = std::max(widest, fm.horizontalAdvance(l));
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            label->setMinimumWidth(widest + fm.averageCharWidth());
    }
    static void show(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
        QMessageBox box(icon, kTitle, QString(), QMessageBox::Ok, parent);
        prepare(box, text, parent);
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

bool MessageSeam::ask(QWidget*, const QString&) {
    return false;
}

MessageSeam& Messages() {
    return g_seam ? *g_seam : boxSeam();
}

void SetMessageSeam(MessageSeam* seam) {
    g_seam = seam;
}

QString BrowseForFolder(const QString& title, QWidget* owner, const QString& startFolder) {
    return Messages().browseForFolderFrom(title, owner, startFolder);
}

QString FolderPickerStart(const QString& folder) {
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return QDir::homePath();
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
