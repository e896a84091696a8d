/*
 * Adapts an fx::Descriptor to the 2.4 plug-in interface. Host threads write parameter positions
 * into one atomic row per program and bump a change counter. At the start of each block the audio
 * path copies the current program's row into `running` and hands it to the core, either as a fresh
 * start or as a change. With basic support there is one row and most requests fall through to
 * AudioEffectX. With full support programs, chunks, text parsing, parameter properties, tail size
 * and the repairs request are answered here.
 */
#include "describedeffect.h"

#include "repairs.h"
#include "textcopy.h"
#include "vendor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

// The parameters' texts fit the interface's.
static_assert(fx::kTextLength <= kVstMaxParamStrLen);
// Strictly less, so that a short name always leaves room for its terminator in the short label.
static_assert(fx::kShortNameLength < kVstMaxShortLabelLen);

namespace {

// setChunk refuses a chunk whose version word is not this one.
constexpr std::uint32_t kChunkVersion = 1;
// The kind word: a bank holds every program, a program chunk holds only the current one.
constexpr std::uint32_t kBankChunk = 0;
constexpr std::uint32_t kProgramChunk = 1;

// A NaN rate counts as equal to a NaN rate, so that followChanges does not see a new rate and
// restart the core on every block while the host reports NaN.
bool sameRate(float a, float b) noexcept {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Little-endian 32-bit words in a chunk.
void putWord(unsigned char* at, std::uint32_t word) noexcept {
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<unsigned char>(word >> (8 * i));
    }
}
// The inverse of putWord: the bytes 04 03 02 01 read back as 0x01020304.
std::uint32_t getWord(const unsigned char* at) noexcept {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        word |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    }
    return word;
}

// A value as the parameter keeps it, or false for one it ignores.
bool kept(const fx::Parameter& parameter, float value, float& position) noexcept {
    // An unbounded parameter keeps the value unsnapped but refuses infinities as well as NaN.
    if (parameter.unbounded) {
        position = value;
        return std::isfinite(value);
    }
    // A bounded parameter refuses only NaN; an infinity is left for fx::snapped to bring onto the
    // scale. `position` is written even when the value is refused, so callers must check the
    // result.
    position = fx::snapped(parameter, value);
    return !std::isnan(value);
}

} // namespace

// Deletes an effect that lacks its core or storage, so the host gets either null or a complete
// effect.
AudioEffect* DescribedEffect::create(const fx::Descriptor& descriptor,
                                     audioMasterCallback audioMaster) noexcept {
    auto* effect = new (std::nothrow) DescribedEffect(descriptor, audioMaster);
    if (effect != nullptr && !effect->complete()) {
        delete effect;
        return nullptr;
    }
    return effect;
}

// Every allocation is nothrow and may leave a null pointer. complete() checks them all, and create
// deletes an effect that fails. `programs` is descriptor.programCount with full support and 1
// otherwise, which sizes both the positions and the names.
DescribedEffect::DescribedEffect(const fx::Descriptor& descriptor,
                                 audioMasterCallback callback) noexcept
    : AudioEffectX(callback, descriptor.programCount, descriptor.parameterCount)
    , effect(descriptor)
    , programs(descriptor.support == fx::Support::full ? descriptor.programCount : 1)
    , productText()
    , positions(
          new (std::nothrow)
              std::atomic<float>[static_cast<std::size_t>(programs * descriptor.parameterCount)])
    , names(new (std::nothrow) ProgramName[static_cast<std::size_t>(programs)])
    , changes(0)
    , resetPending(true)
    , processor(descriptor.create())
    , running(new (std::nothrow) float[static_cast<std::size_t>(descriptor.parameterCount)])
    , changesSeen(0)
    , runningRate(0.0f)
    , chunk(full() ? new (std::nothrow) unsigned char[kChunkHeader +
                                                      chunkProgramBytes() *
                                                          static_cast<std::size_t>(programs)]
                   : nullptr) {
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(effect.uniqueId);
    canProcessReplacing(true);
    canDoubleReplacing(true);
    if (full()) {
        programsAreChunks(true);
    }
    // Built before the completeness check, so the product string exists even for an effect create
    // will delete.
    std::snprintf(productText, sizeof productText, "%s v%s", effect.name, ZELK_VERSION_TEXT);
    if (!complete()) {
        return;
    }
    // `running` serves here as a scratch row for each program's initial positions, before the
    // audio path owns it.
    for (int p = 0; p < programs; ++p) {
        float* values = running.get();
        fx::programPositions(effect, p, values);
        for (int i = 0; i < effect.parameterCount; ++i) {
            position(p, i).store(values[i], std::memory_order_relaxed);
        }
        copyBounded(nameOf(p), effect.programs[p].name, kVstMaxProgNameLen);
    }
    // Only reached when complete, so `processor` is not null here.
    reportLatency(getSampleRate());
}

