/*
 * ZelkCurves keeps one atomic position 0..1 per parameter and a name for each program, and hands
 * the current program's positions to a CurveEqualizer on the audio path. Host threads change them
 * through setParameter, setProgram and setChunk, and each of these ends by counting a change. At
 * the start of every block, followChanges compares that count, the reset flag and the host's
 * sample rate with what it last saw, then either restarts the equalizer or passes it the new
 * values. Chunks write names and float bits as little-endian words into the member buffer.
 * setChunk checks a whole chunk in a local array before storing anything.
 */
#include "zelkcurves.h"

#include "textcopy.h"
#include "vendor.h"

#include <cmath>
#include <cstring>

using namespace curves;

namespace {

constexpr const char* kEffectName = "ZelkCurves";
constexpr const char* kProductString = "ZelkCurves v" ZELK_VERSION_TEXT;
constexpr VstInt32 kChunkVersion = 1;
constexpr std::uint32_t kBankChunk = 0;
constexpr std::uint32_t kProgramChunk = 1;

// NaN never equals itself, so without the second test a host reporting a NaN rate would make
// followChanges restart the equalizer on every block.
bool sameRate(float a, float b) noexcept {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// A value as the parameter keeps it: clamped to 0..1, and the stepped ones on their steps.
float normalised(int index, float value) noexcept {
    return fx::snapped(kParameters[index], value);
}

// Gives the curve index that kParameters[kCurve] assigns to a stored position; the cast to int
// truncates the value.
int curveOf(float position) noexcept {
    return static_cast<int>(fx::valueAt(kParameters[kCurve], position));
}

float customPosition() noexcept {
    return fx::positionOf(kParameters[kCurve], kCustomCurve);
}

// A parameter's text into a host's buffer of kVstMaxParamStrLen + 1 bytes, all of them written.
void writeParameterText(char* destination, const char* text) noexcept {
    copyBounded(destination, text, kVstMaxParamStrLen);
}

// Little-endian 32-bit words in a chunk.
void putWord(unsigned char* at, std::uint32_t word) noexcept {
    // Byte i holds bits 8i to 8i+7, so 0x01020304 is written as 04 03 02 01 whatever the machine's
    // byte order.
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<unsigned char>(word >> (8 * i));
    }
}
std::uint32_t getWord(const unsigned char* at) noexcept {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        word |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    }
    return word;
}

} // namespace

ZelkCurves::ZelkCurves(audioMasterCallback callback) noexcept
    : AudioEffectX(callback, kNumPrograms, kNumParams)
    , values()
    , changes(0)
    , resetPending(true)
    , names()
    , equalizer()
    , changesSeen(0)
    , runningRate(0.0f)
    , chunk() {
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(fourCharCode('Z', 'k', 'C', 'v'));
    canProcessReplacing(true);
    canDoubleReplacing(true);
    programsAreChunks(true);
    // Program p starts as named curve p, with that curve's positions and name. Because
    // resetPending starts true, the first block starts the equalizer.
    for (int p = 0; p < kNumPrograms; ++p) {
        float v[kNumParams];
        namedPositions(p, v);
        for (int i = 0; i < kNumParams; ++i) {
            values[p][i].store(v[i], std::memory_order_relaxed);
        }
        copyBounded(names[p], kCurveTable[p].name, kVstMaxProgNameLen);
    }
}

ZelkCurves::~ZelkCurves() = default;

void ZelkCurves::changed() noexcept {
    // Release pairs with the acquire in followChanges, so value stores made before a counted
    // change are visible to the audio thread once it sees the new count.
    changes.fetch_add(1, std::memory_order_release);
}

void ZelkCurves::store(int index, float value) noexcept {
    // Writes into whichever program is current at the moment of the call.
    values[getProgram()][index].store(value, std::memory_order_relaxed);
}

void ZelkCurves::currentValues(float (&v)[kNumParams]) const noexcept {
    // The program number is read once, so every value comes from one program even if the host
    // switches programs during the loop.
    const int p = curProgram.load(std::memory_order_relaxed);
    for (int i = 0; i < kNumParams; ++i) {
        v[i] = values[p][i].load(std::memory_order_relaxed);
    }
}

void ZelkCurves::resume() noexcept {
    // Only a flag is set here; the equalizer itself is restarted by the audio path at its next
    // block, so it is touched only while processing.
    resetPending.store(true, std::memory_order_relaxed);
    AudioEffectX::resume();
}

// Parameters and programs.

