#pragma once

#include "shell/ui/Twips.h"

#include <QAnyStringView>
#include <QString>

#include <utility>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class ValueLabel;

// Makes the controls of a window designed in twips. Each control is created in the
// builder's container (the window or one of its frames), carries its design name as
// object name and sits at its twips box; each kind gets the settings it has in
// every window.
class TwipsBuilder {
public:
    explicit TwipsBuilder(QWidget* container) : m_container(container) {}

    // Any control whose constructor takes (args…, parent).
    template <class W, class... Args>
    W* make(QAnyStringView name, const TwipsBox& box, Args&&... args) const {
        auto* w = new W(std::forward<Args>(args)..., m_container);
        place(w, name, box);
        return w;
    }

    QLabel* label(QAnyStringView name, const QString& text, const TwipsBox& box) const;
    // A label for a value put in by the program: one too long shows its start and is
    // the tooltip (ValueLabel). Fitting the window keeps its designed width.
    ValueLabel* valueLabel(QAnyStringView name, const TwipsBox& box) const;
    // A value put in by the program shows from its start; one too long for the box is
    // its tooltip (ShownValue). The same holds for a drop-down list's text field.
    QLineEdit* textBox(QAnyStringView name, const TwipsBox& box) const;
    // A drop-down list with an editable text field; typing never adds to the list.
    QComboBox* comboBox(QAnyStringView name, const TwipsBox& box) const;
    // Enter and Esc act only on a focused button: no button is the default.
    QPushButton* button(QAnyStringView name, const QString& text, const TwipsBox& box) const;
    QCheckBox* checkBox(QAnyStringView name, const QString& text, const TwipsBox& box) const;
    QGroupBox* frame(QAnyStringView name, const QString& caption, const TwipsBox& box) const;
    // Dates as "YYYY/MM/DD" within the pickers' range, chosen from a calendar in
    // Japanese or typed whole anywhere in the box (DatePicker).
    QDateEdit* datePicker(QAnyStringView name, const TwipsBox& box) const;

private:
    static void place(QWidget* w, QAnyStringView name, const TwipsBox& box);

    QWidget* m_container;
};
