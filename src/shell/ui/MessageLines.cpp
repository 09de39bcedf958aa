#include "shell/ui/MessageLines.h"

#include <QFontMetrics>

namespace {

// Whether a line may end after the character at i.
bool breaksAfter(const QString& s, qsizetype i) {
    static const QString kAfter =
        QStringLiteral("。、，．！？）」』】〕］｝〉》,.;:!?)]}/\\\u3000 \t");
    const QChar c = s.at(i);
    if (kAfter.contains(c)) {
        // A full stop or colon inside a number or a file name ("1.5", "a.xls", "C:")
        // holds its neighbours together.
        if ((c == QLatin1Char('.') || c == QLatin1Char(':') || c == QLatin1Char(',')) &&
            i + 1 < s.size() && !s.at(i + 1).isSpace())
            return false;
        return true;
    }
    // Within a Latin name, a hyphen or underscore joins words: "PO-2026-0001".
    if ((c == QLatin1Char('-') || c == QLatin1Char('_')) && i > 0 &&
        s.at(i - 1).isLetterOrNumber() && i + 1 < s.size() && s.at(i + 1).isLetterOrNumber())
        return true;
    return false;
}

void breakParagraph(const QString& p, const QFontMetrics& fm, int maxWidth, QStringList& out) {
    qsizetype start = 0;
    while (fm.horizontalAdvance(p.mid(start)) > maxWidth) {
        qsizetype lastFit = -1;
        qsizetype firstAfter = -1;
        for (qsizetype i = start; i + 1 < p.size(); ++i) {
            if (!breaksAfter(p, i))
                continue;
            if (fm.horizontalAdvance(p.mid(start, i + 1 - start)) <= maxWidth) {
                lastFit = i + 1;
            } else {
                firstAfter = i + 1;
                break;
            }
        }
        const qsizetype end = lastFit > start ? lastFit : firstAfter;
        if (end <= start)
            break;
        out << p.mid(start, end - start);
        start = end;
    }
    out << p.mid(start);
}

} // namespace

QStringList BreakMessageLines(const QString& text, const QFontMetrics& metrics, int maxWidth) {
    QStringList out;
    for (const QString& p : text.split(QLatin1Char('\n')))
        breakParagraph(p, metrics, maxWidth, out);
    return out;
}
