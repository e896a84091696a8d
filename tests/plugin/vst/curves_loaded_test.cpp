// ZelkCurves driven through the record of the built plug-in, as a host drives it: its curves at
// every rate measured from its impulse response, its programs and their saving and restoring,
// what it reads from a user's text, the properties it tells a host, the re-equalization of a
// capture made through a phono stage, the channel choices, and changes while audio plays.
#include "analogcurve.h"
#include "clickcheck.h"
#include "curvecheck.h"
#include "loadedplugin.h"
#include "plugininstance.h"
#include "recordcurves.h"
#include "recordinghost.h"
#include "testsignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using testing_support::AnalogSetting;

namespace {

constexpr double kPi = 3.14159265358979323846;

using namespace curves; // the parameters' numbers
constexpr VstInt32 kParams = kNumParams;
constexpr VstInt32 kPrograms = 20;

// The levels in dB of the response h at `frequencies`, by Goertzel's recursion, all frequencies
// side by side.
std::vector<double> levelsDb(const std::vector<double>& h, const std::vector<double>& frequencies,
                             double rate) {
    const std::size_t count = frequencies.size();
    std::vector<double> c(count), s1(count, 0.0), s2(count, 0.0);
    for (std::size_t k = 0; k < count; ++k) {
        c[k] = 2.0 * std::cos(2.0 * kPi * frequencies[k] / rate);
    }
    for (double x : h) {
        for (std::size_t k = 0; k < count; ++k) {
            const double s = x + c[k] * s1[k] - s2[k];
            s2[k] = s1[k];
            s1[k] = s;
        }
    }
    std::vector<double> levels(count);
    for (std::size_t k = 0; k < count; ++k) {
        const double power = s1[k] * s1[k] + s2[k] * s2[k] - c[k] * s1[k] * s2[k];
        levels[k] = 10.0 * std::log10(power);
    }
    return levels;
}

class LoadedCurves : public testing::Test {
protected:
    void SetUp() override { curves = open(); }

    std::unique_ptr<host::PluginInstance> open() {
        AEffect* effect = recorder.create(testing_support::curvesEntry());
        EXPECT_NE(effect, nullptr);
        auto instance = std::make_unique<host::PluginInstance>(effect);
        instance->dispatch(effOpen);
        return instance;
    }

    static bool setText(host::PluginInstance& effect, VstInt32 index, const std::string& text) {
        return effect.dispatch(effString2Parameter, index, 0, const_cast<char*>(text.c_str())) == 1;
    }

    // The impulse response of the left channel at `rate`: at least twice as long as the effect
    // says its tail is, and on until it has fallen 260 dB below its peak, so that what is cut off
    // counts for nothing even at the lowest frequencies (a slow part 120 dB down still carries
    // weight there).
    static std::vector<double> impulse(host::PluginInstance& effect, double rate) {
        effect.setSampleRate(static_cast<float>(rate));
        effect.resume();
        const auto tail = static_cast<std::size_t>(effect.dispatch(effGetTailSize));
        EXPECT_GT(tail, 0u);
        constexpr std::size_t kBlock = 4096;
        std::vector<double> left, right(kBlock);
        double peak = 0.0;
        for (std::size_t start = 0; start < static_cast<std::size_t>(20.0 * rate);
             start += kBlock) {
            left.resize(start + kBlock, 0.0);
            std::fill(right.begin(), right.end(), 0.0);
            if (start == 0) {
                left[0] = right[0] = 1.0;
            }
            double* channels[] = {left.data() + start, right.data()};
            effect.processDoubleReplacing(channels, channels, static_cast<VstInt32>(kBlock));
            double largest = 0.0;
            for (std::size_t n = start; n < start + kBlock; ++n) {
                largest = std::fmax(largest, std::fabs(left[n]));
            }
            peak = std::fmax(peak, largest);
            if (start >= 2 * tail && largest < 1e-13 * peak) {
                break;
            }
        }
        return left;
    }

