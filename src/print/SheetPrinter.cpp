#include "print/SheetPrinter.h"

#include "sheet/PrinterText.h"
#include "shell/MessageText.h"

#include <QFile>
#include <QFileInfo>

#include <cups/cups.h>
#include <cups/pwg.h>

#include <algorithm>
#include <cmath>

namespace {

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

// The four numbers of the first "/MediaBox [x1 y1 x2 y2]" in a PDF; false when there is
// none that reads as numbers.
bool firstMediaBox(QByteArrayView pdf, double (&box)[4]) {
    static constexpr QByteArrayView key("/MediaBox");
    for (qsizetype at = pdf.indexOf(key); at >= 0; at = pdf.indexOf(key, at + 1)) {
        const qsizetype open = pdf.indexOf('[', at + key.size());
        const qsizetype close = open < 0 ? -1 : pdf.indexOf(']', open);
        // Only blanks may stand between the key and its array.
        if (close < 0 || !pdf.sliced(at + key.size(), open - at - key.size()).trimmed().isEmpty())
            continue;
        const QList<QByteArray> numbers =
            pdf.sliced(open + 1, close - open - 1).toByteArray().simplified().split(' ');
        if (numbers.size() != 4)
            continue;
        bool all = true;
        for (int i = 0; i < 4 && all; ++i)
            box[i] = numbers[i].toDouble(&all);
        if (all)
            return true;
    }
    return false;
}

} // namespace

QByteArray SheetPrinter::pdfMedia(const QString& pdfPath) {
    QFile file(pdfPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return {};
    const uchar* mapped = file.map(0, file.size());
    if (!mapped)
        return {};
    double box[4];
    const bool found =
        firstMediaBox(QByteArrayView(reinterpret_cast<const char*>(mapped), file.size()), box);
    file.unmap(const_cast<uchar*>(mapped));
    if (!found)
        return {};
    // Points to the hundredths of a millimetre PWG sizes are given in. A sheet laid
    // out across is still printed on the paper named by its short edge first: the
    // spooler turns the pages.
    const auto hundredths = [](double pt) {
        pt = std::abs(pt);
        return pt < 1e6 ? int(std::lround(pt * 2540.0 / 72.0)) : 0; // NaN too
    };
    const int w = hundredths(box[2] - box[0]);
    const int h = hundredths(box[3] - box[1]);
    if (w <= 0 || h <= 0)
        return {};
    const pwg_media_t* media = pwgMediaForSize(std::min(w, h), std::max(w, h));
    return media && media->pwg ? QByteArray(media->pwg) : QByteArray();
}

Result<int> SheetPrinter::printPdf(const QString& printerText, const QString& pdfPath,
                                   const QString& title) {
    const QString name = PrinterQueueName(printerText);
    const QString shown = Displayed(name);
    if (name.isEmpty())
        return printerError(
            QStringLiteral("プリンター名が空です（設定:「%1」）。").arg(Displayed(printerText)));
    if (!QFileInfo(pdfPath).isFile())
        return printerError(
            QStringLiteral("印刷するファイル「%1」がありません。").arg(Displayed(pdfPath)));

    Dests dests;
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
    if (option(dest, "printer-is-accepting-jobs")
            .compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return printerError(
            QStringLiteral("プリンター「%1」は印刷を受け付けていません。").arg(shown));

    // The job names its paper: without it a queue prints on its own default paper,
    // and a driverless printer whose default is Letter scales an A4 sheet onto Letter
    // pages instead of taking A4 from a tray (or saying it has none).
    int optionCount = 0;
    cups_option_t* options = nullptr;
    if (const QByteArray media = pdfMedia(pdfPath); !media.isEmpty())
        optionCount = cupsAddOption("media", media.constData(), optionCount, &options);
    const QByteArray file = QFileInfo(pdfPath).absoluteFilePath().toUtf8();
    const QByteArray jobTitle = title.toUtf8();
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, dest->name, file.constData(),
                                   jobTitle.constData(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (job == 0)
        return printerError(QStringLiteral("プリンター「%1」に印刷できません: %2")
                                .arg(shown, QString::fromUtf8(cupsLastErrorString())));
    return job;
}
