#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <vector>

// The figures every bench prints: the median of its runs, and every run's figure so
// that a drift from run to run shows.
inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline QString joined(const std::vector<double>& v, int decimals = 0) {
    QStringList s;
    for (double x : v)
        s << QString::number(x, 'f', decimals);
    return s.join(QStringLiteral(", "));
}

// Milliseconds with one decimal below 100.
inline QString ms(double v) {
    return QString::number(v, 'f', v < 100 ? 1 : 0);
}

// One line of a bench's table: what is measured, its value and unit, and a note.
inline void benchRow(QTextStream& out, const QString& figure, const QString& value,
                     const QString& unit, const QString& note) {
    out << "| " << figure.leftJustified(46) << " | " << value.rightJustified(9) << " "
        << unit.leftJustified(7) << " | " << note << "\n";
}
