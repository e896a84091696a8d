// Zelk as a plug-in of the 2.4 interface: a stereo phonograph-record equalizer. Mode "regular"
// applies the playback de-emphasis curve (3180 us, 318 us, 75 us), mode "inverse" the recording
// pre-emphasis, after an input gain of -20 dB to +20 dB. One program, two automatable parameters,
// no editor, no MIDI. The equalizer itself is PhonoEqualizer; this class keeps the values the host
// sets and gives it their texts (as described by zelk::kParameters).
#pragma once

#include "audioeffectx.h"
#include "phonoequalizer.h"
#include "zelkparameters.h"

#include <atomic>

class Zelk : public AudioEffectX {
public:
    enum : VstInt32 { kGain = zelk::kGain, kMode = zelk::kMode, kNumParams = zelk::kNumParams };

    explicit Zelk(audioMasterCallback audioMaster) noexcept;
    ~Zelk() override;

    // Clears the filter state.
    void resume() noexcept override;

    // [audio path] No allocation, no lock, no host call. Reads the parameters and the sample
    // rate once per block; the filter runs in double precision whatever the buffers hold.
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) noexcept override;
    void processDoubleReplacing(double** inputs, double** outputs,
                                VstInt32 sampleFrames) noexcept override;

    void setParameter(VstInt32 index, float value) noexcept override;
    float getParameter(VstInt32 index) noexcept override;
    void setProgramName(const char* name) noexcept override;
    void getProgramName(char* name) noexcept override;
    void getParameterLabel(VstInt32 index, char* label) noexcept override;
    void getParameterDisplay(VstInt32 index, char* text) noexcept override;
    void getParameterName(VstInt32 index, char* text) noexcept override;
    bool getEffectName(char* name) noexcept override;
    bool getVendorString(char* text) noexcept override;
    bool getProductString(char* text) noexcept override;
    VstInt32 getVendorVersion() noexcept override;

    // The sample rate that the loaded coefficient set stands for: the host's rate, or 44100 for
    // a rate that keeps the 44.1 kHz set.
    float getCoefficientRate() const noexcept { return equalizer.coefficientRate(); }

private:
    template <typename Sample>
    void processBlock(Sample** inputs, Sample** outputs, VstInt32 sampleFrames, Sample g) noexcept;

    // Written by the host's user-interface and automation threads while another thread may be
    // processing: relaxed atomics, read once per block.
    std::atomic<float> gain; // 0 is -20 dB, 0.5 is 0 dB, 1 is +20 dB; never clamped
    std::atomic<float> mode; // 0 "regular", 1 "inverse"; nothing else is stored
    PhonoEqualizer equalizer;
    zelk::InputGain inputGain;
    char programName[kVstMaxProgNameLen + 1];
};
