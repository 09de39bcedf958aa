/*
 * Grants one claim at a time on process-wide state. A refused object keeps m_claimed false, so its
 * destructor leaves the holder's claim alone.
 */
#include "print/SheetRun.h"

namespace {
bool g_underWay = false;
const void* g_holder = nullptr;
} // namespace

SheetRun::SheetRun(const void* holder) {
    if (g_underWay)
        return;
    g_underWay = m_claimed = true;
    g_holder = holder;
}

SheetRun::~SheetRun() {
    if (!m_claimed)
        return;
    g_underWay = false;
    g_holder = nullptr;
}

bool SheetRun::underWay() {
    return g_underWay;
}

bool SheetRun::heldBy(const void* holder) {
    // A run claimed without a holder stores null, which a null argument must not match.
    return g_underWay && holder && g_holder == holder;
}

QString SheetRun::busyText() {
    return QStringLiteral("ほかのPOシートを印刷しているところです。"
                          "その印刷が終わってから、もう一度印刷してください。");
}

Error SheetRun::busy() {
    return Error{ErrorCode::SheetBusy, busyText()};
}
