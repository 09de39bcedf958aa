#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The printers installed on the system, as CUPS lists them, in the texts the
// settings dialog offers: device name, " ON ", port (the queue's device URI).
struct InstalledPrinter {
    QString name;
    QString port;
};

QString PrinterText(const InstalledPrinter& p);

// The printers in the order CUPS lists them.
std::vector<InstalledPrinter> InstalledPrinters();
// The user's default printer (lpoptions honoured); none when there is no printer.
std::optional<InstalledPrinter> DefaultPrinter();

// The texts of the list the dialog offers: a printer named exactly
// "Rendering Subsystem" is left out (names differing in case are kept).
QStringList OfferedPrinterTexts(const std::vector<InstalledPrinter>& printers);
