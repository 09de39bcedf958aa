#pragma once

#include <QString>
#include <QStringList>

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
