// The record equalizer's curve: the analog network of first-order terms that a curve's time
// constants describe, and the digital filter that follows that network's magnitude at a sample
// rate, as a cascade of first-order sections.
#pragma once

#include "analognetwork.h"

// A section per root, and two more for the top of the band (see curvedesign.cpp).
inline constexpr int kMaxCurveSections = kMaxAnalogRoots + 2;

// The settings that shape the curve, in physical units.
struct CurveShape {
    double turnover = 0.0;     // bass turnover f2 in Hz; 0: off, no bass boost
    double shelf = 0.0;        // bass shelf f1 in Hz; 0: none, the boost goes on rising
    double rolloff = 0.0;      // treble roll-off f3 in Hz; 0: off, flat treble
    double lowCut = 0.0;       // first-order rumble high-pass in Hz; 0: off
    bool riaaTransfer = false; // the capture went through the 3180/318/75 us playback curve
    bool recording = false;    // the inverse of the curve (and of the transfer's undoing)
};

// Where the boost of a curve without a shelf stops: far enough below 20 Hz that the curve from
// 20 Hz up is 0.011 dB at most from one that rises for ever, so that the gain stays finite.
inline constexpr double kImplicitShelf = 1.0; // Hz

// The network of a shape. Terms that one zero and one pole of the same corner cancel are left
// out.
AnalogCurve analogCurve(const CurveShape& shape) noexcept;

// A cascade of first-order sections, (1 - zero[k]/z) / (1 - pole[k]/z), times `gain`. Every root
// is real; the poles lie inside (-1, 1), the zeros in [-1, 1].
struct CurveDesign {
    int sections = 0;
    double zero[kMaxCurveSections] = {};
    double pole[kMaxCurveSections] = {};
    double gain = 1.0;
};

// The rates a design is made for; any other rate (not positive, not finite, or beyond these) is
// designed at 44.1 kHz.
inline constexpr double kLowestDesignRate = 1000.0;
inline constexpr double kHighestDesignRate = 16777216.0; // 2^24
double designRateFor(double rate) noexcept;

// [audio path: bounded time, no allocation, no lock] The design whose magnitude follows
// `curve` at `rate` (a rate from designRateFor) from 20 Hz to the lower of 20 kHz and 0.45 x
// rate, with the level of the curve relative to 1 kHz: 0 dB at 1 kHz. Only + - * /, square roots
// and the functions of portablemath.h enter it, so every build derives the same bits.
CurveDesign designCurve(const AnalogCurve& curve, double rate) noexcept;

// The upper end of the band that a design follows at `rate`: the lower of 20 kHz and 0.45 x rate.
double bandTop(double rate) noexcept;
// The frequency whose level a design sets: 1 kHz, or the top of the band at rates too low to
// hold 1 kHz; and sin^2(pi f / rate) there.
double referenceFrequency(double rate) noexcept;
double referenceW(double rate) noexcept;

// The frames the impulse response of `design` takes to fall `decibels` below its peak: one past
// the last frame at or above that level, found by running the sections, at most `maxFrames`.
int decayFrames(const CurveDesign& design, double decibels, int maxFrames) noexcept;
