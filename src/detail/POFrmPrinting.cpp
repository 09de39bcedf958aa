#include "detail/POFrm.h"

#include "detail/PreviewFrm.h"
#include "detail/PrintInWindow.h"
#include "detail/ReprintWarning.h"
#include "print/PrintHistory.h"
#include "shell/ScratchFolder.h"
#include "shell/Settings.h"
#include "shell/ui/MessageSeam.h"
#include "shell/ui/ValueLabel.h"

#include <QFileInfo>

#include <optional>

// Printing the PO shown, its preview, and its sheet folder: each sheet through the
// windows' one print protocol (PrintInWindow).

void POFrm::CmdPrint_Click() {
    // While another print runs (this handler then runs inside its event pump), this
    // one is refused and nothing else happens.
    PrintInWindow print(this);
    if (!print.claim())
        return;
    const QString poNumber = m_LabPONum->text();
    const bool failed = CheckInputs();
    if (poNumber.isEmpty() || failed)
        return;
    if (!ReprintWarning::confirm(this, {poNumber}))
        return;
    // The detail window prints; it never marks the PO as extracted.
    const PrintPass::Outcome outcome =
        print.run(0, [&](const SheetRun& run, const PrintPass::Progress&) {
            return PrintPass(m_printing, {.run = &run}).run({{poNumber, true, false}});
        });
    if (outcome.recordFailure)
        Messages().failure(this, PrintHistory::unwritableLead(), *outcome.recordFailure);
    if (const std::optional<PrintReport> report = outcome.failure()) {
        Messages().failure(this, PrintReportLead(*report), report->error());
        return;
    }
    // What was done, as the batch says it, before the window goes.
    if (!outcome.reports.empty()) {
        const PrintReport& done = outcome.reports.front();
        const QString folder =
            done.savedFile.isEmpty() ? QString() : QFileInfo(done.savedFile).absolutePath();
        if (Messages().informWithFolder(this, PrintReportLead(done), false, folder))
            OpenFolderOrSay(this, folder);
    }
    // Closing from inside the button's own click: the window goes once the event
    // loop is back, not under the button's feet.
    close();
}

void POFrm::CmdPreview_Click() {
    const QString poNumber = m_LabPONum->text();
    if (poNumber.isEmpty())
        return;
    PrintInWindow print(this);
    if (!print.claim())
        return;
    ScratchFolder work;
    const Status workMade = work.make(ScratchFolder::Kind::Preview);
    const QString pdf = work.filePath(QStringLiteral("preview.pdf"));
    const Status made = print.run(0, [&](const SheetRun& run, const PrintPass::Progress&) {
        return workMade ? PrintPass(m_printing, {.run = &run}).preview(poNumber, pdf)
                        : Status::fail(ErrorCode::SheetFile,
                                       QStringLiteral("プレビュー用の一時フォルダを作れません: %1")
                                           .arg(workMade.description()));
    });
    if (!made) {
        Messages().failure(
            this,
            QStringLiteral("PO番号「%1」のプレビューを作成できません。").arg(Displayed(poNumber)),
            made.error());
        return;
    }
    if (!m_preview) {
        m_preview = new PreviewFrm;
        m_preview->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_preview, &PreviewFrm::printRequested, this, &POFrm::previewPrintRequested);
    }
    m_preview->show();
    m_preview->raise();
    m_preview->activateWindow();
    // The preview reads the whole file here; the work folder goes when this returns.
    m_preview->ShowPdf(pdf, poNumber);
}

PreviewFrm* POFrm::preview() const {
    return m_preview.data();
}

void POFrm::previewPrintRequested(const QString& poNumber) {
    if (poNumber != m_LabPONum->text())
        return;
    CmdPrint_Click();
}

void POFrm::closePreview() {
    if (m_preview)
        m_preview->close();
}

void POFrm::CmdOpenFolder_Click() {
    const Result<QString> folder = ReadSetting(SettingKey::SheetFolder);
    if (!folder) {
        Messages().failure(this, QStringLiteral("設定を読み込めません。"), folder.error());
        return;
    }
    OpenFolderOrSay(this, *folder);
}
