#include "cli/CommandLineDate.h"

#include <QRegularExpression>

std::optional<QDate> ParseCommandLineDate(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d{4})([/-])(\\d{2})\\2(\\d{2})$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}
