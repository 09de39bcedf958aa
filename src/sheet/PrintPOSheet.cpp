#include "PrintPOSheet.h"

Status PrintPOSheet(const QString&) {
    return Status::fail(ErrorCode::Office, QStringLiteral("シート作成はまだ使えません。"));
}
