#include "zelkcurves.h"

#include "curvetext.h"
#include "powerten.h"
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
// The longest impulse response that the tail size reports: a minute.
constexpr double kLongestTailSeconds = 60.0;

bool sameRate(float a, float b) noexcept {
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool sameShape(const CurveShape& a, const CurveShape& b) noexcept {
    return a.turnover == b.turnover && a.shelf == b.shelf && a.rolloff == b.rolloff &&
           a.lowCut == b.lowCut && a.riaaTransfer == b.riaaTransfer && a.recording == b.recording;
}

bool sameSettings(const CurveSettingsForFilter& a, const CurveSettingsForFilter& b) noexcept {
    if (a.design.sections != b.design.sections || a.design.gain != b.design.gain ||
        a.outputGain != b.outputGain || a.referenceW != b.referenceW) {
        return false;
    }
    for (int k = 0; k < a.design.sections; ++k) {
        if (a.design.zero[k] != b.design.zero[k] || a.design.pole[k] != b.design.pole[k]) {
            return false;
        }
    }
    for (int c = 0; c < 2; ++c) {
        if (a.matrix[c][0] != b.matrix[c][0] || a.matrix[c][1] != b.matrix[c][1]) {
            return false;
        }
    }
    return true;
}

// A value as the parameter keeps it: clamped to 0..1, and the stepped ones on their steps.
float normalised(int index, float value) noexcept {
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    switch (index) {
    case kCurve:
        return curveValue(curveOf(value));
    case kTransfer:
    case kMode:
        return value >= 0.5f ? 1.0f : 0.0f;
    case kChannels:
        return channelsValue(channelsOf(value));
    default:
        return value;
    }
}

// A program's values as its named curve gives them.
void initialValues(int curve, float (&v)[kNumParams]) noexcept {
    const CurveValues named = curveValues(curve);
    v[kCurve] = curveValue(curve);
    v[kTurnover] = named.turnover;
    v[kRolloff] = named.rolloff;
    v[kShelf] = named.shelf;
    v[kLowCut] = 0.0f;
    v[kTransfer] = 0.0f;
    v[kMode] = 0.0f;
    v[kGain] = gainValue(0.0);
    v[kChannels] = channelsValue(kStereo);
}

// Little-endian 32-bit words in a chunk.
void putWord(unsigned char* at, std::uint32_t word) noexcept {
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
    , filter()
    , changesSeen(0)
    , runningRate(0.0f)
    , designedShape()
    , design()
    , target()
    , chunk() {
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(fourCharCode('Z', 'k', 'C', 'v'));
    canProcessReplacing(true);
    canDoubleReplacing(true);
    programsAreChunks(true);
    for (int p = 0; p < kNumPrograms; ++p) {
        float v[kNumParams];
        initialValues(p, v);
        for (int i = 0; i < kNumParams; ++i) {
            values[p][i].store(v[i], std::memory_order_relaxed);
        }
        copyBounded(names[p], kCurveTable[p].name, kVstMaxProgNameLen);
    }
}

ZelkCurves::~ZelkCurves() = default;

void ZelkCurves::changed() noexcept {
    changes.fetch_add(1, std::memory_order_release);
}

void ZelkCurves::store(int index, float value) noexcept {
    values[getProgram()][index].store(value, std::memory_order_relaxed);
}

void ZelkCurves::currentValues(float (&v)[kNumParams]) const noexcept {
    const int p = curProgram.load(std::memory_order_relaxed);
    for (int i = 0; i < kNumParams; ++i) {
        v[i] = values[p][i].load(std::memory_order_relaxed);
    }
}

void ZelkCurves::resume() noexcept {
    resetPending.store(true, std::memory_order_relaxed);
    AudioEffectX::resume();
}

// Parameters and programs.

void ZelkCurves::setParameter(VstInt32 index, float value) noexcept {
    if (index < 0 || index >= kNumParams || std::isnan(value)) {
        return;
    }
    value = normalised(index, value);
    store(index, value);
    const int p = getProgram();
    const int curve = curveOf(values[p][kCurve].load(std::memory_order_relaxed));
    if (index == kCurve && curve != kCustomCurve) {
        const CurveValues named = curveValues(curve);
        store(kTurnover, named.turnover);
        store(kRolloff, named.rolloff);
        store(kShelf, named.shelf);
    } else if ((index == kTurnover || index == kRolloff || index == kShelf) &&
               curve != kCustomCurve) {
        const CurveValues named = curveValues(curve);
        const float namedValue = index == kTurnover  ? named.turnover
                                 : index == kRolloff ? named.rolloff
                                                     : named.shelf;
        if (value != namedValue) {
            store(kCurve, curveValue(kCustomCurve));
        }
    }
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

bool ZelkCurves::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) noexcept {
    if (index < 0 || index >= kNumPrograms) {
        return false;
    }
    copyBounded(text, names[index], kVstMaxProgNameLen);
    return true;
}

// Texts.

void ZelkCurves::getParameterLabel(VstInt32 index, char* label) noexcept {
    parameterLabel(index, label);
}

void ZelkCurves::getParameterDisplay(VstInt32 index, char* text) noexcept {
    if (index >= 0 && index < kNumParams) {
        parameterDisplay(index, getParameter(index), text);
    }
}

void ZelkCurves::getParameterName(VstInt32 index, char* text) noexcept {
    parameterName(index, text);
}

bool ZelkCurves::string2parameter(VstInt32 index, const char* text) noexcept {
    if (index < 0 || index >= kNumParams) {
        return false;
    }
    if (text == nullptr) {
        return true; // asked whether the parameter takes texts: every one does
    }
    float value = 0.0f;
    if (!parseParameter(index, text, value)) {
        return false;
    }
    setParameter(index, value);
    return true;
}

bool ZelkCurves::getParameterProperties(VstInt32 index, VstParameterProperties* p) noexcept {
    if (index < 0 || index >= kNumParams || p == nullptr) {
        return false;
    }
    std::memset(p, 0, sizeof *p);
    char name[kVstMaxParamStrLen + 1];
    parameterName(index, name);
    copyBounded(p->label, name, kVstMaxLabelLen - 1);
    // The short label and its terminator stay within its 8 bytes.
    parameterShortName(index, p->shortLabel);
    auto steps = [p](VstInt32 count) {
        p->flags |=
            kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep | kVstParameterUsesFloatStep;
        p->minInteger = 0;
        p->maxInteger = count - 1;
        p->stepInteger = 1;
        p->largeStepInteger = 1;
        p->stepFloat = p->smallStepFloat = p->largeStepFloat =
            static_cast<float>(1.0 / static_cast<double>(count - 1));
    };
    // A continuous parameter: a step of `step` units, a small and a large one, over `span`.
    auto continuous = [p](double step, double small, double large, double span) {
        p->flags |= kVstParameterUsesFloatStep | kVstParameterCanRamp;
        p->stepFloat = static_cast<float>(step / span);
        p->smallStepFloat = static_cast<float>(small / span);
        p->largeStepFloat = static_cast<float>(large / span);
    };
    switch (index) {
    case kCurve:
        steps(kCustomCurve + 1);
        break;
    case kTransfer:
    case kMode:
        steps(2);
        p->flags |= kVstParameterIsSwitch;
        break;
    case kChannels:
        steps(kNumChannelModes);
        break;
    case kRolloff:
        continuous(0.5, 0.1, 2.0, kMaxRolloffDb);
        break;
    case kGain:
        continuous(0.5, 0.1, 3.0, 2.0 * kGainRangeDb);
        break;
    default: // Turnover, Shelf, Low cut: in 1/100, 1/1000 and 1/10 of their scale
        continuous(0.01, 0.001, 0.1, 1.0);
        break;
    }
    return true;
}

// Chunks: a header of six little-endian words (the text "ZkCv", the layout's version, bank or
// program, the number of programs that follow, the current program, the number of values per
// program), then per program its name and its values as the bits of 32-bit floats.

VstInt32 ZelkCurves::getChunk(void** data, bool isPreset) noexcept {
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
        std::memcpy(at, names[p], kVstMaxProgNameLen);
        at += kVstMaxProgNameLen;
        for (int i = 0; i < kNumParams; ++i) {
            const float v = values[p][i].load(std::memory_order_relaxed);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            putWord(at, bits);
            at += 4;
        }
    }
    *data = chunk;
    return static_cast<VstInt32>(at - chunk);
}

VstInt32 ZelkCurves::setChunk(void* data, VstInt32 byteSize, bool isPreset) noexcept {
    // Everything is checked before anything changes: a chunk of another layout, a truncated
    // one or one with a value that is not a number leaves the effect as it was.
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (bytes == nullptr || byteSize < static_cast<VstInt32>(kChunkHeader) ||
        std::memcmp(bytes, "ZkCv", 4) != 0 || getWord(bytes + 4) != kChunkVersion ||
        getWord(bytes + 8) != (isPreset ? kProgramChunk : kBankChunk) ||
        getWord(bytes + 20) != static_cast<std::uint32_t>(kNumParams)) {
        return 0;
    }
    const std::uint32_t count = getWord(bytes + 12);
    const std::uint32_t current = getWord(bytes + 16);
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
            if (!std::isfinite(read[p][i])) {
                return 0;
            }
            read[p][i] = normalised(i, read[p][i]);
        }
        // A named curve whose values were moved is a custom one.
        const int curve = curveOf(read[p][kCurve]);
        if (curve != kCustomCurve) {
            const CurveValues named = curveValues(curve);
            if (read[p][kTurnover] != named.turnover || read[p][kRolloff] != named.rolloff ||
                read[p][kShelf] != named.shelf) {
                read[p][kCurve] = curveValue(kCustomCurve);
            }
        }
    }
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
        AudioEffectX::setProgram(static_cast<VstInt32>(current));
    }
    changed();
    return 1;
}

