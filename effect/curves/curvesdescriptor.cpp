/*
 * Describes the curve equalizer to the plug-in layer: its parameters with their texts, one program
 * per named curve, the factory that makes a CurveEqualizer, and two callbacks. follow keeps the
 * host's turnover, roll-off and shelf positions in line with the chosen curve, and referenceCurve
 * gives a named curve's analog network for comparison. settingsAt, which the equalizer calls,
 * turns positions into values. Whenever the curve is not Custom, it takes the three shape
 * parameters from the named curve instead.
 */
#include "curvesdescriptor.h"

#include "curveequalizer.h"
#include "curvetexts.h"

#include <array>
#include <cstdio>
#include <new>

namespace curves {

namespace {

using fx::Unit;

// A curve's choices are the program names of the named curves, then "Custom".
const std::array<const char*, kNamedCurves + 1> kCurveChoices = [] {
    // Built once at static initialisation: index i holds named curve i, and the last index,
    // kNamedCurves, holds "Custom".
    std::array<const char*, kNamedCurves + 1> names{};
    for (int i = 0; i < kNamedCurves; ++i) {
        names[static_cast<std::size_t>(i)] = kCurveTable[i].name;
    }
    names[kNamedCurves] = "Custom";
    return names;
}();

// Symbols, names and ranges stay as released: hosts save settings by them.
const fx::Parameter kParameters[kNumParams] = {
    fx::choice("curve", "Curve", kCurveChoices.data(), kNamedCurves + 1)
        .texts(writeCurve, readCurve),
    fx::logarithmic("turnover", "Turnover", Unit::hertz, kTurnoverRange[0], kTurnoverRange[1])
        .shortened("Turnovr")
        .offInZone(kOffZone)
        .steps(0.01, 0.001, 0.1)
        .texts(writeFrequency, readTurnover),
    fx::linear("rolloff", "Rolloff", Unit::decibels, 0.0, kMaxRolloffDb)
        .offUnder(kRolloffOffDb)
        .steps(0.5, 0.1, 2.0)
        .texts(writeRolloff, readRolloff),
    fx::logarithmic("shelf", "Shelf", Unit::hertz, kShelfRange[0], kShelfRange[1])
        .offInZone(kOffZone)
        .steps(0.01, 0.001, 0.1)
        .texts(writeFrequency, readShelf),
    fx::logarithmic("lowcut", "Low cut", Unit::hertz, kLowCutRange[0], kLowCutRange[1])
        .offInZone(kOffZone)
        .steps(0.01, 0.001, 0.1)
        .texts(writeFrequency, readLowCut),
    fx::toggle("transfer", "Transfer", kTransferNames)
        .shortened("Transfr")
        .texts(writeTransfer, readTransfer),
    fx::toggle("mode", "Mode", kModeChoices).texts(writeMode, readMode),
    fx::linear("gain", "Gain", Unit::decibels, -kGainRangeDb, kGainRangeDb)
        .steps(0.5, 0.1, 3.0)
        .texts(writeGain, readGain),
    fx::choice("channels", "Channels", kChannelNames, kNumChannelModes)
        .shortened("Channel")
        .texts(writeChannels, readChannels),
};

// One program per named curve, with its turnover, roll-off and shelf, no low cut, Transfer
// "flat", Mode "playback", 0 dB and stereo.
struct NamedPrograms {
    double values[kNamedCurves][kNumParams];
    fx::Program programs[kNamedCurves];
};
const NamedPrograms kNamedPrograms = [] {
    NamedPrograms named{};
    for (int curve = 0; curve < kNamedCurves; ++curve) {
        const NamedValues shape = namedValues(curve);
        double* values = named.values[curve];
        // A program holds values, not positions, so the curve is stored as its index.
        values[kCurve] = curve;
        values[kTurnover] = shape.turnover;
        values[kRolloff] = shape.rolloff;
        values[kShelf] = shape.shelf;
        values[kLowCut] = 0.0;
        values[kTransfer] = 0.0;
        values[kMode] = 0.0;
        values[kGain] = 0.0;
        values[kChannels] = kStereo;
        // Each program takes the name that its curve has in the Curve choices.
        named.programs[curve] = {kCurveTable[curve].name, values};
    }
    return named;
}();

// The value is truncated to an int, which is the index into the curve choices.
int curveAt(float position) noexcept {
    return static_cast<int>(fx::valueAt(kParameters[kCurve], position));
}

// These are the three parameters whose values a named curve overrides.
bool shapes(int index) noexcept {
    return index == kTurnover || index == kRolloff || index == kShelf;
}

fx::Core* create() noexcept {
    // The nothrow form yields null instead of throwing when the allocation fails.
    return new (std::nothrow) CurveEqualizer();
}

// Choosing a named curve sets the turnover, roll-off and shelf that the host shows to the
// curve's; moving one of them away from the curve's, or loading a named curve with one of them
// moved, makes the curve "Custom".
void follow(float* positions, int changed) noexcept {
    const int curve = curveAt(positions[kCurve]);
    if (curve == kCustomCurve) {
        return;
    }
    // Choosing a curve overwrites the three positions with the curve's, whatever they held before.
    if (changed == kCurve) {
        for (const int index : {kTurnover, kRolloff, kShelf}) {
            positions[index] = namedPosition(curve, index);
        }
        return;
    }
    for (const int index : {kTurnover, kRolloff, kShelf}) {
        // Only the parameter that moved is checked, or all three after a load. The positions are
        // compared exactly, so a position earlier set from namedPosition compares equal to it.
        if ((changed == fx::kLoaded || changed == index) &&
            positions[index] != namedPosition(curve, index)) {
            // When several positions differ, each stores the same Custom position, so the repeated
            // store changes nothing.
            positions[kCurve] = fx::positionOf(kParameters[kCurve], kCustomCurve);
        }
    }
}

// A named curve, with its mode and its transfer; a custom curve, a low cut or the vertical
// channel stand for no published curve.
bool referenceCurve(const float* positions, fx::ReferenceCurve& reference) noexcept {
    const Values values = settingsAt(positions);
    const auto curve = static_cast<int>(values[kCurve]);
    // A low cut or the vertical channel changes the output, so it no longer matches the named
    // curve alone.
    if (curve == kCustomCurve || values[kLowCut] > 0.0 ||
        static_cast<int>(values[kChannels]) == kVertical) {
        return false;
    }
    const CurveShape shape = shapeOf(values);
    reference = fx::ReferenceCurve();
    // snprintf cuts the title to fit reference.title. A recording with the transfer gives the
    // curve's name followed by "recording curve, RIAA undone first".
    std::snprintf(reference.title, sizeof reference.title, "%s %s curve%s", kCurveTable[curve].name,
                  shape.recording ? "recording" : "playback",
                  shape.riaaTransfer ? ", RIAA undone first" : "");
    reference.recording = shape.recording;
    reference.network = analogCurve(shape);
    return true;
}

} // namespace

const fx::Descriptor kDescriptor =
    fx::describe("ZelkCurves", "curves", fx::fourCharacterCode('Z', 'k', 'C', 'v'),
                 fx::Category::equalizer)
        .describedAs("A stereo record equalizer with every published playback curve, 78s and "
                     "early LPs included, normalised to 0 dB at 1 kHz at every sample rate. A "
                     "named curve brings its own turnover, roll-off and shelf; for a curve of your "
                     "own, choose Curve \"Custom\". Transfer \"RIAA\" re-equalizes a capture "
                     "made through an ordinary phono stage.")
        .withParameters(kParameters)
        .withPrograms(kNamedPrograms.programs)
        .madeBy(create)
        .following(follow)
        .comparedWith(referenceCurve);

// Any index other than turnover or roll-off gives the shelf.
float namedPosition(int curve, int index) noexcept {
    const NamedValues named = namedValues(curve);
    const double value = index == kTurnover  ? named.turnover
                         : index == kRolloff ? named.rolloff
                                             : named.shelf;
    return fx::positionOf(kParameters[index], value);
}

Values settingsAt(const float* positions) noexcept {
    const int curve = curveAt(positions[kCurve]);
    Values values{};
    for (int i = 0; i < kNumParams; ++i) {
        // For a named curve, the three shape values come from the curve and not from the host's
        // positions. The design therefore follows the curve even before follow has moved those
        // positions.
        const float position =
            curve != kCustomCurve && shapes(i) ? namedPosition(curve, i) : positions[i];
        values[static_cast<std::size_t>(i)] = fx::valueAt(kParameters[i], position);
    }
    return values;
}

} // namespace curves
