#include "shell/ui/MessageLines.h"

#include <QFontMetrics>

namespace {

// Where a line may end: at the usual points, or, when even those leave a line too
// wide for the screen, at a path's separators as well.
enum class Points { Usual, PathSeparators };

// Whether a line may end after the character at i.
bool breaksAfter(const QString& s, qsizetype i, Points points) {
    static const QString kAfter =
        QStringLiteral("。、，．！？）」』】〕］｝〉》,.;:!?)]}\u3000 \t");
    static const QString kBefore = QStringLiteral("「『【〔［｛〈《（");
    const QChar c = s.at(i);
    if (kAfter.contains(c)) {
        // A full stop or colon inside a number or a file name ("1.5", "a.xls", "C:")
        // holds its neighbours together.
        if ((c == QLatin1Char('.') || c == QLatin1Char(':') || c == QLatin1Char(',')) &&
            i + 1 < s.size() && !s.at(i + 1).isSpace())
            return false;
        return true;
    }
    if (i + 1 < s.size() && kBefore.contains(s.at(i + 1)))
        return true;
    return points == Points::PathSeparators && (c == QLatin1Char('/') || c == QLatin1Char('\\'));
}

// The end of the next line from start: the last break point that keeps it within
// width, or else the first one after.
qsizetype nextEnd(const QString& p, qsizetype start, const QFontMetrics& fm, int width,
                  Points points) {
    qsizetype lastFit = -1;
    for (qsizetype i = start; i + 1 < p.size(); ++i) {
        if (!breaksAfter(p, i, points))
            continue;
        if (fm.horizontalAdvance(p.mid(start, i + 1 - start)) > width)
            return lastFit > start ? lastFit : i + 1;
        lastFit = i + 1;
    }
    return lastFit;
}

void breakParagraph(const QString& p, const QFontMetrics& fm, int maxWidth, int hardMaxWidth,
                    QStringList& out) {
    qsizetype start = 0;
    while (fm.horizontalAdvance(p.mid(start)) > maxWidth) {
        qsizetype end = nextEnd(p, start, fm, maxWidth, Points::Usual);
        const qsizetype to = end > start ? end : p.size();
        if (hardMaxWidth >= 0 && fm.horizontalAdvance(p.mid(start, to - start)) > hardMaxWidth) {
            const qsizetype narrower = nextEnd(p, start, fm, hardMaxWidth, Points::PathSeparators);
            if (narrower > start && narrower < to)
                end = narrower;
        }
        if (end <= start)
            break;
        out << p.mid(start, end - start);
        start = end;
    }
    out << p.mid(start);
}

} // namespace

QStringList BreakMessageLines(const QString& text, const QFontMetrics& metrics, int maxWidth,
                              int hardMaxWidth) {
    QStringList out;
    for (const QString& p : text.split(QLatin1Char('\n')))
        breakParagraph(p, metrics, maxWidth, hardMaxWidth, out);
    return out;
}
