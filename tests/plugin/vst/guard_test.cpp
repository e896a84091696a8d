// Every text the built plug-in writes into a host's buffer stays within the interface's bound:
// each opcode that hands the effect a text buffer, with every parameter index in and out of
// range and with the settings that give the longest texts, and guard bytes after the bound.
#include "loadedplugin.h"
#include "plugininstance.h"
#include "recordinghost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct TextOpcode {
    const char* name;
    VstInt32 opcode;
    int bound; // characters, without the terminator
};

constexpr TextOpcode kTextOpcodes[] = {
    {"effGetProgramName", effGetProgramName, kVstMaxProgNameLen},
    {"effGetParamLabel", effGetParamLabel, kVstMaxParamStrLen},
    {"effGetParamDisplay", effGetParamDisplay, kVstMaxParamStrLen},
    {"effGetParamName", effGetParamName, kVstMaxParamStrLen},
    {"effGetProgramNameIndexed", effGetProgramNameIndexed, kVstMaxProgNameLen},
    {"effGetEffectName", effGetEffectName, kVstMaxEffectNameLen},
    {"effGetErrorText", effGetErrorText, 256},
    {"effGetVendorString", effGetVendorString, kVstMaxVendorStrLen},
    {"effGetProductString", effGetProductString, kVstMaxProductStrLen},
    {"effShellGetNextPlugin", effShellGetNextPlugin, kVstMaxProductStrLen},
};

constexpr VstInt32 kIndices[] = {INT_MIN, -2, -1, 0, 1, 2, 3, 64, 1000, INT_MAX};
constexpr int kGuardBytes = 64;

class GuardBytes : public testing::Test {
protected:
    void SetUp() override { open(testing_support::pluginEntry()); }

    void open(host::PluginEntry entry) {
        AEffect* effect = recorder.create(entry);
        ASSERT_NE(effect, nullptr);
        zelk = std::make_unique<host::PluginInstance>(effect);
        zelk->dispatch(effOpen);
    }

    // Calls the opcode twice, on buffers filled with two different bytes, and checks that
    // nothing past bound + 1 bytes changed and that a changed text ends within the bound.
    void expectWithinBound(const TextOpcode& text, VstInt32 index, VstIntPtr value = 0) {
        for (const unsigned char fill : {0x5Au, 0xA5u}) {
            std::vector<unsigned char> buffer(
                static_cast<std::size_t>(text.bound + 1 + kGuardBytes), fill);
            zelk->dispatch(text.opcode, index, value, buffer.data());
            SCOPED_TRACE(testing::Message() << text.name << ", index " << index << ", value "
                                            << value << ", fill " << int(fill));
            for (std::size_t i = static_cast<std::size_t>(text.bound) + 1; i < buffer.size(); ++i) {
                ASSERT_EQ(buffer[i], fill) << "byte " << i << " past the bound written";
            }
            bool changed = false;
            bool terminated = false;
            for (int i = 0; i <= text.bound; ++i) {
                changed = changed || buffer[static_cast<std::size_t>(i)] != fill;
                terminated = terminated || buffer[static_cast<std::size_t>(i)] == 0;
            }
            EXPECT_TRUE(!changed || terminated) << "text without its terminator";
            ++checks;
        }
    }

    void expectEveryTextWithinBound() {
        for (const TextOpcode& text : kTextOpcodes) {
            for (VstInt32 index : kIndices) {
                expectWithinBound(text, index);
            }
        }
        for (VstIntPtr category : {VstIntPtr{-1}, VstIntPtr{0}, VstIntPtr{1}}) {
            expectWithinBound(kTextOpcodes[4], 0, category);
        }
    }

    host::RecordingHost recorder;
    std::unique_ptr<host::PluginInstance> zelk;
    int checks = 0;
};

} // namespace

TEST_F(GuardBytes, EveryTextOpcodeAndIndexAtTheDefaults) {
    expectEveryTextWithinBound();
    EXPECT_EQ(checks, 2 * (10 * 10 + 3));
}

