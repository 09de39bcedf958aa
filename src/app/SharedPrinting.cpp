#include "app/SharedPrinting.h"

#include "cli/PrintCommand.h"
#include "sheet/uno/WarmOffice.h"

PrintPass::Parts SharedPrintParts() {
    return PrintPass::standardParts(SharedOffice());
}

int RunPrintCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    const int code = RunPrintCommandWith(args, out, err, SharedPrintParts());
    SharedOffice().shutdown();
    return code;
}