DescribedEffect::~DescribedEffect() = default;

// The parameter limit guards the stack arrays of fx::kMostParameters floats used in store,
// setChunk and getGetTailSize.
bool DescribedEffect::complete() const noexcept {
    return effect.parameterCount <= fx::kMostParameters && positions != nullptr &&
           names != nullptr && processor != nullptr && running != nullptr &&
           (chunk != nullptr || !full());
}

// The bytes of one program in a chunk: its fixed-size name, then 4 bytes per value. With 3
// parameters that is kVstMaxProgNameLen + 12.
std::size_t DescribedEffect::chunkProgramBytes() const noexcept {
    return kVstMaxProgNameLen + 4 * static_cast<std::size_t>(effect.parameterCount);
}

char* DescribedEffect::nameOf(int program) noexcept {
    return names[static_cast<std::size_t>(program)].text;
}

// With basic support every program number maps to slot 0, so the host's program changes never
// switch values.
int DescribedEffect::currentSlot() noexcept {
    return full() ? getProgram() : 0;
}

// Rows by program: with 4 parameters, program 2, index 1 is element 2 * 4 + 1 = 9.
std::atomic<float>& DescribedEffect::position(int program, int index) noexcept {
    return positions[static_cast<std::size_t>(program * effect.parameterCount + index)];
}

void DescribedEffect::currentPositions(float* into) noexcept {
    const int slot = currentSlot();
    for (int i = 0; i < effect.parameterCount; ++i) {
        into[i] = position(slot, i).load(std::memory_order_relaxed);
    }
}

// The release pairs with the acquire in followChanges, so the audio path that sees the new count
// also sees the positions stored before it.
void DescribedEffect::changed() noexcept {
    changes.fetch_add(1, std::memory_order_release);
}

// The single value is stored first, so that follow sees it among the current positions. The whole
// row is then written back, because follow may move other values. The change is counted once,
// after every store.
void DescribedEffect::store(int index, float value) noexcept {
    const int slot = currentSlot();
    position(slot, index).store(value, std::memory_order_relaxed);
    if (effect.follow != nullptr) {
        // What the host shows follows what the core will run with.
        float values[fx::kMostParameters];
        currentPositions(values);
        effect.follow(values, index);
        for (int i = 0; i < effect.parameterCount; ++i) {
            position(slot, i).store(values[i], std::memory_order_relaxed);
        }
    }
    changed();
}

// Marks the next block as a new stream; followChanges then calls start rather than change.
void DescribedEffect::resume() noexcept {
    resetPending.store(true, std::memory_order_relaxed);
    AudioEffectX::resume();
}

// The core is absent only in an incomplete effect; reportLatency would dereference it.
void DescribedEffect::setSampleRate(float newSampleRate) noexcept {
    AudioEffectX::setSampleRate(newSampleRate);
    if (processor != nullptr) {
        reportLatency(newSampleRate);
    }
}

void DescribedEffect::reportLatency(float rate) noexcept {
    // The host may set the rate from more than one thread: the record's field is written only
    // when the latency changes, and then as one relaxed store.
    const VstInt32 delay = processor->latency(rate);
    // Reading first leaves the field untouched when the latency is unchanged.
    if (__atomic_load_n(&cEffect.initialDelay, __ATOMIC_RELAXED) != delay) {
        __atomic_store_n(&cEffect.initialDelay, delay, __ATOMIC_RELAXED);
    }
}

// Parameters and programs.

void DescribedEffect::setParameter(VstInt32 index, float value) noexcept {
    // Indices outside the descriptor are ignored.
    if (index < 0 || index >= effect.parameterCount) {
        return;
    }
    float position = 0.0f;
    // A refused value leaves the position as it was and counts no change.
    if (kept(effect.parameters[index], value, position)) {
        store(index, position);
    }
}

float DescribedEffect::getParameter(VstInt32 index) noexcept {
    if (index < 0 || index >= effect.parameterCount) {
        return 0.0f;
    }
    return position(currentSlot(), index).load(std::memory_order_relaxed);
}

// With basic support any number goes to the base, and currentSlot ignores it. With full support
// only a valid number is taken, and it is counted as a change so that the audio path loads the new
// program's row.
void DescribedEffect::setProgram(VstInt32 program) noexcept {
    if (!full()) {
        AudioEffectX::setProgram(program);
    } else if (program >= 0 && program < programs) {
        AudioEffectX::setProgram(program);
        changed();
    }
}

