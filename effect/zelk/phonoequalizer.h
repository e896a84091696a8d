// Zelk without a plug-in format: the phono filter (phonosection.h) with the coefficient set for
// the host's sample rate, in regular mode the playback curve, in inverse mode the recording curve,
// after the input gain. A plug-in format's adapter owns one per instance and hands it the rate,
// the gain factor and the mode at the start of each block.
#pragma once

#include "phonosection.h"

class PhonoEqualizer {
public:
    // Starts with the 44.1 kHz set and a cleared state.
    PhonoEqualizer() noexcept;

    // Clears the filter state.
    void clear() noexcept { filter.clear(); }

    // [audio path] Picks up the host's sample rate: only a change of it selects a set (and
    // derives one, for a rate without a fixed set) and clears the state, so that the state runs
    // on from block to block at any rate.
    void followRate(float rate) noexcept;

    // The sample rate that the loaded coefficient set stands for: the host's rate, or 44100 for a
    // rate that keeps the 44.1 kHz set.
    float coefficientRate() const noexcept { return loadedRate; }

    // [audio path] Filters `frames` frames (none when not positive) in one mode: the inputs times
    // `gain`, the filter, then the mode's output scale, in double precision whatever the buffers
    // hold. The outputs may be the inputs. No allocation, no lock.
    template <typename Sample>
    void process(const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight,
                 int frames, Sample gain, bool inverse) noexcept;

private:
    // Loads the set for `rate` and clears the state; returns the rate of the set loaded.
    float selectCoefficients(float rate) noexcept;

    PhonoSection filter;
    float loadedRate;   // the rate of the loaded set
    float selectedRate; // the host's rate when the set was selected
};
