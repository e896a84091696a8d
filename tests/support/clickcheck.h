// How loud the clicks of a changing filter are: a -20 dBFS 1 kHz sine runs through it while a
// change is made every 100 ms, and the output's energy above 8 kHz (an 8th-order Butterworth
// high-pass, which leaves the sine itself at -150 dBFS) is measured over windows of 5 ms.
#pragma once

#include "analysis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

namespace testing_support {

// What the clicks may reach: 24 dB under the dither of a 16-bit output (-96 dBFS), so that a
// change is inaudible whatever follows the effect. A change whose coefficients turn a corner
// anywhere on their way (moved linearly between points set every few frames, or along a
// schedule whose curvature jumps at the change's ends) goes beyond it.
inline constexpr double kClickLimitDbfs = -120.0;

struct ClickLevels {
    double worstWindowDbfs; // the loudest 5 ms of the energy above 8 kHz
    double overallDbfs;     // its average over the whole run
    // The loudest 5 ms after each change: [n] for the windows that end after the n-th change and
    // before the next ([0] before the first).
    std::vector<double> afterChangeDbfs;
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
    std::vector<double> afterChange(1, 0.0);
    for (long n = 0; n < total; n += block) {
        if (n / period > changes) {
            change(++changes);
            afterChange.push_back(0.0);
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
                afterChange.back() =
                    std::fmax(afterChange.back(), windowSum / static_cast<double>(window));
                windowSum = 0.0;
                inWindow = 0;
            }
        }
    }
    for (double& level : afterChange) {
        level = 10.0 * std::log10(level);
    }
    return {10.0 * std::log10(worst), 10.0 * std::log10(sum / static_cast<double>(measured)),
            afterChange};
}

// The programs 0 .. count-1 in an order in which every ordered pair of two different programs
// follows one another exactly once, from 0 back to 0: a circuit through every edge of the
// complete directed graph, by Hierholzer's method.
inline std::vector<int> everyOrderedPair(int count) {
    std::vector<std::vector<int>> unused(static_cast<std::size_t>(count));
    for (int a = 0; a < count; ++a) {
        for (int b = count - 1; b >= 0; --b) {
            if (b != a) {
                unused[static_cast<std::size_t>(a)].push_back(b);
            }
        }
    }
    std::vector<int> path{0}, circuit;
    while (!path.empty()) {
        std::vector<int>& next = unused[static_cast<std::size_t>(path.back())];
        if (next.empty()) {
            circuit.push_back(path.back());
            path.pop_back();
        } else {
            path.push_back(next.back());
            next.pop_back();
        }
    }
    std::reverse(circuit.begin(), circuit.end());
    return circuit;
}

// The loudest switch of a run through every ordered pair of `count` programs.
struct SwitchClicks {
    int from;               // the loudest switch: from this program
    int to;                 // to this one
    double worstWindowDbfs; // the loudest 5 ms after it
    double overallDbfs;     // the average energy above 8 kHz over the whole run
    int pairs;              // the different ordered pairs whose switch was measured
};

// Every switch between two of `count` programs, each ordered pair once, one every 100 ms in the
// order of everyOrderedPair(count): select(p) switches to program p. Program 0 runs at the start.
inline SwitchClicks measureEverySwitch(double rate, int count,
                                       const std::function<void(int)>& select,
                                       const host::StereoProcessor& process) {
    const std::vector<int> order = everyOrderedPair(count);
    const ClickLevels levels = measureClicks(
        rate, 0.1 * static_cast<double>(order.size()),
        [&](int n) {
            if (static_cast<std::size_t>(n) < order.size()) {
                select(order[static_cast<std::size_t>(n)]);
            }
        },
        process);
    SwitchClicks loudest{0, 0, -400.0, levels.overallDbfs, 0};
    std::vector<bool> measured(static_cast<std::size_t>(count * count), false);
    for (std::size_t n = 1; n < levels.afterChangeDbfs.size() && n < order.size(); ++n) {
        const auto pair = static_cast<std::size_t>(order[n - 1] * count + order[n]);
        if (order[n - 1] != order[n] && !measured[pair]) {
            measured[pair] = true;
            ++loudest.pairs;
        }
        if (levels.afterChangeDbfs[n] > loudest.worstWindowDbfs) {
            loudest.from = order[n - 1];
            loudest.to = order[n];
            loudest.worstWindowDbfs = levels.afterChangeDbfs[n];
        }
    }
    return loudest;
}

} // namespace testing_support
