#pragma once

#include "shell/Result.h"

#include <QString>

// The PO number names one file "<PO>.xls" (and its "<PO>.pdf") inside the sheet folder
// and nothing else.
namespace SheetFileName {

// Refuses, with ErrorCode::UnsafePONumber, a PO number that could name a place
// outside the folder or that a file name cannot hold: empty, "." or "..", holding
// / \ * ? : " < > | or a control character, not valid Unicode, or too long for a
// file name once ".xls" is added (255 bytes).
Status check(const QString& poNumber);

// "<PO>.xls".
QString sheetName(const QString& poNumber);

// "<PO>.pdf", the sheet's PDF kept beside it; as long as the sheet's name, so check
// holds for it too.
QString pdfName(const QString& poNumber);

// The PO number as a message can show it (Displayed): control and bidi characters
// as U+XXXX.
QString displayed(const QString& poNumber);

inline constexpr int kMaxNameBytes = 255;

} // namespace SheetFileName