    // The largest deviation of the effect's response at `rate` from the network `a`, both
    // relative to 1 kHz.
    static double deviationDb(host::PluginInstance& effect, const AnalogSetting& a, double rate) {
        std::vector<double> frequencies = testing_support::curvesBand(rate, 24);
        frequencies.push_back(1000.0);
        const std::vector<double> levels = levelsDb(impulse(effect, rate), frequencies, rate);
        double worst = 0.0;
        for (std::size_t k = 0; k + 1 < frequencies.size(); ++k) {
            worst = std::fmax(worst, std::fabs(levels[k] - levels.back() -
                                               testing_support::analogDb(a, frequencies[k])));
        }
        return worst;
    }

    static std::vector<double> process(host::PluginInstance& effect,
                                       const std::vector<double>& left,
                                       const std::vector<double>& right, int block = 512) {
        std::vector<double> outLeft(left.size()), outRight(left.size());
        for (std::size_t start = 0; start < left.size(); start += static_cast<std::size_t>(block)) {
            const auto frames = static_cast<int>(std::min<std::size_t>(block, left.size() - start));
            double* in[] = {const_cast<double*>(left.data()) + start,
                            const_cast<double*>(right.data()) + start};
            double* out[] = {outLeft.data() + start, outRight.data() + start};
            effect.processDoubleReplacing(in, out, frames);
        }
        outLeft.insert(outLeft.end(), outRight.begin(), outRight.end());
        return outLeft;
    }

    host::RecordingHost recorder;
    std::unique_ptr<host::PluginInstance> curves;
};

} // namespace

TEST_F(LoadedCurves, RecordDescribesAStereoEffectWithAProgramPerCurve) {
    const AEffect* record = curves->effect();
    EXPECT_EQ(record->numPrograms, kPrograms);
    EXPECT_EQ(record->numParams, kParams);
    EXPECT_EQ(record->numInputs, 2);
    EXPECT_EQ(record->numOutputs, 2);
    EXPECT_EQ(record->flags, 0x1030); // replacing, program chunks, double replacing
    EXPECT_EQ(record->uniqueID, fourCharCode('Z', 'k', 'C', 'v'));
    EXPECT_EQ(curves->text(effGetEffectName), "ZelkCurves");
    EXPECT_EQ(curves->text(effGetProductString).rfind("ZelkCurves v", 0), 0u);
    const char* names[kParams] = {"Curve",    "Turnover", "Rolloff", "Shelf",   "Low cut",
                                  "Transfer", "Mode",     "Gain",    "Channels"};
    for (VstInt32 i = 0; i < kParams; ++i) {
        EXPECT_EQ(curves->text(effGetParamName, i), names[i]);
    }
}

// The rates of the accuracy table: every rate of kCurvesRates, or those that ZELK_ACCURACY_RATES
// lists (separated by commas), as the sanitizer presets do, whose unoptimised builds would take
// minutes over the long impulse responses at the highest rates.
namespace {

std::vector<double> accuracyRates() {
    const char* list = std::getenv("ZELK_ACCURACY_RATES");
    if (list == nullptr || *list == '\0') {
        return std::vector<double>(std::begin(testing_support::kCurvesRates),
                                   std::end(testing_support::kCurvesRates));
    }
    std::vector<double> rates;
    for (const char* p = list; *p != '\0';) {
        char* end = nullptr;
        const double rate = std::strtod(p, &end);
        if (end == p) {
            break;
        }
        rates.push_back(rate);
        p = *end == ',' ? end + 1 : end;
    }
    return rates;
}

} // namespace

// The accuracy table: every named curve at every rate from 8 kHz to 768 kHz, measured from the
// impulse response that comes out of the record, against the analog network: within 0.05 dB
// from 32 kHz up and 0.1 dB below, relative to 1 kHz. Prints the worst deviation per rate.
TEST_F(LoadedCurves, EveryNamedCurveAtEveryRate) {
    for (double rate : accuracyRates()) {
        double worst = 0.0;
        for (VstInt32 program = 0; program < kPrograms; ++program) {
            curves->dispatch(effSetProgram, 0, program);
            const double deviation =
                deviationDb(*curves, testing_support::kNamedSettings[program], rate);
            worst = std::fmax(worst, deviation);
            EXPECT_LE(deviation, testing_support::curvesGoalDb(rate))
                << curves->text(effGetProgramName) << " at " << rate;
        }
        std::printf("%8.0f Hz: worst %.4f dB over the named curves\n", rate, worst);
    }
}

