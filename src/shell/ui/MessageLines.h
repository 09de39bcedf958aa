#pragma once

#include <QStringList>

class QFontMetrics;

// Lines of a message as a box shows them. Left to itself, a box wraps Japanese text
// between any two characters, in the middle of a word ("ませ" / "ん"); here each of the
// message's own lines longer than maxWidth is broken after punctuation (。、) or a
// closing bracket, after a blank, or after a path separator, at the last such point
// that keeps the line within maxWidth. A stretch without any such point stays whole,
// however long. The message's own line breaks stay; no character is added or lost.
QStringList BreakMessageLines(const QString& text, const QFontMetrics& metrics, int maxWidth);
