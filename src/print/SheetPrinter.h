#pragma once

#include "shell/Result.h"

#include <QString>

// Prints a finished PO sheet on a CUPS queue. The office's own printing cannot be
// trusted here (it prints only the selected sheet, and silently falls back to the
// default queue for a name it does not know), so the workbook is exported to PDF
// and that file goes to the queue through libcups, checked beforehand.
class SheetPrinter {
public:
    // The paper of the PDF's first page as a PWG media name ("iso_a4_210x297mm"),
    // portrait or across alike; empty when the file gives no page size.
    static QByteArray pdfMedia(const QString& pdfPath);

    // Submits pdfPath to the queue that printerText names (PrinterQueueName), under
    // the job title, on the paper of its pages (pdfMedia; a file without a page size
    // goes on the queue's default paper). Returns the job id; an unknown, stopped or refusing
    // queue is a failure.
    static Result<int> printPdf(const QString& printerText, const QString& pdfPath,
                                const QString& title);
};