void ZelkCurves::setParameter(VstInt32 index, float value) noexcept {
    if (index < 0 || index >= kNumParams || std::isnan(value)) {
        return;
    }
    // Clamping and snapping come before the store, so namedPosition is compared below with the
    // value as kept.
    value = normalised(index, value);
    store(index, value);
    const int p = getProgram();
    // Read back after the store, so when index is kCurve this is the curve just chosen.
    const int curve = curveOf(values[p][kCurve].load(std::memory_order_relaxed));
    // A named curve pulls the three shaping values to its positions, while choosing Custom leaves
    // them where they are. Moving a shaping value off the named curve's position switches Curve to
    // Custom, but setting it exactly onto that position keeps the named curve.
    if (index == kCurve && curve != kCustomCurve) {
        for (const int shaping : {kTurnover, kRolloff, kShelf}) {
            store(shaping, namedPosition(curve, shaping));
        }
    } else if ((index == kTurnover || index == kRolloff || index == kShelf) &&
               curve != kCustomCurve && value != namedPosition(curve, index)) {
        store(kCurve, customPosition());
    }
    // Every accepted call counts a change, even one that stores the value already held, so the
    // audio path passes the values to equalizer.change again.
    changed();
}

float ZelkCurves::getParameter(VstInt32 index) noexcept {
    if (index < 0 || index >= kNumParams) {
        return 0.0f;
    }
    return values[getProgram()][index].load(std::memory_order_relaxed);
}

void ZelkCurves::setProgram(VstInt32 index) noexcept {
    if (index >= 0 && index < kNumPrograms) {
        // An index out of range is dropped without counting a change.
        AudioEffectX::setProgram(index);
        changed();
    }
}

void ZelkCurves::setProgramName(const char* name) noexcept {
    copyBounded(names[getProgram()], name, kVstMaxProgNameLen);
}

void ZelkCurves::getProgramName(char* name) noexcept {
    copyBounded(name, names[getProgram()], kVstMaxProgNameLen);
}

// The category is ignored, and any program's name can be read, not only the current one's.
bool ZelkCurves::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) noexcept {
    if (index < 0 || index >= kNumPrograms) {
        return false;
    }
    copyBounded(text, names[index], kVstMaxProgNameLen);
    return true;
}

// Texts.

void ZelkCurves::getParameterLabel(VstInt32 index, char* label) noexcept {
    if (index >= 0 && index < kNumParams) {
        writeParameterText(label, kParameters[index].label);
    }
}

void ZelkCurves::getParameterDisplay(VstInt32 index, char* text) noexcept {
    if (index >= 0 && index < kNumParams) {
        const fx::Parameter& parameter = kParameters[index];
        char formatted[fx::kTextLength + 1];
        // The stored position is turned back into the parameter's value before formatting, then
        // cut to the host's buffer length.
        parameter.format(fx::valueAt(parameter, getParameter(index)), formatted);
        writeParameterText(text, formatted);
    }
}

void ZelkCurves::getParameterName(VstInt32 index, char* text) noexcept {
    if (index >= 0 && index < kNumParams) {
        writeParameterText(text, kParameters[index].name);
    }
}

bool ZelkCurves::string2parameter(VstInt32 index, const char* text) noexcept {
    if (index < 0 || index >= kNumParams) {
        return false;
    }
    if (text == nullptr) {
        return true; // asked whether the parameter takes texts: every one does
    }
    const fx::Parameter& parameter = kParameters[index];
    double value = 0.0;
    if (!parameter.parse(text, value)) {
        return false;
    }
    // The parsed value goes through setParameter as a position, so it is clamped and snapped, and
    // a shaping value can switch the curve to Custom just as a host change would.
    setParameter(index, fx::positionOf(parameter, value));
    return true;
}

