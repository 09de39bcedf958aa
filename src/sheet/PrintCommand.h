#pragma once

#include "PrintPass.h"

#include <QStringList>
#include <QTextStream>

// `tavlo print [--done] PO...`: the print pass of the result list for the given POs,
// in the given order, without a window. args are the words after "print". Each PO
// gets its sheet (printed when a printer is configured); with --done it is then
// marked extracted. Progress and failures go to err; the pass stops at the first
// failure (the POs before it stay printed and marked). Returns 0 only when every
// PO succeeded, 1 after a failure, 2 for a wrong command line. A PO number without
// header row counts as a failure here, since nothing would be printed for it.
// It runs over the given parts of the pass (the tool's own, with its shared office,
// for RunPrintCommand in the office layer, which ends that office afterwards; tests
// hand in their own).
int RunPrintCommandWith(const QStringList& args, QTextStream& err, PrintPass::Parts parts);