VstInt32 ZelkCurves::getGetTailSize() noexcept {
    float v[kNumParams];
    currentValues(v);
    const double rate = designRateFor(static_cast<double>(getSampleRate()));
    const CurveDesign tailDesign = designCurve(analogCurve(shapeOf(v)), rate);
    return decayFrames(tailDesign, 120.0, static_cast<int>(kLongestTailSeconds * rate));
}

// The audio path.

CurveSettingsForFilter ZelkCurves::settingsFor(const float (&v)[kNumParams], double rate,
                                               bool newRate) noexcept {
    const CurveShape shape = shapeOf(v);
    if (newRate || !sameShape(shape, designedShape)) {
        design = designCurve(analogCurve(shape), rate);
        designedShape = shape;
    }
    CurveSettingsForFilter settings;
    settings.design = design;
    settings.outputGain = tenToThe(gainDbOf(v[kGain]) * 0.05);
    settings.referenceW = referenceW(rate);
    channelMatrix(channelsOf(v[kChannels]), settings.matrix);
    return settings;
}

void ZelkCurves::followChanges() noexcept {
    const float rate = getSampleRate();
    const bool reset = resetPending.load(std::memory_order_relaxed);
    const std::uint32_t count = changes.load(std::memory_order_acquire);
    if (!reset && sameRate(rate, runningRate) && count == changesSeen) {
        return;
    }
    changesSeen = count;
    float v[kNumParams];
    currentValues(v);
    const double designRate = designRateFor(static_cast<double>(rate));
    if (reset || !sameRate(rate, runningRate)) {
        // A new stream: designed for its rate, from silence, without a change to follow.
        resetPending.store(false, std::memory_order_relaxed);
        runningRate = rate;
        target = settingsFor(v, designRate, true);
        filter.reset(target);
        return;
    }
    const CurveSettingsForFilter next = settingsFor(v, designRate, false);
    if (!sameSettings(next, target)) {
        target = next;
        const double frames = CurveFilter::kRampSeconds * designRate;
        filter.rampTo(target, static_cast<int>(frames + 0.5));
    }
}

template <typename Sample>
void ZelkCurves::processBlock(Sample** inputs, Sample** outputs, VstInt32 sampleFrames) noexcept {
    followChanges();
    if (sampleFrames > 0) {
        filter.process(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames);
    }
}

void ZelkCurves::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) noexcept {
    processBlock(inputs, outputs, sampleFrames);
}

void ZelkCurves::processDoubleReplacing(double** inputs, double** outputs,
                                        VstInt32 sampleFrames) noexcept {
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

bool ZelkCurves::getProductString(char* text) noexcept {
    copyBounded(text, kProductString, kVstMaxProductStrLen);
    return true;
}

VstInt32 ZelkCurves::getVendorVersion() noexcept {
    return kVendorVersion;
}
