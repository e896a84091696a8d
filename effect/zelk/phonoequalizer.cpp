#include "phonoequalizer.h"

#include "coefficients.h"
#include "ratecurve.h"

#include <cmath>

namespace {

bool sameRate(float a, float b) noexcept {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

PhonoEqualizer::PhonoEqualizer() noexcept
    : filter()
    , loadedRate(0.0f)
    , selectedRate(44100.0f) {
    loadedRate = selectCoefficients(44100.0f);
}

float PhonoEqualizer::selectCoefficients(float rate) noexcept {
    clear();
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

void PhonoEqualizer::followRate(float rate) noexcept {
    if (!sameRate(rate, selectedRate)) {
        loadedRate = selectCoefficients(rate);
        selectedRate = rate;
    }
}

template <typename Sample>
void PhonoEqualizer::process(const Sample* inLeft, const Sample* inRight, Sample* outLeft,
                             Sample* outRight, int frames, Sample gain, bool inverse) noexcept {
    if (frames <= 0) {
        return;
    }
    // The mode holds for the whole block; each mode has a loop of its own.
    if (!inverse) {
        filter.run<false>(inLeft, inRight, outLeft, outRight, frames, gain, kRegularScale);
    } else {
        filter.run<true>(inLeft, inRight, outLeft, outRight, frames, gain, kInverseScale);
    }
}

template void PhonoEqualizer::process<float>(const float*, const float*, float*, float*, int, float,
                                             bool) noexcept;
template void PhonoEqualizer::process<double>(const double*, const double*, double*, double*, int,
                                              double, bool) noexcept;
