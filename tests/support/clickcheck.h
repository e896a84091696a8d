// How loud the clicks of a changing filter are: a -20 dBFS 1 kHz sine runs through it while a
// change is made every 100 ms, and the output's energy above 8 kHz (an 8th-order Butterworth
// high-pass, which leaves the sine itself at -150 dBFS) is measured over windows of 5 ms.
#pragma once

#include "analysis.h"

#include <cmath>
#include <functional>
#include <vector>

namespace testing_support {

struct ClickLevels {
    double worstWindowDbfs; // the loudest 5 ms of the energy above 8 kHz
    double overallDbfs;     // its average over the whole run
};

// A high-pass of order 8 at `corner`, by the bilinear transform, as four second-order sections.
class ButterworthHighPass {
public:
    ButterworthHighPass(double corner, double rate) {
        const double k = std::tan(3.14159265358979323846 * corner / rate);
        for (int i = 0; i < 4; ++i) {
            const double q = 1.0 / (2.0 * std::cos(3.14159265358979323846 * (2 * i + 1) / 16.0));
            const double n = 1.0 / (1.0 + k / q + k * k);
            sections[i] = {n, -2.0 * n, n, 2.0 * (k * k - 1.0) * n, (1.0 - k / q + k * k) * n};
        }
    }
    double operator()(double x) {
        for (Section& s : sections) {
            const double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
            s.x2 = s.x1;
            s.x1 = x;
            s.y2 = s.y1;
            s.y1 = y;
            x = y;
        }
        return x;
    }

private:
    struct Section {
        double b0, b1, b2, a1, a2;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    Section sections[4];
};

// Runs the sine for `seconds` in blocks of 64 frames, calling change(n) at the n-th 100 ms
// boundary (n = 1, 2, ...) before the block that starts there. The first 50 ms, while the filter
// settles on the sine's start, are not measured.
inline ClickLevels measureClicks(double rate, double seconds,
                                 const std::function<void(int)>& change,
                                 const host::StereoProcessor& process) {
    const int block = 64;
    const long total = static_cast<long>(rate * seconds);
    const long period = static_cast<long>(rate * 0.1);
    const long window = static_cast<long>(rate * 0.005);
    const double amplitude = std::pow(10.0, -20.0 / 20.0);
    ButterworthHighPass highPass(8000.0, rate);
    std::vector<double> left(block), right(block);
    double windowSum = 0.0, worst = 0.0, sum = 0.0;
    long inWindow = 0, measured = 0;
    int changes = 0;
    for (long n = 0; n < total; n += block) {
        if (n / period > changes) {
            change(++changes);
        }
        for (int i = 0; i < block; ++i) {
            left[i] = right[i] = amplitude * std::sin(2.0 * 3.14159265358979323846 * 1000.0 *
                                                      static_cast<double>(n + i) / rate);
        }
        process(left.data(), right.data(), block);
        for (int i = 0; i < block; ++i) {
            const double y = highPass(left[i]);
            if (n + i < static_cast<long>(rate * 0.05)) {
                continue;
            }
            windowSum += y * y;
            sum += y * y;
            ++measured;
            if (++inWindow == window) {
                worst = std::fmax(worst, windowSum / static_cast<double>(window));
                windowSum = 0.0;
                inWindow = 0;
            }
        }
    }
    return {10.0 * std::log10(worst), 10.0 * std::log10(sum / static_cast<double>(measured))};
}

// Programs far apart, in the order the click tests switch between them: RIAA, Columbia 78, Flat,
// American 78 (250N-6), Columbia LP, European 78 (250N-0), Teldec, Old RCA (800N-8).
inline constexpr int kDistantPrograms[] = {0, 7, 1, 5, 13, 2, 19, 8};

} // namespace testing_support
