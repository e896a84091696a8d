// ZelkCurves' texts: each parameter's value written within a parameter's text length, and read
// back from what a user types ("500", "500 Hz", "0.5 kHz", "318 us", "-16", "off", a curve's
// name). What a user types is read without the C library's locale, so a host that sets one still
// gets "500.5" and can send "500.5".
#pragma once

#include "recordcurves.h"

namespace curves {

// The choices' names, as the parameters show them.
extern const char* const kTransferNames[2];
extern const char* const kModeChoices[2]; // "playback", "recording"
extern const char* const kModeNames[2];   // "playback", "record": within a text's length
extern const char* const kChannelNames[kNumChannelModes];

void writeCurve(double curve, char* text) noexcept;
void writeFrequency(double hertz, char* text) noexcept;
void writeRolloff(double decibels, char* text) noexcept;
void writeGain(double decibels, char* text) noexcept;
void writeTransfer(double value, char* text) noexcept;
void writeMode(double value, char* text) noexcept;
void writeChannels(double value, char* text) noexcept;

bool readCurve(const char* text, double& value) noexcept;
bool readTurnover(const char* text, double& value) noexcept;
bool readRolloff(const char* text, double& value) noexcept;
bool readShelf(const char* text, double& value) noexcept;
bool readLowCut(const char* text, double& value) noexcept;
bool readTransfer(const char* text, double& value) noexcept;
bool readMode(const char* text, double& value) noexcept;
bool readGain(const char* text, double& value) noexcept;
bool readChannels(const char* text, double& value) noexcept;

} // namespace curves
