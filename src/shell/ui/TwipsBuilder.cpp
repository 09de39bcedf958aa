#include "shell/ui/TwipsBuilder.h"

#include "shell/ui/DatePicker.h"
#include "shell/ui/DatePickerRange.h"
#include "shell/ui/ShownValue.h"
#include "shell/ui/UiFont.h"
#include "shell/ui/ValueLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void TwipsBuilder::place(QWidget* w, QAnyStringView name, const TwipsBox& box) {
    w->setObjectName(name);
    // PlaceTwips also records the rectangle as the design; FitToFont passes over a child without
    // one.
    PlaceTwips(w, box);
}

QLabel* TwipsBuilder::label(QAnyStringView name, const QString& text, const TwipsBox& box) const {
    return make<QLabel>(name, box, text);
}

ValueLabel* TwipsBuilder::valueLabel(QAnyStringView name, const TwipsBox& box) const {
    return make<ValueLabel>(name, box);
}

QLineEdit* TwipsBuilder::textBox(QAnyStringView name, const TwipsBox& box) const {
    auto* t = make<QLineEdit>(name, box);
    ShownValue::attach(t);
    return t;
}

QComboBox* TwipsBuilder::comboBox(QAnyStringView name, const TwipsBox& box) const {
    auto* c = make<QComboBox>(name, box);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    // The line edit exists only once the combo box is editable, so setEditable must come first:
    // lineEdit() would otherwise be null, and attach dereferences it.
    ShownValue::attach(c->lineEdit());
    return c;
}

QPushButton* TwipsBuilder::button(QAnyStringView name, const QString& text,
                                  const TwipsBox& box) const {
    auto* b = make<QPushButton>(name, box, text);
    // Inside a QDialog, Qt turns autoDefault on for push buttons, and Enter in a text field could
    // then press this one.
    b->setAutoDefault(false);
    return b;
}

QCheckBox* TwipsBuilder::checkBox(QAnyStringView name, const QString& text,
                                  const TwipsBox& box) const {
    return make<QCheckBox>(name, box, text);
}

QGroupBox* TwipsBuilder::frame(QAnyStringView name, const QString& caption,
                               const TwipsBox& box) const {
    return make<QGroupBox>(name, box, caption);
}

QDateEdit* TwipsBuilder::datePicker(QAnyStringView name, const TwipsBox& box) const {
    auto* d = make<DatePicker>(name, box);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    d->setDateRange(PickerMinimumDate(), PickerMaximumDate());
    // The calendar, made when it first pops up, takes Japanese month and day names
    // from here, its first weekday (Sunday) from the default locale (InstallUiLanguage).
    d->setLocale(UiLocale());
    return d;
}