bool ZelkCurves::getParameterProperties(VstInt32 index, VstParameterProperties* p) noexcept {
    if (index < 0 || index >= kNumParams || p == nullptr) {
        return false;
    }
    const fx::Parameter& parameter = kParameters[index];
    // Zeroing leaves every flag clear and every unused field at zero, so only the flags set below
    // are reported.
    std::memset(p, 0, sizeof *p);
    copyBounded(p->label, parameter.name, kVstMaxLabelLen - 1);
    // The short label and its terminator stay within its 8 bytes.
    copyBounded(p->shortLabel, parameter.shortName, kVstMaxShortLabelLen - 1);
    if (parameter.scale == fx::Scale::choice || parameter.scale == fx::Scale::toggle) {
        const VstInt32 count = parameter.choiceCount();
        p->flags |=
            kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep | kVstParameterUsesFloatStep;
        if (parameter.scale == fx::Scale::toggle) {
            p->flags |= kVstParameterIsSwitch;
        }
        p->minInteger = 0;
        p->maxInteger = count - 1;
        p->stepInteger = 1;
        p->largeStepInteger = 1;
        // One step moves one entry: with 4 choices the step is 1/3 of the position range.
        p->stepFloat = p->smallStepFloat = p->largeStepFloat =
            static_cast<float>(1.0 / static_cast<double>(count - 1));
    } else {
        // Steps in the parameter's units over its span, or in fractions of a logarithmic scale.
        const double span =
            parameter.scale == fx::Scale::linear ? parameter.maximum - parameter.minimum : 1.0;
        p->flags |= kVstParameterUsesFloatStep | kVstParameterCanRamp;
        // On a linear scale the steps are in units over the span, so a step of 1 over a span of 40
        // gives 0.025. On other scales the span is 1 and the steps are used as they are.
        p->stepFloat = static_cast<float>(parameter.step / span);
        p->smallStepFloat = static_cast<float>(parameter.smallStep / span);
        p->largeStepFloat = static_cast<float>(parameter.largeStep / span);
    }
    return true;
}

// Chunks: a header of six little-endian words (the text "ZkCv", the layout's version, bank or
// program, the number of programs that follow, the current program, the number of values per
// program), then per program its name and its values as the bits of 32-bit floats.

VstInt32 ZelkCurves::getChunk(void** data, bool isPreset) noexcept {
    // A bank holds every program starting at 0, and a preset holds only the current program; both
    // record the current program's number.
    const int current = getProgram();
    const int first = isPreset ? current : 0;
    const int count = isPreset ? 1 : kNumPrograms;
    std::memcpy(chunk, "ZkCv", 4);
    putWord(chunk + 4, kChunkVersion);
    putWord(chunk + 8, isPreset ? kProgramChunk : kBankChunk);
    putWord(chunk + 12, static_cast<std::uint32_t>(count));
    putWord(chunk + 16, static_cast<std::uint32_t>(current));
    putWord(chunk + 20, kNumParams);
    unsigned char* at = chunk + kChunkHeader;
    for (int p = first; p < first + count; ++p) {
        // The name is copied as kVstMaxProgNameLen bytes without its terminator, and setChunk adds
        // the terminator back when reading.
        std::memcpy(at, names[p], kVstMaxProgNameLen);
        at += kVstMaxProgNameLen;
        for (int i = 0; i < kNumParams; ++i) {
            const float v = values[p][i].load(std::memory_order_relaxed);
            std::uint32_t bits = 0;
            // Copying the bits keeps the exact float, sign of zero included.
            std::memcpy(&bits, &v, sizeof bits);
            putWord(at, bits);
            at += 4;
        }
    }
    *data = chunk;
    // Header plus kChunkProgram per program, which is the exact size setChunk requires.
    return static_cast<VstInt32>(at - chunk);
}

