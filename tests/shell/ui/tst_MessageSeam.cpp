#include "MessageSeam.h"
#include "UiFont.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs answer on the modal window once it is up, then checks it was reached.
void whenModal(const std::function<void(QWidget*)>& answer) {
    QTimer::singleShot(0, [answer] {
        QWidget* w = nullptr;
        for (int i = 0; i < 200 && !(w = QApplication::activeModalWidget()); ++i)
            QTest::qWait(10);
        QVERIFY(w);
        answer(w);
    });
}

} // namespace

class MessageSeamTest : public QObject {
    Q_OBJECT

private slots:
    void failureTextHasLeadNumberAndDescription_data() {
        QTest::addColumn<QString>("lead");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("text");
        QTest::newRow("driver error")
            << "データベースに接続できません。" << qint64(20009) << "Unable to connect"
            << "データベースに接続できません。\nエラー番号: 20009\n"
               "Unable to connect";
        QTest::newRow("no description") << "POを検索できません。" << qint64(9005) << ""
                                        << "POを検索できません。\nエラー番号: 9005";
        QTest::newRow("negative number") << "x" << qint64(-2147467259) << "失敗"
                                         << "x\nエラー番号: -2147467259\n失敗";
    }
    void failureTextHasLeadNumberAndDescription() {
        QFETCH(QString, lead);
        QFETCH(qint64, number);
        QFETCH(QString, description);
        QFETCH(QString, text);
        QCOMPARE(FailureText(lead, Error{number, description}), text);
    }

