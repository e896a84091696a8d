// An effect added to a list of effects, and nowhere else, appears in every format: ZelkTest (an
// effect for the tests alone, tests/support/testeffect/) listed beside the shipped effects is a
// library of the 2.4 interface of its own (ZelkTest.so, ZelkTest.dll) and a plug-in of an LV2
// bundle made from that list, each with the descriptor's identity, parameters, programs and
// latency, and each running its core.
#include "effects.h"
#include "loadedplugin.h"
#include "plugininstance.h"
#include "recordinghost.h"
#include "testeffect.h"

#if !defined(_WIN32)
#include "lv2edition.h"
#include "lv2host.h"
#endif

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An impulse on the left, a step on the right.
void testSignal(std::vector<float>& left, std::vector<float>& right) {
    left.assign(256, 0.0f);
    right.assign(256, 0.5f);
    left[3] = 1.0f;
}

} // namespace

TEST(ListedEffect, IsAPluginOfThe24Interface) {
    const fx::Descriptor& effect = testeffect::kDescriptor;
    ASSERT_EQ(fx::effects().find(effect.name), &effect);
    host::RecordingHost host;
    host::PluginInstance record(
        host.create(testing_support::entryOf(testing_support::loaded(effect.name))));
    ASSERT_NE(record.effect(), nullptr);
    EXPECT_EQ(record.text(effGetEffectName), effect.name);
    EXPECT_EQ(record.effect()->uniqueID, effect.uniqueId);
    ASSERT_EQ(record.effect()->numParams, effect.parameterCount);
    ASSERT_EQ(record.effect()->numPrograms, effect.programCount);
    for (int i = 0; i < effect.parameterCount; ++i) {
        EXPECT_EQ(record.text(effGetParamName, i), effect.parameters[i].name);
    }
    for (int p = 0; p < effect.programCount; ++p) {
        record.dispatch(effSetProgram, 0, p);
        EXPECT_EQ(record.text(effGetProgramName), effect.programs[p].name);
    }
    record.setSampleRate(48000.0f);
    EXPECT_EQ(record.effect()->initialDelay, testeffect::kDelay);
    EXPECT_EQ(record.text(effGetParamDisplay, testeffect::kGain), "-6.0"); // "Half inverted"

    // Delayed by its latency, at its gain.
    record.resume();
    std::vector<float> left, right;
    testSignal(left, right);
    float* io[] = {left.data(), right.data()};
    record.processReplacing(io, io, 256);
    const float half = left[3 + testeffect::kDelay];
    EXPECT_NEAR(half, -0.501187f, 1e-5f);
    for (int n = 0; n < 256; ++n) {
        EXPECT_EQ(left[static_cast<std::size_t>(n)], n == 3 + testeffect::kDelay ? half : 0.0f);
        EXPECT_EQ(right[static_cast<std::size_t>(n)], n < testeffect::kDelay ? 0.0f : 0.5f * half);
    }
}

#if !defined(_WIN32)

TEST(ListedEffect, IsAnLv2PluginOfTheBundleOfItsList) {
    const fx::Descriptor& effect = testeffect::kDescriptor;
    lv2test::World& world = lv2test::World::instance();
    for (const fx::Descriptor* listed : fx::effects()) {
        EXPECT_NE(world.plugin(lv2edition::addressOf(*listed).c_str()), nullptr) << listed->name;
    }
    const LilvPlugin* plugin = world.plugin(lv2edition::addressOf(effect).c_str());
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(lilv_plugin_get_num_ports(plugin),
              static_cast<std::uint32_t>(lv2edition::kAudioPorts + effect.parameterCount + 1));
    ASSERT_TRUE(lilv_plugin_has_latency(plugin));
    EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), lv2edition::latencyPort(effect));
    const std::vector<lv2test::World::PresetInfo> presets = world.presets(plugin);
    ASSERT_EQ(presets.size(), static_cast<std::size_t>(effect.programCount));

    lv2test::Instance lv2(plugin, 48000.0);
    ASSERT_TRUE(lv2.valid());
    for (const auto& preset : presets) {
        if (preset.label == effect.programs[1].name) {
            ASSERT_TRUE(lv2.applyPreset(preset.uri));
        }
    }
    EXPECT_EQ(lv2.get("gain"), -6.0f);
    lv2.activate();
    std::vector<float> left, right, outLeft(256), outRight(256);
    testSignal(left, right);
    lv2.run(left.data(), right.data(), outLeft.data(), outRight.data(), 256);
    EXPECT_EQ(lv2.get("latency"), static_cast<float>(testeffect::kDelay));
    EXPECT_NEAR(outLeft[3 + testeffect::kDelay], -0.501187f, 1e-5f);
    EXPECT_EQ(outRight[testeffect::kDelay - 1], 0.0f);
    EXPECT_EQ(outRight[testeffect::kDelay], 0.5f * outLeft[3 + testeffect::kDelay]);
}

#endif
