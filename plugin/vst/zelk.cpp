#include "zelk.h"

#include "coefficients.h"
#include "powerten.h"
#include "ratecurve.h"
#include "textcopy.h"
#include "vendor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr const char* kEffectName = "Zelk";
// The version comes from the build (the project version in CMake).
constexpr const char* kProductString = "Zelk v" ZELK_VERSION_TEXT;

// Writes a fixed text with its terminator.
template <std::size_t N>
void writeText(char* destination, const char (&text)[N]) noexcept {
    std::memcpy(destination, text, N);
}

bool sameRate(float a, float b) noexcept {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) noexcept {
    return new (std::nothrow) Zelk(audioMaster);
}

Zelk::Zelk(audioMasterCallback callback) noexcept
    : AudioEffectX(callback, 1, kNumParams)
    , gain(0.5f)
    , mode(0.0f)
    , filter()
    , factorsFor{std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0}
    , coefficientRate(0.0f)
    , selectedForRate(44100.0f)
    , programName() {
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(fourCharCode('Z', 'k', 'q', 'h'));
    canProcessReplacing(true);
    canDoubleReplacing(true);
    coefficientRate = selectCoefficients(44100.0f);
    copyBounded(programName, "Default", kVstMaxProgNameLen);
}

Zelk::~Zelk() = default;

float Zelk::selectCoefficients(float rate) noexcept {
    clearHistory();
    // A rate of its own in the table, else a set derived for the rate; a rate that is not
    // positive, not finite or too high for a derived set keeps the 44.1 kHz set.
    CoefficientSet set = kCoefficientSets[0];
    bool listed = false;
    for (const CoefficientSet& candidate : kCoefficientSets) {
        if (candidate.rate == rate) {
            set = candidate;
            listed = true;
        }
    }
    if (!listed && hasDerivedSet(rate)) {
        set = deriveCoefficientSet(rate);
    }
    filter.denominator[0] = 1.0;
    filter.denominator[1] = set.a1;
    filter.denominator[2] = set.a2;
    filter.numerator[0] = 1.0;
    filter.numerator[1] = set.b1;
    filter.numerator[2] = set.b2;
    return set.rate;
}

void Zelk::clearHistory() noexcept {
    filter.clear();
}

void Zelk::resume() noexcept {
    clearHistory();
    AudioEffectX::resume();
}

void Zelk::followSampleRate() noexcept {
    // Only a change reselects (and derives, for a rate without a fixed set), so the state runs
    // on from block to block at any rate.
    const float rate = getSampleRate();
    if (!sameRate(rate, selectedForRate)) {
        coefficientRate = selectCoefficients(rate);
        selectedForRate = rate;
    }
}

void Zelk::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) noexcept {
    processBlock(inputs, outputs, sampleFrames,
                 gainFactors(gain.load(std::memory_order_relaxed)).single);
}

void Zelk::processDoubleReplacing(double** inputs, double** outputs,
                                  VstInt32 sampleFrames) noexcept {
    processBlock(inputs, outputs, sampleFrames,
                 gainFactors(gain.load(std::memory_order_relaxed)).wide);
}

const Zelk::GainFactors& Zelk::gainFactors(float value) noexcept {
    // The power of 10 costs as much as a few dozen frames: it is evaluated again only when the
    // gain has changed. Equal values give equal factors (+0 and -0 give the same as well).
    if (__builtin_expect(!(value == factorsFor.gain), 0)) {
        computeGainFactors(value);
    }
    return factorsFor;
}

// e = gain * 40 - 20 dB and g = 10^(e * 0.05): in the single path the product and the difference
// are rounded to single and so is g, in the double path all is double.
void Zelk::computeGainFactors(float value) noexcept {
    const float decibels = value * 40.0f - 20.0f;
    factorsFor.single = static_cast<float>(tenToThe(static_cast<double>(decibels) * 0.05));
    const double wideDecibels = static_cast<double>(value) * 40.0 - 20.0;
    factorsFor.wide = tenToThe(wideDecibels * 0.05);
    factorsFor.gain = value;
}

