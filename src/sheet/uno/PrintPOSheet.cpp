#include "PrintPOSheet.h"

#include "PrintCommand.h"
#include "SheetGenerator.h"
#include "WarmOffice.h"

Status PrintPOSheet(const QString& poNumber) {
    // The tool's one supervised office; each generation gets a fresh document in it
    // and leaves none behind.
    return PrintPOSheetWith(SharedOffice(), poNumber);
}

int RunPrintCommand(const QStringList& args, QTextStream& err) {
    const int code = RunPrintCommandWith(args, err, SharedOffice());
    SharedOffice().shutdown();
    return code;
}
