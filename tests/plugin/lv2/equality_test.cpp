// The LV2 editions against the 2.4 editions' single-precision path, through the built libraries:
// at the same settings both give the same bits, whatever the block cuts, in place or not, through
// presets switched while playing, random settings and their ramps, and controls written out of
// range or as NaN, which count as the nearest valid setting.
#include "effects.h"
#include "loadedplugin.h"
#include "lv2edition.h"
#include "lv2host.h"
#include "plugininstance.h"
#include "testsignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using lv2test::World;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A control's value as the setting it stands for: clamped to the control's range and resolved
// to the position that the 2.4 edition stores. Null for a NaN, which changes nothing.
bool positionOfControl(const fx::Parameter& p, float value, float& position) {
    if (std::isnan(value)) {
        return false;
    }
    const double bottom = fx::controlMinimum(p);
    const double clamped = std::fmin(std::fmax(static_cast<double>(value), bottom), p.maximum);
    position = fx::positionOf(p, clamped);
    return true;
}

// An LV2 instance and a 2.4 instance of the same effect, set alike and run alike.
class Pair {
public:
    Pair(const fx::Descriptor& e, double rate)
        : effect(e)
        , lv2(World::instance().plugin(lv2edition::addressOf(e).c_str()), rate)
        , record(recorder.create(testing_support::entryOf(testing_support::loaded(e.name)))) {
        EXPECT_TRUE(lv2.valid());
        EXPECT_NE(record.effect(), nullptr);
        record.dispatch(effOpen);
        record.setSampleRate(static_cast<float>(rate));
        record.resume();
        lv2.activate();
        float defaults[fx::kMostParameters];
        fx::programPositions(effect, 0, defaults);
        for (int i = 0; i < effect.parameterCount; ++i) {
            positions.push_back(defaults[i]);
            values.push_back(lv2.get(effect.parameters[i].symbol));
        }
        applied = positions;
    }

    // Writes `value` into control `index` of the LV2 instance. The plug-in reads its controls
    // when it runs, so the 2.4 instance is set alike before the next run.
    void set(int index, float value) {
        lv2.set(effect.parameters[index].symbol, value);
        values[static_cast<std::size_t>(index)] = value;
    }

    // Both as the preset says: the LV2 instance through lilv's state, the 2.4 one by its program.
    void preset(const std::string& uri, VstInt32 program) {
        ASSERT_TRUE(lv2.applyPreset(uri));
        record.dispatch(effSetProgram, 0, program);
        for (int i = 0; i < effect.parameterCount; ++i) {
            values[static_cast<std::size_t>(i)] = lv2.get(effect.parameters[i].symbol);
            positionOfControl(effect.parameters[i], values[static_cast<std::size_t>(i)],
                              positions[static_cast<std::size_t>(i)]);
        }
        applied = positions;
    }

    // A new stream for both: deactivate and activate, suspend and resume.
    void restart() {
        lv2.activate();
        record.suspend();
        record.resume();
    }

