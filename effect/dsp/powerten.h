// 10^x for the gain factors, correctly rounded, with additions, multiplications and divisions
// only. The C libraries of the Linux and the Windows build round pow differently for some
// arguments; this gives the same bits everywhere, and they are the double nearest to 10^x.
//
// 10^x = 2^k e^r with r = x ln 10 - k ln 2, |r| <= ln 2 / 2. Everything is carried in
// double-double arithmetic (an unevaluated sum of two doubles, about 106 bits), whose products
// are exact by Dekker's splitting, so that the result is 10^x to within about 2^-95 of its
// value: it rounds to the nearest double unless 10^x lies that close to the midpoint between
// two doubles, which no argument of the gain's range does. Exactly 1 at 0, 10 at 1 and the
// nearest double to 0.1 at -1.
#pragma once

#include <limits>

namespace powerten {

// An unevaluated sum hi + lo with |lo| at most half a unit in the last place of hi.
struct DoubleDouble {
    double hi;
    double lo;
};

// a + b exactly, as a rounded sum and its error.
constexpr DoubleDouble twoSum(double a, double b) noexcept {
    const double s = a + b;
    const double bb = s - a;
    const double error = (a - (s - bb)) + (b - bb);
    return {s, error};
}

// a + b exactly, for |a| >= |b| (or a zero).
constexpr DoubleDouble quickTwoSum(double a, double b) noexcept {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a * b exactly: Dekker's product, each factor split into halves of 26 bits, so that every
// partial product is exact. Needs |a|, |b| below 2^995 and no fused multiply-add, which the
// build forbids.
constexpr DoubleDouble twoProduct(double a, double b) noexcept {
    constexpr double kSplitter = 134217729.0; // 2^27 + 1
    const double ca = kSplitter * a;
    const double aHi = ca - (ca - a);
    const double aLo = a - aHi;
    const double cb = kSplitter * b;
    const double bHi = cb - (cb - b);
    const double bLo = b - bHi;
    const double p = a * b;
    const double error = ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo;
    return {p, error};
}

constexpr DoubleDouble add(DoubleDouble a, DoubleDouble b) noexcept {
    const DoubleDouble s = twoSum(a.hi, b.hi);
    const DoubleDouble t = twoSum(a.lo, b.lo);
    DoubleDouble r = quickTwoSum(s.hi, s.lo + t.hi);
    return quickTwoSum(r.hi, r.lo + t.lo);
}

constexpr DoubleDouble multiply(DoubleDouble a, DoubleDouble b) noexcept {
    const DoubleDouble p = twoProduct(a.hi, b.hi);
    return quickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// ln 10 and ln 2 to about 106 bits.
inline constexpr DoubleDouble kLn10 = {2.302585092994046, -2.1707562233822494e-16};
inline constexpr DoubleDouble kLn2 = {0.6931471805599453, 2.3190468138462996e-17};
inline constexpr double kInverseLn2 = 1.4426950408889634;

// 1/n! for n = 0 to 27 as double-doubles, each from the one before by a double-double division
// by n, at compile time.
struct InverseFactorials {
    DoubleDouble value[28];
    constexpr InverseFactorials()
        : value() {
        value[0] = {1.0, 0.0};
        for (int n = 1; n < 28; ++n) {
            // value[n - 1] / n: a first quotient, then its remainder divided once more.
            const DoubleDouble previous = value[n - 1];
            const double q1 = previous.hi / n;
            const DoubleDouble back = twoProduct(q1, static_cast<double>(n));
            const double remainder = ((previous.hi - back.hi) - back.lo) + previous.lo;
            value[n] = quickTwoSum(q1, remainder / n);
        }
    }
};
inline constexpr InverseFactorials kInverseFactorials;

// e^r for |r| <= 0.35: the Taylor polynomial of degree 27 in double-double arithmetic, whose
// remainder there is below 2^-130.
constexpr DoubleDouble expReduced(DoubleDouble r) noexcept {
    DoubleDouble sum = kInverseFactorials.value[27];
    for (int n = 26; n >= 0; --n) {
        sum = add(multiply(sum, r), kInverseFactorials.value[n]);
    }
    return sum;
}

// 2^k as a double, for -1022 <= k <= 1023.
constexpr double twoToThe(int k) noexcept {
    double power = 1.0;
    const double step = k >= 0 ? 2.0 : 0.5;
    for (int i = 0; i < (k >= 0 ? k : -k); ++i) {
        power *= step;
    }
    return power;
}

} // namespace powerten

// Beyond the range of a double the result is infinity or 0, and results below the smallest
// normal double are rounded twice; a NaN stays a NaN.
constexpr double tenToThe(double x) noexcept {
    using namespace powerten;
    if (x != x) {
        return x;
    }
    if (x > 309.0) {
        return std::numeric_limits<double>::infinity();
    }
    if (x < -330.0) {
        return 0.0;
    }
    const DoubleDouble y = multiply({x, 0.0}, kLn10);
    const double nearest = y.hi * kInverseLn2;
    const int k = static_cast<int>(nearest < 0.0 ? nearest - 0.5 : nearest + 0.5);
    const DoubleDouble r = add(y, multiply({static_cast<double>(-k), 0.0}, kLn2));
    const DoubleDouble e = expReduced(r);
    // Scaled in two steps where 2^k alone would leave the doubles' range.
    if (k < -1022) {
        return (e.hi + e.lo) * twoToThe(k + 1022) * twoToThe(-1022);
    }
    if (k > 1023) {
        return (e.hi + e.lo) * twoToThe(k - 1023) * twoToThe(1023);
    }
    return (e.hi + e.lo) * twoToThe(k);
}
