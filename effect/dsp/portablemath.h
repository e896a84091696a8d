// Elementary functions with one implementation of ours, built from + - * / and exact scalings by
// powers of two only, so that every build derives the same bits whatever its C library (the
// Linux and the Windows C libraries round exp, log and sin differently for some arguments).
// Each is within a few units in the last place of the true value over the arguments the curve
// design uses; what matters here is that the same argument gives the same bits everywhere.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

namespace portable {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kLn2Hi = 6.93147180369123816490e-01; // 32 bits: k * kLn2Hi is exact
inline constexpr double kLn2Lo = 1.90821492927058770002e-10;
inline constexpr double kInverseLn2 = 1.4426950408889634;
inline constexpr double kSqrtHalf = 0.70710678118654752440;

inline std::uint64_t bitsOf(double x) noexcept {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}
inline double fromBits(std::uint64_t bits) noexcept {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// 2^k for -1022 <= k <= 1023, built from its exponent field.
inline double twoToThe(int k) noexcept {
    return fromBits(static_cast<std::uint64_t>(k + 1023) << 52);
}

// e^x. Above 709.78 it is infinity, below -745 zero; a NaN stays a NaN.
inline double exp(double x) noexcept {
    if (x != x) {
        return x;
    }
    if (x > 709.78) {
        return std::numeric_limits<double>::infinity();
    }
    if (x < -745.0) {
        return 0.0;
    }
    // x = k ln 2 + r with |r| <= ln 2 / 2; r is exact up to the rounding of k * kLn2Lo.
    const double nearest = x * kInverseLn2;
    const int k = static_cast<int>(nearest < 0.0 ? nearest - 0.5 : nearest + 0.5);
    const double r = (x - k * kLn2Hi) - k * kLn2Lo;
    // e^r by its Taylor polynomial of degree 13 (remainder below 2^-57 for |r| <= 0.347).
    constexpr double kCoefficients[] = {1.0 / 6227020800.0,
                                        1.0 / 479001600.0,
                                        1.0 / 39916800.0,
                                        1.0 / 3628800.0,
                                        1.0 / 362880.0,
                                        1.0 / 40320.0,
                                        1.0 / 5040.0,
                                        1.0 / 720.0,
                                        1.0 / 120.0,
                                        1.0 / 24.0,
                                        1.0 / 6.0,
                                        0.5,
                                        1.0,
                                        1.0};
    double sum = 0.0;
    for (double c : kCoefficients) {
        sum = sum * r + c;
    }
    // Scaled in two steps where 2^k alone would leave the normal range.
    if (k < -1021) {
        return sum * twoToThe(k + 1000) * twoToThe(-1000);
    }
    if (k > 1023) {
        return sum * twoToThe(k - 1) * 2.0;
    }
    return sum * twoToThe(k);
}

// The natural logarithm of x > 0; log 0 is minus infinity, a negative x or a NaN gives a NaN,
// infinity stays infinity.
inline double log(double x) noexcept {
    if (!(x > 0.0)) {
        return x == 0.0 ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::quiet_NaN();
    }
    if (x == std::numeric_limits<double>::infinity()) {
        return x;
    }
    int k = 0;
    if (x < 0x1p-1022) { // subnormal: scaled into the normal range, exactly
        x *= 0x1p54;
        k = -54;
    }
    // x = 2^k m with m in [sqrt(1/2), sqrt(2)).
    const std::uint64_t bits = bitsOf(x);
    k += static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    double m = fromBits((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (m > 1.0 / kSqrtHalf) {
        m *= 0.5;
        ++k;
    }
    // log m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| < 0.172: its series to s^23 (remainder
    // below 2^-60). m - 1 is exact.
    const double s = (m - 1.0) / (m + 1.0);
    const double z = s * s;
    double series = 1.0 / 23.0;
    for (int n = 21; n >= 1; n -= 2) {
        series = series * z + 1.0 / n;
    }
    const double logM = 2.0 * s * series;
    return k * kLn2Hi + (k * kLn2Lo + logM);
}

// sin x for |x| <= pi/2: its Taylor polynomial to x^23 (remainder below 2^-66 there).
inline double sin(double x) noexcept {
    const double z = x * x;
    double sum = 1.0;
    // Horner's scheme on the ratios z / (n (n - 1)) of consecutive terms, n = 23, 21, ..., 3.
    for (int n = 23; n >= 3; n -= 2) {
        sum = 1.0 - sum * z / (static_cast<double>(n) * (n - 1));
    }
    return x * sum;
}

// b^e for b > 0.
inline double pow(double b, double e) noexcept {
    return exp(e * log(b));
}

} // namespace portable
