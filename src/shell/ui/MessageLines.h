#pragma once

#include <QStringList>

class QFontMetrics;

// Lines of a message as a box shows them. Left to itself, a box wraps Japanese text
// between any two characters, in the middle of a word ("ませ" / "ん"), and a PO number
// or a path at any hyphen or slash. Here each of the message's own lines longer than
// maxWidth is broken after punctuation (。、) or a closing bracket, after a blank, or
// before an opening bracket, at the last such point that keeps the line within
// maxWidth: a PO number, a file name or a path keeps whole. Only a stretch that would
// be wider than hardMaxWidth (the widest a box can be on the screen; none when
// negative) is broken further, at its path separators. The message's own line breaks
// stay; no character is added or lost.
QStringList BreakMessageLines(const QString& text, const QFontMetrics& metrics, int maxWidth,
                              int hardMaxWidth = -1);
