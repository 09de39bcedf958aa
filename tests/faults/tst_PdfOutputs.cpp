#include "FaultFixture.h"
#include "UiTestSupport.h"
#include "app/ToolPrinting.h"
#include "cli/CommandLineText.h"
#include "cli/PrintCommand.h"
#include "print/PrintHistory.h"
#include "print/SheetPrinter.h"
#include "detail/PrintInWindow.h"
#include "search/POListFrm.h"
#include "search/RowStore.h"
#include "search/RowStoreView.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/MessageSeam.h"

#include <QAction>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace OfficeTestSupport;

namespace {

QByteArray sha256(const QString& path) {
    return QCryptographicHash::hash(FaultFixture::read(path), QCryptographicHash::Sha256).toHex();
}

ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

uid_t ownerOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// Every name in the folder, folders (work folders among them) and links included.
QStringList allEntries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool symlinkAt(const QString& target, const QString& at) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
}

// The umask a new file's mode comes from, for the time of a test.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_old); }

private:
    mode_t m_old;
};

// The PO numbers pdftotext reads on each page of a PDF, one entry per page.
QStringList poNumbersByPage(const QString& pdf, int pages) {
    QStringList found;
    for (int page = 1; page <= pages; ++page) {
        QString text;
        FaultFixture::run("pdftotext",
                          {"-f", QString::number(page), "-l", QString::number(page), pdf, "-"},
                          &text);
        QStringList here;
        for (const char* po : {"R1", "R2", "R3"})
            if (text.contains(QStringLiteral("PDFTEST-%1").arg(po)))
                here << po;
        found << here.join('+');
    }
    return found;
}

} // namespace

// The PDFs of printed sheets with the real office: the copy kept beside the sheet
// (DIRSET PDFCOPY), replaced as the sheet is and never through a link, and one PDF
// of a whole batch (tavlo print --pdf, the result list's "PDFにまとめる…"), its pages
// in the POs' order, written whole or not at all, and refused before anything is
// done where it cannot be written.
class PdfOutputsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FaultFixture> m_fx;
    std::unique_ptr<WarmOffice> m_office;

    struct Run {
        int code;
        QString err;
    };
    Run print(const QStringList& args, std::optional<PrintPass::Parts> parts = {}) {
        QString err;
        QTextStream stream(&err);
        const int code = RunPrintCommandWith(args, stream, parts ? *parts : m_fx->parts(*m_office));
        return {code, err};
    }
    QString pdfPath(const QString& po) const { return m_fx->folder() + "/" + po + ".pdf"; }
    // The sheets of the PO's saved workbook, as the office counts them.
    int sheetsOf(const QString& po) {
        auto opened = m_office->open(m_fx->sheetPath(po));
        if (!opened)
            return -1;
        const auto count = opened.value()->sheetCount();
        opened.value()->close();
        return count ? *count : -1;
    }
    QList<QJsonObject> history() const {
        return HistoryLines(m_fx->dir() + "/state/tavlo/history.jsonl");
    }
    void setPdfCopy(bool on) {
        QVERIFY(WriteSetting(SettingKey::PdfCopy, on ? QStringLiteral("1") : QStringLiteral("0")));
    }

