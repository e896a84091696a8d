// Zelk's parameters, described once for every plug-in format, and what the gain makes of the
// input: "Gain", -20 dB to +20 dB, and "Mode", regular (the playback curve) or inverse (the
// recording curve).
#pragma once

#include "parameters.h"

namespace zelk {

enum Parameter : int { kGain = 0, kMode = 1, kNumParams = 2 };

// In the order of Parameter.
extern const fx::Parameter kParameters[kNumParams];

// The factor by which the input is multiplied, for a gain position p (0 is -20 dB, 0.5 is 0 dB,
// 1 is +20 dB; any other finite position continues the scale): e = 40 p - 20 dB and
// g = 10^(e / 20). The single-precision path rounds e and g to single precision, the
// double-precision path computes both in double precision. Each is evaluated again only when the
// position changes, since the power of ten costs as much as a few dozen frames.
class InputGain {
public:
    InputGain() noexcept;

    float single(float position) noexcept { return factorsFor(position).single; }
    double wide(float position) noexcept { return factorsFor(position).wide; }

private:
    struct Factors {
        float position; // the position they stand for
        float single;
        double wide;
    };
    const Factors& factorsFor(float position) noexcept;

    Factors factors;
};

} // namespace zelk
