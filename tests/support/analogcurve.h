// The record curves as analog networks, computed here from their time constants apart from the
// effect's code, and the accuracy that the multi-curve equalizer promises against them.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace testing_support {

// A setting of the multi-curve equalizer in the units of the curve: time constants in
// microseconds (0: none), the low cut in Hz (0: off).
struct AnalogSetting {
    double shelfUs = 0.0;
    double turnoverUs = 0.0;
    double rolloffUs = 0.0;
    bool riaaTransfer = false;
    bool recording = false;
    double lowCut = 0.0;
};

// The named curves, in program order, with the time constants of the published table.
inline const AnalogSetting kNamedSettings[] = {
    {3180, 318, 75}, {0, 0, 0},       {0, 636, 0},   {0, 531, 0},      {0, 318, 0},
    {0, 636, 27},    {0, 636, 36.2},  {0, 530, 100}, {0, 199, 36.7},   {0, 531, 25},
    {0, 450, 50},    {3180, 450, 50}, {0, 318, 100}, {1590, 318, 100}, {3180, 318, 100},
    {0, 398, 63.7},  {0, 200, 75},    {0, 318, 75},  {1590, 318, 50},  {3180, 318, 50},
};

inline std::complex<double> analogResponse(const AnalogSetting& a, double frequency) {
    const std::complex<double> s(0.0, 2.0 * 3.14159265358979323846 * frequency);
    std::complex<double> h = 1.0;
    if (a.turnoverUs > 0.0) {
        const double t2 = a.turnoverUs * 1e-6;
        // Without a shelf the boost rises for ever: (1 + s t2) / (s t2).
        h *= (1.0 + s * t2) / (a.shelfUs > 0.0 ? 1.0 + s * (a.shelfUs * 1e-6) : s * t2);
    }
    if (a.rolloffUs > 0.0) {
        h /= 1.0 + s * (a.rolloffUs * 1e-6);
    }
    if (a.riaaTransfer) {
        h *= (1.0 + s * 3180e-6) * (1.0 + s * 75e-6) / (1.0 + s * 318e-6);
    }
    if (a.recording) {
        h = 1.0 / h;
    }
    if (a.lowCut > 0.0) {
        const double t = 1.0 / (2.0 * 3.14159265358979323846 * a.lowCut);
        h *= s * t / (1.0 + s * t);
    }
    return h;
}

// The level of the network in dB, normalised to 0 dB at 1 kHz.
inline double analogDb(const AnalogSetting& a, double frequency) {
    return 20.0 *
           std::log10(std::abs(analogResponse(a, frequency)) / std::abs(analogResponse(a, 1000.0)));
}

// The level of the standard playback curve (3180 us, 318 us, 75 us) in dB, normalised to 0 dB at
// 1 kHz: |1 + jwT2| / (|1 + jwT1| |1 + jwT3|).
inline double idealPlaybackDb(double frequency) {
    return analogDb(kNamedSettings[0], frequency);
}

// The time constant of a roll-off quoted as its cut at 10 kHz.
inline double rolloffUsOfDb(double decibels) {
    return std::sqrt(std::pow(10.0, decibels / 10.0) - 1.0) / (2.0 * 3.14159265358979323846 * 1e4) *
           1e6;
}
inline double timeConstantUsOf(double hertz) {
    return 1e6 / (2.0 * 3.14159265358979323846 * hertz);
}

// The largest deviation the equalizer is allowed from the network at `rate`, both relative to
// 1 kHz, over curvesBand(rate): 0.05 dB from 32 kHz up, 0.1 dB below.
inline double curvesGoalDb(double rate) {
    return rate >= 32000.0 ? 0.05 : 0.1;
}

// `count` frequencies spaced evenly in log frequency from 20 Hz to the lower of 20 kHz and
// 0.45 x rate.
inline std::vector<double> curvesBand(double rate, int count) {
    const double top = std::fmin(20000.0, 0.45 * rate);
    std::vector<double> f(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        f[static_cast<std::size_t>(i)] = 20.0 * std::pow(top / 20.0, i / (count - 1.0));
    }
    return f;
}

// Rates of the accuracy tests: from 8 kHz to 768 kHz, common, archival and odd ones.
inline constexpr double kCurvesRates[] = {8000.0,   11025.0,  16000.0,  22050.0,  32000.0,
                                          44100.0,  48000.0,  64000.0,  88200.0,  96000.0,
                                          176400.0, 192000.0, 352800.0, 384000.0, 768000.0};

} // namespace testing_support