void DescribedEffect::setProgramName(const char* name) noexcept {
    copyBounded(nameOf(currentSlot()), name, kVstMaxProgNameLen);
}

void DescribedEffect::getProgramName(char* name) noexcept {
    copyBounded(name, nameOf(currentSlot()), kVstMaxProgNameLen);
}

// With full support any program's name can be read, not only the current one's.
bool DescribedEffect::getProgramNameIndexed(VstInt32 category, VstInt32 index,
                                            char* text) noexcept {
    if (!full()) {
        return AudioEffectX::getProgramNameIndexed(category, index, text);
    }
    if (index < 0 || index >= programs) {
        return false;
    }
    copyBounded(text, nameOf(index), kVstMaxProgNameLen);
    return true;
}

// Texts.

void DescribedEffect::getParameterLabel(VstInt32 index, char* label) noexcept {
    // An index outside the descriptor leaves the host's buffer as it was.
    if (index >= 0 && index < effect.parameterCount) {
        fx::writeText(label, effect.parameters[index].label);
    }
}

void DescribedEffect::getParameterDisplay(VstInt32 index, char* text) noexcept {
    if (index >= 0 && index < effect.parameterCount) {
        fx::writeValueText(effect.parameters[index], getParameter(index), text);
    }
}

void DescribedEffect::getParameterName(VstInt32 index, char* text) noexcept {
    if (index >= 0 && index < effect.parameterCount) {
        fx::writeText(text, effect.parameters[index].name);
    }
}

// The parsed value is in the parameter's own units. positionOf turns it into a position, and
// setParameter then checks and snaps it like any host write.
bool DescribedEffect::string2parameter(VstInt32 index, const char* text) noexcept {
    if (!full()) {
        return AudioEffectX::string2parameter(index, text);
    }
    if (index < 0 || index >= effect.parameterCount) {
        return false;
    }
    const fx::Parameter& parameter = effect.parameters[index];
    if (text == nullptr) {
        // The same call serves as a question: with no text, the answer says whether the parameter
        // has a parser.
        return parameter.parse != nullptr; // asked whether the parameter takes texts
    }
    double value = 0.0;
    if (parameter.parse == nullptr || !parameter.parse(text, value)) {
        return false;
    }
    setParameter(index, fx::positionOf(parameter, value));
    return true;
}

bool DescribedEffect::getParameterProperties(VstInt32 index, VstParameterProperties* p) noexcept {
    if (!full()) {
        return AudioEffectX::getParameterProperties(index, p);
    }
    if (index < 0 || index >= effect.parameterCount || p == nullptr) {
        return false;
    }
    const fx::Parameter& parameter = effect.parameters[index];
    // Zeroing first leaves every field and flag that is not set below at zero.
    std::memset(p, 0, sizeof *p);
    copyBounded(p->label, parameter.longName, kVstMaxLabelLen - 1);
    // The short label and its terminator stay within its 8 bytes.
    copyBounded(p->shortLabel, parameter.shortName, kVstMaxShortLabelLen - 1);
    // A stepped parameter is described as integers from 0 to count - 1, with one float step per
    // choice. For 5 choices: maxInteger 4, each float step 0.25; a toggle with 2 choices steps by
    // 1.
    if (parameter.stepped()) {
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
        p->stepFloat = p->smallStepFloat = p->largeStepFloat =
            static_cast<float>(1.0 / static_cast<double>(count - 1));
    } else {
        // Steps in the parameter's units over its span, or in fractions of a logarithmic scale.
        const double span =
            parameter.scale == fx::Scale::linear ? parameter.maximum - parameter.minimum : 1.0;
        // For a linear span of -24 to 24 (48 units), a step of 0.5 becomes 0.5 / 48, about 0.0104
        // of the position range; a logarithmic step is used as given.
        p->flags |= kVstParameterUsesFloatStep | kVstParameterCanRamp;
        p->stepFloat = static_cast<float>(parameter.step / span);
        p->smallStepFloat = static_cast<float>(parameter.smallStep / span);
        p->largeStepFloat = static_cast<float>(parameter.largeStep / span);
    }
    return true;
}

// Chunks: a header of six little-endian words (the effect's identifier as text, the layout's
// version, bank or program, the number of programs that follow, the current program, the number
// of values per program), then per program its name and its values as the bits of 32-bit floats.

