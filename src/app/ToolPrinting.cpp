#include "app/ToolPrinting.h"

#include "sheet/uno/SharedPrinting.h"
#include "sheet/uno/WarmOffice.h"

WindowPrinting ToolPrinting() {
    return WindowPrinting{SharedPrintParts(), &PrestartSharedOffice};
}