    // Runs both over `frames` frames of `input`; the LV2 instance in place when asked. Expects
    // the same bits from both.
    void runAndCompare(const std::vector<float>& inLeft, const std::vector<float>& inRight,
                       std::size_t at, std::uint32_t frames, bool inPlace, const char* what) {
        std::vector<float> a(inLeft.begin() + static_cast<long>(at),
                             inLeft.begin() + static_cast<long>(at + frames));
        std::vector<float> b(inRight.begin() + static_cast<long>(at),
                             inRight.begin() + static_cast<long>(at + frames));
        std::vector<float> lv2Left(frames, -1.0f), lv2Right(frames, -1.0f);
        if (inPlace) {
            lv2.run(a.data(), b.data(), a.data(), b.data(), frames);
            lv2Left = a;
            lv2Right = b;
            a.assign(inLeft.begin() + static_cast<long>(at),
                     inLeft.begin() + static_cast<long>(at + frames));
            b.assign(inRight.begin() + static_cast<long>(at),
                     inRight.begin() + static_cast<long>(at + frames));
        } else {
            lv2.run(a.data(), b.data(), lv2Left.data(), lv2Right.data(), frames);
        }
        lastOutput[0] = lv2Left;
        lastOutput[1] = lv2Right;
        applyTo24();
        std::vector<float> left(frames, -2.0f), right(frames, -2.0f);
        float* inputs[] = {a.data(), b.data()};
        float* outputs[] = {left.data(), right.data()};
        record.processReplacing(inputs, outputs, static_cast<VstInt32>(frames));
        for (std::uint32_t n = 0; n < frames; ++n) {
            ASSERT_TRUE(std::isfinite(lv2Left[n]) && std::isfinite(lv2Right[n]))
                << what << ", frame " << at + n;
            ASSERT_EQ(std::memcmp(&lv2Left[n], &left[n], sizeof(float)), 0)
                << what << ", left frame " << at + n << ": " << lv2Left[n] << " against " << left[n]
                << settingsText();
            ASSERT_EQ(std::memcmp(&lv2Right[n], &right[n], sizeof(float)), 0)
                << what << ", right frame " << at + n << settingsText();
        }
    }

    // The LV2 instance's output of the last run.
    const std::vector<float>& lv2Output(int channel) const { return lastOutput[channel]; }

    const fx::Descriptor& effect;

private:
    // The 2.4 instance set to the positions of the controls' values, where they changed, from the
    // last parameter to the first: a parameter whose choice sets others comes before them (a named
    // Curve brings its own turnover, roll-off and shelf, which count for nothing in either edition
    // then), so each is left as the controls say.
    void applyTo24() {
        for (int i = 0; i < effect.parameterCount; ++i) {
            positionOfControl(effect.parameters[i], values[static_cast<std::size_t>(i)],
                              positions[static_cast<std::size_t>(i)]);
        }
        if (positions == applied) {
            return;
        }
        applied = positions;
        for (int i = effect.parameterCount - 1; i >= 0; --i) {
            record.setParameter(i, positions[static_cast<std::size_t>(i)]);
        }
    }

    std::string settingsText() const {
        std::string text = "\n  controls:";
        for (int i = 0; i < effect.parameterCount; ++i) {
            text += std::string(" ") + effect.parameters[i].symbol + "=" +
                    std::to_string(values[static_cast<std::size_t>(i)]);
        }
        return text;
    }

    host::RecordingHost recorder;
    lv2test::Instance lv2;
    host::PluginInstance record;
    std::vector<float> positions;
    std::vector<float> applied; // the positions the 2.4 instance was last set to
    std::vector<float> values;
    std::vector<float> lastOutput[2];
};

// Noise in [-0.5, 0.5), the same for the same seed.
std::vector<float> noise(std::size_t frames, std::uint32_t seed) {
    std::vector<float> v;
    for (const double x : testing_support::noise(seed, frames)) {
        v.push_back(static_cast<float>(0.5 * x));
    }
    return v;
}

// A value for a control: mostly within its range, sometimes beyond it, infinite or NaN.
float randomControl(const fx::Parameter& p, std::mt19937& random) {
    const double bottom = fx::controlMinimum(p);
    std::uniform_int_distribution<int> kind(0, 19);
    switch (kind(random)) {
    case 0:
        return kNaN;
    case 1:
        return kInfinity;
    case 2:
        return -kInfinity;
    case 3:
        return static_cast<float>(p.maximum + 100.0);
    case 4:
        return static_cast<float>(bottom - 100.0);
    case 5:
        return static_cast<float>(bottom); // off, where it can be
    default:
        break;
    }
    if (p.scale == fx::Scale::choice || p.scale == fx::Scale::toggle) {
        return static_cast<float>(
            std::uniform_int_distribution<int>(0, p.choiceCount() - 1)(random));
    }
    if (p.scale == fx::Scale::logarithmic) {
        const double x =
            std::uniform_real_distribution<double>(std::log(bottom), std::log(p.maximum))(random);
        return static_cast<float>(std::exp(x));
    }
    return std::uniform_real_distribution<float>(static_cast<float>(bottom),
                                                 static_cast<float>(p.maximum))(random);
}

