// The published record curves, and the parameters of the multi-curve equalizer: what each value
// 0..1 that the host stores means, in the units of the curve, and back.
#pragma once

#include "curvedesign.h"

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

// From the values 0..1 to the units of the curve. A frequency of 0 means off.
double turnoverOf(float value) noexcept;
double shelfOf(float value) noexcept;
double lowCutOf(float value) noexcept;
double rolloffDbOf(float value) noexcept; // 0 when off
bool riaaTransferOf(float value) noexcept;
bool recordingOf(float value) noexcept;
double gainDbOf(float value) noexcept;
int curveOf(float value) noexcept; // 0 .. kCustomCurve
int channelsOf(float value) noexcept;

// And back; frequencies and levels outside their range are clamped, and 0 gives off.
float turnoverValue(double hertz) noexcept;
float shelfValue(double hertz) noexcept;
float lowCutValue(double hertz) noexcept;
float rolloffValue(double decibels) noexcept;
float gainValue(double decibels) noexcept;
float curveValue(int curve) noexcept;
float channelsValue(int channels) noexcept;

// The cut at 10 kHz of a roll-off time constant, and the corner of a cut at 10 kHz.
double rolloffDbOfTimeConstant(double seconds) noexcept;
double rolloffCornerOf(double decibels) noexcept;

// The Turnover, Rolloff and Shelf values of a named curve.
struct CurveValues {
    float turnover;
    float rolloff;
    float shelf;
};
CurveValues curveValues(int curve) noexcept;

// The settings that shape the curve, from all nine values.
CurveShape shapeOf(const float (&values)[kNumParams]) noexcept;

// The input matrix of a channel choice: output lane c gets m[c][0] L + m[c][1] R.
void channelMatrix(int channels, double (&m)[2][2]) noexcept;

} // namespace curves
