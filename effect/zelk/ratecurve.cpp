#include "ratecurve.h"

#include "ratecurvetable.h"

#include <cstddef>

// How the set is derived. A matched-z mapping of the three time constants alone is 3.1 dB off the
// curve within the band at 44.1 kHz and still 0.16 dB at 192 kHz; a bilinear one is worse, its
// second zero sitting at -1. Instead, scripts/fit-rate-curve.py has fitted the two poles and the
// two zeros at node rates 1/12 octave apart (7.9 kHz to 1.5 MHz, with 48, 64 and 88.2 kHz as nodes)
// to the smallest largest deviation from the curve, relative to 1 kHz, over 20 Hz to min(20 kHz,
// 0.45 x rate); ratecurvetable.h holds the results. Here the four root parameters are interpolated
// between the nodes with a cubic through the four nearest ones, on each side of the rate where the
// band's upper end stops following the rate (the fitted roots turn a corner there), and mapped back
// to roots. Each pole and the first zero is stored as a corner c with root = rate / (rate + c),
// inside (0, 1) for every positive c and rate; the second zero lies between -0.25 and -0.10 at
// every node. Outside the nodes' range the end values hold.

namespace {

struct RootParameters {
    double c1, c2, c3, q2;
};

// Lagrange interpolation through the four nodes around `rate` (the first or last four at the
// ends). The node rates increase; `rate` lies within the first and the last.
template <std::size_t N>
RootParameters interpolate(const RateCurveNode (&nodes)[N], double rate) noexcept {
    static_assert(N >= 4);
    std::size_t k = 0;
    while (k + 2 < N && rate >= nodes[k + 1].rate) {
        ++k;
    }
    std::size_t first = k > 0 ? k - 1 : 0;
    if (first > N - 4) {
        first = N - 4;
    }
    RootParameters sum = {0.0, 0.0, 0.0, 0.0};
    for (std::size_t j = first; j < first + 4; ++j) {
        double w = 1.0;
        for (std::size_t m = first; m < first + 4; ++m) {
            if (m != j) {
                w = w * ((rate - nodes[m].rate) / (nodes[j].rate - nodes[m].rate));
            }
        }
        sum.c1 = sum.c1 + w * nodes[j].c1;
        sum.c2 = sum.c2 + w * nodes[j].c2;
        sum.c3 = sum.c3 + w * nodes[j].c3;
        sum.q2 = sum.q2 + w * nodes[j].q2;
    }
    return sum;
}

template <std::size_t N>
RootParameters interpolateWithin(const RateCurveNode (&nodes)[N], double rate) noexcept {
    if (rate < nodes[0].rate) {
        rate = nodes[0].rate;
    } else if (rate > nodes[N - 1].rate) {
        rate = nodes[N - 1].rate;
    }
    return interpolate(nodes, rate);
}

} // namespace

bool hasDerivedSet(float rate) noexcept {
    return rate > 0.0f && rate <= kHighestDerivedRate;
}

CoefficientSet deriveCoefficientSet(float rate) noexcept {
    const auto fs = static_cast<double>(rate);
    const RootParameters r = fs < kRateCurveKink ? interpolateWithin(kRateCurveLow, fs)
                                                 : interpolateWithin(kRateCurveHigh, fs);
    const double p1 = fs / (fs + r.c1); // 3180 us
    const double q1 = fs / (fs + r.c2); // 318 us
    const double p2 = fs / (fs + r.c3); // 75 us
    const double q2 = r.q2;
    return {rate, -(p1 + p2), p1 * p2, -(q1 + q2), q1 * q2};
}