constexpr double kRates[] = {8000.0,  22050.0, 44100.0,  48000.0,
                             88200.0, 96000.0, 192000.0, 384000.0};

} // namespace

// Every preset in turn, switched while playing every tenth of a second, against the program
// switched at the same frame.
TEST(Lv2Equality, PresetsSwitchedWhilePlayingAsPrograms) {
    World& world = World::instance();
    for (const fx::Descriptor* effect : fx::effects()) {
        const std::string address = lv2edition::addressOf(*effect);
        for (const double rate : {44100.0, 96000.0}) {
            SCOPED_TRACE(address + " at " + std::to_string(rate));
            Pair pair(*effect, rate);
            const std::vector<World::PresetInfo> presets =
                world.presets(world.plugin(address.c_str()));
            const auto period = static_cast<std::uint32_t>(rate / 10);
            const std::vector<float> left = noise(period * (presets.size() + 1), 1);
            const std::vector<float> right = noise(left.size(), 2);
            std::size_t at = 0;
            for (std::size_t k = 0; k < presets.size(); ++k) {
                // The preset's program: the one with its name.
                const std::string& label = presets[(k * 7) % presets.size()].label;
                VstInt32 program = -1;
                for (VstInt32 p = 0; p < effect->programCount; ++p) {
                    if (effect->programs[p].name == label) {
                        program = p;
                    }
                }
                ASSERT_GE(program, 0) << label;
                pair.preset(presets[(k * 7) % presets.size()].uri, program);
                pair.runAndCompare(left, right, at, period / 2, false, label.c_str());
                pair.runAndCompare(left, right, at + period / 2, period / 2, true, label.c_str());
                at += period;
            }
        }
    }
}

// Random settings at random frames, with random block cuts (empty blocks too), in place or not,
// now and then a new stream, at rates from 8 kHz to 384 kHz.
TEST(Lv2Equality, RandomSettingsBlocksAndRatesGiveTheSameBits) {
    std::mt19937 random(20261213);
    for (const fx::Descriptor* effect : fx::effects()) {
        for (const double rate : kRates) {
            SCOPED_TRACE(lv2edition::addressOf(*effect) + " at " + std::to_string(rate));
            Pair pair(*effect, rate);
            const std::size_t total = static_cast<std::size_t>(rate * 0.6);
            const std::vector<float> left = noise(total, static_cast<std::uint32_t>(rate));
            const std::vector<float> right = noise(total, static_cast<std::uint32_t>(rate) + 1);
            std::uniform_int_distribution<int> blockSize(0, 1500);
            std::uniform_int_distribution<int> percent(0, 99);
            std::size_t at = 0;
            while (at < total) {
                if (percent(random) < 15) {
                    std::uniform_int_distribution<int> which(0, effect->parameterCount - 1);
                    const int changes = 1 + percent(random) % 3;
                    for (int c = 0; c < changes; ++c) {
                        const int index = which(random);
                        pair.set(index, randomControl(effect->parameters[index], random));
                    }
                }
                if (percent(random) < 2) {
                    pair.restart();
                }
                const auto frames = static_cast<std::uint32_t>(
                    std::min<std::size_t>(static_cast<std::size_t>(blockSize(random)), total - at));
                pair.runAndCompare(left, right, at, frames, percent(random) < 50, "random");
                at += frames;
            }
        }
    }
}

