/*
 * Hands a finished PDF to a CUPS queue and returns the job id. The stored printer text is first
 * cut down to a queue name, then name and file are checked before the print system is asked for
 * anything. The queue is looked up in a freshly fetched list, and its options decide whether it is
 * refused with its own message before a job is sent.
 */
#include "sheet/SheetPrinter.h"

#include "shell/MessageText.h"

#include <QFileInfo>

#include <cups/cups.h>

namespace {

// Owns the list CUPS allocates, so every return in printPdf frees it; a copy would free it twice.
struct Dests {
    cups_dest_t* list = nullptr;
    int count = 0;
    Dests() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list); }
    ~Dests() { cupsFreeDests(count, list); }
    Dests(const Dests&) = delete;
    Dests& operator=(const Dests&) = delete;
};

QString option(const cups_dest_t* dest, const char* name) {
    const char* v = cupsGetOption(name, dest->num_options, dest->options);
    return v ? QString::fromUtf8(v) : QString();
}

Error printerError(const QString& description) {
    return Error{ErrorCode::Printer, description};
}

} // namespace

QString SheetPrinter::queueName(const QString& printerText) {
    // Cuts at the first " ON ": "Laser ON Ne01:" gives "Laser", and "Laser" alone stays whole.
    const qsizetype on = printerText.indexOf(QStringLiteral(" ON "));
    return on < 0 ? printerText : printerText.left(on);
}

Result<int> SheetPrinter::printPdf(const QString& printerText, const QString& pdfPath,
                                   const QString& title) {
    const QString name = queueName(printerText);
    const QString shown = Displayed(name);
    if (name.isEmpty())
        return printerError(
            QStringLiteral("プリンター名が空です（設定:「%1」）。").arg(Displayed(printerText)));
    if (!QFileInfo(pdfPath).isFile())
        return printerError(
            QStringLiteral("印刷するファイル「%1」がありません。").arg(Displayed(pdfPath)));

    Dests dests;
    // An empty list alone is no failure, since a system may have no queues; only an error status
    // beyond the successful ones is reported here.
    if (dests.count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        return printerError(QStringLiteral("プリンターの一覧を取得できません: %1")
                                .arg(QString::fromUtf8(cupsLastErrorString())));
    const QByteArray queue = name.toUtf8();
    cups_dest_t* dest = cupsGetDest(queue.constData(), nullptr, dests.count, dests.list);
    if (!dest)
        return printerError(QStringLiteral("プリンター「%1」が見つかりません。").arg(shown));

    // IPP printer-state 5 is "stopped" (disabled); a queue that rejects jobs would
    // refuse the job anyway, but says so more clearly here.
    if (option(dest, "printer-state") == QLatin1String("5"))
        return printerError(QStringLiteral("プリンター「%1」は停止しています。").arg(shown));
    // A queue without this option gives an empty string and passes.
    if (option(dest, "printer-is-accepting-jobs")
            .compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return printerError(
            QStringLiteral("プリンター「%1」は印刷を受け付けていません。").arg(shown));

    const QByteArray file = QFileInfo(pdfPath).absoluteFilePath().toUtf8();
    const QByteArray jobTitle = title.toUtf8();
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, dest->name, file.constData(),
                                   jobTitle.constData(), 0, nullptr);
    // CUPS job ids start above 0; 0 means the job was not created.
    if (job == 0)
        return printerError(QStringLiteral("プリンター「%1」に印刷できません: %2")
                                .arg(shown, QString::fromUtf8(cupsLastErrorString())));
    return job;
}
