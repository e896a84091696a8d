// Requests from the effect to its host. Each makes at most one call of the host callback, always
// with the effect's own record, and converts the answer. Without a callback nothing is sent and
// the request answers its default.
#include "audioeffectx.h"

#include "dispatchutil.h"

namespace {

// Sends one request, or answers 0 without a host.
VstIntPtr ask(audioMasterCallback audioMaster, AEffect* effect, VstInt32 opcode, VstInt32 index = 0,
              VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) noexcept {
    // Every request passes the effect's own record. Arguments a caller leaves out go out as index
    // 0, value 0, a null pointer and 0.0f. The full pointer-width answer is returned, and each
    // caller converts it with low32, asFlag, asZeroOne or a cast to a pointer.
    return audioMaster != nullptr ? audioMaster(effect, opcode, index, value, ptr, opt) : 0;
}

// The answer kinds of the requests.
bool asFlag(VstIntPtr answer) noexcept {
    // Any nonzero answer is true, negative ones included; for example -1 gives true, and so does a
    // 64-bit answer whose low 32 bits are all zero.
    return answer != 0;
}
// Collapses any nonzero answer to 1, so answers of 2 or -1 both come back as 1; only an answer of
// exactly 0 gives 0.
VstInt32 asZeroOne(VstIntPtr answer) noexcept {
    return answer != 0 ? 1 : 0;
}

} // namespace

// Base requests.

VstInt32 AudioEffect::getMasterVersion() noexcept {
    // A host that answers 0 and a missing host both count as version 1.
    const VstInt32 version = low32(ask(audioMaster, &cEffect, audioMasterVersion));
    // The zero test is made after low32, so it sees only what low32 keeps of the host's answer.
    return version != 0 ? version : 1;
}

VstInt32 AudioEffect::getCurrentUniqueId() noexcept {
    return low32(ask(audioMaster, &cEffect, audioMasterCurrentId));
}

// The host's answer is discarded; without a host this does nothing.
void AudioEffect::masterIdle() noexcept {
    ask(audioMaster, &cEffect, audioMasterIdle);
}

// The host answers 0 for a connected pin; without a host every pin counts as connected.
bool AudioEffect::isInputConnected(VstInt32 input) noexcept {
    // The pin number goes in the index slot and the direction in the value slot, 0 for an input.
    // Any nonzero answer makes the pin count as unconnected.
    return low32(ask(audioMaster, &cEffect, audioMasterPinConnected, input, 0)) == 0;
}

// Same request as for inputs, with 1 in the value slot, so one pin number can be asked about in
// either direction.
bool AudioEffect::isOutputConnected(VstInt32 output) noexcept {
    return low32(ask(audioMaster, &cEffect, audioMasterPinConnected, output, 1)) == 0;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) noexcept {
    // The effect's own value is set first and is set even without a host; only afterwards is the
    // host told.
    setParameter(index, value);
    // The index goes in the index slot and the new value in the float slot; the host's answer is
    // ignored.
    ask(audioMaster, &cEffect, audioMasterAutomate, index, 0, nullptr, value);
}

// Time, rate and processing state.

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) noexcept {
    // The filter goes in the value slot. The answer is cast to a pointer, so it is null without a
    // host or when the host answers 0, and callers must check for that.
    return reinterpret_cast<VstTimeInfo*>(
        ask(audioMaster, &cEffect, audioMasterGetTime, 0, filter));
}

VstInt32 AudioEffectX::tempoAt(VstInt32 position) noexcept {
    // The position is sent in the value slot, not the index slot.
    return low32(ask(audioMaster, &cEffect, audioMasterTempoAt, 0, position));
}

double AudioEffectX::updateSampleRate() noexcept {
    if (audioMaster != nullptr) {
        // The callback is called directly rather than through ask, because only a positive answer
        // may replace the stored rate.
        const VstIntPtr rate = audioMaster(&cEffect, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f);
        // The answer is an integer, so the stored rate is always whole. For example, 44100 becomes
        // 44100.0f. An answer of 0 or a negative one keeps the previous rate, and that rate is
        // also what is returned without a host.
        if (rate > 0) {
            // Written directly: setSampleRate is not called.
            sampleRate.store(static_cast<float>(rate), std::memory_order_relaxed);
        }
    }
    return sampleRate.load(std::memory_order_relaxed);
}

