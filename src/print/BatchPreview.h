#pragma once

#include "print/PrintPass.h"
#include "shell/Result.h"

#include <QString>
#include <QStringList>

#include <vector>

// One preview of many POs: each PO's sheet as it would print, made as PrintPass::
// preview makes one (nothing saved in the sheet folder, printed, marked or
// recorded), joined in order into one PDF in folder, a private one of the caller's.
struct BatchPreview {
    // The joined PDF, and per PO shown its number and its own PDF (in the same order).
    QString pdf;
    QStringList poNumbers;
    QStringList partPdfs;
    // progress returned false before a PO: nothing is joined.
    bool stopped = false;

    // A PO without header row fails the preview, naming it.
    static Result<BatchPreview> make(PrintPass& pass, const std::vector<PrintPass::Item>& items,
                                     const QString& folder, const PrintPass::Progress& progress);
};
