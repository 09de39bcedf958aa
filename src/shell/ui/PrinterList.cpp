/*
 * Asks CUPS for its destinations, copies their names and device URIs into InstalledPrinter values
 * and formats those as text. Memory obtained from CUPS is freed in the function that asked for it,
 * after the copying.
 */
#include "shell/ui/PrinterList.h"

#include <cups/cups.h>

namespace {

InstalledPrinter fromDest(const cups_dest_t& d) {
    InstalledPrinter p;
    p.name = QString::fromUtf8(d.name);
    // Without this option the port stays empty, and PrinterText then ends in " ON ".
    if (const char* uri = cupsGetOption("device-uri", d.num_options, d.options))
        p.port = QString::fromUtf8(uri);
    return p;
}

} // namespace

QString PrinterText(const InstalledPrinter& p) {
    return p.name + QStringLiteral(" ON ") + p.port;
}

std::vector<InstalledPrinter> InstalledPrinters() {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<InstalledPrinter> printers;
    // A negative count would convert to a huge size and make reserve throw.
    printers.reserve(count > 0 ? count : 0);
    for (int i = 0; i < count; ++i) {
        // Instances ("queue/instance") are option sets of one queue, not printers.
        if (dests[i].instance)
            continue;
        printers.push_back(fromDest(dests[i]));
    }
    cupsFreeDests(count, dests);
    return printers;
}

std::optional<InstalledPrinter> DefaultPrinter() {
    // A default that is an instance comes back under its queue's name alone, as fromDest doesn't
    // read the instance.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return std::nullopt;
    InstalledPrinter p = fromDest(*dest);
    cupsFreeDests(1, dest);
    return p;
}

QStringList OfferedPrinterTexts(const std::vector<InstalledPrinter>& printers) {
    QStringList texts;
    for (const InstalledPrinter& p : printers) {
        if (p.name == QLatin1String("Rendering Subsystem"))
            continue;
        texts.append(PrinterText(p));
    }
    return texts;
}