VstInt32 AudioEffectX::updateBlockSize() noexcept {
    if (audioMaster != nullptr) {
        const VstInt32 size =
            low32(audioMaster(&cEffect, audioMasterGetBlockSize, 0, 0, nullptr, 0.0f));
        // The sign test is made after low32. A size of 0 or below leaves the stored block size
        // unchanged, and that stored size is returned.
        if (size > 0) {
            blockSize.store(size, std::memory_order_relaxed); // setBlockSize is not called
        }
    }
    return blockSize.load(std::memory_order_relaxed);
}

VstInt32 AudioEffectX::getInputLatency() noexcept {
    return low32(ask(audioMaster, &cEffect, audioMasterGetInputLatency));
}

VstInt32 AudioEffectX::getOutputLatency() noexcept {
    return low32(ask(audioMaster, &cEffect, audioMasterGetOutputLatency));
}

VstInt32 AudioEffectX::willProcessReplacing() noexcept {
    return low32(ask(audioMaster, &cEffect, audioMasterWillReplaceOrAccumulate));
}

VstInt32 AudioEffectX::getCurrentProcessLevel() noexcept {
    return low32(ask(audioMaster, &cEffect, audioMasterGetCurrentProcessLevel));
}

VstInt32 AudioEffectX::getAutomationState() noexcept {
    return low32(ask(audioMaster, &cEffect, audioMasterGetAutomationState));
}

void AudioEffectX::setOutputSamplerate(float samplerate) noexcept {
    // The rate travels in the float slot; nothing is stored locally.
    ask(audioMaster, &cEffect, audioMasterSetOutputSampleRate, 0, 0, nullptr, samplerate);
}

void AudioEffectX::wantEvents(VstInt32 filter) noexcept {
    // The filter goes in the value slot and the answer is dropped.
    ask(audioMaster, &cEffect, audioMasterWantMidi, 0, filter);
}

bool AudioEffectX::ioChanged() noexcept {
    return asFlag(ask(audioMaster, &cEffect, audioMasterIOChanged));
}

bool AudioEffectX::needIdle() noexcept {
    return asFlag(ask(audioMaster, &cEffect, audioMasterNeedIdle));
}

// Parameters and display.

bool AudioEffectX::beginEdit(VstInt32 index) noexcept {
    // Index slot only; without a host the answer is false.
    return asFlag(ask(audioMaster, &cEffect, audioMasterBeginEdit, index));
}

bool AudioEffectX::endEdit(VstInt32 index) noexcept {
    return asFlag(ask(audioMaster, &cEffect, audioMasterEndEdit, index));
}

bool AudioEffectX::updateDisplay() noexcept {
    return asFlag(ask(audioMaster, &cEffect, audioMasterUpdateDisplay));
}

VstInt32 AudioEffectX::getNumAutomatableParameters() noexcept {
    return low32(ask(audioMaster, &cEffect, audioMasterGetNumAutomatableParameters));
}

VstInt32 AudioEffectX::getParameterQuantization() noexcept {
    return low32(ask(audioMaster, &cEffect, audioMasterGetParameterQuantization));
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) noexcept {
    // Width goes in the index slot and height in the value slot.
    return asFlag(ask(audioMaster, &cEffect, audioMasterSizeWindow, width, height));
}

// The host's identity and capabilities.

bool AudioEffectX::getHostVendorString(char* text) noexcept {
    // The caller's buffer is passed on as it is. Nothing here sizes or clears it, so without a
    // host its contents stay unchanged and the result is false.
    return asFlag(ask(audioMaster, &cEffect, audioMasterGetVendorString, 0, 0, text));
}

bool AudioEffectX::getHostProductString(char* text) noexcept {
    return asFlag(ask(audioMaster, &cEffect, audioMasterGetProductString, 0, 0, text));
}

VstInt32 AudioEffectX::getHostVendorVersion() noexcept {
    return low32(ask(audioMaster, &cEffect, audioMasterGetVendorVersion));
}

VstIntPtr AudioEffectX::hostVendorSpecific(VstInt32 arg1, VstIntPtr arg2, void* ptrArg,
                                           float floatArg) noexcept {
    // The answer comes back unconverted, and every argument is forwarded in the slot of the same
    // position.
    return ask(audioMaster, &cEffect, audioMasterVendorSpecific, arg1, arg2, ptrArg, floatArg);
}

