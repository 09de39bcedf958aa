/*
 * Builds the sheet and PDF file names by plain appending, so a PO number has to pass check before
 * either name is used.
 */
#include "sheet/SheetFileName.h"

#include "shell/MessageText.h"

#include <QList>
#include <QStringView>

namespace SheetFileName {

namespace {

const QString kExtension = QStringLiteral(".xls");

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

} // namespace

QString displayed(const QString& poNumber) {
    return Displayed(poNumber);
}

Status check(const QString& poNumber) {
    const auto refuse = [&](const QString& why) {
        // One arg call fills both places, so a "%2" inside the PO number stays literal.
        return Status::fail(ErrorCode::UnsafePONumber,
                            QStringLiteral("PO番号「%1」はファイル名に使えないため、シートを"
                                           "作成できません（%2）。")
                                .arg(displayed(poNumber), why));
    };
    if (poNumber.isEmpty())
        return refuse(QStringLiteral("PO番号が空です"));
    if (poNumber == QLatin1String(".") || poNumber == QLatin1String(".."))
        return refuse(QStringLiteral("フォルダを指す名前です"));
    // Must precede the conversions below, which replace a lone surrogate and so would hide it.
    if (!poNumber.isValidUtf16())
        return refuse(QStringLiteral("文字として読めない値を含みます"));
    static const QString forbidden = QStringLiteral("/\\*?:\"<>|");
    for (const char32_t c : QStringView(poNumber).toUcs4()) {
        // Without the range test the cast would cut U+1002F down to "/" and refuse it wrongly.
        if (c < 0x10000 && forbidden.contains(QChar(char16_t(c))))
            return refuse(QStringLiteral("「%1」を含みます").arg(QChar(char16_t(c))));
        if (isControl(c))
            return refuse(QStringLiteral("制御文字を含みます"));
    }
    // Counts UTF-8 bytes, not characters: 83 three-byte kana give 249 + 4 = 253 and pass, 84 give
    // 256 and fail.
    if ((poNumber + kExtension).toUtf8().size() > kMaxNameBytes)
        return refuse(QStringLiteral("長すぎます"));
    return Status::ok();
}

QString sheetName(const QString& poNumber) {
    return poNumber + kExtension;
}

QString pdfName(const QString& poNumber) {
    return poNumber + QStringLiteral(".pdf");
}

} // namespace SheetFileName
