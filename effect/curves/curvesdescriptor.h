// ZelkCurves, the record equalizer with every published curve: its descriptor, and the rule that
// turns its parameters' positions into what its core runs with.
#pragma once

#include "descriptor.h"
#include "recordcurves.h"

namespace curves {

extern const fx::Descriptor kDescriptor;

// The settings at `positions`. A named curve brings its own turnover, roll-off and shelf: those
// three positions count only for "Custom".
Values settingsAt(const float* positions) noexcept;

// The position of a named curve's turnover, roll-off or shelf (`index` one of those three).
float namedPosition(int curve, int index) noexcept;

} // namespace curves