VstInt32 DescribedEffect::getChunk(void** data, bool isPreset) noexcept {
    if (!full()) {
        return AudioEffectX::getChunk(data, isPreset);
    }
    const int current = getProgram();
    const int first = isPreset ? current : 0;
    const int count = isPreset ? 1 : programs;
    // The identifier goes in with its most significant byte first, unlike the other words, so its
    // four characters read in order as text. setChunk compares the same bytes.
    for (int i = 0; i < 4; ++i) {
        chunk[static_cast<std::size_t>(i)] =
            static_cast<unsigned char>(static_cast<std::uint32_t>(effect.uniqueId) >> (24 - 8 * i));
    }
    putWord(chunk.get() + 4, kChunkVersion);
    putWord(chunk.get() + 8, isPreset ? kProgramChunk : kBankChunk);
    putWord(chunk.get() + 12, static_cast<std::uint32_t>(count));
    // Written for a program chunk too; setChunk checks its range in both kinds but restores it
    // only from a bank.
    putWord(chunk.get() + 16, static_cast<std::uint32_t>(current));
    putWord(chunk.get() + 20, static_cast<std::uint32_t>(effect.parameterCount));
    unsigned char* at = chunk.get() + kChunkHeader;
    for (int p = first; p < first + count; ++p) {
        std::memcpy(at, nameOf(p), kVstMaxProgNameLen);
        at += kVstMaxProgNameLen;
        for (int i = 0; i < effect.parameterCount; ++i) {
            const float v = position(p, i).load(std::memory_order_relaxed);
            std::uint32_t bits = 0;
            // The float's bits are copied as they are, so a value reads back exactly.
            std::memcpy(&bits, &v, sizeof bits);
            putWord(at, bits);
            at += 4;
        }
    }
    *data = chunk.get();
    // Header plus count program records: the whole bank, or 24 + chunkProgramBytes() for one
    // program.
    return static_cast<VstInt32>(at - chunk.get());
}

VstInt32 DescribedEffect::setChunk(void* data, VstInt32 byteSize, bool isPreset) noexcept {
    if (!full()) {
        return AudioEffectX::setChunk(data, byteSize, isPreset);
    }
    // Everything is checked before anything changes: a chunk of another effect or layout, a
    // truncated one or one with a value that is not a number leaves the effect as it was.
    const auto* bytes = static_cast<const unsigned char*>(data);
    // At least a header must be present before any word is read.
    if (bytes == nullptr || byteSize < static_cast<VstInt32>(kChunkHeader)) {
        return 0;
    }
    for (int i = 0; i < 4; ++i) {
        if (bytes[i] != static_cast<unsigned char>(static_cast<std::uint32_t>(effect.uniqueId) >>
                                                   (24 - 8 * i))) {
            return 0;
        }
    }
    // Version, kind and values per program must all match this effect, or the chunk is refused.
    if (getWord(bytes + 4) != kChunkVersion ||
        getWord(bytes + 8) != (isPreset ? kProgramChunk : kBankChunk) ||
        getWord(bytes + 20) != static_cast<std::uint32_t>(effect.parameterCount)) {
        return 0;
    }
    const std::uint32_t count = getWord(bytes + 12);
    const std::uint32_t current = getWord(bytes + 16);
    const std::size_t programBytes = chunkProgramBytes();
    // The size must be exact. For a bank of 8 programs with 4 values each it is 24 + 8 *
    // (kVstMaxProgNameLen + 16) bytes.
    if (count != (isPreset ? 1u : static_cast<std::uint32_t>(programs)) ||
        static_cast<std::size_t>(byteSize) != kChunkHeader + programBytes * count ||
        current >= static_cast<std::uint32_t>(programs)) {
        return 0;
    }
    // A first pass rejects any non-finite value, so that nothing is written from a chunk that
    // would be refused partway.
    for (std::uint32_t p = 0; p < count; ++p) {
        const unsigned char* at = bytes + kChunkHeader + programBytes * p + kVstMaxProgNameLen;
        for (int i = 0; i < effect.parameterCount; ++i) {
            const std::uint32_t bits = getWord(at + 4 * i);
            float value = 0.0f;
            std::memcpy(&value, &bits, sizeof bits);
            if (!std::isfinite(value)) {
                return 0;
            }
        }
    }
    float read[fx::kMostParameters];
    // A program chunk replaces the current program; a bank fills from program 0.
    const int first = isPreset ? getProgram() : 0;
    for (std::uint32_t p = 0; p < count; ++p) {
        const int into = first + static_cast<int>(p);
        const unsigned char* at = bytes + kChunkHeader + programBytes * p;
        // A saved name may fill all kVstMaxProgNameLen bytes without a terminator, so one is
        // added.
        char name[kVstMaxProgNameLen + 1];
        std::memcpy(name, at, kVstMaxProgNameLen);
        name[kVstMaxProgNameLen] = '\0';
        copyBounded(nameOf(into), name, kVstMaxProgNameLen);
        at += kVstMaxProgNameLen;
        // Every value was found finite above, and kept accepts any finite value, so its result
        // needs no check here.
        for (int i = 0; i < effect.parameterCount; ++i) {
            const std::uint32_t bits = getWord(at + 4 * i);
            float value = 0.0f;
            std::memcpy(&value, &bits, sizeof bits);
            ::kept(effect.parameters[i], value, read[i]);
        }
        // A loaded set is made consistent as a whole (a named curve whose values were moved is
        // a custom one).
        if (effect.follow != nullptr) {
            effect.follow(read, fx::kLoaded);
        }
        for (int i = 0; i < effect.parameterCount; ++i) {
            position(into, i).store(read[i], std::memory_order_relaxed);
        }
    }
    // A bank restores its saved current program through the base class, so this class's setProgram
    // does not count a change. The single count below then covers names, values and program.
    if (!isPreset) {
        AudioEffectX::setProgram(static_cast<VstInt32>(current));
    }
    changed();
    return 1;
}

