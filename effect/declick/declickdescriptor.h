// ZelkDeclick, the declicker: clicks and crackle out of a record transfer, every other sample
// passed through bit for bit. Its descriptor, and the rule that turns its parameters' positions
// into what its core runs with.
#pragma once

#include "declicker.h"
#include "descriptor.h"

namespace declick {

enum Parameter : int { kSensitivity = 0, kLongest, kCrackle, kOutput, kNumParams };

extern const fx::Descriptor kDescriptor;

Settings settingsAt(const float* positions) noexcept;

} // namespace declick
