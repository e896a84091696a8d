// ZelkCurves as an object: its parameters and what they show, what it reads from a user's text,
// its programs, its chunks and the properties it tells a host.
#include "curvesdescriptor.h"
#include "describedeffect.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace curves;

namespace {

constexpr double kPi = 3.14159265358979323846;

const fx::Parameter* const kParameters = kDescriptor.parameters;

// The chunk's size: a header, then each program's name and values.
constexpr std::size_t kChunkProgram = kVstMaxProgNameLen + 4 * kNumParams;
constexpr std::size_t kChunkCapacity = DescribedEffect::kChunkHeader + kChunkProgram * kNamedCurves;

// The value 0..1 a host stores for a setting, and back.
float position(int index, double value) {
    return fx::positionOf(kParameters[index], value);
}
int curveOf(float position) {
    return static_cast<int>(fx::valueAt(kParameters[kCurve], position));
}

class Curves : public testing::Test {
protected:
    std::string display(int index) {
        char text[kVstMaxParamStrLen + 1] = {};
        effect.getParameterDisplay(index, text);
        return text;
    }
    std::string programName() {
        char text[kVstMaxProgNameLen + 1] = {};
        effect.getProgramName(text);
        return text;
    }
    std::array<float, kNumParams> snapshot() {
        std::array<float, kNumParams> v{};
        for (int i = 0; i < kNumParams; ++i) {
            v[static_cast<std::size_t>(i)] = effect.getParameter(i);
        }
        return v;
    }

    DescribedEffect effect{kDescriptor, nullptr};
};

} // namespace

TEST_F(Curves, NamedCurveSetsItsValuesAndMovingOneMakesItCustom) {
    EXPECT_EQ(effect.getProgram(), 0);
    EXPECT_EQ(display(kCurve), "RIAA");
    EXPECT_EQ(display(kTurnover), "500.5");
    EXPECT_EQ(display(kRolloff), "-13.7");
    EXPECT_EQ(display(kShelf), "50.0");

    effect.setParameter(kCurve, position(kCurve, 2)); // European 78 (250N-0)
    EXPECT_EQ(display(kCurve), "250N-0");
    EXPECT_EQ(display(kTurnover), "250.2");
    EXPECT_EQ(display(kRolloff), "off");
    EXPECT_EQ(display(kShelf), "off");

    // The curve's own value again changes nothing; another one makes it custom.
    effect.setParameter(kTurnover, effect.getParameter(kTurnover));
    EXPECT_EQ(display(kCurve), "250N-0");
    effect.setParameter(kRolloff, position(kRolloff, 5.0));
    EXPECT_EQ(display(kCurve), "Custom");
    EXPECT_EQ(display(kTurnover), "250.2");
    EXPECT_EQ(display(kRolloff), "-5.0");

    // Choosing "Custom" keeps what is there.
    effect.setParameter(kCurve, 1.0f);
    EXPECT_EQ(display(kRolloff), "-5.0");
    EXPECT_EQ(effect.getParameter(kCurve), 1.0f);
}

