/*
 * Builds the standard print parts over one office, then sets how a batch opens further offices and
 * how many it gets. The print command runs over these same parts.
 */
#include "app/SharedPrinting.h"

#include "cli/PrintCommand.h"
#include "print/OfficePool.h"
#include "sheet/uno/WarmOffice.h"

PrintPass::Parts SharedPrintParts() {
    return PoolPrintParts(SharedOffice(), UnoOfficeOptions{}.niceIncrement);
}

PrintPass::Parts PoolPrintParts(WarmOffice& own, int niceIncrement) {
    PrintPass::Parts parts = PrintPass::standardParts(own);
    parts.moreOffices = [niceIncrement](const std::function<bool()>& abandoned) {
        return std::unique_ptr<SheetOffice>(MakeBatchOffice(abandoned, niceIncrement));
    };
    parts.officesFor = [](int sheets) -> Result<int> {
        // Read at each call, not when the parts are built, so a failed read comes back as that
        // call's error.
        const Result<int> limit = OfficePool::limitSetting();
        if (!limit)
            return limit.error();
        return OfficePool::officesFor(sheets, OfficePool::thisMachine(), *limit);
    };
    return parts;
}

int RunPrintCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    const int code = RunPrintCommandWith(args, out, err, SharedPrintParts());
    SharedOffice().shutdown();
    return code;
}
