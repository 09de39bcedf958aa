/*
 * Makes one PDF per item through the pass and joins them in item order; a failure or a stop ends
 * it before anything is joined.
 */
#include "print/BatchPreview.h"

#include "print/CombinedPdf.h"
#include "shell/MessageText.h"

Result<BatchPreview> BatchPreview::make(PrintPass& pass, const std::vector<PrintPass::Item>& items,
                                        const QString& folder,
                                        const PrintPass::Progress& progress) {
    BatchPreview preview;
    const int total = int(items.size());
    for (int i = 0; i < total; ++i) {
        const QString& po = items[size_t(i)].poNumber;
        // A stop is no error: the result has stopped set, the parts made so far listed and pdf
        // still empty.
        if (progress && !progress(i + 1, total, po)) {
            preview.stopped = true;
            return preview;
        }
        // Named by position, not by PO number, so the name needs no escaping and a repeated PO
        // gets its own file: the third item is 000003.pdf.
        const QString part = folder + QStringLiteral("/%1.pdf").arg(i + 1, 6, 10, QLatin1Char('0'));
        if (Status s = pass.preview(po, part); !s)
            return Error{s.error().number,
                         QStringLiteral("PO番号「%1」: %2").arg(Displayed(po), s.description())};
        preview.poNumbers << po;
        preview.partPdfs << part;
    }
    preview.pdf = folder + QStringLiteral("/preview.pdf");
    if (Status s = CombinedPdf::write(preview.partPdfs, preview.pdf); !s)
        return s.error();
    return preview;
}
