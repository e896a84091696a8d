// The texts of the multi-curve equalizer's parameters: names, labels and display texts within
// the host's 8 characters, and the reading of what a user types for a value. Neither depends on
// the C library's locale, so a host that sets one still gets "500.5" and can send "500.5".
#pragma once

namespace curves {

// Each writes at most kVstMaxParamStrLen characters and a terminator; nothing for an index out
// of range.
void parameterName(int index, char* text) noexcept;
// The name in at most kVstMaxShortLabelLen - 1 characters and a terminator (8 bytes), for the
// short label of a parameter's properties.
void parameterShortName(int index, char* text) noexcept;
void parameterLabel(int index, char* text) noexcept;
void parameterDisplay(int index, float value, char* text) noexcept;

// The value 0..1 of parameter `index` that `text` names: a number in the parameter's units with
// or without its unit ("500", "500 Hz", "0.5 kHz", "318 us", "-16", "-16 dB"), "off" where the
// parameter can be off, or one of its choices by name (a curve by its name, its short name or its
// code). Case and surrounding spaces do not matter. False for anything else, or for a number
// outside the parameter's range.
bool parseParameter(int index, const char* text, float& value) noexcept;

} // namespace curves
