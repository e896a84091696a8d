// How closely an equalizer follows the playback curve at a sample rate, measured from its impulse
// response, and the rates and goals that the tests hold it to.
#pragma once

#include "analogcurve.h"
#include "analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace testing_support {

// Rates of the curve tests: those of the fixed sets, common and archival rates, and odd ones.
inline constexpr float kCurveRates[] = {
    8000.f,  11025.f, 16000.f, 22050.f, 32000.f,  40000.f,  44099.f,  44100.f,  44123.45f, 48000.f,
    50000.f, 64000.f, 88200.f, 96000.f, 176400.f, 192000.f, 352800.f, 384000.f, 768000.f,
};

// The largest deviation from the playback curve allowed to a derived set at `rate`, in dB, both
// sides taken relative to their level at 1 kHz, over curveBand(rate).
inline double derivedCurveGoalDb(double rate) {
    if (rate < 48000.0) {
        return 0.25;
    }
    if (rate < 64000.0) {
        return 0.15;
    }
    return rate < 88200.0 ? 0.04 : 0.01;
}

// The same for the effect: at the rates with a fixed set, that set's own deviation (rounded up).
inline double effectCurveGoalDb(float rate) {
    const struct {
        float rate;
        double goal;
    } fixed[] = {
        {44100.f, 0.45}, {48000.f, 0.28}, {88200.f, 0.065}, {96000.f, 0.012}, {192000.f, 0.023}};
    for (const auto& f : fixed) {
        if (f.rate == rate) {
            return f.goal;
        }
    }
    return derivedCurveGoalDb(rate);
}

// `count` log-spaced frequencies from 20 Hz to min(20 kHz, 0.45 x rate).
inline std::vector<double> curveBand(double rate, int count) {
    const double top = std::min(20000.0, 0.45 * rate);
    std::vector<double> frequencies(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        frequencies[static_cast<std::size_t>(k)] = 20.0 * std::pow(top / 20.0, k / (count - 1.0));
    }
    return frequencies;
}

// Frames after which the slowest pole of the curve (3180 us) has fallen by e^-40.
inline int settlingFrames(double rate) {
    return static_cast<int>(rate * 3180e-6 * 40.0) + 64;
}

// The left output of `process` for a unit impulse on both channels, `frames` long, in blocks.
inline std::vector<double> impulseResponse(const host::StereoProcessor& process, int frames,
                                           int blockSize = 4096) {
    std::vector<double> left(static_cast<std::size_t>(frames), 0.0), right(left.size(), 0.0);
    left[0] = right[0] = 1.0;
    for (int start = 0; start < frames; start += blockSize) {
        process(left.data() + start, right.data() + start, std::min(blockSize, frames - start));
    }
    return left;
}

// |sum h[n] e^(-j w n)| at `frequency`, in dB.
inline double responseDb(const std::vector<double>& h, double frequency, double rate) {
    const double w = 2.0 * 3.14159265358979323846 * frequency / rate;
    const std::complex<double> z = std::polar(1.0, -w);
    std::complex<double> sum = 0.0;
    for (auto n = h.size(); n-- > 0;) {
        sum = sum * z + h[n];
    }
    return host::toDb(std::abs(sum));
}

// The largest deviation of the response h from the playback curve, both relative to 1 kHz, at
// `count` frequencies of the band.
inline double curveDeviationDb(const std::vector<double>& h, double rate, int count) {
    const double at1k = responseDb(h, 1000.0, rate);
    double worst = 0.0;
    for (double f : curveBand(rate, count)) {
        worst = std::max(
            worst, std::fabs(responseDb(h, f, rate) - at1k - testing_support::idealPlaybackDb(f)));
    }
    return worst;
}

// The largest magnitude in the last tenth of h, relative to the largest in all of h: below 1e-12
// for a stable filter that has had settlingFrames to decay.
inline double tailRatio(const std::vector<double>& h) {
    double peak = 0.0, tail = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n) {
        peak = std::max(peak, std::fabs(h[n]));
        if (n >= h.size() - h.size() / 10) {
            tail = std::max(tail, std::fabs(h[n]));
        }
    }
    return tail / peak;
}

} // namespace testing_support
