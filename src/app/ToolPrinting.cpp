/*
 * Bundles the shared print parts with the prestart function, passed uncalled.
 */
#include "app/ToolPrinting.h"

#include "app/SharedPrinting.h"
#include "sheet/uno/WarmOffice.h"

WindowPrinting ToolPrinting() {
    return WindowPrinting{SharedPrintParts(), &PrestartSharedOffice};
}
