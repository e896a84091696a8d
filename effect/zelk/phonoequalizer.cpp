#include "phonoequalizer.h"

#include "coefficients.h"
#include "powerten.h"
#include "ratecurve.h"
#include "zelkdescriptor.h"

#include <cmath>

namespace {

bool sameRate(float a, float b) noexcept {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

PhonoEqualizer::PhonoEqualizer() noexcept
    : filter()
    , loadedRate(0.0f)
    , selectedRate(44100.0f)
    , gainPosition(0.5f)
    , singleGain(1.0f)
    , wideGain(1.0)
    , inverse(false) {
    loadedRate = selectCoefficients(44100.0f);
}

float PhonoEqualizer::selectCoefficients(float rate) noexcept {
    filter.clear();
    // A rate of its own in the table, else a set derived for the rate; a rate that is not
    // positive, not finite or too high for a derived set keeps the 44.1 kHz set.
    CoefficientSet set = kCoefficientSets[0];
    bool listed = false;
    for (const CoefficientSet& candidate : kCoefficientSets) {
        if (candidate.rate == rate) {
            set = candidate;
            listed = true;
        }
    }
    if (!listed && hasDerivedSet(rate)) {
        set = deriveCoefficientSet(rate);
    }
    filter.denominator[0] = 1.0;
    filter.denominator[1] = set.a1;
    filter.denominator[2] = set.a2;
    filter.numerator[0] = 1.0;
    filter.numerator[1] = set.b1;
    filter.numerator[2] = set.b2;
    return set.rate;
}

void PhonoEqualizer::start(const float* positions, float rate) noexcept {
    if (!sameRate(rate, selectedRate)) {
        loadedRate = selectCoefficients(rate);
        selectedRate = rate;
    }
    filter.clear();
    change(positions);
}

void PhonoEqualizer::change(const float* positions) noexcept {
    const zelk::Settings settings = zelk::settingsAt(positions);
    inverse = settings.inverse;
    // The power of ten costs as much as a few dozen frames: only a new gain pays it. Equal
    // positions give equal factors (+0 and -0 give the same as well).
    if (!(settings.gain == gainPosition)) {
        gainPosition = settings.gain;
        singleGain = static_cast<float>(
            tenToThe(static_cast<double>(zelk::decibelsAt(gainPosition)) * 0.05));
        wideGain = tenToThe(zelk::wideDecibelsAt(gainPosition) * 0.05);
    }
}

template <typename Sample>
void PhonoEqualizer::run(const Sample* const* inputs, Sample* const* outputs, int frames,
                         Sample gain) noexcept {
    if (frames <= 0) {
        return;
    }
    // The mode holds for the whole block; each mode has a loop of its own.
    if (!inverse) {
        filter.run<false>(inputs[0], inputs[1], outputs[0], outputs[1], frames, gain,
                          kRegularScale);
    } else {
        filter.run<true>(inputs[0], inputs[1], outputs[0], outputs[1], frames, gain, kInverseScale);
    }
}

void PhonoEqualizer::process(const float* const* inputs, float* const* outputs,
                             int frames) noexcept {
    run(inputs, outputs, frames, singleGain);
}

void PhonoEqualizer::process(const double* const* inputs, double* const* outputs,
                             int frames) noexcept {
    run(inputs, outputs, frames, wideGain);
}
