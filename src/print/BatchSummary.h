#pragma once

#include "print/PrintPass.h"

#include <QString>
#include <QStringList>

#include <vector>

// The one message after a batch, made from what the pass reports: how many POs had
// their sheet saved (and where), their PDF kept, were printed and marked; and, when
// a PO failed, what failed and which POs were not (or not wholly) processed; and the
// POs a run that marks left alone, held by another run or extracted already.
struct BatchSummary {
    QString text;
    bool failed = false;
    // Nothing failed, but a PO was skipped because another run held it: it is neither
    // printed nor marked, and a later run should take it.
    bool incomplete = false;
    // The sheet folder the sheets went to; empty when no sheet was saved.
    QString folder;
};

// What a pass did, counted: the sheets saved (the folder of the first), their PDFs
// kept, the POs printed and marked, and those saved only because no printer is set.
struct BatchCounts {
    int saved = 0;
    int pdfs = 0;
    int printed = 0;
    int marked = 0;
    int withoutPrinter = 0;
    int markedWithoutPrinter = 0;
    QString folder;
    // Left alone by a run that marks.
    QStringList held;
    QStringList extracted;
    int heldWait = 0;
};
BatchCounts CountBatch(const PrintPass::Outcome& outcome);

// A batch of the result list: work is what was to be done, in order, as the pass was
// given it; outcome what the pass did; cancelled whether the user stopped it (the
// busy window's 「中止」), which is no failure: the POs not reached are named.
BatchSummary SummarizeBatch(const std::vector<PrintPass::Item>& work,
                            const PrintPass::Outcome& outcome, bool cancelled = false);

// A batch into one PDF at out (CombinedPdf::printToOnePdf).
BatchSummary SummarizeCombinedPdf(const std::vector<PrintPass::Item>& work,
                                  const PrintPass::Outcome& outcome, const QString& out,
                                  bool cancelled = false);