// The custom grid, set by text as a user would, with Transfer both ways and in both modes, at
// rates from the bottom of the range to the top.
TEST_F(LoadedCurves, CustomSettingsInBothModesAndTransfers) {
    struct Custom {
        const char* turnover;
        const char* rolloff;
        const char* shelf;
        const char* lowCut;
    };
    const Custom grid[] = {
        {"100", "24", "10", "off"},  {"1600", "0.5", "off", "100"}, {"250", "off", "250", "5"},
        {"off", "24", "off", "off"}, {"640", "13.7", "40", "20"},
    };
    for (double rate : {8000.0, 32000.0, 44100.0, 96000.0, 768000.0}) {
        if (std::getenv("ZELK_ACCURACY_RATES") != nullptr && rate > 100000.0) {
            continue; // see accuracyRates()
        }
        for (const Custom& c : grid) {
            for (int variant = 0; variant < 4; ++variant) {
                ASSERT_TRUE(setText(*curves, kCurve, "Custom"));
                ASSERT_TRUE(setText(*curves, kTurnover, c.turnover));
                ASSERT_TRUE(setText(*curves, kRolloff, c.rolloff));
                ASSERT_TRUE(setText(*curves, kShelf, c.shelf));
                ASSERT_TRUE(setText(*curves, kLowCut, c.lowCut));
                ASSERT_TRUE(setText(*curves, kTransfer, (variant & 1) ? "RIAA" : "flat"));
                ASSERT_TRUE(setText(*curves, kMode, (variant & 2) ? "recording" : "playback"));
                AnalogSetting a;
                const std::string off = "off";
                a.turnoverUs = c.turnover == off
                                   ? 0.0
                                   : testing_support::timeConstantUsOf(std::atof(c.turnover));
                a.rolloffUs =
                    c.rolloff == off ? 0.0 : testing_support::rolloffUsOfDb(std::atof(c.rolloff));
                a.shelfUs =
                    c.shelf == off ? 0.0 : testing_support::timeConstantUsOf(std::atof(c.shelf));
                a.lowCut = c.lowCut == off ? 0.0 : std::atof(c.lowCut);
                a.riaaTransfer = (variant & 1) != 0;
                a.recording = (variant & 2) != 0;
                EXPECT_LE(deviationDb(*curves, a, rate), testing_support::curvesGoalDb(rate))
                    << c.turnover << "/" << c.rolloff << "/" << c.shelf << "/" << c.lowCut
                    << ", variant " << variant << " at " << rate;
            }
        }
    }
}

