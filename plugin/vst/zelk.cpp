/*
 * Builds a fixed stereo effect with one program and two parameters, a gain and a mode. Both are
 * relaxed atomics that host threads write and each audio block reads once. Every block first hands
 * the host's sample rate to the equalizer, then runs it with the gain as inputGain gives it for
 * the block's sample width and with the mode on at 0.5 or above. Resuming clears the equalizer
 * before the base class resumes. Names, labels and value texts come from zelk::kParameters.
 */
#include "zelk.h"

#include "textcopy.h"
#include "vendor.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr const char* kEffectName = "Zelk";
// The version comes from the build (the project version in CMake).
constexpr const char* kProductString = "Zelk v" ZELK_VERSION_TEXT;

// Writes a fixed text with its terminator.
void writeText(char* destination, const char* text) noexcept {
    // Copies the terminator too, so the destination must hold the whole text.
    std::memcpy(destination, text, std::strlen(text) + 1);
}

} // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) noexcept {
    return new (std::nothrow) Zelk(audioMaster);
}

// The gain starts at 0.5, which getParameterDisplay shows as 0 dB, and the mode starts off.
Zelk::Zelk(audioMasterCallback callback) noexcept
    : AudioEffectX(callback, 1, kNumParams)
    , gain(0.5f)
    , mode(0.0f)
    , equalizer()
    , inputGain()
    , programName() {
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(fourCharCode('Z', 'k', 'q', 'h'));
    canProcessReplacing(true);
    canDoubleReplacing(true);
    copyBounded(programName, "Default", kVstMaxProgNameLen);
}

Zelk::~Zelk() = default;

void Zelk::resume() noexcept {
    // Cleared before the base resumes, so the next stream does not begin with the previous one's
    // state.
    equalizer.clear();
    AudioEffectX::resume();
}

void Zelk::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) noexcept {
    processBlock(inputs, outputs, sampleFrames,
                 inputGain.single(gain.load(std::memory_order_relaxed)));
}

void Zelk::processDoubleReplacing(double** inputs, double** outputs,
                                  VstInt32 sampleFrames) noexcept {
    processBlock(inputs, outputs, sampleFrames,
                 inputGain.wide(gain.load(std::memory_order_relaxed)));
}

template <typename Sample>
void Zelk::processBlock(Sample** inputs, Sample** outputs, VstInt32 sampleFrames,
                        Sample g) noexcept {
    // The rate is passed on every block, so a rate set between blocks is taken up before the next
    // block is processed.
    equalizer.followRate(getSampleRate());
    equalizer.process(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames, g,
                      mode.load(std::memory_order_relaxed) >= 0.5f);
}

// Parameters, names and texts.

void Zelk::setParameter(VstInt32 index, float value) noexcept {
    switch (index) {
    case kGain:
        // Any finite value is kept, even one outside 0..1.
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
    if (index == kGain || index == kMode) {
        writeText(label, zelk::kParameters[index].label);
    }
}

void Zelk::getParameterDisplay(VstInt32 index, char* text) noexcept {
    // The gain's decibels as the host's value makes them, in single precision.
    if (index == kGain) {
        // A gain of 0 shows as -20 dB, 0.5 as 0 dB and 0.75 as 10 dB; the computation stays in
        // float so the text matches the value the host holds.
        const float decibels = gain.load(std::memory_order_relaxed) * 40.0f - 20.0f;
        zelk::kParameters[kGain].format(static_cast<double>(decibels), text);
    } else if (index == kMode) {
        // The mode's text is formatted from its stored 0 or 1.
        zelk::kParameters[kMode].format(mode.load(std::memory_order_relaxed), text);
    }
}

void Zelk::getParameterName(VstInt32 index, char* text) noexcept {
    if (index == kGain || index == kMode) {
        writeText(text, zelk::kParameters[index].name);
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
