// The design of the record curves: how closely the digital sections follow the analog networks at
// every rate (evaluated from the roots, fast enough for every named curve and a dense grid of
// custom settings), that every design is stable whatever it is asked, and the elementary
// functions the design is built on.
#include "analogcurve.h"
#include "curvedesign.h"
#include "curvefilter.h"
#include "portablemath.h"
#include "recordcurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using testing_support::AnalogSetting;

namespace {

constexpr double kPi = 3.14159265358979323846;

CurveShape shapeOf(const AnalogSetting& a) {
    CurveShape shape;
    shape.turnover = a.turnoverUs > 0.0 ? cornerOf(a.turnoverUs * 1e-6) : 0.0;
    shape.shelf = a.shelfUs > 0.0 ? cornerOf(a.shelfUs * 1e-6) : 0.0;
    shape.rolloff = a.rolloffUs > 0.0 ? cornerOf(a.rolloffUs * 1e-6) : 0.0;
    shape.lowCut = a.lowCut;
    shape.riaaTransfer = a.riaaTransfer;
    shape.recording = a.recording;
    return shape;
}

double designDb(const CurveDesign& d, double rate, double frequency) {
    const std::complex<double> z = std::polar(1.0, -2.0 * kPi * frequency / rate);
    std::complex<double> h = d.gain;
    for (int k = 0; k < d.sections; ++k) {
        h *= (1.0 - d.zero[k] * z) / (1.0 - d.pole[k] * z);
    }
    return 20.0 * std::log10(std::abs(h));
}

// The largest deviation of the design for `a` at `rate` from the network, relative to 1 kHz;
// and the design's own level at 1 kHz in `at1k`.
double deviationDb(const AnalogSetting& a, double rate, double& at1k) {
    const CurveDesign d = designCurve(analogCurve(shapeOf(a)), rate);
    at1k = designDb(d, rate, 1000.0);
    double worst = 0.0;
    for (double f : testing_support::curvesBand(rate, 200)) {
        worst = std::fmax(worst,
                          std::fabs(designDb(d, rate, f) - at1k - testing_support::analogDb(a, f)));
    }
    return worst;
}

// The custom grid: turnover (off, 100 Hz to 1600 Hz), roll-off (off to 24 dB), shelf (none,
// 10 Hz to 250 Hz) over their ranges, with and without a low cut.
std::vector<AnalogSetting> customGrid() {
    std::vector<AnalogSetting> grid;
    for (double turnover : {0.0, 100.0, 250.0, 640.0, 1600.0}) {
        for (double rolloffDb : {0.0, 0.5, 5.0, 13.7, 24.0}) {
            for (double shelf : {0.0, 10.0, 50.0, 250.0}) {
                for (double lowCut : {0.0, 5.0, 100.0}) {
                    AnalogSetting a;
                    a.turnoverUs = turnover > 0.0 ? testing_support::timeConstantUsOf(turnover) : 0;
                    a.rolloffUs = rolloffDb > 0.0 ? testing_support::rolloffUsOfDb(rolloffDb) : 0;
                    a.shelfUs = shelf > 0.0 ? testing_support::timeConstantUsOf(shelf) : 0.0;
                    a.lowCut = lowCut;
                    grid.push_back(a);
                }
            }
        }
    }
    return grid;
}

} // namespace

