#pragma once

#include <QFont>

class QWidget;

// Japanese text is drawn in one CJK font chosen by name: left to fontconfig, some
// locales pick Chinese glyph shapes for the same code points.
inline constexpr const char* kUiFontFamily = "Noto Sans CJK JP";
inline constexpr int kUiFontPointSize = 9;

// The tool's font.
QFont UiFont();
// Sets the tool's font on a window; its children inherit it.
void ApplyUiFont(QWidget* window);
// Sets the tool's font as the application default (message boxes, pickers).
void InstallUiFont();

// The CJK font draws kana full width, wider than the proportional font the twips
// were designed for: a label or button whose text would be clipped grows to fit
// (labels to the right, buttons about their centre). Call after placing it.
void FitTextWidth(QWidget* control);
// FitTextWidth for every label and button of a window.
void FitTextWidths(QWidget* window);
