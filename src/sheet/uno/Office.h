#pragma once

#include "sheet/uno/OfficeDocument.h"

#include <memory>

// An office of this layer. Sheet generation opens its workbooks as SheetDocument;
// tests and checks open them as OfficeDocument, to write cells by hand and read
// them back.
class Office : public SheetOffice {
public:
    virtual Result<std::unique_ptr<OfficeDocument>> openDocument(const QString& path,
                                                                 int sheets) = 0;
    Result<std::unique_ptr<OfficeDocument>> open(const QString& path) {
        return openDocument(path, 0);
    }
    Result<std::unique_ptr<SheetDocument>> openForSheets(const QString& path, int sheets) final {
        auto doc = openDocument(path, sheets);
        if (!doc)
            return doc.error();
        return std::unique_ptr<SheetDocument>(std::move(doc).value());
    }
};
