/*
 * Does exact decimal arithmetic in two layers. ExactDecimal holds a 128-bit mantissa and a scale,
 * meaning mantissa / 10^scale; Decimal4 is a 64-bit count of ten-thousandths. Text and database
 * values go through read, which tells text that is no number from a number too large to hold,
 * while parse and fromVariant reduce both to nullopt. fromExact joins the layers by rounding first
 * and then checking the 64-bit range.
 */
#include "sheet/Decimal4.h"

#include <QLocale>
#include <QMetaType>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using i128 = __int128;

// 10^n for 0 <= n <= 38, the powers an __int128 holds.
std::optional<i128> pow10(int n) {
    if (n < 0 || n > 38)
        return std::nullopt;
    i128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Divides by 10^n rounding halves to even.
i128 divideRoundingHalfEven(i128 value, int n) {
    if (n >= 39)
        return 0; // |value| < 1.8e38 is less than half of 10^39
    const i128 d = *pow10(n);
    i128 q = value / d;
    i128 r = value % d; // same sign as value
    const i128 absR = r < 0 ? -r : r;
    const i128 twice = absR * 2; // absR < 10^38, so no overflow
    // The division truncates toward zero, so the correction goes away from zero. With n = 1, 25 is
    // a tie and stays 2, 35 is a tie and becomes 4. The sign comes from value because q may be 0:
    // -7 gives q = 0 and must become -1.
    if (twice > d || (twice == d && (q % 2 != 0)))
        q += value < 0 ? -1 : 1;
    return q;
}

} // namespace

// Strips trailing zeros of the fraction, so that equal values end up alike: 1500 at scale 2
// becomes 15 at scale 0. Zeros of a whole number stay, as the scale does not go below 0.
void ExactDecimal::normalize() {
    while (m_scale > 0 && m_mantissa % 10 == 0) {
        m_mantissa /= 10;
        --m_scale;
    }
    if (m_mantissa == 0)
        m_scale = 0;
}

// Takes an optional sign, digits with at most one point, and an optional exponent, ignoring space
// around them. At least one digit must come before the exponent: ".5" and "5." are numbers, "."
// and "e5" are not. A thousands separator makes the text no number.
NumberReading ExactDecimal::read(QStringView text) {
    const NumberReading notANumber{NumberReading::NotANumber, {}};
    const NumberReading outOfRange{NumberReading::OutOfRange, {}};
    text = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    i128 mantissa = 0;
    int scale = 0;
    int digits = 0;
    // Zeros of the fraction not yet taken into the mantissa: trailing ones never are,
    // so that 1.000… of any length stays the number 1.
    int pendingZeros = 0;
    bool inFraction = false;
    bool overflow = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'.' && !inFraction) {
            inFraction = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            break;
        ++digits;
        const int digit = c.unicode() - u'0';
        if (inFraction && digit == 0) {
            ++pendingZeros;
            continue;
        }
        // Makes room for the held-back zeros and this digit in one go. In 1.05 the 0 waits, then
        // the 5 comes with shift 2: 1 * 100 + 5 = 105 at scale 2.
        const int shift = inFraction ? pendingZeros + 1 : 1;
        // Nothing to shift yet, so a long run of leading zeros, as in a tiny fraction, adds to the
        // scale but cannot overflow.
        if (mantissa == 0) {
            mantissa = digit;
        } else {
            const auto p = pow10(shift);
            if (!p || __builtin_mul_overflow(mantissa, *p, &mantissa) ||
                __builtin_add_overflow(mantissa, i128(digit), &mantissa))
                overflow = true; // still read on: a later letter makes it no number
        }
        if (inFraction) {
            scale += shift;
            pendingZeros = 0;
        }
    }
    if (digits == 0)
        return notANumber;
    int exponent = 0;
    bool expNegative = false;
    if (i < n) {
        if (text[i] != u'e' && text[i] != u'E')
            return notANumber;
        ++i;
        if (i < n && (text[i] == u'-' || text[i] == u'+')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        if (i >= n)
            return notANumber;
        for (; i < n; ++i) {
            const QChar c = text[i];
            if (c < u'0' || c > u'9')
                return notANumber;
            // Beyond this the value is 0 or out of range whatever the digits say.
            exponent = std::min(exponent * 10 + (c.unicode() - u'0'), 100000);
        }
    }
    // Settled before the exponent is applied, so 0e999 is 0 and not out of range. overflow is
    // tested as well because a wrapped mantissa may happen to be 0.
    if (mantissa == 0 && !overflow)
        return {NumberReading::Number, ExactDecimal()};
    if (overflow)
        return outOfRange;
    if (expNegative) {
        scale += exponent;
    } else {
        // Use up decimals first, then scale the mantissa up.
        const int fromScale = std::min(scale, exponent);
        scale -= fromScale;
        const auto p = pow10(exponent - fromScale);
        if (!p || __builtin_mul_overflow(mantissa, *p, &mantissa))
            return outOfRange;
    }
    ExactDecimal d(negative ? -mantissa : mantissa, scale);
    d.normalize();
    if (d.m_scale > 76) // far below any unit the tool rounds to
        d = ExactDecimal();
    return {NumberReading::Number, d};
}