VstInt32 AudioEffectX::canHostDo(const char* text) noexcept {
    // The host only reads the text.
    return asZeroOne(ask(audioMaster, &cEffect, audioMasterCanDo, 0, 0, const_cast<char*>(text)));
}

VstInt32 AudioEffectX::getHostLanguage() noexcept {
    return low32(ask(audioMaster, &cEffect, audioMasterGetLanguage));
}

void* AudioEffectX::getDirectory() noexcept {
    // Null without a host or when the host answers 0.
    return reinterpret_cast<void*>(ask(audioMaster, &cEffect, audioMasterGetDirectory));
}

// Offline processing.

bool AudioEffectX::offlineStart(VstAudioFile* audioFiles, VstInt32 numAudioFiles,
                                VstInt32 numNewAudioFiles) noexcept {
    // The slots follow a different order from the parameters: the new-file count goes in the index
    // slot, the existing count in the value slot, and the array in the pointer slot.
    return asFlag(ask(audioMaster, &cEffect, audioMasterOfflineStart, numNewAudioFiles,
                      numAudioFiles, audioFiles));
}

bool AudioEffectX::offlineRead(VstOfflineTask* offline, VstInt32 option, bool readSource) noexcept {
    // readSource becomes 1 or 0 in the index slot, with option in the value slot.
    return asFlag(
        ask(audioMaster, &cEffect, audioMasterOfflineRead, readSource ? 1 : 0, option, offline));
}

bool AudioEffectX::offlineWrite(VstOfflineTask* offline, VstInt32 option) noexcept {
    return asFlag(ask(audioMaster, &cEffect, audioMasterOfflineWrite, 0, option, offline));
}

VstInt32 AudioEffectX::offlineGetCurrentPass() noexcept {
    // Any nonzero pass answer is reported as 1.
    return asZeroOne(ask(audioMaster, &cEffect, audioMasterOfflineGetCurrentPass));
}

VstInt32 AudioEffectX::offlineGetCurrentMetaPass() noexcept {
    return asZeroOne(ask(audioMaster, &cEffect, audioMasterOfflineGetCurrentMetaPass));
}

// Windows, files, neighbouring effects and speaker arrangements.

VstIntPtr AudioEffectX::openWindow(VstWindow* window) noexcept {
    // The raw answer is returned, so the caller interprets it.
    return ask(audioMaster, &cEffect, audioMasterOpenWindow, 0, 0, window);
}

bool AudioEffectX::closeWindow(VstWindow* window) noexcept {
    return asFlag(ask(audioMaster, &cEffect, audioMasterCloseWindow, 0, 0, window));
}

bool AudioEffectX::openFileSelector(VstFileSelect* fileSelect) noexcept {
    // A null selector short-circuits: the host is never called and the result is false.
    return fileSelect != nullptr &&
           asFlag(ask(audioMaster, &cEffect, audioMasterOpenFileSelector, 0, 0, fileSelect));
}

bool AudioEffectX::closeFileSelector(VstFileSelect* fileSelect) noexcept {
    return fileSelect != nullptr &&
           asFlag(ask(audioMaster, &cEffect, audioMasterCloseFileSelector, 0, 0, fileSelect));
}

bool AudioEffectX::getChunkFile(void* nativePath) noexcept {
    // As with the file selectors, a null path returns false without any request being sent.
    return nativePath != nullptr &&
           asFlag(ask(audioMaster, &cEffect, audioMasterGetChunkFile, 0, 0, nativePath));
}

AEffect* AudioEffectX::getPreviousPlug() noexcept {
    // Null without a host or when the host answers 0. The same holds for the next neighbour and
    // for both speaker arrangements below.
    return reinterpret_cast<AEffect*>(ask(audioMaster, &cEffect, audioMasterGetPreviousPlug));
}

AEffect* AudioEffectX::getNextPlug() noexcept {
    return reinterpret_cast<AEffect*>(ask(audioMaster, &cEffect, audioMasterGetNextPlug));
}

VstSpeakerArrangement* AudioEffectX::getInputSpeakerArrangement() noexcept {
    return reinterpret_cast<VstSpeakerArrangement*>(
        ask(audioMaster, &cEffect, audioMasterGetInputSpeakerArrangement));
}

VstSpeakerArrangement* AudioEffectX::getOutputSpeakerArrangement() noexcept {
    return reinterpret_cast<VstSpeakerArrangement*>(
        ask(audioMaster, &cEffect, audioMasterGetOutputSpeakerArrangement));
}
