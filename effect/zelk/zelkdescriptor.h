// Zelk, the phono equalizer: mode "regular" applies the standard playback curve (3180, 318 and
// 75 us), mode "inverse" the matching recording curve, after a gain of -20 dB to +20 dB. Its
// descriptor, and the rule that turns its parameters' positions into what its core runs with.
#pragma once

#include "descriptor.h"

namespace zelk {

enum Parameter : int { kGain = 0, kMode = 1, kNumParams = 2 };

extern const fx::Descriptor kDescriptor;

// The gain in decibels at gain position p: 0 is -20 dB, 0.5 is 0 dB, 1 is +20 dB, and any other
// finite position continues the scale: e = 40 p - 20, in single precision as the single-precision
// path computes it, and in double precision as the double-precision path does.
float decibelsAt(float position) noexcept;
double wideDecibelsAt(float position) noexcept;

// What the core runs with.
struct Settings {
    float gain;   // the gain's position
    bool inverse; // mode "inverse", from a mode position of 0.5 up
};
Settings settingsAt(const float* positions) noexcept;

} // namespace zelk
