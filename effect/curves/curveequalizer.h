// ZelkCurves' core: it runs the curve that its settings describe at the stream's sample rate,
// normalised to 0 dB at 1 kHz, and follows every change of the settings over
// CurveFilter::kRampSeconds without clicks.
#pragma once

#include "curvefilter.h"
#include "descriptor.h"
#include "recordcurves.h"

class CurveEqualizer final : public fx::Core {
public:
    CurveEqualizer() noexcept;

    // [audio path] Runs with the settings at `positions` at `rate` from now on, from silence:
    // designed for the rate, without a change to follow. A rate that cannot be designed for (not
    // positive, not finite or too high) runs at 44.1 kHz.
    void start(const float* positions, float rate) noexcept override;
    // [audio path] Moves to the settings at `positions` over CurveFilter::kRampSeconds from
    // wherever the filter is, designing anew when the curve changed; nothing when they are what
    // runs already.
    void change(const float* positions) noexcept override;

    void process(const float* const* inputs, float* const* outputs, int frames) noexcept override {
        run(inputs, outputs, frames);
    }
    void process(const double* const* inputs, double* const* outputs,
                 int frames) noexcept override {
        run(inputs, outputs, frames);
    }

    // The frames the impulse response takes to fall 120 dB below its peak at the settings and
    // the rate, at most a minute's.
    int tail(const float* positions, float rate) const noexcept override;

private:
    template <typename Sample>
    void run(const Sample* const* inputs, Sample* const* outputs, int frames) noexcept {
        if (frames > 0) {
            filter.process(inputs[0], inputs[1], outputs[0], outputs[1], frames);
        }
    }

    // What the filter runs with for `values`; designs anew when the curve changed or `newRate`
    // says the rate did.
    CurveSettingsForFilter settingsFor(const curves::Values& values, bool newRate) noexcept;

    CurveFilter filter;
    double designRate;
    CurveShape designedShape;
    CurveDesign design; // for designedShape at designRate
    CurveSettingsForFilter target;
};
