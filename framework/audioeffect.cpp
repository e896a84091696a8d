/*
 * Implements the base effect. The constructor fills the host-visible record with the entry points
 * defined here and points the record back at the object. When the host calls an entry point, it
 * finds the object through the record's object field and forwards to a virtual operation, so a
 * derived effect's overrides are what run. The dispatcher serves the core opcodes by calling the
 * matching operation, and the remaining bodies supply do-nothing defaults or write record fields
 * and the shared atomics. The record lives inside the object, so it stays valid from construction
 * until effClose deletes the object.
 */
#include "audioeffect.h"

#include "aeffeditor.h"
#include "dispatchutil.h"

#include <cstdint>
#include <cstring>

namespace {

// The record's entry points. Each finds its object through the record and calls one virtual
// operation; none of them tests its arguments.

AudioEffect* objectOf(AEffect* e) noexcept {
    // The cast holds only because the constructor stores this in object; a record not filled by
    // AudioEffect's constructor would yield a wrong pointer here.
    return static_cast<AudioEffect*>(e->object);
}

VstIntPtr dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                              void* ptr, float opt) noexcept {
    AudioEffect* effect = objectOf(e);
    if (opcode == effClose) {
        // The virtual dispatcher runs first, so close() and any subclass handling of effClose
        // happen while the object still exists. The delete then also frees cEffect, which is a
        // member, so the host's record pointer is dead once this returns 1.
        effect->dispatcher(opcode, index, value, ptr, opt);
        delete effect; // the record goes with the object
        return 1;
    }
    return effect->dispatcher(opcode, index, value, ptr, opt);
}

void processClass(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) noexcept {
    objectOf(e)->process(inputs, outputs, sampleFrames);
}

void setParameterClass(AEffect* e, VstInt32 index, float value) noexcept {
    objectOf(e)->setParameter(index, value);
}

float getParameterClass(AEffect* e, VstInt32 index) noexcept {
    return objectOf(e)->getParameter(index);
}

void processClassReplacing(AEffect* e, float** inputs, float** outputs,
                           VstInt32 sampleFrames) noexcept {
    objectOf(e)->processReplacing(inputs, outputs, sampleFrames);
}

void processClassDoubleReplacing(AEffect* e, double** inputs, double** outputs,
                                 VstInt32 sampleFrames) noexcept {
    objectOf(e)->processDoubleReplacing(inputs, outputs, sampleFrames);
}

} // namespace

AudioEffect::AudioEffect(audioMasterCallback callback, VstInt32 programs, VstInt32 params) noexcept
    : audioMaster(callback)
    , editor(nullptr)
    , sampleRate(44100.0f)
    , blockSize(1024)
    , numPrograms(programs)
    , numParams(params)
    , curProgram(0) {
    // Zeroing first leaves every field not set below at zero, among them flags, resvd1, resvd2,
    // initialDelay, both qualities, user and future.
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    // One input and two outputs are the starting counts; effects change them through setNumInputs
    // and setNumOutputs.
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processClassReplacing;
    cEffect.processDoubleReplacing = processClassDoubleReplacing;
    // A virtual call made from the constructor runs AudioEffect's own version even when building a
    // derived effect. It sets effFlagsCanReplacing, so flags is 0x10 at this point.
    canProcessReplacing(true);
}

AudioEffect::~AudioEffect() {
    // The effect owns its editor, so a derived effect that installs one must not delete it itself.
    delete editor;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) noexcept {
    // The unsigned comparison also catches negative opcodes: -1 becomes 0xFFFFFFFF, which is above
    // 24, so it answers 0 just as opcodes 25 or 80 do.
    if (static_cast<std::uint32_t>(opcode) > static_cast<std::uint32_t>(effSetChunk)) {
        return 0;
    }
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        // No lower bound: a negative program reaches setProgram.
        if (value < static_cast<VstIntPtr>(numPrograms)) {
            setProgram(low32(value));
        }
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        setProgramName(static_cast<const char*>(ptr));
        return 0;
    case effGetProgramName:
        getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
        getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        getParameterName(index, static_cast<char*>(ptr));
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(low32(value));
        return 0;
    case effMainsChanged:
        // Only 0 suspends; any other value, such as 1 or -1, resumes.
        if (value == 0) {
            suspend();
        } else {
            resume();
        }
        return 0;
    case effEditGetRect:
        // Without an editor, the editor opcodes answer 0 and touch nothing.
        return editor != nullptr ? answer(editor->getRect(static_cast<ERect**>(ptr))) : 0;
    case effEditOpen:
        return editor != nullptr ? answer(editor->open(ptr)) : 0;
    case effEditClose:
        if (editor != nullptr) {
            editor->close();
        }
        return 0;
    case effEditIdle:
        if (editor != nullptr) {
            editor->idle();
        }
        return 0;
    case effIdentify:
        return fourCharCode('N', 'v', 'E', 'f');
    case effGetChunk:
        // A nonzero index is passed on as isPreset, and the operation's result goes back to the
        // host unchanged.
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        return setChunk(ptr, low32(value), index != 0);
    default: // effGetVu, effEditDraw, effEditMouse, effEditKey, effEditTop, effEditSleep
        return 0;
    }
}

