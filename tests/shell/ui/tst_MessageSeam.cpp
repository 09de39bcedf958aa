/*
 * Checks the message boxes and file pickers a user sees, and the code that breaks long messages
 * into lines. Boxes and pickers block until they are answered, so a test first queues its answer
 * with whenModal, then makes the blocking call; the answer runs inside that call, copies what the
 * window shows into the test's locals and closes it. The comparisons follow once the call has
 * returned. Line breaking is tested directly on BreakMessageLines and again on the label of a real
 * box.
 */
#include "shell/ui/MessageLines.h"
#include "shell/ui/MessageSeam.h"
#include "shell/ui/UiFont.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <functional>

namespace {

// Runs answer on the modal window once it is up, then checks it was reached.
void whenModal(const std::function<void(QWidget*)>& answer) {
    // The timer fires only when an event loop runs, which is the modal window's own. whenModal
    // must therefore come before the blocking call. The answer is copied because whenModal has
    // long returned by then; what it captures by reference stays alive because the blocking call
    // is made in the same test function.
    QTimer::singleShot(0, [answer] {
        QWidget* w = nullptr;
        // Waits up to 200 times 10 ms, about two seconds, for the window to come up.
        for (int i = 0; i < 200 && !(w = QApplication::activeModalWidget()); ++i)
            QTest::qWait(10);
        // Inside the lambda QVERIFY leaves only the lambda: the test is marked as failed but goes
        // on. The same holds in an answer, which has to close the window itself for the blocking
        // call to return.
        QVERIFY(w);
        answer(w);
    });
}

// Where a line of a message may sensibly end, next being the character after it:
// after punctuation, a closing bracket or a blank, or before an opening bracket; never
// inside a PO number or path, unless paths says the line would not fit the screen.
bool endsAtABreak(const QString& line, QChar next = QChar(), bool paths = false) {
    // The last two characters are the blank and the full-width blank U+3000.
    static const QString kAfter = QStringLiteral("。、，．）」』,.;:!?)] \u3000");
    static const QString kBefore = QStringLiteral("「『（");
    // back() must not be called on an empty string.
    if (line.isEmpty())
        return false;
    // Without a next character the null QChar is looked up, which is no bracket, so the line's own
    // end decides. Slashes count only with paths set.
    return kAfter.contains(line.back()) || kBefore.contains(next) ||
           (paths && (line.back() == QLatin1Char('/') || line.back() == QLatin1Char('\\')));
}

// The lines of a label as it lays its text out at its width.
QStringList laidOutLines(const QLabel* label) {
    // Repeats the label's layout with QTextLayout, as QLabel does not tell where it wrapped. Font,
    // wrap mode and width are taken from the label, so the label must have its final size when
    // this is called.
    QStringList lines;
    for (const QString& paragraph : label->text().split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, label->font());
        QTextOption option;
        option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        // Each line needs its width before the next is created, because the width decides how much
        // text it takes.
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine())
            l.setLineWidth(label->contentsRect().width());
        layout.endLayout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine l = layout.lineAt(i);
            // Start and length count within the paragraph, not within the whole message.
            QString text = paragraph.mid(l.textStart(), l.textLength());
            // A paragraph's last line ends where the message put its end.
            if (i == layout.lineCount() - 1)
                text += QLatin1Char('\n');
            lines << text;
        }
    }
    return lines;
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
        // Without a description the text ends after the number, with no empty line behind it.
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
        // Starts as an icon the box must not have, so the check for NoIcon cannot pass just
        // because the answer never ran.
        QMessageBox::Icon icon = QMessageBox::Warning;
        int buttons = 0;
        QString family;
        // The values are copied out here because the test has no access to the box once inform has
        // returned.
        whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->buttons().size();
            family = QFontInfo(box->font()).family();
            // Ends the box's event loop, and with it the call to inform below.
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
        // The wording is covered by the table above; here it only matters that the box shows the
        // same text for the same lead and error.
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
        // An escape sequence, a bell, a line separator, a right-to-left override and a carriage
        // return. The O is no hex digit, so \x07 ends before it.
        const QString value = QStringLiteral("\x1b[2J\x07OK\u2028\u202eKO\r");
        // A failure puts the value into both the lead and the description, since both reach the
        // box; inform sets it after a line break that has to stay.
        if (failure)
            Messages().failure(nullptr, QStringLiteral("PO「") + value + QStringLiteral("」"),
                               Error{9006, QStringLiteral("値「") + value + QStringLiteral("」")});
        else
            Messages().inform(nullptr, QStringLiteral("一行目\n") + value);
        // Each such character becomes U+ and four hex digits, 0x1b for example U+001B. The
        // carriage return is among them, the plain line feed is not.
        const QString shown = QStringLiteral("U+001B[2JU+0007OKU+2028U+202EKOU+000D");
        // arg() fills both places marked %1.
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
            // The slash at the end must not come back in the path returned.
            dlg->setDirectory(target + QLatin1Char('/'));
            // accept() is protected in QFileDialog but public in QDialog. The call through the
            // base is virtual and still runs the file dialog's own version.
            static_cast<QDialog*>(dlg)->accept();
        });
        const QString got = BrowseForFolder(QStringLiteral("海外生産管理ファイル"), &owner);
        QCOMPARE(title, QStringLiteral("海外生産管理ファイル"));
        QVERIFY(dirsOnly);
        QCOMPARE(mode, QFileDialog::Directory);
        QCOMPARE(got, target);
    }

    // Each row gives a text, a width and the lines expected. An empty list means that the number
    // of lines depends on the font, and only the general rules are checked.
    void messageLinesBreakOnlyWhereTheTextAllows_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("chars"); // the width, in full-width characters
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("short stays")
            << "得意先を入力してください。" << 40 << QStringList{"得意先を入力してください。"};
        QTest::newRow("own breaks stay")
            << "一行目\n二行目" << 40 << QStringList{"一行目", "二行目"};
        // The sentences have 12 and 14 full-width characters: together they exceed 14, while the
        // second alone just fits.
        QTest::newRow("after punctuation")
            << "シートを保存できません。ディスクに空きがありません。" << 14
            << QStringList{"シートを保存できません。", "ディスクに空きがありません。"};
        // The commas end the text at 8 and 19 characters. Both fit in 20, so the later one is
        // taken and the remaining 12 go to the second line.
        QTest::newRow("after the last fitting comma")
            << "保存しましたが、印刷できませんでした、もう一度お試しください。" << 20
            << QStringList{"保存しましたが、印刷できませんでした、", "もう一度お試しください。"};
        // Widths of Latin text depend on the font: these are checked for where they
        // break, not for how many lines they make.
        QTest::newRow("a path stays whole")
            << "フォルダ「/home/tanaka/共有/海外生産管理/2026年度/12月分/発行済みシート」" << 16
            << QStringList{"フォルダ", "「/home/tanaka/共有/海外生産管理/2026年度/12月分/"
                                       "発行済みシート」"};
        // The last piece has 16 characters and no place to break, so it stays whole although it is
        // wider than the 10 asked for.
        QTest::newRow("a PO number stays whole")
            << "PO番号「PO-2026-000123」のシートを作成できませんでした。" << 10
            << QStringList{"PO番号", "「PO-2026-000123」", "のシートを作成できませんでした。"};
        QTest::newRow("blank between words")
            << "The printer is not accepting jobs at this time, please try again later." << 12
            << QStringList{};
        // The dots in 1.5 and before xls and the colon after C are punctuation but no places to
        // break; the endings refused below watch for them.
        QTest::newRow("file names and numbers hold together")
            << "KP-VERY-LONG-NUMBER-0000000001.xls 1.5 C:\\sheets\\2026" << 8 << QStringList{};
    }
    void messageLinesBreakOnlyWhereTheTextAllows() {
        QFETCH(QString, text);
        QFETCH(int, chars);
        QFETCH(QStringList, lines);
        const QFontMetrics fm(UiFont());
        // U+3042 is a full-width character, so 14 in the table means the width of 14 of them in
        // the box's font.
        const int width = chars * fm.horizontalAdvance(QChar(0x3042));
        const QStringList got = BreakMessageLines(text, fm, width);
        if (!lines.isEmpty())
            QCOMPARE(got, lines);
        else
            QVERIFY(got.size() > 1);
        // Nothing added or lost; each line a paragraph goes on from ends at a break,
        // never inside a name or number, and is no wider than allowed.
        QCOMPARE(got.join(QString()), QString(text).remove(QLatin1Char('\n')));
        // Offset in the original text of the character after the current line. For "一行目\n二行目" it
        // is 3 after the first line, where the line feed stands: the paragraph ends, the line feed
        // is skipped, and the second line runs from 4 to 7, the end.
        qsizetype at = 0;
        for (const QString& line : got) {
            at += line.size();
            const bool paragraphGoesOn = at < text.size() && text.at(at) != QLatin1Char('\n');
            if (at < text.size() && text.at(at) == QLatin1Char('\n'))
                ++at;
            if (!paragraphGoesOn)
                continue;
            // Slashes are not accepted here: no path in the table may be broken, however narrow
            // the width.
            QVERIFY2(endsAtABreak(line, text.at(at)), qPrintable(got.join(QStringLiteral(" | "))));
            QVERIFY2(!line.endsWith(QStringLiteral("1.")) && !line.endsWith(QStringLiteral("0.")) &&
                         !line.endsWith(QStringLiteral("C:")),
                     qPrintable(got.join(QStringLiteral(" | "))));
        }
    }

    // Only a path wider than a box can be on the screen is broken, and then at its
    // separators.
    void aPathWiderThanTheScreenBreaksAtItsSeparators() {
        const QFontMetrics fm(UiFont());
        const QString path = QStringLiteral("「/srv/共有/海外生産管理/2026年度/12月分/発行済み"
                                            "シート/とても長いフォルダの名前/PO-2026-0001.xls」");
        // Half the path's width, so the path cannot stay whole. The call below asks for lines half
        // as wide again, with this as the width beyond which even a path is broken.
        const int widest = fm.horizontalAdvance(path) / 2;
        const QStringList got =
            BreakMessageLines(QStringLiteral("保存先") + path, fm, widest / 2, widest);
        QCOMPARE(got.join(QString()), QStringLiteral("保存先") + path);
        QVERIFY(got.size() > 2);
        // Stops before the last line, which has no next character to look at and ends where the
        // text ends.
        for (qsizetype i = 0; i + 1 < got.size(); ++i) {
            QVERIFY2(endsAtABreak(got[i], got[i + 1].front(), true),
                     qPrintable(got.join(QStringLiteral(" | "))));
            QVERIFY2(fm.horizontalAdvance(got[i]) <= widest,
                     qPrintable(got.join(QStringLiteral(" | "))));
        }
        // The file name is not torn off its extension or cut inside the number.
        QVERIFY(got.last().endsWith(QStringLiteral("PO-2026-0001.xls」")));
    }

    // A long failure as the batch reports it: every line the box shows ends where the
    // text allows a break, all of it shows, and the box is on the screen.
    void aLongMessageWithAPathBreaksAtSensiblePointsAndFitsTheScreen() {
        const QString lead =
            QStringLiteral("PO番号「KP-VERY-LONG-NUMBER-0000000001」のシートは「/home/tanaka/"
                           "共有/海外生産管理/2026年度/12月分/発行済みシート/"
                           "KP-VERY-LONG-NUMBER-0000000001.xls」に保存しましたが、印刷できません"
                           "でした。抽出済みにはしていません。");
        const Error e{9107, QStringLiteral("プリンター「TavloPDF」が印刷を受け付けません: The "
                                           "printer is not accepting jobs at this time.")};
        QStringList lines;
        QRect frame, screen;
        bool clipped = false;
        whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            // Only a box on the screen has its final layout; measured earlier, the label's width
            // could still change.
            QVERIFY(QTest::qWaitForWindowExposed(box));
            // The name QMessageBox itself gives the label that holds its text.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            lines = laidOutLines(label);
            // trimmed() drops the line feed laidOutLines adds and blanks at the end, which take no
            // visible room.
            for (const QString& l : lines)
                clipped = clipped || label->fontMetrics().horizontalAdvance(l.trimmed()) >
                                         label->contentsRect().width();
            frame = box->frameGeometry();
            screen = box->screen()->availableGeometry();
            box->button(QMessageBox::Ok)->click();
        });
        Messages().failure(nullptr, lead, e);
        QVERIFY(lines.size() > 3);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& l = lines[i];
            // The first character of the following line, or a null one when there is none to look
            // at.
            const QChar next =
                i + 1 < lines.size() && !lines[i + 1].isEmpty() ? lines[i + 1].front() : QChar();
            // A line may end where its paragraph ends, marked by the added line feed, as the last
            // of the text, or at a break; slashes count here, since the path may be wider than the
            // screen allows.
            QVERIFY2(l.endsWith(QLatin1Char('\n')) || i + 1 == lines.size() ||
                         endsAtABreak(l, next, true),
                     qPrintable(lines.join(QStringLiteral(" | "))));
            // The PO number whole.
            QVERIFY2(!l.contains(QStringLiteral("KP-VERY")) ||
                         l.contains(QStringLiteral("KP-VERY-LONG-NUMBER-0000000001")),
                     qPrintable(lines.join(QStringLiteral(" | "))));
        }
        QVERIFY(!clipped);
        // The frame includes the title bar, so that has to be on the screen too.
        QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                        .arg(frame.x())
                                                        .arg(frame.y())
                                                        .arg(frame.width())
                                                        .arg(frame.height())));
    }

    // The picker as the settings dialog opens it: in the folder it is given, with its
    // prompt inside the dialog, in Japanese.
    void folderPickerStartsInTheGivenFolderAndShowsItsPrompt() {
        QTemporaryDir dir;
        const QString start = dir.path() + QStringLiteral("/シート");
        QVERIFY(QDir().mkpath(start + QStringLiteral("/2026年12月")));
        QString shownDir;
        QString prompt;
        bool promptVisible = false;
        whenModal([&](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            QVERIFY(dlg);
            QVERIFY(QTest::qWaitForWindowExposed(dlg));
            shownDir = dlg->directory().absolutePath();
            // The prompt is found by its text among the dialog's labels. The window title carries
            // the same words, but a title is no label, so this proves the prompt is inside the
            // dialog.
            for (QLabel* l : dlg->findChildren<QLabel*>()) {
                if (l->text() == QStringLiteral("海外生産管理ファイル")) {
                    prompt = l->text();
                    promptVisible = l->isVisible() && l->width() > 0;
                }
            }
            dlg->reject();
        });
        QWidget owner;
        // Rejecting the dialog gives an empty path, even though it was opened in an existing
        // folder.
        QCOMPARE(BrowseForFolder(QStringLiteral("海外生産管理ファイル"), &owner, start), QString());
        QCOMPARE(shownDir, start);
        QCOMPARE(prompt, QStringLiteral("海外生産管理ファイル"));
        QVERIFY(promptVisible);
    }

    void folderPickerStartsInTheBoxsFolderOrHome_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("isHome");
        QTest::newRow("existing folder") << "<dir>" << false;
        QTest::newRow("empty") << "" << true;
        // A missing folder leads to the home folder, not to the nearest parent that exists; so
        // does a file, in the next row, instead of the folder it lies in.
        QTest::newRow("missing") << "<dir>/なし" << true;
        QTest::newRow("a file") << "<dir>/a.xls" << true;
    }
    void folderPickerStartsInTheBoxsFolderOrHome() {
        QFETCH(QString, box);
        QFETCH(bool, isHome);
        QTemporaryDir dir;
        QFile file(dir.path() + QStringLiteral("/a.xls"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The temporary folder's name is known only at run time, so the table writes <dir> for it.
        box.replace(QStringLiteral("<dir>"), dir.path());
        QCOMPARE(FolderPickerStart(box), isHome ? QDir::homePath() : dir.path());
        // Says something only for the existing folder, which must not be swapped for the current
        // one; with isHome it holds anyway.
        QVERIFY(FolderPickerStart(box) != QDir::currentPath() || isHome);
    }

    // The message after a piece of work: "Tavlo", the text, OK and, with a folder,
    // "フォルダを開く"; only that button's press is a yes, Esc closes it as OK does. A
    // failure shows its icon.
    void messageWithFolderOffersToOpenIt_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("pressOpen");
        QTest::addColumn<bool>("escape");
        QTest::newRow("OK") << "/srv/po" << false << false << false;
        QTest::newRow("フォルダを開く") << "/srv/po" << false << true << false;
        QTest::newRow("failed, フォルダを開く") << "/srv/po" << true << true << false;
        QTest::newRow("no folder") << "" << false << false << false;
        QTest::newRow("Esc") << "/srv/po" << false << false << true;
        QTest::newRow("failed, Esc") << "/srv/po" << true << false << true;
    }
    void messageWithFolderOffersToOpenIt() {
        QFETCH(QString, folder);
        QFETCH(bool, failed);
        QFETCH(bool, pressOpen);
        QFETCH(bool, escape);
        QString title, text;
        bool closedByEscape = false;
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
            // The order of the buttons depends on the platform's style, so both lists are sorted
            // before they are compared.
            captions.sort();
            // QMessageBox obeys Esc only when it can tell which button Esc stands for. With two
            // buttons that does not follow by itself, so the rows with a folder are the ones that
            // matter.
            if (escape) {
                QTest::keyClick(box, Qt::Key_Escape);
                closedByEscape = !box->isVisible();
                // If Esc had no effect, OK closes the box so that the call below returns; the test
                // then fails on closedByEscape instead of hanging.
                if (!closedByEscape)
                    box->button(QMessageBox::Ok)->click();
                return;
            }
            (pressOpen && open ? open : box->button(QMessageBox::Ok))->click();
        });
        // The line feed in the text must stay a line break while the escape character after it is
        // written out.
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
        // True only for the press on the folder button; OK and Esc both give false.
        QCOMPARE(opened, pressOpen && !folder.isEmpty());
        QCOMPARE(closedByEscape, escape);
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
            // Read before another file is selected below. value(0) gives an empty string for an
            // empty list, where at(0) would stop the test program.
            selected = dlg->selectedFiles().value(0);
            // The file does not exist in the new folder, so the dialog has no reason to ask about
            // overwriting, which would put a second modal window in the way.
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
        // Cancelling gives an empty string, here with neither an owner nor a starting folder.
        QCOMPARE(BrowseForFolder(QStringLiteral("海外生産管理ファイル"), nullptr), QString());
    }
};

QTEST_MAIN(MessageSeamTest)
#include "tst_MessageSeam.moc"
