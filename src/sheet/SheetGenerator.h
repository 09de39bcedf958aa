#pragma once

#include "sheet/PrintReport.h"
#include "sheet/SheetDocument.h"
#include "sheet/SheetJob.h"
#include "shell/Result.h"

#include <QString>

#include <functional>
#include <memory>

// A PO's workbook made, stored and (when wanted) exported as PDF in private work
// folders of ours, of which nothing shows in the sheet folder yet: the office's share
// of a generation, which a second office may do ahead of the rest of a batch
// (SheetGenerator::make). Dropping one removes its work folders; the sheet folder
// stays as it was.
class MadeSheet {
public:
    MadeSheet(MadeSheet&&) noexcept;
    MadeSheet& operator=(MadeSheet&&) noexcept;
    ~MadeSheet();

private:
    friend class SheetGenerator;
    struct Work;
    explicit MadeSheet(std::unique_ptr<Work> work);
    std::unique_ptr<Work> m_work;
};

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

    // generate() in two steps, which may run in different offices and on different
    // threads: make() does all the office's work and touches nothing the user sees;
    // finish() then puts the files in place, copies and prints as generate() does.
    // generate(job) is finish(job, make(job)). A failed make() is reported by finish()
    // at the Sheet stage.
    Result<MadeSheet> make(const SheetJob& job) const;
    PrintReport finish(const SheetJob& job, Result<MadeSheet> made) const;

    // The job's sheet as the printer would get it, as one PDF at pdfPath (in a place
    // of the caller's that no one else can write to): the workbook is built in a
    // private work folder and removed with it. Nothing is saved in the sheet folder,
    // printed, or given to anyone; the job's folder, printer and PDF wishes are not
    // read.
    Status preview(const SheetJob& job, const QString& pdfPath) const;

private:
    enum class Outcome { Saved, Printed };
    struct Checked;
    void pump() const;
    // The job's template is a file.
    static Status checkTemplate(const SheetJob& job);
    // The workbook of the job, filled, open in the office from the file workbook.
    Result<std::unique_ptr<SheetDocument>> build(const SheetJob& job,
                                                 const QString& workbook) const;
    // What follows make(): what it did so far goes into report, the stage it is at
    // into stage.
    Result<Outcome> place(const SheetJob& job, MadeSheet::Work& made, PrintReport& report,
                          PrintReport::Stage& stage) const;

    SheetOffice& m_office;
    PdfPrinter m_printer;
    EventPump m_pump;
};