// Defaults of the base operations.

void AudioEffect::open() noexcept {}
void AudioEffect::close() noexcept {}
void AudioEffect::suspend() noexcept {}
void AudioEffect::resume() noexcept {}

// This default does nothing and leaves the outputs as they are. The constructor leaves
// effFlagsCanDoubleReplacing clear; canDoubleReplacing sets it for an effect that overrides this.
void AudioEffect::processDoubleReplacing(double**, double**, VstInt32) noexcept {}
void AudioEffect::process(float**, float**, VstInt32) noexcept {}

void AudioEffect::setParameter(VstInt32, float) noexcept {}
float AudioEffect::getParameter(VstInt32) noexcept {
    return 0.0f;
}

void AudioEffect::setProgramName(const char*) noexcept {}
// The text defaults write only the terminator, so the host gets an empty string, and its buffer
// must hold at least one byte.
void AudioEffect::getProgramName(char* name) noexcept {
    *name = '\0';
}
void AudioEffect::getParameterLabel(VstInt32, char* label) noexcept {
    *label = '\0';
}
void AudioEffect::getParameterDisplay(VstInt32, char* text) noexcept {
    *text = '\0';
}
void AudioEffect::getParameterName(VstInt32, char* text) noexcept {
    *text = '\0';
}

VstInt32 AudioEffect::getChunk(void**, bool) noexcept {
    return 0;
}
VstInt32 AudioEffect::setChunk(void*, VstInt32, bool) noexcept {
    return 0;
}

float AudioEffect::getVu() noexcept {
    return 0.0f;
}

// Accessors and property setters. None validates its argument.

void AudioEffect::setSampleRate(float newSampleRate) noexcept {
    sampleRate.store(newSampleRate, std::memory_order_relaxed);
}
void AudioEffect::setBlockSize(VstInt32 newBlockSize) noexcept {
    blockSize.store(newBlockSize, std::memory_order_relaxed);
}
VstInt32 AudioEffect::getProgram() noexcept {
    return curProgram.load(std::memory_order_relaxed);
}
void AudioEffect::setProgram(VstInt32 program) noexcept {
    curProgram.store(program, std::memory_order_relaxed);
}
void AudioEffect::setUniqueID(VstInt32 id) noexcept {
    // These setters write the record directly and send nothing to the host.
    cEffect.uniqueID = id;
}
void AudioEffect::setNumInputs(VstInt32 inputs) noexcept {
    cEffect.numInputs = inputs;
}
void AudioEffect::setNumOutputs(VstInt32 outputs) noexcept {
    cEffect.numOutputs = outputs;
}
void AudioEffect::canProcessReplacing(bool state) noexcept {
    setFlag(effFlagsCanReplacing, state);
}
void AudioEffect::canDoubleReplacing(bool state) noexcept {
    setFlag(effFlagsCanDoubleReplacing, state);
}
void AudioEffect::programsAreChunks(bool state) noexcept {
    setFlag(effFlagsProgramChunks, state);
}
void AudioEffect::setInitialDelay(VstInt32 delay) noexcept {
    cEffect.initialDelay = delay;
}
AEffEditor* AudioEffect::getEditor() noexcept {
    return editor;
}
AEffect* AudioEffect::getAeffect() noexcept {
    return &cEffect;
}
float AudioEffect::getSampleRate() noexcept {
    return sampleRate.load(std::memory_order_relaxed);
}
VstInt32 AudioEffect::getBlockSize() noexcept {
    return blockSize.load(std::memory_order_relaxed);
}
void AudioEffect::hasVu(bool state) noexcept {
    setFlag(effFlagsHasVu, state);
}
void AudioEffect::hasClip(bool state) noexcept {
    setFlag(effFlagsHasClip, state);
}
void AudioEffect::canMono(bool state) noexcept {
    setFlag(effFlagsCanMono, state);
}
void AudioEffect::setRealtimeQualities(VstInt32 qualities) noexcept {
    cEffect.realQualities = qualities;
}
void AudioEffect::setOfflineQualities(VstInt32 qualities) noexcept {
    cEffect.offQualities = qualities;
}

void AudioEffect::setFlag(VstInt32 bit, bool state) noexcept {
    // With flags at 0x10, setFlag(effFlagsHasVu, true) gives 0x14, and a following
    // setFlag(effFlagsCanReplacing, false) gives 0x4. No other bit changes.
    if (state) {
        cEffect.flags |= bit;
    } else {
        cEffect.flags &= ~bit;
    }
}
