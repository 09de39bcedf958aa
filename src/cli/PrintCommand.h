#pragma once

#include "print/PrintPass.h"

#include <QStringList>
#include <QTextStream>

// `tavlo print`: the print pass of the result list without a window, for the given
// POs in the given order, or for every PO of one customer not yet extracted:
//
//   tavlo print [--done] [--save-only | --pdf OUT.pdf] PO...
//   tavlo print --customer CODE [--name NAME] [--from YYYY/MM/DD] [--to YYYY/MM/DD]
//               [--done] [--save-only | --pdf OUT.pdf] [--dry-run]
//
// args are the words after "print". Each PO gets its sheet (printed when a printer
// is configured); with --done it is then marked extracted. With --pdf the sheets are
// not printed but joined into one PDF at OUT, and the marks wait until it is written;
// with --save-only they are only saved. --done with no printer set is a wrong command
// line unless --save-only or --pdf asks for that, and sheets saved for want of a
// printer are counted on err at the end. An option given twice, or a PO number no
// sheet file can be named by, is a wrong command line too.
// --customer takes that customer's POs not yet extracted, in PO-number order: of
// every name of the code unless --name is given, within the issue dates --from and
// --to (both included, either alone an open range); --dry-run only writes their PO
// numbers to out, one per line, once all are read. --help (or -h) writes the usage
// to out. Progress and failures go to err; the pass stops at the first failure (the
// POs before it stay printed and marked). Returns 0 when every PO succeeded (also
// when a customer has none left to print, and for the help), 1 after a failure, an
// unknown customer or an output PDF that cannot be written (then nothing is printed
// or marked), 2 for a wrong command line (a hint on err). A PO number without header
// row counts as a failure here, since nothing would be printed for it.
//
// It runs over the given parts of the pass (the tool's own, with its shared office,
// for RunPrintCommand in the office layer, which ends that office afterwards; tests
// hand in their own).
int RunPrintCommandWith(const QStringList& args, QTextStream& out, QTextStream& err,
                        PrintPass::Parts parts);
// The same, for callers that expect no list on the standard output.
int RunPrintCommandWith(const QStringList& args, QTextStream& err, PrintPass::Parts parts);
