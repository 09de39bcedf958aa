#pragma once

#include "print/PrintPass.h"
#include "shell/Result.h"

#include <QString>
#include <QStringList>

#include <vector>

// One PDF of many POs' sheets, in order, for sending or archiving: the PDFs the
// office makes of each sheet, joined by pdfunite (poppler-utils) and written to a
// path the user chose. Its folder may be shared with other users (the sheet folder,
// a group's folder), so it is written as the sheets are: from a work folder of ours
// inside it, renamed over the name, which is never followed as a link. A link there
// is replaced itself, its target left as it was; a link to a folder is refused as a
// folder, which is what the user most likely meant.
namespace CombinedPdf {

// Whether out can take the PDF, checked before anything is printed or marked: it is
// given, is no folder, its folder is there and takes a work folder, an old file at
// the name is a regular file (or a link) that its mode lets the user write, and
// pdfunite is installed. Failures carry ErrorCode::PdfOutput (or the system's errno)
// and say what to change.
Status checkOutput(const QString& out);

// Joins the PDFs inputs, in order, into out, renamed over it once whole; it takes
// over an old file's mode only when that file is the user's own (SharedFolder::
// Entry::kept). A failure leaves out as it was.
Status write(const QStringList& inputs, const QString& out);

// The POs' sheets into one PDF at out, through a pass of the given parts and
// options: every sheet first (saved in the sheet folder as always, never printed),
// then the PDF, then, only once it is written, the marks asked for; each PO's report
// is recorded once. A PO passed over (no header row, where options allow that) has
// no page. What stopped the pass before the marks is the outcome's gateFailure,
// out's check included (then nothing at all was done).
PrintPass::Outcome printToOnePdf(PrintPass::Parts parts, PrintPass::Options options,
                                 const std::vector<PrintPass::Item>& items, const QString& out,
                                 const PrintPass::Progress& progress = {});

} // namespace CombinedPdf
