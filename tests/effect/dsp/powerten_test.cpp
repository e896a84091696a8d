// The gain factor's power of ten: the double nearest to the true value (compared with MPFR where
// the build has it), exact where the gain's ends and middle need it, and never falling as the
// gain rises.
#include "powerten.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#ifdef ZELK_HAVE_MPFR
#include <mpfr.h>
#endif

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

#ifdef ZELK_HAVE_MPFR
namespace {

// 10^x correctly rounded to a double, by MPFR.
double correctlyRounded(double x) {
    mpfr_t argument;
    mpfr_t result;
    mpfr_init2(argument, 53);
    mpfr_init2(result, 53);
    mpfr_set_d(argument, x, MPFR_RNDN);
    mpfr_exp10(result, argument, MPFR_RNDN);
    const double value = mpfr_get_d(result, MPFR_RNDN);
    mpfr_clear(argument);
    mpfr_clear(result);
    return value;
}

} // namespace

// Every gain factor of both paths is the double nearest to 10^x, on a grid of 2^20 + 1 gains
// over 0..1 and on every float within 4096 steps of the gain's ends, its middle and its
// quarters, where the factors are round numbers.
TEST(PowerOfTen, CorrectlyRoundedForEveryGainFactor) {
    std::vector<float> gains;
    for (int i = 0; i <= (1 << 20); ++i) {
        gains.push_back(static_cast<float>(i) / static_cast<float>(1 << 20));
    }
    for (float centre : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        float below = centre;
        float above = centre;
        for (int i = 0; i < 4096; ++i) {
            below = std::nextafter(below, -1.0f);
            above = std::nextafter(above, 2.0f);
            gains.push_back(below);
            gains.push_back(above);
        }
    }
    long wrong = 0;
    long wrongPow = 0;
    for (float gain : gains) {
        const float decibels = gain * 40.0f - 20.0f;
        const double singleArgument = static_cast<double>(decibels) * 0.05;
        const double doubleArgument = (static_cast<double>(gain) * 40.0 - 20.0) * 0.05;
        for (double x : {singleArgument, doubleArgument}) {
            const double expected = correctlyRounded(x);
            if (tenToThe(x) != expected) {
                ADD_FAILURE() << "10^" << x << " (gain " << gain << ")";
                if (++wrong > 10) {
                    return;
                }
            }
            wrongPow += std::pow(10.0, x) != expected ? 1 : 0;
        }
    }
    // For comparison: how often this C library's pow misses.
    std::printf("%zu gains, both paths: pow of this C library rounds %ld of %zu wrongly\n",
                gains.size(), wrongPow, 2 * gains.size());
}

// Beyond the gain's range too.
TEST(PowerOfTen, CorrectlyRoundedOverTheRangeOfADouble) {
    for (int i = -300000; i <= 300000; ++i) {
        const double x = i * 0.001 + 0.000123 * (i % 7);
        ASSERT_EQ(tenToThe(x), correctlyRounded(x)) << "10^" << x;
    }
}
#endif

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