// Through the record a host saves the state as a chunk or parameter by parameter: both bring
// back the current program and every program's values and name exactly, and the restored
// instance sounds the same to the bit.
TEST_F(LoadedCurves, SavedStateComesBackExactly) {
    // A session: a user's changes in three programs, one renamed, then another one current.
    curves->dispatch(effSetProgram, 0, 7);
    ASSERT_TRUE(setText(*curves, kTurnover, "420"));
    ASSERT_TRUE(setText(*curves, kLowCut, "15"));
    curves->dispatch(effSetProgram, 0, 13);
    ASSERT_TRUE(setText(*curves, kTransfer, "RIAA"));
    ASSERT_TRUE(setText(*curves, kGain, "-4.5"));
    curves->dispatch(effSetProgramName, 0, 0, const_cast<char*>("Side B, take 3"));
    curves->dispatch(effSetProgram, 0, 2);
    ASSERT_TRUE(setText(*curves, kChannels, "mono"));
    curves->dispatch(effSetProgram, 0, 13);

    const auto stateOf = [](host::PluginInstance& effect) {
        std::vector<std::string> state;
        state.push_back(std::to_string(effect.dispatch(effGetProgram)));
        for (VstInt32 p = 0; p < kPrograms; ++p) {
            std::vector<char> name(kVstMaxProgNameLen + 1, '\0');
            effect.dispatch(effGetProgramNameIndexed, p, -1, name.data());
            state.emplace_back(name.data());
        }
        const VstIntPtr current = effect.dispatch(effGetProgram);
        for (VstInt32 p = 0; p < kPrograms; ++p) {
            effect.dispatch(effSetProgram, 0, p);
            for (VstInt32 i = 0; i < kParams; ++i) {
                const float v = effect.getParameter(i);
                state.push_back(std::to_string(testing_support::bitsOf(v)));
            }
        }
        effect.dispatch(effSetProgram, 0, current);
        return state;
    };
    const std::vector<std::string> saved = stateOf(*curves);
    const std::vector<double> left = testing_support::noise(1, 20000);
    const std::vector<double> right = testing_support::noise(2, 20000);
    curves->setSampleRate(44100.0f);
    curves->resume();
    const std::vector<double> sound = process(*curves, left, right);

    // As a chunk.
    void* data = nullptr;
    const auto size = static_cast<VstInt32>(curves->dispatch(effGetChunk, 0, 0, &data));
    ASSERT_GT(size, 0);
    const std::vector<unsigned char> chunk(static_cast<unsigned char*>(data),
                                           static_cast<unsigned char*>(data) + size);
    auto fromChunk = open();
    ASSERT_EQ(fromChunk->dispatch(effSetChunk, 0, size, const_cast<unsigned char*>(chunk.data())),
              1);
    EXPECT_EQ(stateOf(*fromChunk), saved);
    fromChunk->setSampleRate(44100.0f);
    fromChunk->resume();
    EXPECT_EQ(process(*fromChunk, left, right), sound);

    // Parameter by parameter, as hosts do that use no chunks: each program's values and name,
    // the current program last.
    auto fromParameters = open();
    const VstIntPtr current = curves->dispatch(effGetProgram);
    for (VstInt32 p = 0; p < kPrograms; ++p) {
        curves->dispatch(effSetProgram, 0, p);
        fromParameters->dispatch(effSetProgram, 0, p);
        for (VstInt32 i = 0; i < kParams; ++i) {
            fromParameters->setParameter(i, curves->getParameter(i));
        }
        const std::string name = curves->text(effGetProgramName);
        fromParameters->dispatch(effSetProgramName, 0, 0, const_cast<char*>(name.c_str()));
    }
    curves->dispatch(effSetProgram, 0, current);
    fromParameters->dispatch(effSetProgram, 0, current);
    EXPECT_EQ(stateOf(*fromParameters), saved);
    fromParameters->setSampleRate(44100.0f);
    fromParameters->resume();
    EXPECT_EQ(process(*fromParameters, left, right), sound);
}