// A negative count from the core means it gives no tail, and the base class's answer is used.
VstInt32 DescribedEffect::getGetTailSize() noexcept {
    if (!full()) {
        return AudioEffectX::getGetTailSize();
    }
    float values[fx::kMostParameters];
    currentPositions(values);
    const int frames = processor->tail(values, getSampleRate());
    return frames >= 0 ? frames : AudioEffectX::getGetTailSize();
}

VstIntPtr DescribedEffect::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr,
                                          float opt) noexcept {
    // Any other index, or basic support, goes to the base class, which by the protocol answers 0.
    if (!full() || index != kRepairsRequest) {
        return AudioEffectX::vendorSpecific(index, value, ptr, opt);
    }
    if (value == kAskWhetherRepairsAreReported) {
        return processor->reportsRepairs() ? 1 : 0;
    }
    if (ptr == nullptr || value <= 0) {
        return 0;
    }
    // The host's count is clamped before narrowing to int: a count of 100000 asks for at most
    // 65536.
    const int capacity = value > 65536 ? 65536 : static_cast<int>(value);
    return processor->takeRepairs(static_cast<fx::Repair*>(ptr), capacity);
}

// The audio path.

void DescribedEffect::followChanges() noexcept {
    const float rate = getSampleRate();
    const bool reset = resetPending.load(std::memory_order_relaxed);
    const std::uint32_t count = changes.load(std::memory_order_acquire);
    // With no reset, no new rate and no counted write, the core keeps its settings and nothing is
    // read.
    if (!reset && sameRate(rate, runningRate) && count == changesSeen) {
        return;
    }
    // The count is taken before the positions are read. A write landing during the read raises the
    // count again, so the next block reads once more and does not miss it.
    changesSeen = count;
    currentPositions(running.get());
    // A new rate or a reset restarts the core with the current positions, and no change is
    // reported for that block.
    if (reset || !sameRate(rate, runningRate)) {
        // A new stream: from silence, at its rate, without a change to follow.
        resetPending.store(false, std::memory_order_relaxed);
        runningRate = rate;
        processor->start(running.get(), rate);
        return;
    }
    processor->change(running.get());
}

// Both sample widths share this path, so settings are followed the same way for each.
template <typename Sample>
void DescribedEffect::processBlock(Sample** inputs, Sample** outputs,
                                   VstInt32 sampleFrames) noexcept {
    followChanges();
    processor->process(inputs, outputs, sampleFrames);
}

void DescribedEffect::processReplacing(float** inputs, float** outputs,
                                       VstInt32 sampleFrames) noexcept {
    processBlock(inputs, outputs, sampleFrames);
}

void DescribedEffect::processDoubleReplacing(double** inputs, double** outputs,
                                             VstInt32 sampleFrames) noexcept {
    processBlock(inputs, outputs, sampleFrames);
}

// Identity.

bool DescribedEffect::getEffectName(char* name) noexcept {
    copyBounded(name, effect.name, kVstMaxEffectNameLen);
    return true;
}

bool DescribedEffect::getVendorString(char* text) noexcept {
    copyBounded(text, kVendorString, kVstMaxVendorStrLen);
    return true;
}

bool DescribedEffect::getProductString(char* text) noexcept {
    // productText was formatted once in the constructor from the effect's name and the build's
    // version.
    copyBounded(text, productText, kVstMaxProductStrLen);
    return true;
}

VstInt32 DescribedEffect::getVendorVersion() noexcept {
    return kVendorVersion;
}
