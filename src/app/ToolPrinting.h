#pragma once

#include "detail/WindowPrinting.h"

// What the windows print through in the tool itself: the print pass's own parts over
// the tool's warm office (SharedOffice), which the result list starts ahead of the
// first print. The application hands it to its first window; tests that open the
// windows on the real office take it from here too.
WindowPrinting ToolPrinting();
