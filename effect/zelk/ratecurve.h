// Coefficient sets for the sample rates that have no set of their own in coefficients.h.
#pragma once

#include "coefficients.h"

// Rates above this keep the 44.1 kHz set: there the poles would come too close to 1 for a double.
inline constexpr float kHighestDerivedRate = 16777216.0f; // 2^24 Hz

// True for the rates that get a derived set: positive and at most kHighestDerivedRate.
bool hasDerivedSet(float rate) noexcept;

// [audio path] The set of the same form as the fixed ones (a0 = b0 = 1, the two poles and the
// two zeros real and inside the unit circle) that follows the playback curve at `rate`, relative
// to its level at 1 kHz; its `rate` is `rate`. Only for rates with hasDerivedSet. Bounded time,
// no allocation, no lock, and only + - * / on doubles, so that every platform derives the same
// bits.
CoefficientSet deriveCoefficientSet(float rate) noexcept;