// Every parameter takes the text a user types, through the host's opcode, and shows it back.
TEST_F(LoadedCurves, EveryParameterTakesText) {
    struct Case {
        VstInt32 index;
        const char* text;
        const char* shows;
    };
    const Case cases[] = {
        {kCurve, "AES 1951", "AES 1951"},    {kTurnover, "500 Hz", "500.0"},
        {kRolloff, "-16", "-16.0"},          {kShelf, "off", "off"},
        {kLowCut, "7950 us", "20.0"},        {kTransfer, "RIAA", "RIAA"},
        {kMode, "recording", "record"},      {kGain, "-6 dB", "-6.0"},
        {kChannels, "vertical", "vertical"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(setText(*curves, c.index, c.text));
        EXPECT_EQ(curves->text(effGetParamDisplay, c.index), c.shows);
    }
    EXPECT_FALSE(setText(*curves, kTurnover, "far too low"));
    EXPECT_EQ(curves->text(effGetParamDisplay, kTurnover), "500.0");
    // Asked without a text, whether it takes texts at all.
    EXPECT_EQ(curves->dispatch(effString2Parameter, kGain, 0, nullptr), 1);
}

TEST_F(LoadedCurves, PropertiesThroughTheRecord) {
    VstParameterProperties p{};
    ASSERT_EQ(curves->dispatch(effGetParameterProperties, kCurve, 0, &p), 1);
    EXPECT_NE(p.flags & kVstParameterUsesIntegerMinMax, 0);
    EXPECT_EQ(p.minInteger, 0);
    EXPECT_EQ(p.maxInteger, 20);
    VstParameterProperties mode{};
    ASSERT_EQ(curves->dispatch(effGetParameterProperties, kMode, 0, &mode), 1);
    EXPECT_NE(mode.flags & kVstParameterIsSwitch, 0);
    VstParameterProperties turnover{};
    ASSERT_EQ(curves->dispatch(effGetParameterProperties, kTurnover, 0, &turnover), 1);
    EXPECT_NE(turnover.flags & kVstParameterUsesFloatStep, 0);
    EXPECT_EQ(turnover.flags & kVstParameterUsesIntegerMinMax, 0);
    EXPECT_EQ(curves->dispatch(effGetParameterProperties, kParams, 0, &p), 0);
}

// A capture made through an ordinary phono stage (the RIAA playback curve), re-equalized with
// Transfer "RIAA", comes out as the flat capture with the curve applied: within 0.01 dB.
TEST_F(LoadedCurves, TransferUndoesThePhonoStage) {
    auto stage = open();
    for (double rate : {44100.0, 96000.0}) {
        for (VstInt32 program : {0, 2, 7, 9, 13, 15}) {
            curves->dispatch(effSetProgram, 0, program);
            ASSERT_TRUE(setText(*curves, kTransfer, "flat"));
            const std::vector<double> direct = impulse(*curves, rate);
            stage->dispatch(effSetProgram, 0, 0); // RIAA playback: the phono stage
            std::vector<double> captured = impulse(*stage, rate);
            captured.resize(captured.size() + direct.size(), 0.0); // room for the curve's tail
            ASSERT_TRUE(setText(*curves, kTransfer, "RIAA"));
            curves->resume();
            const std::vector<double> reequalized = process(*curves, captured, captured, 4096);

            std::vector<double> frequencies = testing_support::curvesBand(rate, 24);
            frequencies.push_back(1000.0);
            const std::vector<double> a = levelsDb(
                std::vector<double>(reequalized.begin(), reequalized.begin() + captured.size()),
                frequencies, rate);
            const std::vector<double> b = levelsDb(direct, frequencies, rate);
            for (std::size_t k = 0; k + 1 < frequencies.size(); ++k) {
                EXPECT_NEAR(a[k] - a.back(), b[k] - b.back(), 0.01)
                    << "program " << program << " at " << frequencies[k] << " Hz, " << rate;
            }
        }
    }
}

// Each channel choice is the stereo curve on a mix of the inputs, to the bit: (L+R)/2 on both
// for mono, one side on both, (L-R)/2 on both for the vertical component.
TEST_F(LoadedCurves, ChannelsMixTheInputsBeforeTheCurve) {
    const std::vector<double> left = testing_support::noise(3, 6000);
    const std::vector<double> right = testing_support::noise(4, 6000);
    struct Case {
        const char* name;
        double l, r; // the mix of each output's input
    };
    const Case cases[] = {
        {"mono", 0.5, 0.5}, {"left", 1.0, 0.0}, {"right", 0.0, 1.0}, {"vertical", 0.5, -0.5}};
    auto stereo = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setText(*curves, kChannels, c.name));
        curves->resume();
        const std::vector<double> mixed = process(*curves, left, right);
        std::vector<double> mix(left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            mix[i] = c.l * left[i] + c.r * right[i];
        }
        stereo->resume();
        const std::vector<double> expected = process(*stereo, mix, mix);
        EXPECT_EQ(mixed, expected);
    }
    // The same signal on both sides has no vertical component.
    ASSERT_TRUE(setText(*curves, kChannels, "vertical"));
    curves->resume();
    for (double v : process(*curves, left, left)) {
        ASSERT_EQ(v, 0.0);
    }
}

