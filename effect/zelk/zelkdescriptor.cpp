/*
 * Describes the Zelk effect to the host framework: two parameters with their text writers, one
 * default program, a factory that makes the PhonoEqualizer core, and a reference curve to compare
 * against. The rules at the end turn parameter positions into settings, and both the core and the
 * host display use them. The core's change reads gain and mode through settingsAt, and gainValue
 * shows the host the same single-precision decibels that the core computes. A mode position of 0.5
 * or more means inverse, both in settingsAt and in writeMode.
 */
#include "zelkdescriptor.h"

#include "phonoequalizer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace zelk {

namespace {

constexpr const char* kModeNames[2] = {"regular", "inverse"};

// The "%g" text of the decibel value; where that exceeds the text's length, the same value with
// fewer significant digits.
void writeGain(double decibels, char* text) noexcept {
    char formatted[32];
    int length = 0;
    // Tries six significant digits first, then fewer, and keeps the first text that fits
    // fx::kTextLength. If no digit count fits, the clamp cuts the one-digit text to the length
    // limit. If snprintf fails, the text is left empty.
    for (int digits = 6; digits >= 1; --digits) {
        length = std::snprintf(formatted, sizeof formatted, "%.*g", digits, decibels);
        if (length >= 0 && length <= fx::kTextLength) {
            break;
        }
    }
    const auto count = static_cast<std::size_t>(std::clamp(length, 0, fx::kTextLength));
    std::memcpy(text, formatted, count);
    text[count] = '\0';
}

void writeMode(double mode, char* text) noexcept {
    fx::writeText(text, kModeNames[mode >= 0.5 ? 1 : 0]);
}

double gainValue(float position) noexcept {
    return static_cast<double>(decibelsAt(position));
}

// Symbols, names and ranges stay as released: hosts save settings by them.
constexpr fx::Parameter kParameters[kNumParams] = {
    fx::linear("gain", "Gain", fx::Unit::decibels, -20.0, 20.0)
        .steps(0.5, 0.1, 3.0)
        .texts(writeGain)
        .valuedBy(gainValue)
        .continuing(),
    fx::toggle("mode", "Mode", kModeNames).labelled("Zelk").texts(writeMode),
};

constexpr double kDefaults[kNumParams] = {0.0, 0.0}; // 0 dB, regular
const fx::Program kPrograms[] = {{"Default", kDefaults}};

fx::Core* create() noexcept {
    // The nothrow form returns null when allocation fails instead of throwing, so create can stay
    // noexcept.
    return new (std::nothrow) PhonoEqualizer();
}

// The RIAA curve, for playback or for recording.
bool referenceCurve(const float* positions, fx::ReferenceCurve& curve) noexcept {
    const bool recording = settingsAt(positions).inverse;
    const double zero = cornerOf(318e-6);
    const double poles[2] = {cornerOf(3180e-6), cornerOf(75e-6)};
    curve = fx::ReferenceCurve();
    std::snprintf(curve.title, sizeof curve.title, "RIAA %s curve",
                  recording ? "recording" : "playback");
    curve.recording = recording;
    AnalogCurve& network = curve.network;
    // In recording mode the playback network is turned upside down: the 318 us zero becomes the
    // only pole, and the two playback poles become zeros. That is why the counts and the target
    // arrays are swapped.
    network.zeroCount = recording ? 2 : 1;
    network.poleCount = recording ? 1 : 2;
    double* zeros = recording ? network.poles : network.zeros;
    double* playbackPoles = recording ? network.zeros : network.poles;
    zeros[0] = zero;
    playbackPoles[0] = poles[0];
    playbackPoles[1] = poles[1];
    return true;
}

} // namespace

const fx::Descriptor kDescriptor =
    fx::describe("Zelk", "zelk", fx::fourCharacterCode('Z', 'k', 'q', 'h'), fx::Category::equalizer)
        .describedAs("A stereo phonograph-record equalizer: mode \"regular\" applies the standard "
                     "playback curve (3180, 318 and 75 us), mode \"inverse\" the matching "
                     "recording curve, after a gain of -20 dB to +20 dB.")
        .supporting(fx::Support::basic)
        .withParameters(kParameters)
        .withPrograms(kPrograms)
        .madeBy(create)
        .comparedWith(referenceCurve);

float decibelsAt(float position) noexcept {
    return position * 40.0f - 20.0f;
}

double wideDecibelsAt(float position) noexcept {
    return static_cast<double>(position) * 40.0 - 20.0;
}

Settings settingsAt(const float* positions) noexcept {
    // The positions array must hold at least kNumParams values, indexed by the Parameter enum.
    return {positions[kGain], positions[kMode] >= 0.5f};
}

} // namespace zelk
