// The parameters of the multi-curve equalizer, described once for every plug-in format: their
// ranges and scales, and their texts within 8 characters. What a user types is read without the
// C library's locale, so a host that sets one still gets "500.5" and can send "500.5".
#pragma once

#include "parameters.h"
#include "recordcurves.h"

namespace curves {

// In the order of Parameter.
extern const fx::Parameter kParameters[kNumParams];

// The settings at the positions a host stores.
Values valuesAt(const float (&positions)[kNumParams]) noexcept;

// The positions of a program's settings as its named curve gives them: the curve's turnover,
// roll-off and shelf, no low cut, Transfer "flat", Mode "playback", 0 dB and stereo.
void namedPositions(int curve, float (&positions)[kNumParams]) noexcept;

// The position of a named curve's turnover, roll-off or shelf (`index` one of those three).
float namedPosition(int curve, int index) noexcept;

} // namespace curves
