// The published record curves, and what the multi-curve equalizer's settings make of them: the
// curve's shape, the output gain and the channel matrix.
#pragma once

#include "curvedesign.h"

#include <array>

namespace curves {

enum Parameter : int {
    kCurve = 0,
    kTurnover,
    kRolloff,
    kShelf,
    kLowCut,
    kTransfer,
    kMode,
    kGain,
    kChannels,
    kNumParams
};

// The settings in the parameters' units: the curve's number (kCustomCurve for none), the turnover,
// shelf and low cut in Hz and the roll-off as the cut at 10 kHz in dB (0 for off), Transfer and
// Mode 0 or 1, the gain in dB and the channel choice's number.
using Values = std::array<double, kNumParams>;

// A published curve by its time constants in microseconds; 0 where the curve has none.
struct NamedCurve {
    const char* name;      // as a host's program list shows it, at most 24 characters
    const char* shortName; // as the Curve parameter shows it, at most 8 characters
    const char* code;      // the collectors' shorthand (empty for Flat)
    double shelfUs;        // tau1: the bass shelf
    double turnoverUs;     // tau2: the bass turnover
    double rolloffUs;      // tau3: the treble roll-off
};

inline constexpr int kNamedCurves = 20;
inline constexpr int kCustomCurve = kNamedCurves; // the Curve value past the named ones
extern const NamedCurve kCurveTable[kNamedCurves];

// The ranges of the continuous parameters. Turnover, shelf and low cut run on a log scale from
// the bottom of their range at kOffZone to the top at 1, and are off below kOffZone; the
// roll-off (the cut at 10 kHz) is linear from 0 to kMaxRolloffDb and off below kRolloffOffDb.
inline constexpr float kOffZone = 0.02f;
inline constexpr double kTurnoverRange[2] = {100.0, 1600.0};
inline constexpr double kShelfRange[2] = {10.0, 250.0};
inline constexpr double kLowCutRange[2] = {5.0, 100.0};
inline constexpr double kMaxRolloffDb = 24.0;
inline constexpr double kRolloffOffDb = 0.05;
inline constexpr double kGainRangeDb = 20.0; // -20 .. +20 dB

enum Channels : int { kStereo = 0, kMono, kLeft, kRight, kVertical, kNumChannelModes };

// The cut at 10 kHz of a roll-off time constant, and the corner of a cut at 10 kHz.
double rolloffDbOfTimeConstant(double seconds) noexcept;
double rolloffCornerOf(double decibels) noexcept;

// A named curve's turnover and shelf in Hz and its roll-off in dB, 0 where it has none.
struct NamedValues {
    double turnover;
    double rolloff;
    double shelf;
};
NamedValues namedValues(int curve) noexcept;

// The settings that shape the curve.
CurveShape shapeOf(const Values& values) noexcept;

// The input matrix of a channel choice: output lane c gets m[c][0] L + m[c][1] R.
void channelMatrix(int channels, double (&m)[2][2]) noexcept;

} // namespace curves
