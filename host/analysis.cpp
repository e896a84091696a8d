#include "analysis.h"

#include "portablemath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace host {

double measureSineGain(const StereoProcessor& process, double sampleRate, double frequency,
                       int blockSize) {
    constexpr double kAmplitude = 0.25;
    const long long settle = std::llround(sampleRate * 0.5);
    const long long total = settle + std::llround(sampleRate);
    // The phase is reduced to whole periods, so that it stays exact over long runs (n times a
    // whole number of hertz is exact).
    const auto phase = [&](long long n) {
        return 2.0 * portable::kPi * std::fmod(static_cast<double>(n) * frequency, sampleRate) /
               sampleRate;
    };
    std::vector<double> left(static_cast<std::size_t>(blockSize));
    std::vector<double> right(static_cast<std::size_t>(blockSize));
    // Sums of the normal equations of y = a sin + b cos.
    double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;
    for (long long start = 0; start < total; start += blockSize) {
        const int frames = static_cast<int>(std::min<long long>(blockSize, total - start));
        for (int i = 0; i < frames; ++i) {
            left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] =
                kAmplitude * std::sin(phase(start + i));
        }
        process(left.data(), right.data(), frames);
        for (int i = 0; i < frames; ++i) {
            if (start + i < settle) {
                continue;
            }
            const double s = std::sin(phase(start + i));
            const double c = std::cos(phase(start + i));
            const double y = left[static_cast<std::size_t>(i)];
            ss += s * s;
            cc += c * c;
            sc += s * c;
            ys += y * s;
            yc += y * c;
        }
    }
    const double determinant = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / determinant;
    const double b = (yc * ss - ys * sc) / determinant;
    return std::hypot(a, b) / kAmplitude;
}

} // namespace host
