#pragma once

#include "print/PrintPass.h"

#include <functional>

// What the windows print through. The application builds it once, over its own warm
// office, and hands it to the first window, which hands it on to the windows it
// opens; a test hands in parts of its own. The windows know no office of their own.
struct WindowPrinting {
    // The print pass's parts, the office among them.
    PrintPass::Parts parts;
    // Gets that office ready in the background, so that the first print need not wait
    // for its start (the result list calls it as it opens); empty: nothing to start.
    std::function<void()> prestart;
};
