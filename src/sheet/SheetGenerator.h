#pragma once

#include "PrintReport.h"
#include "Result.h"
#include "SheetDocument.h"

#include <QString>

#include <functional>

// Sheet generation for one PO over an office given by the caller, so that a batch
// can keep one office for all its POs and tests can hand in a recording one.
class SheetGenerator {
public:
    // Prints the PDF of every sheet at pdfPath on the printer named by printerText
    // (the PRINTER/Defprinter setting); title names the job. Returns the job's id.
    using PdfPrinter = std::function<Result<int>(const QString& printerText, const QString& pdfPath,
                                                 const QString& title)>;

    explicit SheetGenerator(SheetOffice& office);

    // Replaces the printing through CUPS (SheetPrinter), e.g. for tests.
    void setPdfPrinter(PdfPrinter printer) { m_printer = std::move(printer); }
    // Runs once per PO line (and once per page written) so that pending events are
    // delivered; by default QCoreApplication::processEvents.
    void setEventPump(std::function<void()> pump) { m_pump = std::move(pump); }

    // Reads the PO, builds its workbook from the template on a work file in the
    // sheet folder, and renames it over "<PO>.xls" only once it is complete; then
    // prints it when a printer is configured. Any failure before the rename leaves
    // the folder as it was (the old sheet file byte for byte) and is reported at the
    // Sheet stage; a printing failure comes after the sheet file was replaced and is
    // reported at the Print stage with the file's path. A PO without header row
    // gives a report with found false. The shared connection is closed on return,
    // on every path, and no document stays open in the office. A generation asked
    // for while another one runs (from inside its event pump) is refused untouched.
    PrintReport generate(const QString& poNumber);

    // The template: XLSDEF/MST_PO.xls beside the executable unless overridden.
    static QString templatePath();
    // Points every generation at another template; empty restores the default.
    static void setTemplatePathOverride(const QString& path);

private:
    enum class Outcome { NoHeader, Saved, Printed };
    // The generation itself; what it did so far goes into report.
    Result<Outcome> produce(const QString& poNumber, PrintReport& report);

    SheetOffice& m_office;
    PdfPrinter m_printer;
    std::function<void()> m_pump;
};

// One generation over the given office; the result of PrintPOSheet.
PrintReport PrintPOSheetWith(SheetOffice& office, const QString& poNumber);