NumberReading ExactDecimal::readValue(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return {NumberReading::NotANumber, {}};
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return {NumberReading::Number, ofInteger(v.toLongLong())};
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 u = v.toULongLong();
        // Goes straight into the 128-bit mantissa, since values above the qint64 maximum would not
        // survive the signed path above.
        return {NumberReading::Number, ExactDecimal(i128(u), 0)};
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isnan(d))
            return {NumberReading::NotANumber, {}};
        if (std::isinf(d))
            return {NumberReading::OutOfRange, {}};
        // Read from the shortest text that gives the same double, so 0.1 becomes exactly 0.1 and
        // not its long binary expansion.
        return read(QString::number(d, 'g', QLocale::FloatingPointShortest));
    }
    case QMetaType::QString:
        return read(v.toString());
    case QMetaType::QByteArray:
        return read(QString::fromLatin1(v.toByteArray()));
    default:
        return {NumberReading::NotANumber, {}};
    }
}

std::optional<ExactDecimal> ExactDecimal::parse(QStringView text) {
    const NumberReading r = read(text);
    if (r.kind != NumberReading::Number)
        return std::nullopt;
    return r.value;
}

std::optional<ExactDecimal> ExactDecimal::fromVariant(const QVariant& v) {
    const NumberReading r = readValue(v);
    if (r.kind != NumberReading::Number)
        return std::nullopt;
    return r.value;
}

std::optional<ExactDecimal> ExactDecimal::plus(const ExactDecimal& o) const {
    ExactDecimal a = *this;
    ExactDecimal b = o;
    // a gets the larger scale, so only b is scaled up: for 1.5 + 0.25, 25 + 15 * 10 = 175 at scale
    // 2.
    if (a.m_scale < b.m_scale)
        std::swap(a, b);
    const auto p = pow10(a.m_scale - b.m_scale);
    i128 bm;
    i128 sum;
    if (!p || __builtin_mul_overflow(b.m_mantissa, *p, &bm) ||
        __builtin_add_overflow(a.m_mantissa, bm, &sum))
        return std::nullopt;
    ExactDecimal r(sum, a.m_scale);
    r.normalize();
    return r;
}

std::optional<ExactDecimal> ExactDecimal::times(const ExactDecimal& o) const {
    i128 product;
    if (__builtin_mul_overflow(m_mantissa, o.m_mantissa, &product))
        return std::nullopt;
    ExactDecimal r(product, m_scale + o.m_scale);
    r.normalize();
    return r;
}

std::optional<ExactDecimal> ExactDecimal::rounded(int decimals) const {
    if (m_scale <= decimals)
        return *this;
    // To 4 decimals, 1.00005 is a tie after 10000 and gives 1, while 1.00015 is a tie after 10001
    // and gives 1.0002.
    ExactDecimal r(divideRoundingHalfEven(m_mantissa, m_scale - decimals), decimals);
    r.normalize();
    return r;
}

std::optional<qint64> ExactDecimal::unitsAtScale(int scale) const {
    // Refuses instead of rounding when decimals would be lost; fromExact therefore rounds before
    // it calls this.
    if (m_scale > scale)
        return std::nullopt;
    const auto p = pow10(scale - m_scale);
    i128 units;
    if (!p || __builtin_mul_overflow(m_mantissa, *p, &units))
        return std::nullopt;
    if (units < i128(std::numeric_limits<qint64>::min()) ||
        units > i128(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return qint64(units);
}

std::optional<Decimal4> Decimal4::fromExact(const ExactDecimal& v) {
    const auto r = v.rounded(kDecimals);
    if (!r)
        return std::nullopt;
    const auto units = r->unitsAtScale(kDecimals);
    if (!units)
        return std::nullopt;
    return Decimal4(*units);
}

std::optional<Decimal4> Decimal4::parse(QStringView text) {
    const auto e = ExactDecimal::parse(text);
    if (!e)
        return std::nullopt;
    return fromExact(*e);
}

std::optional<Decimal4> Decimal4::plus(Decimal4 o) const {
    qint64 sum;
    if (__builtin_add_overflow(m_units, o.m_units, &sum))
        return std::nullopt;
    return Decimal4(sum);
}

std::optional<Decimal4> Decimal4::times(Decimal4 o) const {
    // Both factors carry 10^4, so the product carries 10^8 and one division restores the scale:
    // 1.5 * 2 is 15000 * 20000 = 300000000, then 30000 units, or 3.
    const i128 product = i128(m_units) * i128(o.m_units); // fits: 2^126
    const i128 units = divideRoundingHalfEven(product, kDecimals);
    if (units < i128(std::numeric_limits<qint64>::min()) ||
        units > i128(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return Decimal4(qint64(units));
}

QString Decimal4::toText() const {
    const bool negative = m_units < 0;
    // Unsigned magnitude, so that the most negative count has one too.
    const quint64 magnitude = negative ? quint64(0) - quint64(m_units) : quint64(m_units);
    QString s = QString::number(magnitude / 10000);
    quint64 fraction = magnitude % 10000;
    if (fraction != 0) {
        // Padded to four digits before the trailing zeros go: 10500 units leave 500, then "0500",
        // then "05", giving 1.05. Without the padding it would read 1.5.
        QString f = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        s += QLatin1Char('.') + f;
    }
    return negative ? QLatin1Char('-') + s : s;
}
