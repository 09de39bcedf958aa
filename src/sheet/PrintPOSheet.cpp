#include "PrintPOSheet.h"

#include "SheetGenerator.h"
#include "WarmOffice.h"

PrintReport PrintPOSheet(const QString& poNumber) {
    // The tool's one supervised office; each generation gets a fresh document in it
    // and leaves none behind.
    return PrintPOSheetWith(SharedOffice(), poNumber);
}
