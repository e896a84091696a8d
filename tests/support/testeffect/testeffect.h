// An effect made for the tests alone, added to a list of effects beside the shipped ones to show
// that an effect appears in every format through its descriptor and the list: "ZelkTest", a
// gain after a fixed delay that it reports as its latency.
#pragma once

#include "descriptor.h"

namespace testeffect {

enum Parameter : int { kGain = 0, kPolarity = 1, kNumParams = 2 };

// The latency: the delay, in frames at every rate.
inline constexpr int kDelay = 37;

extern const fx::Descriptor kDescriptor;

} // namespace testeffect