    void informIsTitledTavloWithOkOnlyAndNoIcon() {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::Warning;
        int buttons = 0;
        QString family;
        whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->buttons().size();
            family = QFontInfo(box->font()).family();
            box->button(QMessageBox::Ok)->click();
        });
        Messages().inform(nullptr, QStringLiteral("得意先を入力してください。"));
        QCOMPARE(title, QStringLiteral("Tavlo"));
        QCOMPARE(text, QStringLiteral("得意先を入力してください。"));
        QCOMPARE(icon, QMessageBox::NoIcon);
        QCOMPARE(buttons, 1);
        QCOMPARE(family, QString::fromLatin1(kUiFontFamily));
    }

    void failureBoxShowsTheFailureText() {
        QString title, text;
        int buttons = 0;
        whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            buttons = box->buttons().size();
            box->button(QMessageBox::Ok)->click();
        });
        const Error e{18456, QStringLiteral("Login failed")};
        Messages().failure(nullptr, QStringLiteral("データベースに接続できません。"), e);
        QCOMPARE(title, QStringLiteral("Tavlo"));
        QCOMPARE(text, FailureText(QStringLiteral("データベースに接続できません。"), e));
        QCOMPARE(buttons, 1);
    }

    // Whatever reached a box unescaped, a box never shows a control or bidi
    // character; its own line breaks stay.
    void boxesShowNoControlCharacters_data() {
        QTest::addColumn<bool>("failure");
        QTest::newRow("failure") << true;
        QTest::newRow("inform") << false;
    }
    void boxesShowNoControlCharacters() {
        QFETCH(bool, failure);
        QString text;
        whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        const QString value = QStringLiteral("\x1b[2J\x07OK\u2028\u202eKO\r");
        if (failure)
            Messages().failure(nullptr, QStringLiteral("PO「") + value + QStringLiteral("」"),
                               Error{9006, QStringLiteral("値「") + value + QStringLiteral("」")});
        else
            Messages().inform(nullptr, QStringLiteral("一行目\n") + value);
        const QString shown = QStringLiteral("U+001B[2JU+0007OKU+2028U+202EKOU+000D");
        QCOMPARE(text, failure ? QStringLiteral("PO「%1」\nエラー番号: 9006\n値「%1」").arg(shown)
                               : QStringLiteral("一行目\n") + shown);
    }

    void folderPickerOffersFoldersOnlyAndReturnsTheConfirmedPath() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("シート/2026")));
        const QString target = dir.path() + QStringLiteral("/シート/2026");
        QString title;
        bool dirsOnly = false;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        QWidget owner;
        whenModal([&](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            QVERIFY(dlg);
            title = dlg->windowTitle();
            dirsOnly = dlg->testOption(QFileDialog::ShowDirsOnly);
            mode = dlg->fileMode();
            dlg->setDirectory(target + QLatin1Char('/'));
            static_cast<QDialog*>(dlg)->accept();
        });
        const QString got = BrowseForFolder(QStringLiteral("海外生産管理ファイル"), &owner);
        QCOMPARE(title, QStringLiteral("海外生産管理ファイル"));
        QVERIFY(dirsOnly);
        QCOMPARE(mode, QFileDialog::Directory);
        QCOMPARE(got, target);
    }

    // The message after a piece of work: "Tavlo", the text, OK and, with a folder,
    // "フォルダを開く"; only that button's press is a yes. A failure shows its icon.
    void messageWithFolderOffersToOpenIt_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("pressOpen");
        QTest::newRow("OK") << "/srv/po" << false << false;
        QTest::newRow("フォルダを開く") << "/srv/po" << false << true;
        QTest::newRow("failed, フォルダを開く") << "/srv/po" << true << true;
        QTest::newRow("no folder") << "" << false << false;
    }
    void messageWithFolderOffersToOpenIt() {
        QFETCH(QString, folder);
        QFETCH(bool, failed);
        QFETCH(bool, pressOpen);
        QString title, text;
        QStringList captions;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            QAbstractButton* open = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                captions << b->text();
                if (b->text() == OpenFolderCaption())
                    open = b;
            }
            captions.sort();
            (pressOpen && open ? open : box->button(QMessageBox::Ok))->click();
        });
        const bool opened = Messages().informWithFolder(
            nullptr, QStringLiteral("2 件のPOを処理しました。\n\x1b[2J"), failed, folder);
        QCOMPARE(title, QStringLiteral("Tavlo"));
        QCOMPARE(text, QStringLiteral("2 件のPOを処理しました。\nU+001B[2J"));
        QCOMPARE(icon, failed ? QMessageBox::Critical : QMessageBox::NoIcon);
        QStringList expected{QStringLiteral("OK")};
        if (!folder.isEmpty())
            expected << QStringLiteral("フォルダを開く");
        expected.sort();
        QCOMPARE(captions, expected);
        QCOMPARE(opened, pressOpen && !folder.isEmpty());
    }

    // The picker of a file to write starts at the path suggested, offers the filter
    // given and returns the path chosen.
    void saveFilePickerReturnsThePathChosen() {
        QTemporaryDir dir;
        const QString suggested = dir.path() + QStringLiteral("/PO_20261218.pdf");
        QString title, selected;
        QStringList filters;
        whenModal([&](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            QVERIFY(dlg);
            title = dlg->windowTitle();
            filters = dlg->nameFilters();
            selected = dlg->selectedFiles().value(0);
            dlg->selectFile(dir.path() + QStringLiteral("/まとめ.pdf"));
            static_cast<QDialog*>(dlg)->accept();
        });
        const QString got = Messages().saveFileName(nullptr, QStringLiteral("PDFにまとめる"),
                                                    suggested, QStringLiteral("PDF (*.pdf)"));
        QCOMPARE(title, QStringLiteral("PDFにまとめる"));
        QCOMPARE(filters, QStringList{QStringLiteral("PDF (*.pdf)")});
        QCOMPARE(selected, suggested);
        QCOMPARE(got, dir.path() + QStringLiteral("/まとめ.pdf"));
    }

    void folderPickerCancelledGivesEmptyText() {
        whenModal([](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            QVERIFY(dlg);
            dlg->reject();
        });
        QCOMPARE(BrowseForFolder(QStringLiteral("海外生産管理ファイル"), nullptr), QString());
    }
};

QTEST_MAIN(MessageSeamTest)
#include "tst_MessageSeam.moc"
