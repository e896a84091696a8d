// An analog network of first-order terms, the form every record curve takes: the curve an
// equalizer follows, and what zelk compares a measured response with.
#pragma once

#include "portablemath.h"

// At most four zeros and four poles: a record curve's turnover, shelf and roll-off, the phono
// stage's curve undone (three more), and a low cut (a zero at DC and a pole).
inline constexpr int kMaxAnalogRoots = 4;

// H(s) = prod(1 + s/(2 pi z)) / prod(1 + s/(2 pi p)), times s when it has a zero at DC; the
// corner frequencies are in Hz.
struct AnalogCurve {
    int zeroCount = 0;
    int poleCount = 0;
    double zeros[kMaxAnalogRoots] = {};
    double poles[kMaxAnalogRoots] = {};
    bool dcZero = false;
};

// The corner frequency of a time constant in seconds, 1 / (2 pi tau).
inline double cornerOf(double timeConstant) noexcept {
    return 1.0 / (2.0 * portable::kPi * timeConstant);
}

// ln |H(j 2 pi f)|^2, the network's power gain at `frequency` as a natural logarithm, up to a
// constant that is the same at every frequency.
inline double analogLogPower(const AnalogCurve& curve, double frequency) noexcept {
    const auto square = [](double x) { return x * x; };
    double numerator = curve.dcZero ? frequency * frequency : 1.0;
    double denominator = 1.0;
    for (int i = 0; i < curve.zeroCount; ++i) {
        numerator *= 1.0 + square(frequency / curve.zeros[i]);
    }
    for (int i = 0; i < curve.poleCount; ++i) {
        denominator *= 1.0 + square(frequency / curve.poles[i]);
    }
    return portable::log(numerator / denominator);
}

// The network's level at `frequency` in dB, relative to its level at 1 kHz.
inline double analogLevelDb(const AnalogCurve& curve, double frequency) noexcept {
    constexpr double kDecibelsPerNeper = 4.3429448190325182; // 10 / ln 10, for a power
    return kDecibelsPerNeper * (analogLogPower(curve, frequency) - analogLogPower(curve, 1000.0));
}
