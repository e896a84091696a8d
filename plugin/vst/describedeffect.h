// A plug-in of the 2.4 interface made from an effect's descriptor: it keeps the positions the
// host sets (one set per program), gives the host the parameters' names, labels and texts, and
// runs the effect's core. With the descriptor's full support it also keeps programs of its own,
// reads texts back, tells parameter properties and the tail size, and saves every program in a
// chunk; with basic support it answers as the interface's first hosts expect, as Zelk was
// released.
#pragma once

#include "audioeffectx.h"
#include "descriptor.h"

#include <atomic>
#include <cstdint>
#include <memory>

class DescribedEffect : public AudioEffectX {
public:
    // A new effect, or null when no memory can be had.
    static AudioEffect* create(const fx::Descriptor& descriptor,
                               audioMasterCallback audioMaster) noexcept;

    DescribedEffect(const fx::Descriptor& descriptor, audioMasterCallback callback) noexcept;
    ~DescribedEffect() override;

    // Everything the effect needs was had: its core and its storage.
    bool complete() const noexcept;

    // The next block starts a new stream from silence.
    void resume() noexcept override;
    // Stores the rate, and the core's latency at it as the initial delay the host reads.
    void setSampleRate(float newSampleRate) noexcept override;

    // [audio path] No allocation, no lock, no host call. Takes up changed settings and a changed
    // sample rate at the start of a block.
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) noexcept override;
    void processDoubleReplacing(double** inputs, double** outputs,
                                VstInt32 sampleFrames) noexcept override;

    // [any thread] A value is kept as its parameter keeps it (within 0..1 and on its steps, or as
    // written for an unbounded one); a NaN, or a value that is not finite for an unbounded
    // parameter, is ignored. Every change stays with the current program.
    void setParameter(VstInt32 index, float value) noexcept override;
    float getParameter(VstInt32 index) noexcept override;

    void setProgram(VstInt32 program) noexcept override;
    void setProgramName(const char* name) noexcept override;
    void getProgramName(char* name) noexcept override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) noexcept override;

    // The texts and their terminators, at most fx::kTextLength characters.
    void getParameterLabel(VstInt32 index, char* label) noexcept override;
    void getParameterDisplay(VstInt32 index, char* text) noexcept override;
    void getParameterName(VstInt32 index, char* text) noexcept override;
    bool string2parameter(VstInt32 index, const char* text) noexcept override;
    bool getParameterProperties(VstInt32 index, VstParameterProperties* p) noexcept override;

    // The current program (isPreset) or all of them with the current program's number, in a
    // block that stays valid until the next call.
    VstInt32 getChunk(void** data, bool isPreset) noexcept override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) noexcept override;

    VstInt32 getGetTailSize() noexcept override;

    // The repairs the core made (repairs.h), for a host of ours that asks; 0 to anything else.
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr,
                             float opt) noexcept override;

    bool getEffectName(char* name) noexcept override;
    bool getVendorString(char* text) noexcept override;
    bool getProductString(char* text) noexcept override;
    VstInt32 getVendorVersion() noexcept override;

    const fx::Descriptor& descriptor() const noexcept { return effect; }
    // The core, for tests that look inside it.
    fx::Core& core() noexcept { return *processor; }

    // The layout of a chunk: a header of six 32-bit words, then per program its name in
    // kVstMaxProgNameLen bytes and its values as 32-bit floats.
    static constexpr std::size_t kChunkHeader = 24;
    std::size_t chunkProgramBytes() const noexcept;

private:
    bool full() const noexcept { return effect.support == fx::Support::full; }
    // The program whose values and name the host reads and writes now. An effect with basic
    // support has one, whatever program number the host sets.
    int currentSlot() noexcept;
    std::atomic<float>& position(int program, int index) noexcept;
    char* nameOf(int program) noexcept;
    void currentPositions(float* into) noexcept;
    // Stores one value of the current program with what follows from it, and counts the change.
    void store(int index, float value) noexcept;
    void changed() noexcept;
    // Tells the host the core's latency at `rate` in the record's initial delay.
    void reportLatency(float rate) noexcept;
    template <typename Sample>
    void processBlock(Sample** inputs, Sample** outputs, VstInt32 sampleFrames) noexcept;
    // Takes up a changed sample rate or changed settings; see processReplacing.
    void followChanges() noexcept;

    struct ProgramName {
        char text[kVstMaxProgNameLen + 1];
    };

    const fx::Descriptor& effect;
    const int programs; // the slots of values and names kept
    char productText[kVstMaxProductStrLen + 1];

    // Written from the host's threads while another processes: relaxed atomics, read once per
    // block; `changes` counts the writes, so that the audio path reads the values only after one.
    std::unique_ptr<std::atomic<float>[]> positions; // programs x parameters
    std::unique_ptr<ProgramName[]> names;
    std::atomic<std::uint32_t> changes;
    std::atomic<bool> resetPending;

    // Owned by the audio path.
    std::unique_ptr<fx::Core> processor;
    std::unique_ptr<float[]> running; // the positions the core runs with
    std::uint32_t changesSeen;
    float runningRate; // the host's rate the core runs at

    std::unique_ptr<unsigned char[]> chunk;
};
