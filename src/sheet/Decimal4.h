#pragma once

#include "shell/Result.h"

#include <QString>
#include <QVariant>

#include <optional>

struct NumberReading;

// An exact decimal number of any scale, as read from the database, held until it
// is rounded into a Decimal4. Wide enough for the product of two amounts of the
// full Decimal4 range without loss.
class ExactDecimal {
public:
    ExactDecimal() = default;
    static ExactDecimal ofInteger(qint64 v) { return ExactDecimal(v, 0); }

    // Reads "-12.3400", "+5", ".5", "1e3", "1.25E-2"; blanks around are allowed.
    // Anything else (empty text included) is not a number.
    static NumberReading read(QStringView text);
    // A database value: integers exactly, text read as above, a binary floating value
    // by its shortest round-trip digits (the digits the value was written with). NULL
    // and values of other kinds are not numbers.
    static NumberReading readValue(const QVariant& v);
    // The same, when only a number in range matters: nullopt for anything else.
    static std::optional<ExactDecimal> parse(QStringView text);
    static std::optional<ExactDecimal> fromVariant(const QVariant& v);

    // nullopt when the result does not fit.
    std::optional<ExactDecimal> plus(const ExactDecimal& o) const;
    std::optional<ExactDecimal> times(const ExactDecimal& o) const;
    // Rounded to the given number of decimals, halves to even; nullopt on overflow.
    std::optional<ExactDecimal> rounded(int decimals) const;

    // The value in units of 10^-scale, when it fits a 64-bit count.
    std::optional<qint64> unitsAtScale(int scale) const;
    int scale() const { return m_scale; }

private:
    ExactDecimal(__int128 mantissa, int scale) : m_mantissa(mantissa), m_scale(scale) {}
    void normalize();

    __int128 m_mantissa = 0;
    int m_scale = 0; // number of decimals, >= 0
};

// What reading a number found: a number; no number at all; or a number written
// correctly that is beyond what an ExactDecimal holds (more than 38 digits once
// written out, as 1e+41 with its 42 has, or an infinite floating value).
struct NumberReading {
    enum Kind { Number, NotANumber, OutOfRange };
    Kind kind = NotANumber;
    ExactDecimal value;
};

// Fixed point with four decimals: a signed 64-bit count of ten-thousandths.
class Decimal4 {
public:
    static constexpr int kDecimals = 4;

    constexpr Decimal4() = default;
    static constexpr Decimal4 fromUnits(qint64 units) { return Decimal4(units); }
    // Rounded to four decimals, halves to even; nullopt when beyond the range.
    static std::optional<Decimal4> fromExact(const ExactDecimal& v);
    // Exact text such as "1234.5678"; more decimals are rounded, halves to even.
    static std::optional<Decimal4> parse(QStringView text);

    qint64 units() const { return m_units; }
    std::optional<Decimal4> plus(Decimal4 o) const;
    // The exact product rounded to four decimals, halves to even.
    std::optional<Decimal4> times(Decimal4 o) const;

    // Minus sign when negative, integer digits without grouping, and the point with
    // the significant decimals only when there are any: "1234.5", "100", "0.25".
    QString toText() const;

    bool operator==(const Decimal4&) const = default;

private:
    constexpr explicit Decimal4(qint64 units) : m_units(units) {}
    qint64 m_units = 0;
};