template <typename Sample>
void Zelk::processBlock(Sample** inputs, Sample** outputs, VstInt32 sampleFrames,
                        Sample g) noexcept {
    followSampleRate();
    if (sampleFrames <= 0) {
        return;
    }
    // The mode holds for the whole block; each mode has a loop of its own.
    if (mode.load(std::memory_order_relaxed) < 0.5f) {
        filter.run<false>(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames, g,
                          kRegularScale);
    } else {
        filter.run<true>(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames, g,
                         kInverseScale);
    }
}

// Parameters, names and texts.

void Zelk::setParameter(VstInt32 index, float value) noexcept {
    switch (index) {
    case kGain:
        if (std::isfinite(value)) { // a non-finite gain would silence the effect into NaN
            gain.store(value, std::memory_order_relaxed);
        }
        break;
    case kMode:
        // A threshold, not a toggle: hosts draw the mode as a slider and automate it with any
        // value in between. A NaN leaves the mode as it is.
        if (value < 0.5f) {
            mode.store(0.0f, std::memory_order_relaxed);
        } else if (value >= 0.5f) {
            mode.store(1.0f, std::memory_order_relaxed);
        }
        break;
    default:
        break;
    }
}

float Zelk::getParameter(VstInt32 index) noexcept {
    switch (index) {
    case kGain:
        return gain.load(std::memory_order_relaxed);
    case kMode:
        return mode.load(std::memory_order_relaxed);
    default:
        return 0.0f;
    }
}

void Zelk::setProgramName(const char* name) noexcept {
    copyBounded(programName, name, kVstMaxProgNameLen);
}

void Zelk::getProgramName(char* name) noexcept {
    copyBounded(name, programName, kVstMaxProgNameLen);
}

void Zelk::getParameterLabel(VstInt32 index, char* label) noexcept {
    if (index == kGain) {
        writeText(label, "dB");
    } else if (index == kMode) {
        writeText(label, "Zelk");
    }
}

void Zelk::getParameterDisplay(VstInt32 index, char* text) noexcept {
    if (index == kGain) {
        // The "%g" text of the decibel value; where that exceeds the host's 8 characters, the
        // same value with fewer significant digits.
        const float decibels = gain.load(std::memory_order_relaxed) * 40.0f - 20.0f;
        char formatted[32];
        int length = 0;
        for (int digits = 6; digits >= 1; --digits) {
            length = std::snprintf(formatted, sizeof formatted, "%.*g", digits,
                                   static_cast<double>(decibels));
            if (length >= 0 && length <= kVstMaxParamStrLen) {
                break;
            }
        }
        const auto count =
            static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(kVstMaxParamStrLen)));
        std::memcpy(text, formatted, count);
        text[count] = '\0';
    } else if (index == kMode) {
        if (mode.load(std::memory_order_relaxed) < 0.5f) {
            writeText(text, "regular");
        } else {
            writeText(text, "inverse");
        }
    }
}

void Zelk::getParameterName(VstInt32 index, char* text) noexcept {
    if (index == kGain) {
        writeText(text, "Gain");
    } else if (index == kMode) {
        writeText(text, "Mode");
    }
}

bool Zelk::getEffectName(char* name) noexcept {
    copyBounded(name, kEffectName, kVstMaxEffectNameLen);
    return true;
}

bool Zelk::getVendorString(char* text) noexcept {
    copyBounded(text, kVendorString, kVstMaxVendorStrLen);
    return true;
}

bool Zelk::getProductString(char* text) noexcept {
    copyBounded(text, kProductString, kVstMaxProductStrLen);
    return true;
}

VstInt32 Zelk::getVendorVersion() noexcept {
    return kVendorVersion;
}
