// The multi-curve equalizer without a plug-in format: it runs the curve that its settings
// describe at the host's sample rate, normalised to 0 dB at 1 kHz, and follows every change of
// the settings over CurveFilter::kRampSeconds without clicks. A plug-in format's adapter owns
// one per instance, keeps the settings and hands them over at the start of a block.
#pragma once

#include "curvefilter.h"
#include "recordcurves.h"

class CurveEqualizer {
public:
    CurveEqualizer() noexcept;

    // [audio path] Runs with `values` at the host's `rate` from now on, from silence: designed
    // for the rate, without a change to follow. A rate that cannot be designed for (not positive,
    // not finite or too high) runs at 44.1 kHz.
    void start(const curves::Values& values, float rate) noexcept;
    // [audio path] Moves to `values` over CurveFilter::kRampSeconds from wherever the filter is,
    // designing anew when the curve changed; nothing when they are what runs already.
    void change(const curves::Values& values) noexcept;

    // [audio path] Filters `frames` frames; the outputs may be the inputs. No allocation, no lock.
    template <typename Sample>
    void process(const Sample* inLeft, const Sample* inRight, Sample* outLeft, Sample* outRight,
                 int frames) noexcept {
        if (frames > 0) {
            filter.process(inLeft, inRight, outLeft, outRight, frames);
        }
    }

    // The frames the impulse response takes to fall 120 dB below its peak with `values` at the
    // host's `rate`, at most a minute's.
    static int tailFrames(const curves::Values& values, float rate) noexcept;

private:
    // What the filter runs with for `values`; designs anew when the curve changed or `newRate`
    // says the rate did.
    CurveSettingsForFilter settingsFor(const curves::Values& values, bool newRate) noexcept;

    CurveFilter filter;
    double designRate;
    CurveShape designedShape;
    CurveDesign design; // for designedShape at designRate
    CurveSettingsForFilter target;
};