private slots:
    void initTestCase() {
        // The command line's messages as a Japanese locale has them.
        SetCommandLineLanguage(CommandLineLanguage::Japanese);
        QVERIFY2(FaultFixture::run(QStringLiteral(TAVLO_SOURCE_DIR "/scripts/start-cups.sh"), {}),
                 "the spooler starts");
        m_fx = std::make_unique<FaultFixture>(QStringLiteral("tavlo-test-pdf-outputs"));
        m_office = makeWarmOffice();
    }
    void cleanupTestCase() {
        DefaultInstance<POListFrm>::unload();
        SharedOffice().shutdown();
        verifyOfficeEnded(*m_office);
    }
    void init() {
        m_fx->clearPOs();
        // The PO number in the remarks too, where the office's PDF keeps it as text.
        m_fx->addPO("R1", 45, {{"得意先CD", "C7"}, {"得意先名", "客"}, {"備考1", "PDFTEST-R1"}});
        m_fx->addPO("R2", 1, {{"得意先CD", "C7"}, {"得意先名", "客"}, {"備考1", "PDFTEST-R2"}});
        m_fx->addPO("R3", 21, {{"得意先CD", "C7"}, {"得意先名", "客"}, {"備考1", "PDFTEST-R3"}});
        QFile::remove(m_fx->dir() + "/state/tavlo/history.jsonl");
        setPdfCopy(false);
        QVERIFY(WriteSetting(SettingKey::Printer, QString()));
    }
    void cleanup() {
        QVERIFY(WriteSetting(SettingKey::Printer, QString()));
        verifyNothingLeftOpen(*m_office);
        verifyNothingLeftOpen(SharedOffice());
    }

    // Without a printer the PDF is still made: every sheet of the workbook, in
    // order; the next print replaces it in one step, keeping its mode, and nothing of
    // the old one survives.
    void thePdfCopyHasEverySheetAndIsReplacedByTheNextPrint() {
        setPdfCopy(true);
        const Run first = print({"R1"});
        QVERIFY2(first.code == 0, qPrintable(first.err));
        const QString pdf = pdfPath("R1");
        QCOMPARE(FaultFixture::entries(m_fx->folder()), (QStringList{"R1.pdf", "R1.xls"}));
        QCOMPARE(sheetsOf("R1"), 6);
        QCOMPARE(pdfPages(pdf), 6);
        QCOMPARE(poNumbersByPage(pdf, 6).first(), QStringLiteral("R1"));
        // The history names it.
        const auto lines = history();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0]["pdf"].toString(), QFileInfo(pdf).absoluteFilePath());

        QVERIFY(::chmod(QFile::encodeName(pdf).constData(), 0640) == 0);
        const ino_t before = inodeOf(pdf);
        const QByteArray old = FaultFixture::read(pdf);
        // Fewer lines: fewer pages.
        m_fx->db().exec("DELETE FROM TBL_PO_M WHERE PO番号 = 'R1' AND PO行 > 1");
        const Run second = print({"R1"});
        QVERIFY2(second.code == 0, qPrintable(second.err));
        QVERIFY(inodeOf(pdf) != before);
        QVERIFY(FaultFixture::read(pdf) != old);
        QCOMPARE(pdfPages(pdf), 2);
        QCOMPARE(sheetsOf("R1"), 2);
        QCOMPARE(modeOf(pdf) & 0777, mode_t(0640));
        QCOMPARE(FaultFixture::entries(m_fx->folder()), (QStringList{"R1.pdf", "R1.xls"}));
    }

    // The kept PDF is the very file the printer got.
    void thePdfCopyIsTheFileThatWasPrinted() {
        setPdfCopy(true);
        const CupsPdfOutput::Printed onTheQueue(QStringLiteral("TavloPDF"), {"R3.xls"});
        QVERIFY(WriteSetting(SettingKey::Printer, QStringLiteral("TavloPDF ON cups-pdf:/")));
        QByteArray printed;
        PrintPass::Parts parts = m_fx->parts(*m_office);
        parts.printPdf = [&](const QString& printer, const QString& file, const QString& title) {
            printed = sha256(file);
            return SheetPrinter::printPdf(printer, file, title);
        };
        const Run r = print({"R3"}, parts);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(!printed.isEmpty());
        QCOMPARE(sha256(pdfPath("R3")), printed);
        QCOMPARE(pdfPages(pdfPath("R3")), 4);
        const auto lines = history();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0]["printer"].toString(), QStringLiteral("TavloPDF"));
        QVERIFY(lines[0]["job"].toInt() > 0);
    }

    // Someone who can write to the sheet folder plants a link at "<PO>.pdf": the link
    // is replaced by the PDF, its target is not touched. A write-protected old PDF is
    // refused before anything is done, the old sheet left as it was.
    void aLinkAtThePdfIsNotFollowedAndAProtectedOneIsRefused() {
        setPdfCopy(true);
        const QString victim = m_fx->dir() + "/victim.pdf";
        QVERIFY(FaultFixture::write(victim, "THE USER'S OWN"));
        QVERIFY(::symlink(QFile::encodeName(victim).constData(),
                          QFile::encodeName(pdfPath("R2")).constData()) == 0);
        const Run linked = print({"R2"});
        QVERIFY2(linked.code == 0, qPrintable(linked.err));
        QCOMPARE(FaultFixture::read(victim), QByteArray("THE USER'S OWN"));
        QVERIFY(S_ISREG(modeOf(pdfPath("R2"))));
        QCOMPARE(pdfPages(pdfPath("R2")), 2);

        QVERIFY(FaultFixture::write(m_fx->sheetPath("R3"), "R3 OLD SHEET"));
        QVERIFY(FaultFixture::write(pdfPath("R3"), "R3 OLD PDF"));
        QVERIFY(::chmod(QFile::encodeName(pdfPath("R3")).constData(), 0444) == 0);
        const Run refused = print({"--done", "--save-only", "R3"});
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains("PDFファイル") && refused.err.contains("書き込みが禁止"),
                 qPrintable(refused.err));
        QCOMPARE(FaultFixture::read(m_fx->sheetPath("R3")), QByteArray("R3 OLD SHEET"));
        QCOMPARE(FaultFixture::read(pdfPath("R3")), QByteArray("R3 OLD PDF"));
        QCOMPARE(FaultFixture::flag("R3"), QStringLiteral("0"));
    }

    // One PDF of the batch: the POs' pages in the order given, each page's PO read
    // back from its text; the marks once it is written; an old file at that name
    // replaced whole, nothing else left in its folder.
    void oneCombinedPdfHasEveryPOsPagesInTheGivenOrder() {
        const QString outDir = m_fx->dir() + "/out";
        QDir(outDir).removeRecursively();
        QVERIFY(QDir().mkpath(outDir));
        const QString out = outDir + "/batch.pdf";
        QVERIFY(FaultFixture::write(out, "AN OLD BATCH"));
        const Run r = print({"--done", "--pdf", out, "R3", "R1", "R2"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(
            r.err.contains(QStringLiteral("3 件のPOのシートをPDF「%1」にまとめました。").arg(out)),
            qPrintable(r.err));
        QCOMPARE(pdfPages(out), 12);
        QStringList expected;
        for (const auto& [po, pages] : {std::pair{"R3", 4}, std::pair{"R1", 6}, std::pair{"R2", 2}})
            for (int i = 0; i < pages; ++i)
                expected << po;
        QCOMPARE(poNumbersByPage(out, 12), expected);
        QCOMPARE(FaultFixture::entries(outDir), QStringList{"batch.pdf"});
        // The sheets were saved as always; nothing was printed; each PO marked, each
        // with one line in the history.
        for (const char* po : {"R1", "R2", "R3"}) {
            QVERIFY(FaultFixture::isWorkbook(FaultFixture::read(m_fx->sheetPath(po))));
            QCOMPARE(FaultFixture::flag(po), QStringLiteral("1"));
        }
        const auto lines = history();
        QCOMPARE(lines.size(), 3);
        for (const QJsonObject& line : lines) {
            QVERIFY(line["marked"].toBool());
            QCOMPARE(line["printer"].toString(), QString());
            QVERIFY(line["job"].isNull());
        }
    }

    // The PDF's folder may be shared: what a co-user put at its name is never written
    // through. A link there is replaced by the PDF, its target left as it was; a
    // file of someone else's, whatever its mode, is replaced by one with the mode a
    // new file gets, only the user's own keeps its mode; what is no file is refused
    // before anything is done.
    void aCombinedPdfNeverWritesThroughWhatIsAtItsName_data() {
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("written");
        QTest::addColumn<int>("mode"); // of the PDF written
        QTest::addColumn<QString>("says");
        QTest::newRow("link to a file of the user's") << "link" << true << 0644 << "";
        QTest::newRow("dangling link") << "dangling" << true << 0644 << "";
        QTest::newRow("a co-user's file, mode 0666") << "theirs" << true << 0644 << "";
        QTest::newRow("the user's own file, mode 0660") << "ours" << true << 0660 << "";
        QTest::newRow("pipe") << "fifo" << false << 0 << "通常のファイルではない";
        QTest::newRow("link to a folder") << "link to folder" << false << 0 << "フォルダです";
    }
    void aCombinedPdfNeverWritesThroughWhatIsAtItsName() {
        QFETCH(QString, at);
        QFETCH(bool, written);
        QFETCH(int, mode);
        QFETCH(QString, says);
        const UmaskScope umask(022);
        const QString shared = m_fx->dir() + "/shared";
        QDir(shared).removeRecursively();
        QVERIFY(QDir().mkpath(shared));
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0777) == 0);
        const QString out = shared + "/batch.pdf";
        const QString victim = m_fx->dir() + "/victim.ini";
        QVERIFY(FaultFixture::write(victim, "THE USER'S SETTINGS"));
        QFile::remove(m_fx->dir() + "/nothing.pdf");
        if (at == "link")
            QVERIFY(symlinkAt(victim, out));
        if (at == "dangling")
            QVERIFY(symlinkAt(m_fx->dir() + "/nothing.pdf", out));
        if (at == "link to folder")
            QVERIFY(symlinkAt(m_fx->dir(), out));
        if (at == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(out).constData(), 0666) == 0);
        if (at == "theirs" || at == "ours") {
            QVERIFY(FaultFixture::write(out, "AN OLD BATCH"));
            QVERIFY(::chmod(QFile::encodeName(out).constData(), at == "ours" ? 0660 : 0666) == 0);
        }
        if (at == "theirs") {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody || ::geteuid() != 0)
                QSKIP("a file of another user needs root");
            QVERIFY(::chown(QFile::encodeName(out).constData(), nobody->pw_uid, nobody->pw_gid) ==
                    0);
        }
        const mode_t before = modeOf(out);

        const Run r = print({"--done", "--pdf", out, "R2"});

        QCOMPARE(FaultFixture::read(victim), QByteArray("THE USER'S SETTINGS"));
        QVERIFY(!QFile::exists(m_fx->dir() + "/nothing.pdf"));
        QVERIFY(S_ISDIR(modeOf(m_fx->dir())));
        // Nothing of ours is left beside it.
        QCOMPARE(allEntries(shared), QStringList{"batch.pdf"});
        if (written) {
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QVERIFY(S_ISREG(modeOf(out)));
            QCOMPARE(int(modeOf(out) & 07777), mode);
            QCOMPARE(ownerOf(out), ::geteuid());
            QCOMPARE(pdfPages(out), 2);
            QCOMPARE(FaultFixture::flag("R2"), QStringLiteral("1"));
        } else {
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(says), qPrintable(r.err));
            QVERIFY2(r.err.contains(QString::number(ErrorCode::PdfOutput)), qPrintable(r.err));
            QCOMPARE(modeOf(out), before);
            QCOMPARE(FaultFixture::entries(m_fx->folder()), QStringList{});
            QCOMPARE(FaultFixture::flag("R2"), QStringLiteral("0"));
        }
    }

    // The printer is not used with --pdf, whatever is set.
    void aCombinedPdfPrintsNothing() {
        QVERIFY(WriteSetting(SettingKey::Printer, QStringLiteral("TavloPDF ON cups-pdf:/")));
        int prints = 0;
        PrintPass::Parts parts = m_fx->parts(*m_office);
        parts.printPdf = [&](const QString&, const QString&, const QString&) {
            ++prints;
            return Result<int>(1);
        };
        const Run r = print({"--pdf", m_fx->dir() + "/two.pdf", "R2", "R2"}, parts);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(prints, 0);
        QCOMPARE(pdfPages(m_fx->dir() + "/two.pdf"), 4);
    }

    // Where the PDF cannot go, nothing is done at all: no sheet, no mark, no history.
    void aPdfThatCannotBeWrittenDoesNothing_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing folder") << "missing"
                                        << "がありません";
        QTest::newRow("read-only folder") << "read-only"
                                          << "ファイルを作れません";
        QTest::newRow("no pdfunite") << "no program"
                                     << "pdfunite";
    }
    void aPdfThatCannotBeWrittenDoesNothing() {
        QFETCH(QString, where);
        QFETCH(QString, says);
        const QString mnt = m_fx->dir() + "/ro";
        QString out = m_fx->dir() + "/missing/batch.pdf";
        const QByteArray path = qgetenv("PATH");
        if (where == "read-only") {
            QVERIFY(QDir().mkpath(mnt));
            // Root ignores file modes: a read-only mount.
            if (!FaultFixture::run("mount", {"-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", mnt}))
                QSKIP("cannot mount a tmpfs here");
            out = mnt + "/batch.pdf";
        } else if (where == "no program") {
            out = m_fx->dir() + "/batch.pdf";
            qputenv("PATH", QFile::encodeName(m_fx->dir() + "/empty-bin"));
        }
        const Run r = print({"--done", "--pdf", out, "R1", "R2"});
        qputenv("PATH", path);
        if (where == "read-only")
            FaultFixture::run("umount", {mnt});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY2(
            r.err.contains(QString::number(where == "read-only" ? EROFS : ErrorCode::PdfOutput)),
            qPrintable(r.err));
        QVERIFY2(r.err.contains("何も印刷していません"), qPrintable(r.err));
        QVERIFY(!r.err.contains("1 / 2"));
        QVERIFY(!QFile::exists(out));
        QCOMPARE(FaultFixture::entries(m_fx->folder()), QStringList{});
        QCOMPARE(FaultFixture::flag("R1"), QStringLiteral("0"));
        QVERIFY(history().isEmpty());
    }

    // A PO that fails makes no PDF and marks nothing, not even the POs before it.
    void aFailingPOMakesNoPdfAndNoMark() {
        const QString out = m_fx->dir() + "/failed.pdf";
        const Run r = print({"--done", "--pdf", out, "R2", "NOSUCH", "R1"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QString::number(ErrorCode::PONotFound)), qPrintable(r.err));
        QVERIFY2(r.err.contains("は作成していません（抽出済みにしたPOもありません）"),
                 qPrintable(r.err));
        QVERIFY(!QFile::exists(out));
        QCOMPARE(FaultFixture::flag("R2"), QStringLiteral("0"));
        QVERIFY(!QFile::exists(m_fx->sheetPath("R1")));
    }

    // The result list's "PDFにまとめる…": the print-ticked POs, in list order, into
    // the file the dialog gives; the done ticks stay for "印刷"; a cancelled dialog
    // does nothing.
    void theResultListJoinsItsTickedPOsIntoOnePdf() {
        RecordingSeam answers;
        POListFrm& list = DefaultInstance<POListFrm>::show(ToolPrinting());
        list.DataSearch("C7", "客", QString(), QString());
        RowStore* rows = list.rowStore();
        QCOMPARE(rows->rowCount(), 3);
        for (int r = 0; r < rows->rowCount(); ++r) {
            const QString po = rows->text(r, RowStore::ColPONumber);
            rows->setTicked(r, RowStore::ColPrint, po != "R3");
            rows->setTicked(r, RowStore::ColDone, true);
        }
        QAction* combine = list.combinePdfAction();
        QCOMPARE(combine->text(), QStringLiteral("PDFにまとめる…"));
        QVERIFY(list.grid()->actions().contains(combine));
        QCOMPARE(list.grid()->contextMenuPolicy(), Qt::ActionsContextMenu);

        combine->trigger();
        QCOMPARE(answers.saveSuggested.size(), 1);
        QVERIFY2(answers.saveSuggested[0].startsWith(m_fx->folder() + "/"),
                 qPrintable(answers.saveSuggested[0]));
        QCOMPARE(answers.saveFilters[0], QStringLiteral("PDF (*.pdf)"));
        QVERIFY(answers.ofKind("summary").isEmpty());
        QCOMPARE(FaultFixture::entries(m_fx->folder()), QStringList{});

        const QString out = m_fx->dir() + "/list";
        answers.saveAnswers = {out}; // no suffix: ".pdf" is added
        combine->trigger();
        const QStringList boxes = answers.texts({"inform", "failure"});
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
        const auto summaries = answers.ofKind("summary");
        QCOMPARE(summaries.size(), 1);
        QVERIFY(!summaries[0].failed);
        QVERIFY2(summaries[0].text.startsWith(
                     QStringLiteral("2 件のPOのシートをPDF「%1.pdf」にまとめました。").arg(out)),
                 qPrintable(summaries[0].text));
        QCOMPARE(summaries[0].folder, QFileInfo(m_fx->folder()).absoluteFilePath());
        const QStringList listed{rows->text(0, RowStore::ColPONumber),
                                 rows->text(1, RowStore::ColPONumber),
                                 rows->text(2, RowStore::ColPONumber)};
        QStringList expected;
        for (const QString& po : listed)
            if (po != "R3")
                for (int i = 0; i < (po == "R1" ? 6 : 2); ++i)
                    expected << po;
        QCOMPARE(poNumbersByPage(out + ".pdf", 8), expected);
        for (const char* po : {"R1", "R2", "R3"})
            QCOMPARE(FaultFixture::flag(po), QStringLiteral("0"));
        QVERIFY(list.isEnabled());
        DefaultInstance<POListFrm>::unload();
    }

    // The list writes its PDF as the command line does: a link a co-user planted at
    // the name the dialog gives is replaced, its target untouched.
    void theResultListReplacesALinkAtItsPdf() {
        RecordingSeam answers;
        POListFrm& list = DefaultInstance<POListFrm>::show(ToolPrinting());
        list.DataSearch("C7", "客", QString(), QString());
        RowStore* rows = list.rowStore();
        for (int r = 0; r < rows->rowCount(); ++r)
            rows->setTicked(r, RowStore::ColPrint, rows->text(r, RowStore::ColPONumber) == "R2");
        const QString victim = m_fx->dir() + "/victim.ini";
        QVERIFY(FaultFixture::write(victim, "THE USER'S SETTINGS"));
        const QString out = m_fx->folder() + "/list.pdf";
        QVERIFY(symlinkAt(victim, out));
        answers.saveAnswers = {out};
        list.combinePdfAction()->trigger();
        const QStringList boxes = answers.texts({"inform", "failure"});
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
        const auto summaries = answers.ofKind("summary");
        QCOMPARE(summaries.size(), 1);
        QVERIFY2(!summaries[0].failed, qPrintable(summaries[0].text));
        QCOMPARE(FaultFixture::read(victim), QByteArray("THE USER'S SETTINGS"));
        QVERIFY(S_ISREG(modeOf(out)));
        QCOMPARE(pdfPages(out), 2);
        QCOMPARE(allEntries(m_fx->folder()), (QStringList{"R2.xls", "list.pdf"}));
        DefaultInstance<POListFrm>::unload();
    }

    // The list closed from the window manager while it joins its POs into one PDF,
    // over the real office: the list stays until the pass is over, the PDF is made,
    // the summary comes, and no work folder is left behind.
    void theListClosedDuringACombinedPdfStaysUntilItIsDone() {
        RecordingSeam answers;
        QPointer<POListFrm> list = &DefaultInstance<POListFrm>::show(ToolPrinting());
        list->DataSearch("C7", "客", QString(), QString());
        for (int r = 0; r < list->rowStore()->rowCount(); ++r)
            list->rowStore()->setTicked(r, RowStore::ColPrint,
                                        list->rowStore()->text(r, RowStore::ColPONumber) != "R3");
        QVERIFY(QTest::qWaitForWindowExposed(list));
        // This process's work folders (other processes share the folder).
        const auto workFolders = [] {
            return QDir(QDir::tempPath())
                .entryList({QCoreApplication::applicationName() + "-*"}, QDir::Dirs);
        };
        const QStringList before = workFolders();
        const QString out = m_fx->dir() + "/closed.pdf";
        answers.saveAnswers = {out};
        bool closedWhileRunning = false;
        QTimer::singleShot(0, list, [&] {
            closedWhileRunning = PrintInWindow::runsIn(list);
            QCoreApplication::postEvent(list->windowHandle(), new QCloseEvent);
        });
        list->combinePdfAction()->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY(closedWhileRunning);
        QVERIFY2(list, "the list was destroyed during its pass");
        QVERIFY(list->isVisible() && list->isEnabled());
        const auto summaries = answers.ofKind("summary");
        QCOMPARE(summaries.size(), 1);
        QVERIFY2(!summaries[0].failed, qPrintable(summaries[0].text));
        QCOMPARE(pdfPages(out), 8);
        QCOMPARE(workFolders(), before);
        DefaultInstance<POListFrm>::unload();
    }
};

QTEST_MAIN(PdfOutputsTest)
#include "tst_PdfOutputs.moc"