VstInt32 ZelkCurves::setChunk(void* data, VstInt32 byteSize, bool isPreset) noexcept {
    // Everything is checked before anything changes: a chunk of another layout, a truncated
    // one or one with a value that is not a number leaves the effect as it was.
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The kind word must match isPreset, so a bank chunk offered as a preset is refused.
    if (bytes == nullptr || byteSize < static_cast<VstInt32>(kChunkHeader) ||
        std::memcmp(bytes, "ZkCv", 4) != 0 || getWord(bytes + 4) != kChunkVersion ||
        getWord(bytes + 8) != (isPreset ? kProgramChunk : kBankChunk) ||
        getWord(bytes + 20) != static_cast<std::uint32_t>(kNumParams)) {
        return 0;
    }
    const std::uint32_t count = getWord(bytes + 12);
    const std::uint32_t current = getWord(bytes + 16);
    // The size must match exactly: a preset is 24 + kChunkProgram bytes. The current number must
    // be in range even for a preset, which otherwise does not use it.
    if (count != (isPreset ? 1u : static_cast<std::uint32_t>(kNumPrograms)) ||
        static_cast<std::size_t>(byteSize) != kChunkHeader + kChunkProgram * count ||
        current >= static_cast<std::uint32_t>(kNumPrograms)) {
        return 0;
    }
    float read[kNumPrograms][kNumParams];
    for (std::uint32_t p = 0; p < count; ++p) {
        const unsigned char* at = bytes + kChunkHeader + kChunkProgram * p + kVstMaxProgNameLen;
        for (int i = 0; i < kNumParams; ++i) {
            const std::uint32_t bits = getWord(at + 4 * i);
            std::memcpy(&read[p][i], &bits, sizeof bits);
            // One NaN or infinity rejects the whole chunk. Finite values outside 0..1 are clamped
            // afterwards rather than refused.
            if (!std::isfinite(read[p][i])) {
                return 0;
            }
            read[p][i] = normalised(i, read[p][i]);
        }
        // A named curve whose values were moved is a custom one.
        const int curve = curveOf(read[p][kCurve]);
        if (curve != kCustomCurve) {
            for (const int shaping : {kTurnover, kRolloff, kShelf}) {
                if (read[p][shaping] != namedPosition(curve, shaping)) {
                    read[p][kCurve] = customPosition();
                }
            }
        }
    }
    // A preset replaces the current program, and a bank replaces all programs from 0 on.
    const int first = isPreset ? getProgram() : 0;
    for (std::uint32_t p = 0; p < count; ++p) {
        const int into = first + static_cast<int>(p);
        char name[kVstMaxProgNameLen + 1];
        std::memcpy(name, bytes + kChunkHeader + kChunkProgram * p, kVstMaxProgNameLen);
        name[kVstMaxProgNameLen] = '\0';
        copyBounded(names[into], name, kVstMaxProgNameLen);
        for (int i = 0; i < kNumParams; ++i) {
            values[into][i].store(read[p][i], std::memory_order_relaxed);
        }
    }
    if (!isPreset) {
        // Only a bank chunk changes the current program.
        AudioEffectX::setProgram(static_cast<VstInt32>(current));
    }
    // The count makes the audio path take up the loaded values at its next block.
    changed();
    return 1;
}

VstInt32 ZelkCurves::getGetTailSize() noexcept {
    float v[kNumParams];
    currentValues(v);
    // Uses the host's rate now, which may differ from the rate the equalizer is running at.
    return CurveEqualizer::tailFrames(valuesAt(v), getSampleRate());
}

// The audio path.

void ZelkCurves::followChanges() noexcept {
    const float rate = getSampleRate();
    const bool reset = resetPending.load(std::memory_order_relaxed);
    const std::uint32_t count = changes.load(std::memory_order_acquire);
    // The common case: nothing new, so no values are read.
    if (!reset && sameRate(rate, runningRate) && count == changesSeen) {
        return;
    }
    // The count is recorded before the values are read, so a change counted during the read
    // triggers another pass on the next block instead of being lost.
    changesSeen = count;
    float v[kNumParams];
    currentValues(v);
    // A reset or a new rate means a new stream. start designs the equalizer afresh from silence,
    // while change is used only when the stream continues at the same rate.
    if (reset || !sameRate(rate, runningRate)) {
        // A new stream: designed for its rate, from silence, without a change to follow.
        resetPending.store(false, std::memory_order_relaxed);
        runningRate = rate;
        equalizer.start(valuesAt(v), rate);
        return;
    }
    equalizer.change(valuesAt(v));
}

template <typename Sample>
void ZelkCurves::processBlock(Sample** inputs, Sample** outputs, VstInt32 sampleFrames) noexcept {
    followChanges();
    // Only channels 0 and 1 are used, matching the two inputs and outputs set in the constructor.
    equalizer.process(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames);
}

void ZelkCurves::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) noexcept {
    processBlock(inputs, outputs, sampleFrames);
}

void ZelkCurves::processDoubleReplacing(double** inputs, double** outputs,
                                        VstInt32 sampleFrames) noexcept {
    // The same template handles both precisions; the equalizer gets the buffers of either type.
    processBlock(inputs, outputs, sampleFrames);
}

// Identity.

bool ZelkCurves::getEffectName(char* name) noexcept {
    copyBounded(name, kEffectName, kVstMaxEffectNameLen);
    return true;
}

bool ZelkCurves::getVendorString(char* text) noexcept {
    copyBounded(text, kVendorString, kVstMaxVendorStrLen);
    return true;
}

// The product string carries the version text fixed at build time, cut to the host's length.
bool ZelkCurves::getProductString(char* text) noexcept {
    copyBounded(text, kProductString, kVstMaxProductStrLen);
    return true;
}

VstInt32 ZelkCurves::getVendorVersion() noexcept {
    return kVendorVersion;
}
