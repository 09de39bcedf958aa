#pragma once

#include "sheet/PrintReport.h"
#include "sheet/SheetDocument.h"
#include "sheet/SheetJob.h"
#include "shell/Result.h"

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
    // Runs once per PO line (and once per page written), and between the office's
    // longer steps (the load, the store, the PDF export, the sheet's rename), so that
    // pending events are delivered: a batch runs where the windows do, and no step
    // of it keeps them from answering for longer than that step takes.
    using EventPump = std::function<void()>;

    SheetGenerator(SheetOffice& office, PdfPrinter printer, EventPump pump);

    // Builds the job's workbook from its template in a private work folder, and
    // renames it over "<PO>.xls" only once it is complete; then, when the job keeps
    // one, renames its PDF over "<PO>.pdf" the same way and copies it to the job's
    // pdfOut; then prints that PDF when the job names a printer. Any failure before
    // the sheet's rename leaves the folder as it was (the old sheet file byte for
    // byte) and is reported at the Sheet stage; one with the PDF kept or copied comes
    // after the sheet file was replaced and is reported at the Pdf stage, a printing
    // failure at the Print stage, each with the file's path. No document stays open
    // in the office.
    PrintReport generate(const SheetJob& job) const;

    // The job's sheet as the printer would get it, as one PDF at pdfPath (in a place
    // of the caller's that no one else can write to): the workbook is built in a
    // private work folder and removed with it. Nothing is saved in the sheet folder,
    // printed, or given to anyone; the job's folder, printer and PDF wishes are not
    // read.
    Status preview(const SheetJob& job, const QString& pdfPath) const;

private:
    enum class Outcome { Saved, Printed };
    void pump() const;
    // The job's template is a file.
    static Status checkTemplate(const SheetJob& job);
    // The workbook of the job, filled, open in the office from the file workbook.
    Result<std::unique_ptr<SheetDocument>> build(const SheetJob& job,
                                                 const QString& workbook) const;
    // The generation itself; what it did so far goes into report, the stage it is at
    // into stage.
    Result<Outcome> produce(const SheetJob& job, PrintReport& report,
                            PrintReport::Stage& stage) const;

    SheetOffice& m_office;
    PdfPrinter m_printer;
    EventPump m_pump;
};
