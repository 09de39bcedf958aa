#pragma once

#include "PrintReport.h"
#include "Result.h"
#include "SheetDocument.h"
#include "SheetJob.h"

#include <QString>

#include <functional>

// Makes one PO's sheet file from a job, over the office, PDF printer and event pump
// it is given: a batch keeps one office for all its POs, and tests hand in a
// recording one. It reads neither the database nor the settings.
class SheetGenerator {
public:
    // Prints the PDF of every sheet at pdfPath on the printer named by printerText
    // (a stored printer text); title names the job. Returns the job's id.
    using PdfPrinter = std::function<Result<int>(const QString& printerText, const QString& pdfPath,
                                                 const QString& title)>;
    // Runs once per PO line (and once per page written) so that pending events are
    // delivered.
    using EventPump = std::function<void()>;

    SheetGenerator(SheetOffice& office, PdfPrinter printer, EventPump pump);

    // Builds the job's workbook from its template on a work file in the sheet folder,
    // and renames it over "<PO>.xls" only once it is complete; then prints it when the
    // job names a printer. Any failure before the rename leaves the folder as it was
    // (the old sheet file byte for byte) and is reported at the Sheet stage; a
    // printing failure comes after the sheet file was replaced and is reported at the
    // Print stage with the file's path. No document stays open in the office.
    PrintReport generate(const SheetJob& job) const;

private:
    enum class Outcome { Saved, Printed };
    // The generation itself; what it did so far goes into report.
    Result<Outcome> produce(const SheetJob& job, PrintReport& report) const;

    SheetOffice& m_office;
    PdfPrinter m_printer;
    EventPump m_pump;
};