TEST_F(Curves, ValuesAreClampedSteppedAndNaNIgnored) {
    effect.setParameter(kGain, 2.0f);
    EXPECT_EQ(effect.getParameter(kGain), 1.0f);
    effect.setParameter(kGain, -3.0f);
    EXPECT_EQ(effect.getParameter(kGain), 0.0f);
    effect.setParameter(kGain, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(effect.getParameter(kGain), 0.0f);
    effect.setParameter(kChannels, 0.3f); // steps of 1/4: "mono"
    EXPECT_EQ(effect.getParameter(kChannels), 0.25f);
    effect.setParameter(kTransfer, 0.7f);
    EXPECT_EQ(effect.getParameter(kTransfer), 1.0f);
    effect.setParameter(kNumParams, 0.5f); // out of range: nothing
    EXPECT_EQ(effect.getParameter(kNumParams), 0.0f);
    EXPECT_EQ(effect.getParameter(-1), 0.0f);
}

TEST_F(Curves, DisplayTextsWithinEightCharacters) {
    struct Case {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {kCurve, position(kCurve, 7), "Col 78"},
        {kCurve, 1.0f, "Custom"},
        {kTurnover, 0.0f, "off"},
        {kTurnover, kOffZone, "100.0"},
        {kTurnover, 1.0f, "1600.0"},
        {kRolloff, 0.0f, "off"},
        {kRolloff, 1.0f, "-24.0"},
        {kShelf, 1.0f, "250.0"},
        {kLowCut, 0.0f, "off"},
        {kLowCut, kOffZone, "5.0"},
        {kLowCut, 1.0f, "100.0"},
        {kTransfer, 1.0f, "RIAA"},
        {kTransfer, 0.0f, "flat"},
        {kMode, 0.0f, "playback"},
        {kMode, 1.0f, "record"},
        {kGain, 0.0f, "-20.0"},
        {kGain, 0.5f, "0.0"},
        {kGain, 0.65f, "+6.0"},
        {kChannels, 1.0f, "vertical"},
        {kChannels, 0.5f, "left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        effect.setParameter(c.index, c.value);
        EXPECT_EQ(display(c.index), c.text);
    }
    // Every curve's short name fits the host's 8 characters.
    for (int curve = 0; curve <= kCustomCurve; ++curve) {
        effect.setParameter(kCurve, position(kCurve, curve));
        EXPECT_LE(display(kCurve).size(), 8u);
    }
}

// What a user types, in the parameter's units or by name, and what it becomes; and what is
// refused (the value stays).
TEST_F(Curves, StringToParameterReadsWhatUsersType) {
    struct Case {
        int index;
        const char* text;
        const char* shows; // null: refused
    };
    const Case cases[] = {
        {kCurve, "Columbia LP", "Col LP"},
        {kCurve, "european 78 (250n-0)", "250N-0"},
        {kCurve, " 800N-8 ", "800N-8"},
        {kCurve, "NAB 1949", "NAB 1949"},
        {kCurve, "custom", "Custom"},
        {kCurve, "3", nullptr},
        {kCurve, "Edison", nullptr},
        {kTurnover, "500", "500.0"},
        {kTurnover, "500 Hz", "500.0"},
        {kTurnover, "0.8kHz", "800.0"},
        {kTurnover, "318 us", "500.5"},
        {kTurnover, "318 \xC2\xB5s", "500.5"},
        {kTurnover, "off", "off"},
        {kTurnover, "1600.0", "1600.0"},
        {kTurnover, "50", nullptr},
        {kTurnover, "2000 Hz", nullptr},
        {kTurnover, "500 dB", nullptr},
        {kTurnover, "5OO", nullptr},
        {kRolloff, "-16", "-16.0"},
        {kRolloff, "16 dB", "-16.0"},
        {kRolloff, "100 us", "-16.1"},
        {kRolloff, "0", "off"},
        {kRolloff, "off", "off"},
        {kRolloff, "25", nullptr},
        {kShelf, "50.3", "50.3"},
        {kShelf, "3180us", "50.0"},
        {kShelf, "none", "off"},
        {kShelf, "9", nullptr},
        {kLowCut, "7950 us", "20.0"},
        {kLowCut, "20", "20.0"},
        {kLowCut, "off", "off"},
        {kLowCut, "200", nullptr},
        {kTransfer, "riaa", "RIAA"},
        {kTransfer, "Flat", "flat"},
        {kTransfer, "phono", nullptr},
        {kMode, "recording", "record"},
        {kMode, "playback", "playback"},
        {kMode, "record", "record"},
        {kGain, "-6", "-6.0"},
        {kGain, "+3.5 dB", "+3.5"},
        {kGain, "20", "+20.0"},
        {kGain, "21", nullptr},
        {kGain, "", nullptr},
        {kGain, "-", nullptr},
        {kChannels, "vertical", "vertical"},
        {kChannels, "MONO", "mono"},
        {kChannels, "centre", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const std::string before = display(c.index);
        const bool taken = effect.string2parameter(c.index, c.text);
        EXPECT_EQ(taken, c.shows != nullptr);
        EXPECT_EQ(display(c.index), c.shows != nullptr ? c.shows : before);
    }
    // A host may ask with no text whether a parameter takes texts at all.
    EXPECT_TRUE(effect.string2parameter(kGain, nullptr));
    EXPECT_FALSE(effect.string2parameter(kNumParams, "1"));
}

TEST_F(Curves, EveryProgramIsANamedCurveAndKeepsItsChanges) {
    for (int p = 0; p < kNamedCurves; ++p) {
        char name[kVstMaxProgNameLen + 1] = {};
        ASSERT_TRUE(effect.getProgramNameIndexed(-1, p, name));
        EXPECT_STREQ(name, kCurveTable[p].name);
        EXPECT_LE(std::strlen(name), static_cast<std::size_t>(kVstMaxProgNameLen));
        effect.setProgram(p);
        EXPECT_EQ(curveOf(effect.getParameter(kCurve)), p);
    }
    char name[kVstMaxProgNameLen + 1] = "untouched";
    EXPECT_FALSE(effect.getProgramNameIndexed(-1, kNamedCurves, name));
    EXPECT_STREQ(name, "untouched");

    effect.setProgram(3);
    effect.setParameter(kGain, 0.75f);
    effect.setParameter(kTransfer, 1.0f);
    effect.setProgramName("My Blumlein transfer with a long name");
    const auto changed = snapshot();
    effect.setProgram(5);
    EXPECT_EQ(effect.getParameter(kGain), 0.5f);
    EXPECT_EQ(programName(), "American 78 (250N-6)");
    effect.setProgram(3);
    EXPECT_EQ(snapshot(), changed);
    EXPECT_EQ(programName(), "My Blumlein transfer wit"); // 24 characters

    effect.setProgram(kNamedCurves); // out of range: ignored
    effect.setProgram(-1);
    EXPECT_EQ(effect.getProgram(), 3);
}

// The host's saved state: a bank brings back every program, its name and the current program;
// a program chunk the current program alone.
TEST_F(Curves, ChunksBringBackEveryProgramExactly) {
    effect.setProgram(7);
    effect.setParameter(kTurnover, 0.3f);
    effect.setParameter(kLowCut, 0.41f);
    effect.setProgramName("Take 2");
    effect.setProgram(12);
    effect.setParameter(kMode, 1.0f);
    effect.setParameter(kChannels, 1.0f);

    void* data = nullptr;
    const VstInt32 size = effect.getChunk(&data, false);
    ASSERT_EQ(static_cast<std::size_t>(size), kChunkCapacity);
    const std::vector<unsigned char> bank(static_cast<unsigned char*>(data),
                                          static_cast<unsigned char*>(data) + size);

    DescribedEffect restored(kDescriptor, nullptr);
    ASSERT_EQ(restored.setChunk(const_cast<unsigned char*>(bank.data()), size, false), 1);
    EXPECT_EQ(restored.getProgram(), 12);
    for (int p = 0; p < kNamedCurves; ++p) {
        effect.setProgram(p);
        restored.setProgram(p);
        char a[kVstMaxProgNameLen + 1] = {}, b[kVstMaxProgNameLen + 1] = {};
        effect.getProgramName(a);
        restored.getProgramName(b);
        EXPECT_STREQ(a, b);
        for (int i = 0; i < kNumParams; ++i) {
            EXPECT_EQ(restored.getParameter(i), effect.getParameter(i)) << p << "/" << i;
        }
    }

    // A program chunk lands in the current program only.
    effect.setProgram(7);
    const VstInt32 programSize = effect.getChunk(&data, true);
    ASSERT_EQ(static_cast<std::size_t>(programSize), DescribedEffect::kChunkHeader + kChunkProgram);
    const std::vector<unsigned char> one(static_cast<unsigned char*>(data),
                                         static_cast<unsigned char*>(data) + programSize);
    DescribedEffect other(kDescriptor, nullptr);
    other.setProgram(2);
    ASSERT_EQ(other.setChunk(const_cast<unsigned char*>(one.data()), programSize, true), 1);
    EXPECT_EQ(other.getProgram(), 2);
    EXPECT_EQ(other.getParameter(kLowCut), 0.41f);
    EXPECT_EQ(curveOf(other.getParameter(kCurve)), kCustomCurve);
    other.setProgram(7);
    EXPECT_EQ(other.getParameter(kLowCut), 0.0f);
}

// A chunk of another layout, cut short or holding what no parameter can hold changes nothing.
TEST_F(Curves, ChunksThatDoNotFitAreRefused) {
    void* data = nullptr;
    const VstInt32 size = effect.getChunk(&data, false);
    const std::vector<unsigned char> good(static_cast<unsigned char*>(data),
                                          static_cast<unsigned char*>(data) + size);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::size_t at; // byte to change, or the new size when `resize`
        unsigned char byte;
        bool resize;
        bool preset;
    };
    const Case cases[] = {
        {"magic", 0, 'X', false, false},
        {"version", 4, 2, false, false},
        {"kind", 8, 1, false, false},
        {"program count", 12, 3, false, false},
        {"current program", 16, 20, false, false},
        {"values per program", 20, 8, false, false},
        {"cut short", good.size() - 1, 0, true, false},
        {"a byte too many", good.size() + 1, 0, true, false},
        {"header only", DescribedEffect::kChunkHeader, 0, true, false},
        {"bank as program", 0, 'Z', false, true},
    };
    DescribedEffect target(kDescriptor, nullptr);
    target.setProgram(4);
    target.setParameter(kGain, 0.9f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bad = good;
        if (c.resize) {
            bad.resize(c.at);
        } else {
            bad[c.at] = c.byte;
        }
        EXPECT_EQ(target.setChunk(bad.data(), static_cast<VstInt32>(bad.size()), c.preset), 0);
        EXPECT_EQ(target.getProgram(), 4);
        EXPECT_EQ(target.getParameter(kGain), 0.9f);
    }
    std::vector<unsigned char> notANumber = good;
    std::memcpy(&notANumber[DescribedEffect::kChunkHeader + kVstMaxProgNameLen + 4 * kGain], &nan,
                4);
    EXPECT_EQ(target.setChunk(notANumber.data(), size, false), 0);
    EXPECT_EQ(target.setChunk(nullptr, size, false), 0);
    EXPECT_EQ(target.setChunk(const_cast<unsigned char*>(good.data()), -5, false), 0);
    EXPECT_EQ(target.getParameter(kGain), 0.9f);
}

// Stepped parameters as menus and switches, continuous ones with steps in their units.
TEST_F(Curves, PropertiesTellHostsHowToShowEachParameter) {
    struct Case {
        int index;
        VstInt32 flags;
        VstInt32 maxInteger;
    };
    const VstInt32 menu =
        kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep | kVstParameterUsesFloatStep;
    const VstInt32 continuous = kVstParameterUsesFloatStep | kVstParameterCanRamp;
    const Case cases[] = {
        {kCurve, menu, 20},
        {kTurnover, continuous, 0},
        {kRolloff, continuous, 0},
        {kShelf, continuous, 0},
        {kLowCut, continuous, 0},
        {kTransfer, menu | kVstParameterIsSwitch, 1},
        {kMode, menu | kVstParameterIsSwitch, 1},
        {kGain, continuous, 0},
        {kChannels, menu, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        VstParameterProperties p;
        std::memset(&p, 0x5A, sizeof p);
        ASSERT_TRUE(effect.getParameterProperties(c.index, &p));
        EXPECT_EQ(p.flags, c.flags);
        EXPECT_EQ(p.maxInteger, c.maxInteger);
        EXPECT_GT(p.stepFloat, 0.0f);
        EXPECT_LE(p.smallStepFloat, p.stepFloat);
        EXPECT_GE(p.largeStepFloat, p.stepFloat);
        char name[kVstMaxParamStrLen + 1] = {};
        effect.getParameterName(c.index, name);
        EXPECT_STREQ(p.label, name);
        // The short label ends within its own 8 bytes, and starts as the name does.
        const char* end = static_cast<const char*>(std::memchr(p.shortLabel, '\0', 8));
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(std::string(name).rfind(std::string(p.shortLabel, 3), 0), 0u);
    }
    // A step of the gain is half a decibel.
    VstParameterProperties gain{};
    effect.getParameterProperties(kGain, &gain);
    EXPECT_FLOAT_EQ(gain.stepFloat * 40.0f, 0.5f);
    VstParameterProperties none{};
    EXPECT_FALSE(effect.getParameterProperties(kNumParams, &none));
    EXPECT_FALSE(effect.getParameterProperties(0, nullptr));
}

// The tail: the 1 Hz shelf of a curve without one is the slowest part of any curve; a higher rate
// needs about as many seconds (the rest of the response, and so its peak, changes a little with
// the rate). That the response really has fallen by 120 dB is checked through the built library.
TEST_F(Curves, TailSizeFollowsTheSlowestPart) {
    effect.setSampleRate(48000.0f);
    const VstInt32 riaa = effect.getGetTailSize();
    effect.setProgram(2); // European 78: no shelf
    const VstInt32 european = effect.getGetTailSize();
    effect.setProgram(1); // Flat: nothing to decay
    EXPECT_EQ(effect.getGetTailSize(), 1);
    EXPECT_GT(riaa, 0);
    EXPECT_GT(european, 10 * riaa);
    // At most the time e^(-2 pi f t) takes to fall 120 dB at 1 Hz, ln(10^6) / (2 pi) s: 2.2 s.
    EXPECT_LT(european / 48000.0, std::log(1e6) / (2.0 * kPi));
    EXPECT_GT(european / 48000.0, 1.0);
    effect.setProgram(2);
    effect.setSampleRate(96000.0f);
    EXPECT_NEAR(effect.getGetTailSize(), 2.0 * european, 0.2 * european);
}
