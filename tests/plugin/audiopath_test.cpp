// The audio path allocates no memory and calls no host. This program replaces the global
// allocation functions with counting ones, and hands the effect a recording host; then it drives
// both process paths with every block size from 0 to 4096 frames, with the parameters, the
// program and the sample rate changing between blocks: through a Zelk and a ZelkCurves object of
// its own and through the records of the built plug-ins, loaded as a host loads them; and on
// Linux the LV2 plug-ins of the built bundle, with their controls changing between runs.
#include "loadedplugin.h"
#include "recordinghost.h"
#include "zelk.h"
#include "zelkcurves.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <limits>
#endif

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace {

std::atomic<long> allocationCalls{0};

void* countedAllocation(std::size_t size) noexcept {
    ++allocationCalls;
    return std::malloc(size == 0 ? 1 : size);
}
void countedRelease(void* p) noexcept {
    if (p != nullptr) {
        ++allocationCalls;
        std::free(p);
    }
}

} // namespace

// Every allocation and release of this program goes through here (on Linux the loaded plug-in's
// too, since it takes the C++ runtime from the process; the Windows DLL carries its own).
void* operator new(std::size_t size) {
    if (void* p = countedAllocation(size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocation(size);
}
void operator delete(void* p) noexcept {
    countedRelease(p);
}
void operator delete[](void* p) noexcept {
    countedRelease(p);
}
void operator delete(void* p, std::size_t) noexcept {
    countedRelease(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    countedRelease(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    countedRelease(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    countedRelease(p);
}

namespace {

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

// Every block size from 0 to 4096 through both paths in both modes, in place and not, with a
// new gain at every block, a new mode at every path, and rate changes now and then (some to a
// rate without a set of its own, which reselects at every block).
void driveEveryBlockSize(AEffect* record, bool allocationsVisible) {
    std::mt19937 random(9);
    NoiseBlocks blocks(random);
    const float rates[] = {44100.f, 48000.f, 32000.f, 96000.f};

    const long before = allocationCalls;
    for (bool single : {true, false}) {
        for (float mode : {0.0f, 1.0f}) {
            record->setParameter(record, Zelk::kMode, mode);
            for (int frames = 0; frames <= kLongestBlock; ++frames) {
                record->setParameter(record, Zelk::kGain,
                                     static_cast<float>(frames % 101) / 100.0f);
                if (frames % 509 == 0) {
                    record->dispatcher(record, effSetSampleRate, 0, 0, nullptr,
                                       rates[(frames / 509) % 4]);
                }
                blocks.process(record, single, frames % 2 == 0, frames);
            }
        }
    }
    if (allocationsVisible) {
        EXPECT_EQ(allocationCalls - before, 0) << "allocations and releases on the audio path";
    }
}

// ZelkCurves through every block size from 0 to 4096, with a change of some kind before every
// block: a new curve (which derives a new design on the audio path), a program, the gain, the
// channels, the transfer and mode, a rate now and then, in the middle of earlier changes.
void driveCurvesEveryBlockSize(AEffect* record, bool allocationsVisible) {
    std::mt19937 random(10);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    NoiseBlocks blocks(random);
    const float rates[] = {44100.f, 8000.f, 96000.f, 768000.f};

    const long before = allocationCalls;
    for (bool single : {true, false}) {
        for (int frames = 0; frames <= kLongestBlock; ++frames) {
            switch (frames % 5) {
            case 0:
                record->dispatcher(record, effSetProgram, 0, frames % 20, nullptr, 0.0f);
                break;
            default:
                record->setParameter(record, static_cast<VstInt32>(random() % 9), value(random));
                break;
            }
            if (frames % 509 == 0) {
                record->dispatcher(record, effSetSampleRate, 0, 0, nullptr,
                                   rates[(frames / 509) % 4]);
            }
            blocks.process(record, single, frames % 2 == 0, frames);
        }
    }
    if (allocationsVisible) {
        EXPECT_EQ(allocationCalls - before, 0) << "allocations and releases on the audio path";
    }
}

} // namespace

TEST(AudioPath, TheCountersSeeWhatTheyShouldCount) {
    const long before = allocationCalls;
    auto probe = std::make_unique<int>(3);
    probe.reset();
    EXPECT_EQ(allocationCalls - before, 2);

    host::RecordingHost host;
    AEffect* record = host.create(testing_support::pluginEntry());
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(host.calls().size(), 1u); // the entry's version probe reached the recorder
    record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
}

TEST(AudioPath, ZelkObjectAllocatesNothingAndCallsNoHost) {
    host::RecordingHost host;
    const long before = allocationCalls;
    auto zelk = std::make_unique<Zelk>(host::RecordingHost::callback());
    EXPECT_GT(allocationCalls - before, 0); // the counters see the effect's own code
    AEffect* record = zelk->getAeffect();
    record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);
    host.clearCalls();
    driveEveryBlockSize(record, true);
    EXPECT_TRUE(host.calls().empty()) << host.calls().size() << " host calls";
}

TEST(AudioPath, LoadedPluginAllocatesNothingAndCallsNoHost) {
    host::RecordingHost host;
    const long before = allocationCalls;
    AEffect* record = host.create(testing_support::pluginEntry());
    ASSERT_NE(record, nullptr);
#ifndef _WIN32
    // The plug-in's instance comes from this program's allocation functions.
    EXPECT_GT(allocationCalls - before, 0);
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

TEST(AudioPath, ZelkCurvesObjectAllocatesNothingAndCallsNoHost) {
    host::RecordingHost host;
    const long before = allocationCalls;
    auto curves = std::make_unique<ZelkCurves>(host::RecordingHost::callback());
    EXPECT_GT(allocationCalls - before, 0);
    AEffect* record = curves->getAeffect();
    record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);
    host.clearCalls();
    driveCurvesEveryBlockSize(record, true);
    EXPECT_TRUE(host.calls().empty()) << host.calls().size() << " host calls";
}

TEST(AudioPath, LoadedZelkCurvesAllocatesNothingAndCallsNoHost) {
    host::RecordingHost host;
    AEffect* record = host.create(testing_support::curvesEntry());
    ASSERT_NE(record, nullptr);
#ifndef _WIN32
    constexpr bool allocationsVisible = true;
#else
    constexpr bool allocationsVisible = false;
#endif
    record->dispatcher(record, effMainsChanged, 0, 1, nullptr, 0.0f);
    host.clearCalls();
    driveCurvesEveryBlockSize(record, allocationsVisible);
    EXPECT_TRUE(host.calls().empty()) << host.calls().size() << " host calls";
    record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
}

#ifndef _WIN32

// Each LV2 plug-in of the bundle through every block size from 0 to 4096, in place and not, with
// a control written before every run: any value in or out of range, infinities and NaN, so that
// ZelkCurves designs anew and follows changes on the audio path.
TEST(AudioPath, Lv2PluginsAllocateNothing) {
    host::PluginLibrary library(ZELK_LV2_BINARY);
    ASSERT_TRUE(library.isLoaded()) << library.error();
    using DescriptorFunction = const LV2_Descriptor* (*)(std::uint32_t);
    const auto descriptorOf =
        reinterpret_cast<DescriptorFunction>(dlsym(library.nativeHandle(), "lv2_descriptor"));
    ASSERT_NE(descriptorOf, nullptr);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    for (std::uint32_t index = 0; index < 2; ++index) {
        const LV2_Descriptor* descriptor = descriptorOf(index);
        ASSERT_NE(descriptor, nullptr);
        SCOPED_TRACE(descriptor->URI);
        const long beforeInstance = allocationCalls;
        LV2_Handle plugin = descriptor->instantiate(descriptor, 44100.0, "", nullptr);
        ASSERT_NE(plugin, nullptr);
        EXPECT_GT(allocationCalls - beforeInstance, 0); // the counters see the plug-in's code
        std::mt19937 random(11);
        std::uniform_real_distribution<float> value(-30.0f, 2000.0f);
        NoiseBlocks blocks(random);
        const std::uint32_t controlCount = index == 0 ? 2 : 9;
        std::vector<float> controls(controlCount, 0.0f);
        for (std::uint32_t c = 0; c < controlCount; ++c) {
            descriptor->connect_port(plugin, 4 + c, &controls[c]);
        }
        descriptor->activate(plugin);
        const long before = allocationCalls;
        for (int frames = 0; frames <= kLongestBlock; ++frames) {
            const std::size_t c = static_cast<std::size_t>(random()) % controlCount;
            controls[c] = frames % 7 == 0 ? odd[(frames / 7) % 5] : value(random);
            const bool inPlace = frames % 2 == 0;
            descriptor->connect_port(plugin, 0, blocks.floats[0].data());
            descriptor->connect_port(plugin, 1, blocks.floats[1].data());
            descriptor->connect_port(
                plugin, 2, inPlace ? blocks.floats[0].data() : blocks.floatsOut[0].data());
            descriptor->connect_port(
                plugin, 3, inPlace ? blocks.floats[1].data() : blocks.floatsOut[1].data());
            descriptor->run(plugin, static_cast<std::uint32_t>(frames));
        }
        EXPECT_EQ(allocationCalls - before, 0) << "allocations and releases on the audio path";
        descriptor->deactivate(plugin);
        descriptor->cleanup(plugin);
    }
}

#endif
