// ZelkCurves as a plug-in of the 2.4 interface: a stereo record equalizer with every published
// playback curve, for records cut before about 1955 (78s, early LPs) as well as after. One
// program per named curve; the curve's turnover, roll-off and shelf can be moved freely, a rumble
// filter added, a capture made through an ordinary phono stage re-equalized, and the whole curve
// inverted for cutting. The equalizer itself is CurveEqualizer; this class keeps the programs and
// the values the host sets (each a position 0..1 on its parameter's scale, as described by
// curves::kParameters), and gives the host their texts, properties and chunks.
#pragma once

#include "audioeffectx.h"
#include "curveequalizer.h"
#include "curveparameters.h"

#include <atomic>
#include <cstdint>

class ZelkCurves : public AudioEffectX {
public:
    static constexpr VstInt32 kNumPrograms = curves::kNamedCurves;
    static constexpr VstInt32 kNumParams = curves::kNumParams;

    explicit ZelkCurves(audioMasterCallback audioMaster) noexcept;
    ~ZelkCurves() override;

    // Clears the filter's state; the next block starts from silence with the settings as they
    // are, without a change to follow.
    void resume() noexcept override;

    // [audio path] No allocation, no lock, no host call. Takes up changed settings and a changed
    // sample rate at the start of a block, deriving a new design when the curve changed.
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) noexcept override;
    void processDoubleReplacing(double** inputs, double** outputs,
                                VstInt32 sampleFrames) noexcept override;

    // [any thread] Values are clamped to 0..1; a NaN is ignored. Choosing a named curve sets
    // Turnover, Rolloff and Shelf to its values; moving one of those makes the curve "Custom".
    // Every change stays with the current program.
    void setParameter(VstInt32 index, float value) noexcept override;
    float getParameter(VstInt32 index) noexcept override;

    // [any thread] Programs 0 to 19; any other number is ignored.
    void setProgram(VstInt32 program) noexcept override;
    void setProgramName(const char* name) noexcept override;
    void getProgramName(char* name) noexcept override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) noexcept override;

    void getParameterLabel(VstInt32 index, char* label) noexcept override;
    void getParameterDisplay(VstInt32 index, char* text) noexcept override;
    void getParameterName(VstInt32 index, char* text) noexcept override;
    // Accepts what a user would type: "500", "500 Hz", "318 us", "-16", "off", a curve's name.
    bool string2parameter(VstInt32 index, const char* text) noexcept override;
    bool getParameterProperties(VstInt32 index, VstParameterProperties* p) noexcept override;

    // The current program (isPreset) or all of them with the current program's number, in a
    // block that stays valid until the next call.
    VstInt32 getChunk(void** data, bool isPreset) noexcept override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) noexcept override;

    // The frames the impulse response takes to fall 120 dB below its peak at the current
    // settings and sample rate.
    VstInt32 getGetTailSize() noexcept override;

    bool getEffectName(char* name) noexcept override;
    bool getVendorString(char* text) noexcept override;
    bool getProductString(char* text) noexcept override;
    VstInt32 getVendorVersion() noexcept override;

    // The layout of a chunk: a header of six 32-bit words, then per program its name in
    // kVstMaxProgNameLen bytes and its values as 32-bit floats.
    static constexpr std::size_t kChunkHeader = 24;
    static constexpr std::size_t kChunkProgram = kVstMaxProgNameLen + 4 * kNumParams;
    static constexpr std::size_t kChunkCapacity = kChunkHeader + kChunkProgram * kNumPrograms;

private:
    template <typename Sample>
    void processBlock(Sample** inputs, Sample** outputs, VstInt32 sampleFrames) noexcept;
    // Takes up a changed sample rate or changed settings; see processReplacing.
    void followChanges() noexcept;
    void currentValues(float (&values)[kNumParams]) const noexcept;
    // Stores one value of the current program and counts the change.
    void store(int index, float value) noexcept;
    void changed() noexcept;

    // Written from the host's threads while another processes: relaxed atomics, read once per
    // block; `changes` counts the writes, so that the audio path reads the values only after one.
    std::atomic<float> values[kNumPrograms][kNumParams];
    std::atomic<std::uint32_t> changes;
    std::atomic<bool> resetPending;
    char names[kNumPrograms][kVstMaxProgNameLen + 1];

    // Owned by the audio path.
    CurveEqualizer equalizer;
    std::uint32_t changesSeen;
    float runningRate; // the host's rate the equalizer runs at

    unsigned char chunk[kChunkCapacity];
};
