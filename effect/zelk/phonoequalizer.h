// Zelk's core: the phono filter (phonosection.h) with the coefficient set for the stream's sample
// rate, in regular mode the playback curve, in inverse mode the recording curve, after the input
// gain.
#pragma once

#include "descriptor.h"
#include "phonosection.h"

class PhonoEqualizer final : public fx::Core {
public:
    // Starts with the 44.1 kHz set, a cleared state, 0 dB and regular mode.
    PhonoEqualizer() noexcept;

    // [audio path] Selects the set for `rate` where it changed (deriving one for a rate without a
    // fixed set), and clears the state.
    void start(const float* positions, float rate) noexcept override;
    // [audio path] The gain and the mode for the next block.
    void change(const float* positions) noexcept override;
    // [audio path] The inputs times the gain, the filter, then the mode's output scale, in double
    // precision whatever the buffers hold; the gain factor in the precision of the buffers.
    void process(const float* const* inputs, float* const* outputs, int frames) noexcept override;
    void process(const double* const* inputs, double* const* outputs, int frames) noexcept override;

    // The sample rate that the loaded coefficient set stands for: the stream's rate, or 44100 for
    // a rate that keeps the 44.1 kHz set.
    float coefficientRate() const noexcept { return loadedRate; }

private:
    // Loads the set for `rate` and clears the state; returns the rate of the set loaded.
    float selectCoefficients(float rate) noexcept;
    template <typename Sample>
    void run(const Sample* const* inputs, Sample* const* outputs, int frames, Sample gain) noexcept;

    PhonoSection filter;
    float loadedRate;   // the rate of the loaded set
    float selectedRate; // the stream's rate when the set was selected
    float gainPosition;
    float singleGain; // the gain factor of the single-precision path
    double wideGain;  // and of the double-precision path
    bool inverse;
};