// Out of range and NaN: a finite output, the same as the 2.4 edition's at the nearest valid
// setting, and the same as the LV2 edition's own with that setting written (a NaN leaves the
// control as it was).
TEST(Lv2Equality, ControlsOutOfRangeOrNaNActAsTheNearestSetting) {
    for (const fx::Descriptor* effect : fx::effects()) {
        const std::string address = lv2edition::addressOf(*effect);
        for (int index = 0; index < effect->parameterCount; ++index) {
            const fx::Parameter& p = effect->parameters[index];
            const auto bottom = static_cast<float>(fx::controlMinimum(p));
            const auto top = static_cast<float>(p.maximum);
            const struct {
                float written;
                float nearest;
            } cases[] = {{kInfinity, top}, {-kInfinity, bottom}, {1e30f, top},
                         {-1e30f, bottom}, {top + 1.0f, top},    {bottom - 1.0f, bottom}};
            const std::vector<float> left = noise(4096, 5), right = noise(4096, 6);
            for (const auto& c : cases) {
                SCOPED_TRACE(address + " " + p.symbol + " " + std::to_string(c.written));
                Pair written(*effect, 48000.0);
                Pair nearest(*effect, 48000.0);
                written.set(index, c.written);
                nearest.set(index, c.nearest);
                written.runAndCompare(left, right, 0, 4096, false, "out of range");
                nearest.runAndCompare(left, right, 0, 4096, false, "nearest");
                for (int channel = 0; channel < 2; ++channel) {
                    ASSERT_EQ(written.lv2Output(channel), nearest.lv2Output(channel))
                        << "channel " << channel;
                }
            }
            // A NaN after a setting keeps that setting: the same as never writing the NaN.
            SCOPED_TRACE(address + " " + p.symbol + " NaN");
            Pair pair(*effect, 48000.0);
            Pair kept(*effect, 48000.0);
            pair.set(index, top);
            kept.set(index, top);
            pair.runAndCompare(left, right, 0, 2048, true, "before the NaN");
            kept.runAndCompare(left, right, 0, 2048, true, "kept");
            pair.set(index, kNaN);
            pair.runAndCompare(left, right, 2048, 2048, true, "after the NaN");
            kept.runAndCompare(left, right, 2048, 2048, true, "kept");
            for (int channel = 0; channel < 2; ++channel) {
                ASSERT_EQ(pair.lv2Output(channel), kept.lv2Output(channel))
                    << "channel " << channel;
            }
        }
    }
}

// A curve made "Custom" from the default settings runs the same curve in both editions: the LV2
// controls start at the default program's settings, to the bit, and the 2.4 edition keeps its
// program's when its Curve alone is set.
TEST(Lv2Equality, CustomFromTheDefaultsIsTheSameInBothEditions) {
    const fx::Descriptor* effect = fx::effects().find("ZelkCurves");
    ASSERT_NE(effect, nullptr);
    const int curve = fx::parameterIndex(*effect, "Curve");
    ASSERT_GE(curve, 0);
    const fx::Parameter& p = effect->parameters[curve];
    const double custom = p.maximum; // the last choice
    ASSERT_STREQ(p.choices[p.choiceCount() - 1], "Custom");

    lv2test::Instance lv2(World::instance().plugin(lv2edition::addressOf(*effect).c_str()),
                          44100.0);
    lv2.set(p.symbol, static_cast<float>(custom));
    lv2.activate();
    host::RecordingHost recorder;
    host::PluginInstance record(
        recorder.create(testing_support::entryOf(testing_support::loaded(effect->name))));
    record.dispatch(effOpen);
    record.setSampleRate(44100.0f);
    record.resume();
    record.setParameter(curve, fx::positionOf(p, custom));

    std::vector<float> left = noise(8192, 9), right = noise(8192, 10);
    std::vector<float> lv2Left(left.size()), lv2Right(left.size());
    lv2.run(left.data(), right.data(), lv2Left.data(), lv2Right.data(), 8192);
    float* io[] = {left.data(), right.data()};
    record.processReplacing(io, io, 8192);
    EXPECT_EQ(lv2Left, left);
    EXPECT_EQ(lv2Right, right);
}
