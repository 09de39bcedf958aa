#include "PrintPOSheet.h"

#include "SheetGenerator.h"
#include "UnoOffice.h"

Status PrintPOSheet(const QString& poNumber) {
    // An office of its own for this generation; it starts only when a document is
    // opened and is gone again on return, on every path.
    std::unique_ptr<UnoOffice> office = MakeUnoOffice();
    const Status s = PrintPOSheetWith(*office, poNumber);
    office->shutdown();
    return s;
}
