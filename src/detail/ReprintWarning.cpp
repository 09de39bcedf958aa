/*
 * Finds out which POs were printed before and puts them into one question for the clerk. confirm()
 * reads the last prints of all the POs, question() words them, and an empty text means there is
 * nothing to ask, so the answer is yes without a box. A history that cannot be read takes the same
 * way, as it yields no last prints.
 */
#include "detail/ReprintWarning.h"

#include "shell/Log.h"
#include "shell/MessageText.h"
#include "shell/ui/MessageSeam.h"

#include <QDateTime>

namespace {

// More would make the box taller than a screen; the count says the rest.
constexpr int kNamedAtMost = 10;

QString localTime(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

} // namespace

QHash<QString, MergedHistory::LastPrint> ReprintWarning::lastPrints(const QStringList& poNumbers) {
    Result<MergedHistory> merged = MergedHistory::open(PrintHistory(), {});
    // Opening the history and querying it can each fail. Both failures are logged and give an
    // empty hash, which callers cannot tell from POs never printed.
    if (!merged) {
        qCWarning(lcPrint).noquote()
            << "the print history cannot be read:" << merged.error().description;
        return {};
    }
    auto last = merged->lastPrints(poNumbers);
    if (!last) {
        qCWarning(lcPrint).noquote()
            << "the print history cannot be read:" << last.error().description;
        return {};
    }
    return std::move(last).value();
}

QString ReprintWarning::shown(const MergedHistory::LastPrint& print) {
    return localTime(print.seconds) + QLatin1Char(' ') + Displayed(print.user);
}

QString ReprintWarning::detail(const MergedHistory::LastPrint& print) {
    QString text = shown(print);
    // Host and printer are added only when the record has them, so no empty brackets or bare
    // "プリンタ" appear.
    if (!print.host.isEmpty())
        text += QStringLiteral("（%1）").arg(Displayed(print.host));
    if (!print.printer.isEmpty())
        text += QStringLiteral("、プリンタ ") + Displayed(print.printer);
    return text;
}

QString ReprintWarning::question(const QStringList& poNumbers,
                                 const QHash<QString, MergedHistory::LastPrint>& last) {
    QStringList lines;
    int printed = 0;
    for (const QString& po : poNumbers) {
        const auto found = last.constFind(po);
        if (found == last.constEnd())
            continue;
        // Counting goes on past the limit while the naming stops. With 12 POs printed before, ten
        // get a line, the last line says "ほか 2 件" and the lead says 12. A PO listed twice in
        // poNumbers counts twice.
        if (++printed > kNamedAtMost)
            continue;
        lines << QStringLiteral("PO番号「%1」: %2 に %3（%4）が印刷")
                     .arg(Displayed(po), localTime(found->seconds), Displayed(found->user),
                          Displayed(found->host));
    }
    if (printed == 0)
        return {};
    if (printed > kNamedAtMost)
        lines << QStringLiteral("ほか %1 件").arg(printed - kNamedAtMost);
    const QString lead =
        printed == 1 ? QStringLiteral("このPOは以前に印刷されています。")
                     : QStringLiteral("次の %1 件のPOは以前に印刷されています。").arg(printed);
    return lead + QLatin1Char('\n') + lines.join(QLatin1Char('\n')) +
           QStringLiteral("\nもう一度印刷しますか？");
}

bool ReprintWarning::confirm(QWidget* parent, const QStringList& poNumbers) {
    const QString text = question(poNumbers, lastPrints(poNumbers));
    return text.isEmpty() || Messages().ask(parent, text);
}
