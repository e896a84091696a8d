// The curve of the built plug-in at every sample rate, driven through its record as a host
// drives it: its frequency response against the playback curve, both modes decaying, regular
// then inverse flat, and rate changes between blocks.
#include "analysis.h"
#include "curvecheck.h"
#include "loadedplugin.h"
#include "plugininstance.h"
#include "recordinghost.h"
#include "testsignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using testing_support::bitsOf;
using testing_support::noise;

class LoadedZelkRates : public testing::Test {
protected:
    // A new instance at `rate` in `mode`, resumed, as a host prepares one.
    std::unique_ptr<host::PluginInstance> open(float rate, float mode) {
        AEffect* effect = recorder.create(testing_support::pluginEntry());
        EXPECT_NE(effect, nullptr);
        if (effect == nullptr) {
            return nullptr;
        }
        auto instance = std::make_unique<host::PluginInstance>(effect);
        instance->setSampleRate(rate);
        instance->setParameter(1, mode);
        instance->resume();
        return instance;
    }

    static void process(const host::PluginInstance& instance, double* left, double* right,
                        int frames) {
        double* channels[] = {left, right};
        instance.processDoubleReplacing(channels, channels, frames);
    }

    host::RecordingHost recorder;
};

} // namespace

TEST_F(LoadedZelkRates, EveryRateFollowsThePlaybackCurve) {
    const double flat = 0.219786 * 4.819478;
    for (float rate : testing_support::kCurveRates) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        auto regular = open(rate, 0.0f);
        auto inverse = open(rate, 1.0f);
        ASSERT_TRUE(regular && inverse);
        const int frames = testing_support::settlingFrames(rate);
        const auto through = [](const host::PluginInstance& instance) {
            return [&instance](double* left, double* right, int count) {
                process(instance, left, right, count);
            };
        };
        const std::vector<double> h = testing_support::impulseResponse(through(*regular), frames);
        const std::vector<double> g = testing_support::impulseResponse(through(*inverse), frames);
        EXPECT_LE(testing_support::curveDeviationDb(h, rate, 150),
                  testing_support::effectCurveGoalDb(rate));
        EXPECT_LT(testing_support::tailRatio(h), 1e-12) << "regular";
        EXPECT_LT(testing_support::tailRatio(g), 1e-12) << "inverse";

        // Regular then inverse passes noise with the flat gain of the two scales.
        regular->resume();
        inverse->resume();
        const std::vector<double> input = noise(5, 20000);
        std::vector<double> left = input, right = input;
        process(*regular, left.data(), right.data(), 20000);
        process(*inverse, left.data(), right.data(), 20000);
        double worst = 0.0;
        for (std::size_t i = 0; i < input.size(); ++i) {
            worst = std::max(worst, std::fabs(left[i] - flat * input[i]));
        }
        EXPECT_LT(worst, 1e-9);
    }
}

// The host changes the rate between blocks, and now and then sets the same rate again: each
// change clears the state once, at the next block, and the blocks after it join as if they had
// been processed in one.
TEST_F(LoadedZelkRates, RateChangeMidStreamClearsOnceAndRunsOn) {
    const float rates[] = {176400.f, 44123.45f, 192000.f, 22050.f, 352800.f};
    const int blocks[] = {0, 64, 1, 300, 512, 77};
    auto zelk = open(44100.f, 0.0f);
    ASSERT_TRUE(zelk);
    std::vector<double> warmUp = noise(30, 500), other = warmUp;
    process(*zelk, warmUp.data(), other.data(), 500);
    unsigned seed = 31;
    for (float rate : rates) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        zelk->setSampleRate(rate);
        const std::vector<double> input = noise(seed++, 954);
        std::vector<double> left = input, right = input;
        int start = 0;
        for (int frames : blocks) {
            process(*zelk, left.data() + start, right.data() + start, frames);
            zelk->setSampleRate(rate);
            start += frames;
        }
        auto fresh = open(rate, 0.0f);
        ASSERT_TRUE(fresh);
        std::vector<double> fl = input, fr = input;
        process(*fresh, fl.data(), fr.data(), start);
        for (int i = 0; i < start; ++i) {
            ASSERT_EQ(bitsOf(left[i]), bitsOf(fl[i])) << "sample " << i;
            ASSERT_EQ(bitsOf(right[i]), bitsOf(fr[i])) << "sample " << i;
        }
    }
}
