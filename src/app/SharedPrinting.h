#pragma once

#include "print/PrintPass.h"

#include <QStringList>
#include <QTextStream>

// Printing over the tool's shared office (SharedOffice): what the windows and
// `tavlo print` use. Sheet generation itself knows no office but the one it is
// handed; this is where the tool hands it its own.

// The tool's own parts of the print pass, with the shared office, and more offices
// for a big batch (MakeBatchOffice, as many as OfficePool says).
PrintPass::Parts SharedPrintParts();
// The same over another office of the caller's; the batch's offices run
// niceIncrement below the tool.
class WarmOffice;
PrintPass::Parts PoolPrintParts(WarmOffice& own, int niceIncrement);

// `tavlo print …` as RunPrintCommandWith runs it, over the shared office, which it
// ends afterwards; a listing (--dry-run) goes to out.
int RunPrintCommand(const QStringList& args, QTextStream& out, QTextStream& err);
