/*
 * One process-wide flag is set by the first claimant and cleared only by that claimant's
 * destructor, so a refused claim leaves it standing.
 */
#include "sheet/SheetRun.h"

namespace {
bool g_underWay = false;
}

SheetRun::SheetRun() {
    if (!g_underWay)
        g_underWay = m_claimed = true;
}

SheetRun::~SheetRun() {
    if (m_claimed)
        g_underWay = false;
}

bool SheetRun::underWay() {
    return g_underWay;
}

QString SheetRun::busyText() {
    return QStringLiteral("ほかのPOシートを印刷しているところです。"
                          "その印刷が終わってから、もう一度印刷してください。");
}
