// The audio path allocates no memory and calls no host. This program counts every allocation
// (countingallocation.cpp) and hands each effect of the list a recording host; then it drives
// both process paths with every block size from 0 to 4096 frames, in place and not, with a
// parameter, a program or the sample rate changing before every block: through an object of its
// own and through the record of the built plug-in, loaded as a host loads it.
#include "countingallocation.h"
#include "describedeffect.h"
#include "effects.h"
#include "loadedplugin.h"
#include "recordinghost.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

using testing_support::allocationCalls;

constexpr int kLongestBlock = 4096;

// Stereo noise of the longest block in both precisions, and buffers for the outputs.
struct NoiseBlocks {
    explicit NoiseBlocks(std::mt19937& random) {
        std::uniform_real_distribution<double> audio(-1.0, 1.0);
        for (int i = 0; i < kLongestBlock; ++i) {
            for (int c = 0; c < 2; ++c) {
                doubles[c][static_cast<std::size_t>(i)] = audio(random);
                floats[c][static_cast<std::size_t>(i)] = static_cast<float>(audio(random));
            }
        }
    }
    // The first `frames` frames through the record, in place or into the output buffers.
    void process(AEffect* record, bool single, bool inPlace, int frames) {
        double* dIn[] = {doubles[0].data(), doubles[1].data()};
        double* dOut[] = {doublesOut[0].data(), doublesOut[1].data()};
        float* fIn[] = {floats[0].data(), floats[1].data()};
        float* fOut[] = {floatsOut[0].data(), floatsOut[1].data()};
        if (single) {
            record->processReplacing(record, fIn, inPlace ? fIn : fOut, frames);
        } else {
            record->processDoubleReplacing(record, dIn, inPlace ? dIn : dOut, frames);
        }
    }
    std::vector<double> doubles[2] = {std::vector<double>(kLongestBlock),
                                      std::vector<double>(kLongestBlock)};
    std::vector<double> doublesOut[2] = {std::vector<double>(kLongestBlock),
                                         std::vector<double>(kLongestBlock)};
    std::vector<float> floats[2] = {std::vector<float>(kLongestBlock),
                                    std::vector<float>(kLongestBlock)};
    std::vector<float> floatsOut[2] = {std::vector<float>(kLongestBlock),
                                       std::vector<float>(kLongestBlock)};
};

// Every block size from 0 to 4096 through both paths, in place and not, with a change before
// every block: a parameter set to any value (out of range and NaN among them; for ZelkCurves a
// new curve derives a new design on the audio path), a program now and then, a rate change
// every 509 blocks, in the middle of earlier changes.
void driveEveryBlockSize(AEffect* record, bool allocationsVisible) {
    std::mt19937 random(9);
    std::uniform_real_distribution<float> value(-0.2f, 1.2f);
    NoiseBlocks blocks(random);
    const float rates[] = {44100.f, 8000.f, 32000.f, 96000.f, 768000.f};
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), 2.0f};
    const long before = allocationCalls();
    for (bool single : {true, false}) {
        for (int frames = 0; frames <= kLongestBlock; ++frames) {
            const auto index =
                static_cast<VstInt32>(random() % static_cast<unsigned>(record->numParams));
            if (frames % 5 == 0) {
                record->dispatcher(record, effSetProgram, 0, frames % record->numPrograms, nullptr,
                                   0.0f);
            } else if (frames % 11 == 0) {
                record->setParameter(record, index, odd[(frames / 11) % 3]);
            } else {
                record->setParameter(record, index, value(random));
            }
            if (frames % 509 == 0) {
                record->dispatcher(record, effSetSampleRate, 0, 0, nullptr,
                                   rates[(frames / 509) % 5]);
            }
            blocks.process(record, single, frames % 2 == 0, frames);
        }
    }
    if (allocationsVisible) {
        EXPECT_EQ(allocationCalls() - before, 0) << "allocations and releases on the audio path";
    }
}

} // namespace

TEST(AudioPath, TheCountersSeeWhatTheyShouldCount) {
    const long before = allocationCalls();
    // Called by name, so that no compiler leaves them out.
    void* probe = ::operator new(16);
    ::operator delete(probe);
    EXPECT_EQ(allocationCalls() - before, 2);

    host::RecordingHost host;
    AEffect* record = host.create(testing_support::pluginEntry());
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(host.calls().size(), 1u); // the entry's version probe reached the recorder
    record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
}

TEST(AudioPath, ObjectsAllocateNothingAndCallNoHost) {
    for (const fx::Descriptor* effect : fx::effects()) {
        SCOPED_TRACE(effect->name);
        host::RecordingHost host;
        const long before = allocationCalls();
        auto object = std::make_unique<DescribedEffect>(*effect, host::RecordingHost::callback());
        EXPECT_GT(allocationCalls() - before, 0); // the counters see the effect's own code
        AEffect* record = object->getAeffect();
        record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);
        host.clearCalls();
        driveEveryBlockSize(record, true);
        EXPECT_TRUE(host.calls().empty()) << host.calls().size() << " host calls";
    }
}

TEST(AudioPath, LoadedPluginsAllocateNothingAndCallNoHost) {
    for (const fx::Descriptor* effect : fx::effects()) {
        SCOPED_TRACE(effect->name);
        host::RecordingHost host;
        const long before = allocationCalls();
        AEffect* record =
            host.create(testing_support::entryOf(testing_support::loaded(effect->name)));
        ASSERT_NE(record, nullptr);
#ifndef _WIN32
        // The plug-in's instance comes from this program's allocation functions.
        EXPECT_GT(allocationCalls() - before, 0);
        constexpr bool allocationsVisible = true;
#else
        // The DLL allocates with a runtime of its own, unseen here: only its host calls are seen.
        static_cast<void>(before);
        constexpr bool allocationsVisible = false;
#endif
        record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);
        host.clearCalls();
        driveEveryBlockSize(record, allocationsVisible);
        EXPECT_TRUE(host.calls().empty()) << host.calls().size() << " host calls";
        record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
    }
}
