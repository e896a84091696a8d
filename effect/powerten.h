// 10^x for the gain factor, computed with additions, multiplications and divisions only. The C
// libraries of the Linux and the Windows build round pow differently for some arguments (by one
// unit in the last place); this gives the same bits everywhere: within 4 units in the last place
// of the true value for |x| <= 1.5 (the gain's range and beyond), and exactly 1, 10 and 0.1 (the
// nearest double) at x = 0, 1 and -1.
#pragma once

#include <limits>

namespace powerten {

// 1/k! for k = 0 to 20, each rounded once from the one before it, at compile time.
struct InverseFactorials {
    double value[21];
    constexpr InverseFactorials()
        : value() {
        value[0] = 1.0;
        for (int k = 1; k < 21; ++k) {
            value[k] = value[k - 1] / k;
        }
    }
};
inline constexpr InverseFactorials kInverseFactorials;
inline constexpr double kLn10 = 2.302585092994045684017991454684364208;

// e^y for 0 <= y <= 1.16 (ln 10 / 2 and a little): its Taylor polynomial of degree 20, whose
// remainder there is below 2^-55. Every term is positive, so no digits cancel.
constexpr double expSmall(double y) noexcept {
    double sum = kInverseFactorials.value[20];
    for (int k = 19; k >= 0; --k) {
        sum = sum * y + kInverseFactorials.value[k];
    }
    return sum;
}

// 10^n for n >= 0: exact up to 10^22, then each factor rounded in turn.
constexpr double tenToInteger(int n) noexcept {
    double power = 1.0;
    for (int k = 0; k < n; ++k) {
        power *= 10.0;
    }
    return power;
}

} // namespace powerten

// 10^x = 10^n e^(f ln 10), with n the integer nearest to x and f = x - n, which is exact and at
// most 1/2 in magnitude. Negative powers are divisions by positive ones, so that both factors
// come from sums of positive terms. Beyond the range of a double the result is infinity or 0;
// a NaN stays a NaN.
constexpr double tenToThe(double x) noexcept {
    if (x != x) {
        return x;
    }
    if (x > 310.0) {
        return std::numeric_limits<double>::infinity();
    }
    if (x < -330.0) {
        return 0.0;
    }
    const int n = static_cast<int>(x < 0.0 ? x - 0.5 : x + 0.5);
    const double f = x - static_cast<double>(n);
    const double e = powerten::expSmall((f < 0.0 ? -f : f) * powerten::kLn10);
    const double p = powerten::tenToInteger(n < 0 ? -n : n);
    if (n >= 0) {
        return f >= 0.0 ? p * e : p / e;
    }
    return f >= 0.0 ? e / p : 1.0 / (p * e);
}
