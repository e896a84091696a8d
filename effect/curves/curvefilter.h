// The record equalizer's filter: a 2 x 2 input matrix (the channel choice), a cascade of up to
// six first-order sections (the CurveDesign of curvedesign.h) and an output gain, for two channels
// side by side in the two lanes of one SSE2 register, left in the low lane, in double precision.
//
// A change of the curve, the gain or the channels is followed over kRampSeconds: every root and
// every entry of the matrix moves on a straight line from where it was to where the new design
// has it, along an S-shaped schedule whose first and second derivatives are zero at both ends,
// and the output gain is computed from the roots reached so that the level at the reference
// frequency (1 kHz) moves on the same schedule from where it was to where the design puts it.
// All of it is computed anew at every frame, from the frame's place in the change alone, so the
// coefficients follow smooth paths and no cut of the host's blocks changes them. (Set every few
// frames and moved linearly in between, the roots and the gain would turn a corner at each
// setting, and those corners alone put some -93 dBFS above 8 kHz on a -20 dBFS 1 kHz sine.)
//
// A first-order section whose pole stays inside (-1, 1) is stable whatever its coefficients do
// from sample to sample, and every point on the straight line between two poles inside (-1, 1)
// is inside (rounding moves a point by a few units in the last place, far less than the 1e-9 by
// which every designed pole keeps inside), so the filter stays stable throughout a change;
// nothing jumps and nothing turns a corner, so nothing clicks.
#pragma once

#include "curvedesign.h"

#include <emmintrin.h>

// What the filter runs with once a change has settled.
struct CurveSettingsForFilter {
    CurveDesign design;
    double outputGain = 1.0; // the user's gain, on top of the design's
    double referenceW = 0.0; // sin^2(pi f / rate) at the design's reference frequency
    double matrix[2][2] = {{1.0, 0.0}, {0.0, 1.0}}; // output lane c = m[c][0] L + m[c][1] R
};

class CurveFilter {
public:
    static constexpr double kRampSeconds = 0.005;

    CurveFilter() noexcept;

    // Runs with `settings` from now on, from silence: no ramp, the state cleared.
    void reset(const CurveSettingsForFilter& settings) noexcept;
    // Moves to `settings` over `rampFrames` frames (at least 1), from wherever the filter is,
    // even in the middle of an earlier change.
    void rampTo(const CurveSettingsForFilter& settings, int rampFrames) noexcept;

    // [audio path] Filters `frames` frames. Both inputs of a frame are read before its outputs
    // are written, so the output arrays may be the input arrays.
    template <typename Sample>
    void process(const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight,
                 int frames) noexcept;

    bool ramping() const noexcept { return rampLeft > 0; }
    // The coefficients the filter runs with at this moment (during a change, those reached).
    const CurveDesign& currentDesign() const noexcept { return current; }
    double currentGain() const noexcept { return gain; }

private:
    static constexpr int kStates = kMaxCurveSections + 1;

    // Where a change starts or ends: the roots (their design gain aside), the level at the
    // reference frequency that the output gain sets (the user's gain included), and the matrix.
    struct Position {
        CurveDesign roots;
        double level = 1.0;
        double matrix[2][2] = {{1.0, 0.0}, {0.0, 1.0}};
    };

    template <int Sections, bool Matrix, typename Sample>
    void runSettled(const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight,
                    int frames) noexcept;
    template <typename Sample>
    void runRamp(const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight,
                 int frames) noexcept;
    template <bool Matrix, typename Sample>
    void dispatchSettled(const Sample* inLeft, const Sample* inRight, Sample* outLeft,
                         Sample* outRight, int frames) noexcept;
    // The power gain of the sections of `roots` at the reference frequency.
    double referencePower(const CurveDesign& roots) const noexcept;
    // Runs with the roots and matrix of `p` and with `outputGain`.
    void load(const Position& p, double outputGain) noexcept;
    Position settingsPosition(const CurveSettingsForFilter& settings) const noexcept;
    // States that hold a NaN or an infinity start afresh, and those too small to matter become
    // zero before their arithmetic slows down.
    void cleanStates() noexcept;

    // Per lane: s[0] the previous input of the cascade, s[k] the previous output of section k-1.
    double state[2][kStates];
    CurveDesign current; // the roots running now (its gain unused)
    double gain;         // the output gain running now
    double matrix[2][2]; // the matrix running now
    bool identityMatrix;
    double referenceW;  // sin^2(pi f / rate) at the reference frequency
    Position from;      // a change: from where
    Position to;        // and to where
    double settledGain; // the output gain at its end
    int rampLength;
    int rampLeft;
    int cleanFrames; // since the states were last cleaned
};