// The click test: a -20 dBFS 1 kHz sine, the program switched every 100 ms, from each program to
// each other once: after every switch the output's energy above 8 kHz stays below
// kClickLimitDbfs in every 5 ms. Prints the loudest switch and the average.
TEST_F(LoadedCurves, ProgramChangesWhilePlayingAreClickFree) {
    std::vector<std::string> names;
    for (VstInt32 p = 0; p < kPrograms; ++p) {
        std::vector<char> name(kVstMaxProgNameLen + 1, '\0');
        curves->dispatch(effGetProgramNameIndexed, p, -1, name.data());
        names.emplace_back(name.data());
    }
    for (double rate : {44100.0, 96000.0}) {
        curves->dispatch(effSetProgram, 0, 0);
        curves->setSampleRate(static_cast<float>(rate));
        curves->resume();
        const testing_support::SwitchClicks clicks = testing_support::measureEverySwitch(
            rate, kPrograms, [this](int p) { curves->dispatch(effSetProgram, 0, p); },
            [this](double* l, double* r, int frames) {
                float left[64], right[64];
                for (int i = 0; i < frames; ++i) {
                    left[i] = static_cast<float>(l[i]);
                    right[i] = static_cast<float>(r[i]);
                }
                float* channels[] = {left, right};
                curves->processReplacing(channels, channels, frames);
                for (int i = 0; i < frames; ++i) {
                    l[i] = left[i];
                    r[i] = right[i];
                }
            });
        const std::string loudest = names[static_cast<std::size_t>(clicks.from)] + " -> " +
                                    names[static_cast<std::size_t>(clicks.to)];
        std::printf("%6.0f Hz: energy above 8 kHz over every switch between two programs: loudest "
                    "5 ms %.1f dBFS (%s), on average %.1f dBFS\n",
                    rate, clicks.worstWindowDbfs, loudest.c_str(), clicks.overallDbfs);
        EXPECT_EQ(clicks.pairs, kPrograms * (kPrograms - 1)) << rate;
        EXPECT_LT(clicks.worstWindowDbfs, testing_support::kClickLimitDbfs)
            << loudest << " at " << rate;
    }
}

// The tail size the effect reports covers its impulse response: beyond it, nothing reaches
// 120 dB below the peak.
TEST_F(LoadedCurves, TailSizeCoversTheImpulseResponse) {
    for (VstInt32 program : {0, 2, 13}) {
        curves->dispatch(effSetProgram, 0, program);
        const std::vector<double> h = impulse(*curves, 48000.0);
        const auto tail = static_cast<std::size_t>(curves->dispatch(effGetTailSize));
        double peak = 0.0, after = 0.0;
        for (std::size_t n = 0; n < h.size(); ++n) {
            peak = std::fmax(peak, std::fabs(h[n]));
            if (n >= tail) {
                after = std::fmax(after, std::fabs(h[n]));
            }
        }
        EXPECT_LT(after, 1e-6 * peak) << program;
        EXPECT_GE(std::fabs(h[tail - 1]), 0.5e-6 * peak) << program;
    }
}

// How the host cuts the stream into blocks changes nothing, changes on the way included.
TEST_F(LoadedCurves, BlocksDoNotMatter) {
    const std::vector<double> left = testing_support::noise(5, 48000);
    const std::vector<double> right = testing_support::noise(6, 48000);
    const auto run = [&](int block) {
        auto effect = open();
        effect->setSampleRate(48000.0f);
        effect->resume();
        std::vector<double> out;
        // A change every 12000 frames, at a multiple of every block size used.
        for (std::size_t start = 0; start < left.size(); start += 12000) {
            effect->dispatch(effSetProgram, 0, static_cast<VstIntPtr>((start / 12000) * 5 % 20));
            const std::vector<double> l(left.begin() + static_cast<long>(start),
                                        left.begin() + static_cast<long>(start) + 12000);
            const std::vector<double> r(right.begin() + static_cast<long>(start),
                                        right.begin() + static_cast<long>(start) + 12000);
            const std::vector<double> part = process(*effect, l, r, block);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };
    const std::vector<double> whole = run(12000);
    for (int block : {1, 7, 64, 1000}) {
        EXPECT_EQ(run(block), whole) << block;
    }
}
