// The LV2 plug-ins' audio path allocates no memory. This program counts every allocation
// (countingallocation.cpp); then it runs each plug-in of the built bundle through every block
// size from 0 to 4096, in place and not, with a control written before every run: any value in
// or out of range, infinities and NaN, so that ZelkCurves designs anew and follows changes on
// the audio path.
#include "countingallocation.h"
#include "effects.h"
#include "lv2edition.h"
#include "pluginlibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <limits>
#include <random>
#include <vector>

using testing_support::allocationCalls;

TEST(Lv2AudioPath, PluginsAllocateNothing) {
    host::PluginLibrary library(ZELK_LV2_BINARY);
    ASSERT_TRUE(library.isLoaded()) << library.error();
    using DescriptorFunction = const LV2_Descriptor* (*)(std::uint32_t);
    const auto descriptorOf =
        reinterpret_cast<DescriptorFunction>(dlsym(library.nativeHandle(), "lv2_descriptor"));
    ASSERT_NE(descriptorOf, nullptr);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    constexpr int kLongestBlock = 4096;
    std::uint32_t index = 0;
    for (const fx::Descriptor* effect : fx::effects()) {
        const LV2_Descriptor* descriptor = descriptorOf(index++);
        ASSERT_NE(descriptor, nullptr);
        SCOPED_TRACE(descriptor->URI);
        EXPECT_EQ(descriptor->URI, lv2edition::addressOf(*effect));
        const long beforeInstance = allocationCalls();
        LV2_Handle plugin = descriptor->instantiate(descriptor, 44100.0, "", nullptr);
        ASSERT_NE(plugin, nullptr);
        EXPECT_GT(allocationCalls() - beforeInstance, 0); // the counters see the plug-in's code
        std::mt19937 random(11);
        std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
        std::uniform_real_distribution<float> value(-30.0f, 2000.0f);
        std::vector<float> in[2], out[2];
        for (int c = 0; c < 2; ++c) {
            in[c].resize(kLongestBlock);
            out[c].resize(kLongestBlock);
            for (float& x : in[c]) {
                x = audio(random);
            }
        }
        const auto controlCount = static_cast<std::uint32_t>(effect->parameterCount);
        std::vector<float> controls(controlCount, 0.0f);
        for (std::uint32_t c = 0; c < controlCount; ++c) {
            descriptor->connect_port(plugin, lv2edition::kFirstControl + c, &controls[c]);
        }
        float latency = -1.0f;
        if (effect->reportsLatency) {
            descriptor->connect_port(plugin, lv2edition::latencyPort(*effect), &latency);
        }
        descriptor->activate(plugin);
        const long before = allocationCalls();
        for (int frames = 0; frames <= kLongestBlock; ++frames) {
            const std::size_t c = static_cast<std::size_t>(random()) % controlCount;
            controls[c] = frames % 7 == 0 ? odd[(frames / 7) % 5] : value(random);
            const bool inPlace = frames % 2 == 0;
            descriptor->connect_port(plugin, 0, in[0].data());
            descriptor->connect_port(plugin, 1, in[1].data());
            descriptor->connect_port(plugin, 2, inPlace ? in[0].data() : out[0].data());
            descriptor->connect_port(plugin, 3, inPlace ? in[1].data() : out[1].data());
            descriptor->run(plugin, static_cast<std::uint32_t>(frames));
        }
        EXPECT_EQ(allocationCalls() - before, 0) << "allocations and releases on the audio path";
        if (effect->reportsLatency) {
            EXPECT_GE(latency, 0.0f);
        }
        descriptor->deactivate(plugin);
        descriptor->cleanup(plugin);
    }
    EXPECT_EQ(descriptorOf(index), nullptr);
}