// Every named curve and every setting of the custom grid, each with Transfer flat and RIAA and in
// both modes, at every rate from 8 kHz to 768 kHz: within 0.05 dB of the network from 32 kHz up,
// 0.1 dB below; and at 0 dB at 1 kHz.
TEST(CurveDesign, FollowsTheNetworkAtEveryRate) {
    std::vector<AnalogSetting> settings(std::begin(testing_support::kNamedSettings),
                                        std::end(testing_support::kNamedSettings));
    for (const AnalogSetting& a : customGrid()) {
        settings.push_back(a);
    }
    for (double rate : testing_support::kCurvesRates) {
        double worst = 0.0;
        for (AnalogSetting a : settings) {
            for (int variant = 0; variant < 4; ++variant) {
                a.riaaTransfer = (variant & 1) != 0;
                a.recording = (variant & 2) != 0;
                double at1k = 0.0;
                const double deviation = deviationDb(a, rate, at1k);
                worst = std::fmax(worst, deviation);
                ASSERT_LE(deviation, testing_support::curvesGoalDb(rate))
                    << "rate " << rate << ", tau " << a.shelfUs << "/" << a.turnoverUs << "/"
                    << a.rolloffUs << " us, low cut " << a.lowCut << ", transfer " << a.riaaTransfer
                    << ", recording " << a.recording;
                ASSERT_NEAR(at1k, 0.0, 1e-9);
            }
        }
        std::printf("%8.0f Hz: worst %.4f dB over %zu settings\n", rate, worst,
                    4 * settings.size());
    }
}

// Whatever it is asked, at whatever rate: every pole inside the unit circle, every zero within
// it or on it, a finite positive gain, never more sections than there are.
TEST(CurveDesign, StableForAnySettingAndRate) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double rates[] = {1000.0,
                            1001.0,
                            2000.0,
                            2222.0,
                            8000.0,
                            44100.0,
                            1e6,
                            16777216.0,
                            0.0,
                            -48000.0,
                            nan,
                            1e9,
                            std::numeric_limits<double>::infinity()};
    for (int n = 0; n < 20000; ++n) {
        CurveShape shape;
        shape.turnover = unit(random) < 0.2 ? 0.0 : 50.0 * std::pow(64.0, unit(random));
        shape.shelf = unit(random) < 0.3 ? 0.0 : 5.0 * std::pow(100.0, unit(random));
        shape.rolloff = unit(random) < 0.2 ? 0.0 : 300.0 * std::pow(1000.0, unit(random));
        shape.lowCut = unit(random) < 0.5 ? 0.0 : 2.0 * std::pow(100.0, unit(random));
        shape.riaaTransfer = unit(random) < 0.5;
        shape.recording = unit(random) < 0.5;
        const double rate = designRateFor(rates[static_cast<std::size_t>(n) % std::size(rates)]);
        const CurveDesign d = designCurve(analogCurve(shape), rate);
        ASSERT_LE(d.sections, kMaxCurveSections);
        ASSERT_TRUE(std::isfinite(d.gain) && d.gain > 0.0) << d.gain;
        for (int k = 0; k < d.sections; ++k) {
            ASSERT_LT(std::fabs(d.pole[k]), 1.0) << "section " << k << " at " << rate;
            ASSERT_LE(std::fabs(d.zero[k]), 1.0) << "section " << k << " at " << rate;
        }
    }
}

TEST(CurveDesign, RatesOutsideTheDesignRangeUse44100) {
    EXPECT_EQ(designRateFor(96000.0), 96000.0);
    EXPECT_EQ(designRateFor(1000.0), 1000.0);
    EXPECT_EQ(designRateFor(16777216.0), 16777216.0);
    for (double rate : {999.0, 0.0, -44100.0, 16777217.0, std::nan("")}) {
        EXPECT_EQ(designRateFor(rate), 44100.0) << rate;
    }
}

// A zero and a pole of the same corner leave the network: the phono stage's curve undone by
// its own inverse is no curve at all, and so is a curve with the turnover off.
TEST(CurveDesign, WhatCancelsLeavesNoSection) {
    CurveShape riaa;
    riaa.turnover = cornerOf(318e-6);
    riaa.shelf = cornerOf(3180e-6);
    riaa.rolloff = cornerOf(75e-6);
    riaa.riaaTransfer = true;
    for (bool recording : {false, true}) {
        riaa.recording = recording;
        const AnalogCurve curve = analogCurve(riaa);
        EXPECT_EQ(curve.zeroCount + curve.poleCount, 0);
        const CurveDesign d = designCurve(curve, 48000.0);
        EXPECT_EQ(d.sections, 0);
        EXPECT_EQ(d.gain, 1.0);
    }
    // Columbia LP over a phono stage: 318 us on both sides.
    CurveShape columbia;
    columbia.turnover = cornerOf(318e-6);
    columbia.shelf = cornerOf(1590e-6);
    columbia.rolloff = cornerOf(100e-6);
    columbia.riaaTransfer = true;
    const AnalogCurve curve = analogCurve(columbia);
    EXPECT_EQ(curve.zeroCount, 2);
    EXPECT_EQ(curve.poleCount, 2);
}

