// The gain factor's power of ten: exact where the gain's ends and middle need it, close to the
// true value everywhere else, and never falling as the gain rises.
#include "powerten.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

static_assert(tenToThe(0.0) == 1.0);
static_assert(tenToThe(1.0) == 10.0);
static_assert(tenToThe(-1.0) == 0.1);

namespace {

// The gain factor of a normalised gain, as both process paths compute its argument.
double floatPathFactor(float gain) {
    const float decibels = gain * 40.0f - 20.0f;
    return static_cast<float>(tenToThe(static_cast<double>(decibels) * 0.05));
}
double doublePathFactor(float gain) {
    return tenToThe((static_cast<double>(gain) * 40.0 - 20.0) * 0.05);
}

// The distance in units in the last place of `expected`.
double ulps(double value, long double expected) {
    const double nearest = static_cast<double>(expected);
    const double unit = std::nextafter(nearest, HUGE_VAL) - nearest;
    return static_cast<double>(std::fabs(static_cast<long double>(value) - expected) / unit);
}

} // namespace

TEST(PowerOfTen, ExactAtTheEndsAndMiddleOfTheGain) {
    struct Case {
        float gain;
        double factor;
    };
    for (const Case& c : {Case{0.0f, 0.1}, Case{0.5f, 1.0}, Case{1.0f, 10.0}}) {
        SCOPED_TRACE(c.gain);
        EXPECT_EQ(doublePathFactor(c.gain), c.factor);
        EXPECT_EQ(floatPathFactor(c.gain), static_cast<double>(static_cast<float>(c.factor)));
    }
    // The powers of ten that a double holds exactly, and the nearest doubles to their
    // reciprocals.
    const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double reciprocals[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                  1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                  1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
    for (int n = 0; n <= 22; ++n) {
        EXPECT_EQ(tenToThe(n), powers[n]) << n;
        EXPECT_EQ(tenToThe(-n), reciprocals[n]) << -n;
    }
}

// Within 4 units in the last place over the gain's range and beyond (the C library's pow is
// within one), within 10 where the powers of ten themselves are rounded.
TEST(PowerOfTen, CloseToTheTrueValue) {
#ifndef __GLIBC__
    GTEST_SKIP() << "compared with the GNU C library's extended-precision pow";
#endif
    const auto worstOver = [](double low, double high, int steps) {
        double worst = 0.0;
        for (int i = 0; i <= steps; ++i) {
            const double x = low + (high - low) * i / steps;
            worst =
                std::max(worst, ulps(tenToThe(x), std::pow(10.0L, static_cast<long double>(x))));
        }
        return worst;
    };
    EXPECT_LE(worstOver(-1.5, 1.5, 300001), 4.0);
    EXPECT_LE(worstOver(-307.0, 307.0, 300001), 10.0);
}

TEST(PowerOfTen, RisesWithTheGainAndEndsAtTheRangeOfADouble) {
    double previous = 0.0;
    for (float gain = -0.25f; gain <= 1.25f; gain = std::nextafter(gain, 2.0f)) {
        const double factor = doublePathFactor(gain);
        ASSERT_GE(factor, previous) << gain;
        previous = factor;
        gain += 3e-6f; // about a million gains over the range
    }
    EXPECT_EQ(tenToThe(400.0), HUGE_VAL);
    EXPECT_EQ(tenToThe(-400.0), 0.0);
    EXPECT_TRUE(std::isnan(tenToThe(std::nan(""))));
}
