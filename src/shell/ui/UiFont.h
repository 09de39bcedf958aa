#pragma once

#include <QFont>
#include <QLocale>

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

// The windows speak Japanese whatever the process's locale: Qt's own texts (file
// dialog, context menus, the calendar) come from Qt's Japanese translations, and
// dates, month and day names and the first weekday (Sunday) follow Japanese use.
QLocale UiLocale();
// Makes UiLocale the default locale and installs Qt's Japanese translations. Call
// once, after the QApplication exists; false when the translations are missing (the
// windows then work with Qt's English texts).
bool InstallUiLanguage();

// The CJK font draws kana full width, wider than the proportional font the twips
// were designed for: a label or button whose text would be clipped grows to fit
// (labels to the right, buttons about their centre). Call after placing it.
void FitTextWidth(QWidget* control);
// FitTextWidth for every label and button of a window.
void FitTextWidths(QWidget* window);

// Fits a window designed in twips to the font actually drawn, starting each time from
// the twips design (PlaceTwips), so the window reads as designed where the twips
// cannot hold the CJK font:
// - a label, check box or button grows to its text's width (labels and check boxes
//   to the right, buttons about their centre); buttons designed with the same left
//   and width stay equal; a label showing a value (ValueLabel) keeps its width;
// - a control grows downward to the height one line of its text needs; a frame's
//   controls start below its caption;
// - whatever was designed below a control that grew moves down by as much, and a
//   frame or the window grows by the most its contents moved down.
// Call once every control is placed; the window keeps its design's width.
void FitToFont(QWidget* window);