// The tail is where the impulse response last reaches 120 dB below its peak: checked against the
// impulse response as the equalizer's filter plays it, ten times as long.
TEST(CurveDesign, DecayFramesMatchTheFiltersImpulseResponse) {
    for (int curve : {0, 2, 7, 13}) {
        const auto& t = curves::kCurveTable[curve];
        CurveShape shape;
        shape.turnover = t.turnoverUs > 0.0 ? cornerOf(t.turnoverUs * 1e-6) : 0.0;
        shape.shelf = t.shelfUs > 0.0 ? cornerOf(t.shelfUs * 1e-6) : 0.0;
        shape.rolloff = t.rolloffUs > 0.0 ? cornerOf(t.rolloffUs * 1e-6) : 0.0;
        const double rate = 48000.0;
        CurveSettingsForFilter settings;
        settings.design = designCurve(analogCurve(shape), rate);
        settings.referenceW = referenceW(rate);
        const int frames = decayFrames(settings.design, 120.0, 60 * 48000);
        SCOPED_TRACE(t.name);
        ASSERT_GT(frames, 1);
        CurveFilter filter;
        filter.reset(settings);
        std::vector<double> left(static_cast<std::size_t>(10 * frames), 0.0);
        std::vector<double> right(left.size(), 0.0);
        left[0] = right[0] = 1.0;
        filter.process(left.data(), right.data(), left.data(), right.data(),
                       static_cast<int>(left.size()));
        double peak = 0.0;
        for (const double v : left) {
            peak = std::fmax(peak, std::fabs(v));
        }
        int last = -1;
        for (std::size_t n = 0; n < left.size(); ++n) {
            if (std::fabs(left[n]) >= peak * 1e-6) {
                last = static_cast<int>(n);
            }
        }
        EXPECT_EQ(frames, last + 1);
    }
}

// The design's exp, log and sin against the C library's, within a few units in the last place
// over the arguments the design uses; and their special values.
TEST(PortableMath, CloseToTheCLibrary) {
    const auto ulps = [](double a, double b) {
        return std::fabs(a - b) / (std::nextafter(std::fabs(b), HUGE_VAL) - std::fabs(b));
    };
    double worstExp = 0.0, worstLog = 0.0, worstSin = 0.0;
    for (int i = 0; i <= 200000; ++i) {
        const double x = -700.0 + 1400.0 * i / 200000.0;
        worstExp = std::fmax(worstExp, ulps(portable::exp(x), std::exp(x)));
        const double y = std::exp(-700.0 + 1400.0 * (i + 0.37) / 200000.0);
        worstLog = std::fmax(worstLog, ulps(portable::log(y), std::log(y)));
        const double z = 1.5707963 * i / 200000.0;
        worstSin = std::fmax(worstSin, ulps(portable::sin(z), std::sin(z)));
    }
    EXPECT_LE(worstExp, 2.0);
    EXPECT_LE(worstLog, 2.0);
    EXPECT_LE(worstSin, 2.0);
    EXPECT_EQ(portable::exp(0.0), 1.0);
    EXPECT_EQ(portable::log(1.0), 0.0);
    EXPECT_EQ(portable::exp(1000.0), HUGE_VAL);
    EXPECT_EQ(portable::exp(-1000.0), 0.0);
    EXPECT_EQ(portable::log(0.0), -HUGE_VAL);
    EXPECT_TRUE(std::isnan(portable::log(-1.0)));
    EXPECT_NEAR(portable::log(4.9e-324), std::log(4.9e-324), 1e-12); // a subnormal
}