// The program name at and beyond its bound, including a name whose terminator lies far away.
TEST_F(GuardBytes, LongProgramNames) {
    for (std::size_t length : {23u, 24u, 25u, 200u}) {
        std::string name(length, 'n');
        zelk->dispatch(effSetProgramName, 0, 0, name.data());
        expectWithinBound(kTextOpcodes[0], 0);
        EXPECT_EQ(zelk->text(effGetProgramName).size(), std::min<std::size_t>(length, 24));
    }
}

// The gain's display text over the values that give the longest texts: exponent forms, huge
// and tiny values, values next to 0 dB, both signs, out of the parameter's range, plus a spread
// of random values over many magnitudes; the mode's text at its threshold.
TEST_F(GuardBytes, DisplayOfEveryGainAndMode) {
    std::vector<float> gains = {0.0f,        0.5f,         1.0f,       0.123f,       0.49999997f,
                                0.50000006f, 0.4999999f,   0.5000001f, 0.5f + 1e-7f, -1e30f,
                                1e30f,       3.4e38f,      -3.4e38f,   1e-30f,       -1e-30f,
                                1e7f,        -1e7f,        12345.678f, -12345.678f,  0.52499998f,
                                0.0000001f,  -0.00000001f, 2.5e6f,     -2.5e6f,      0.250001f};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-40, 38);
    for (int n = 0; n < 2000; ++n) {
        gains.push_back(mantissa(random) * std::pow(10.0f, static_cast<float>(exponent(random))));
    }
    for (int n = 0; n < 1000; ++n) {
        gains.push_back(0.5f + mantissa(random) * 1e-5f); // exponent form near 0 dB
    }
    for (float gain : gains) {
        zelk->setParameter(0, gain);
        for (VstInt32 index : kIndices) {
            expectWithinBound(kTextOpcodes[2], index);
        }
        if (HasFailure()) {
            FAIL() << "gain " << gain;
        }
    }
    for (float mode : {0.0f, 0.4999999f, 0.5f, 1.0f}) {
        zelk->setParameter(1, mode);
        expectEveryTextWithinBound();
    }
}

// ZelkCurves: every text opcode with every parameter index, with each parameter swept over its
// values (out of range and NaN included), and in every program.
class CurvesGuardBytes : public GuardBytes {
protected:
    void SetUp() override { open(testing_support::curvesEntry()); }
};

TEST_F(CurvesGuardBytes, EveryTextAtEveryValueAndProgram) {
    std::vector<float> values = {-1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f};
    for (int n = 0; n <= 200; ++n) {
        values.push_back(static_cast<float>(n) / 200.0f);
    }
    for (VstInt32 parameter = 0; parameter < 9; ++parameter) {
        for (float value : values) {
            zelk->setParameter(parameter, value);
            for (VstInt32 index = -1; index <= 9; ++index) {
                expectWithinBound(kTextOpcodes[1], index);
                expectWithinBound(kTextOpcodes[2], index);
                expectWithinBound(kTextOpcodes[3], index);
            }
            if (HasFailure()) {
                FAIL() << "parameter " << parameter << " at " << value;
            }
        }
    }
    for (VstIntPtr program = 0; program < 20; ++program) {
        zelk->dispatch(effSetProgram, 0, program);
        expectEveryTextWithinBound();
        for (VstInt32 index = 0; index < 20; ++index) {
            expectWithinBound(kTextOpcodes[4], index, -1);
        }
    }
    for (std::size_t length : {23u, 24u, 25u, 200u}) {
        std::string name(length, 'n');
        zelk->dispatch(effSetProgramName, 0, 0, name.data());
        expectWithinBound(kTextOpcodes[0], 0);
        expectWithinBound(kTextOpcodes[4], static_cast<VstInt32>(zelk->dispatch(effGetProgram)),
                          -1);
    }
}
