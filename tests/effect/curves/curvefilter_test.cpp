// The filter of the record curves: how it follows a change (without clicks, and against an
// instant switch of the same coefficients for comparison), that it stays stable through any
// sequence of changes, and that it arrives exactly where the change goes.
#include "clickcheck.h"
#include "curvefilter.h"
#include "recordcurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

CurveSettingsForFilter settingsOf(int curve, double rate, double gainDb = 0.0,
                                  int channels = curves::kStereo) {
    const curves::NamedCurve& c = curves::kCurveTable[curve];
    CurveShape shape;
    shape.turnover = c.turnoverUs > 0.0 ? cornerOf(c.turnoverUs * 1e-6) : 0.0;
    shape.shelf = c.shelfUs > 0.0 ? cornerOf(c.shelfUs * 1e-6) : 0.0;
    shape.rolloff = c.rolloffUs > 0.0 ? cornerOf(c.rolloffUs * 1e-6) : 0.0;
    CurveSettingsForFilter s;
    s.design = designCurve(analogCurve(shape), rate);
    s.outputGain = std::pow(10.0, gainDb / 20.0);
    s.referenceW = referenceW(rate);
    curves::channelMatrix(channels, s.matrix);
    return s;
}

testing_support::SwitchClicks clicksOf(double rate, int rampFrames) {
    CurveFilter filter;
    filter.reset(settingsOf(0, rate));
    return testing_support::measureEverySwitch(
        rate, curves::kNamedCurves,
        [&](int curve) { filter.rampTo(settingsOf(curve, rate), rampFrames); },
        [&](double* l, double* r, int frames) { filter.process(l, r, l, r, frames); });
}

} // namespace

// Every change from one named curve to another, followed over 5 ms and made at once (the
// coefficients jumping, the state kept): the first stays below kClickLimitDbfs above 8 kHz after
// every change, the second does not come near it.
TEST(CurveFilter, FollowingAChangeIsClickFreeWhereJumpingClicks) {
    for (double rate : {44100.0, 96000.0}) {
        const testing_support::SwitchClicks followed =
            clicksOf(rate, static_cast<int>(CurveFilter::kRampSeconds * rate + 0.5));
        const testing_support::SwitchClicks jumped = clicksOf(rate, 1);
        std::printf("%6.0f Hz: energy above 8 kHz, loudest 5 ms over every change: followed over "
                    "%.0f ms %.1f dBFS (%s -> %s), at once %.1f dBFS (%s -> %s); on average "
                    "%.1f and %.1f dBFS\n",
                    rate, CurveFilter::kRampSeconds * 1000.0, followed.worstWindowDbfs,
                    curves::kCurveTable[followed.from].name, curves::kCurveTable[followed.to].name,
                    jumped.worstWindowDbfs, curves::kCurveTable[jumped.from].name,
                    curves::kCurveTable[jumped.to].name, followed.overallDbfs, jumped.overallDbfs);
        EXPECT_LT(followed.worstWindowDbfs, testing_support::kClickLimitDbfs)
            << curves::kCurveTable[followed.from].name << " -> "
            << curves::kCurveTable[followed.to].name << " at " << rate;
        EXPECT_GT(jumped.worstWindowDbfs, -60.0) << rate;
    }
}

// Changes of every kind at random moments, often before the last one has settled, with full
// scale noise: nothing grows without bound, nothing becomes NaN, and once the changes stop the
// filter runs with exactly what the last one asked for.
TEST(CurveFilter, StableThroughAnySequenceOfChanges) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> audio(-1.0, 1.0);
    for (double rate : {8000.0, 44100.0, 192000.0}) {
        CurveFilter filter;
        filter.reset(settingsOf(0, rate));
        std::vector<double> left(257), right(257);
        CurveSettingsForFilter last;
        for (int block = 0; block < 3000; ++block) {
            if (random() % 3 == 0) {
                last = settingsOf(static_cast<int>(random() % 20), rate,
                                  static_cast<double>(random() % 41) - 20.0,
                                  static_cast<int>(random() % 5));
                filter.rampTo(last, 1 + static_cast<int>(random() % 600));
            }
            const int frames = static_cast<int>(random() % 258);
            for (int i = 0; i < frames; ++i) {
                left[static_cast<std::size_t>(i)] = audio(random);
                right[static_cast<std::size_t>(i)] = audio(random);
            }
            filter.process(left.data(), right.data(), left.data(), right.data(), frames);
            for (int i = 0; i < frames; ++i) {
                // The largest gain of any of these curves with 20 dB on top stays far below this.
                ASSERT_LT(std::fabs(left[static_cast<std::size_t>(i)]), 1e5) << block;
                ASSERT_LT(std::fabs(right[static_cast<std::size_t>(i)]), 1e5) << block;
            }
        }
        // Settle the last change.
        for (int i = 0; i < 10 && filter.ramping(); ++i) {
            filter.process(left.data(), right.data(), left.data(), right.data(), 256);
        }
        ASSERT_FALSE(filter.ramping());
        const CurveDesign& now = filter.currentDesign();
        ASSERT_EQ(now.sections, last.design.sections);
        for (int k = 0; k < now.sections; ++k) {
            EXPECT_EQ(now.zero[k], last.design.zero[k]);
            EXPECT_EQ(now.pole[k], last.design.pole[k]);
        }
        EXPECT_EQ(filter.currentGain(), last.design.gain * last.outputGain);
    }
}

// A NaN or an infinity that reaches the states spoils at most the 256 frames until they are next
// cleaned, however often the settings change on the way: here one change every 100 frames.
TEST(CurveFilter, NonFiniteInputSpoilsOnlyUntilTheNextCleaning) {
    const double rate = 48000.0;
    const int badFrame = 530;
    for (double bad : {std::nan(""), HUGE_VAL}) {
        CurveFilter filter;
        filter.reset(settingsOf(0, rate));
        std::vector<double> left(100), right(100);
        bool spoilt = false;
        for (int block = 0; block < 20; ++block) {
            filter.rampTo(settingsOf(block, rate), 240);
            for (int i = 0; i < 100; ++i) {
                const int n = 100 * block + i;
                left[static_cast<std::size_t>(i)] = n == badFrame ? bad : std::sin(0.05 * n);
                right[static_cast<std::size_t>(i)] = -std::sin(0.05 * n);
            }
            filter.process(left.data(), right.data(), left.data(), right.data(), 100);
            for (int i = 0; i < 100; ++i) {
                const int n = 100 * block + i;
                const bool finite = std::isfinite(left[static_cast<std::size_t>(i)]) &&
                                    std::isfinite(right[static_cast<std::size_t>(i)]);
                spoilt = spoilt || !finite;
                if (n > badFrame + 256) {
                    ASSERT_TRUE(finite) << bad << ", " << n - badFrame << " frames after it";
                }
            }
        }
        EXPECT_TRUE(spoilt) << bad;
    }
}
