// The coefficient sets derived for rates without a fixed set: the curve they follow, their
// stability, and their level at 1 kHz beside the fixed sets.
#include "coefficients.h"
#include "ratecurve.h"

#include "analogcurve.h"
#include "analysis.h"
#include "curvecheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Regular mode's level at `frequency`, in dB: the output scale times N/D.
double levelDb(const CoefficientSet& set, double frequency, double rate) {
    const std::complex<double> z = std::polar(1.0, -2.0 * kPi * frequency / rate);
    const std::complex<double> numerator = 1.0 + z * (set.b1 + z * set.b2);
    const std::complex<double> denominator = 1.0 + z * (set.a1 + z * set.a2);
    return host::toDb(kRegularScale * std::abs(numerator / denominator));
}

double curveDeviationDb(const CoefficientSet& set, double rate, int count) {
    const double at1k = levelDb(set, 1000.0, rate);
    double worst = 0.0;
    for (double f : testing_support::curveBand(rate, count)) {
        worst = std::max(
            worst, std::fabs(levelDb(set, f, rate) - at1k - testing_support::idealPlaybackDb(f)));
    }
    return worst;
}

// Both roots of 1 + c1/z + c2/z^2 lie strictly inside the unit circle.
bool rootsInside(double c1, double c2) {
    return std::fabs(c2) < 1.0 && std::fabs(c1) < 1.0 + c2;
}

void expectStable(const CoefficientSet& set) {
    EXPECT_TRUE(rootsInside(set.a1, set.a2)) << "denominator " << set.a1 << ", " << set.a2;
    EXPECT_TRUE(rootsInside(set.b1, set.b2)) << "numerator " << set.b1 << ", " << set.b2;
}

// The rates of the test table, the rates just below each step of the goal, and a sweep 1/24
// octave apart from 8 kHz to 768 kHz, which falls between the fitted nodes.
std::vector<float> ratesToCheck() {
    std::vector<float> rates(std::begin(testing_support::kCurveRates),
                             std::end(testing_support::kCurveRates));
    for (float rate : {7999.f, 44444.f, 44445.f, 47999.f, 63999.f, 88199.f, 705600.f}) {
        rates.push_back(rate);
    }
    for (int k = 0;; ++k) {
        const auto rate = static_cast<float>(8000.0 * std::pow(2.0, k / 24.0));
        if (rate > 768000.f) {
            break;
        }
        rates.push_back(rate);
    }
    return rates;
}

} // namespace

TEST(RateCurve, DerivedSetsFollowThePlaybackCurve) {
    for (float rate : ratesToCheck()) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        const CoefficientSet set = deriveCoefficientSet(rate);
        EXPECT_EQ(set.rate, rate);
        expectStable(set);
        const double goal = testing_support::derivedCurveGoalDb(rate >= 8000.f ? rate : 8000.0);
        EXPECT_LE(curveDeviationDb(set, rate, 1500), goal);
    }
}

TEST(RateCurve, EveryDerivableRateGivesAStableSet) {
    EXPECT_FALSE(hasDerivedSet(0.0f));
    EXPECT_FALSE(hasDerivedSet(-0.0f));
    EXPECT_FALSE(hasDerivedSet(-44100.0f));
    EXPECT_FALSE(hasDerivedSet(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(hasDerivedSet(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(hasDerivedSet(std::nextafter(kHighestDerivedRate, 1e30f)));
    EXPECT_TRUE(hasDerivedSet(kHighestDerivedRate));
    EXPECT_TRUE(hasDerivedSet(std::numeric_limits<float>::denorm_min()));

    std::vector<float> rates = {std::numeric_limits<float>::denorm_min(),
                                std::numeric_limits<float>::min(), kHighestDerivedRate};
    for (double rate = 1e-3; rate < kHighestDerivedRate; rate *= std::pow(2.0, 0.2)) {
        rates.push_back(static_cast<float>(rate));
    }
    for (float rate : rates) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        ASSERT_TRUE(hasDerivedSet(rate));
        const CoefficientSet set = deriveCoefficientSet(rate);
        for (double c : {set.a1, set.a2, set.b1, set.b2}) {
            ASSERT_TRUE(std::isfinite(c));
        }
        expectStable(set);
    }
}

// With a0 = b0 = 1 and fixed scales, the level at 1 kHz follows from the set and grows with the
// rate. Where a fixed set takes over, the level must not jump: the set derived for a fixed
// set's rate is within 0.25 dB of that set at 1 kHz, and the derived level rises steadily.
TEST(RateCurve, LevelAt1kHzJoinsTheFixedSets) {
    for (const CoefficientSet& fixed : kCoefficientSets) {
        SCOPED_TRACE(testing::Message() << fixed.rate << " Hz");
        const double rate = fixed.rate;
        EXPECT_NEAR(levelDb(deriveCoefficientSet(fixed.rate), 1000.0, rate),
                    levelDb(fixed, 1000.0, rate), 0.25);
    }
    std::vector<float> rates = ratesToCheck();
    std::sort(rates.begin(), rates.end());
    double previous = -std::numeric_limits<double>::infinity();
    for (float rate : rates) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        const double level = levelDb(deriveCoefficientSet(rate), 1000.0, rate);
        EXPECT_GE(level, previous);
        previous = level;
    }
}
