/*
 * Kills the process before disposing the bridge, and may run repeatedly: lose() calls it, then the
 * destructor does again.
 */
#include "sheet/uno/OfficeLink.h"

#include "sheet/uno/OfficePipe.h"

void OfficeLink::end() {
    lost = true;
    process.kill();
    if (bridge.is()) {
        try {
            bridge->dispose();
        } catch (...) {
        }
        bridge.clear();
    }
    if (!socketsRemoved) {
        socketsRemoved = true;
        for (const QString& socket : sockets)
            OfficePipe::removeIfOurs(socket);
    }
}
