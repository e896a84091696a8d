// An effect made for the tests alone, added to a list of effects beside the shipped ones to show
// that an effect appears in every format through its descriptor and the list, and for zelk's
// chains: "ZelkTest", a gain after a fixed delay that it reports as its latency, which reports
// marks in its input as repairs.
#pragma once

#include "descriptor.h"

namespace testeffect {

enum Parameter : int { kGain = 0, kPolarity = 1, kNumParams = 2 };

// The latency: the delay, in frames at every rate.
inline constexpr int kDelay = 37;
// An input sample of this magnitude or more is reported as a repair of one frame.
inline constexpr double kMarked = 0.99;

extern const fx::Descriptor kDescriptor;

} // namespace testeffect
