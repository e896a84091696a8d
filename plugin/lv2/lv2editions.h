// The LV2 editions of the effects: their addresses, names, ports and presets, shared by the
// plug-in library and by the program that writes their Turtle files at build time, so that the
// two can never disagree. Port indices, symbols and addresses never change once released: hosts
// save settings and sessions by them.
#pragma once

#include "parameters.h"

#include <cstdint>

namespace lv2edition {

// Every plug-in has a stereo input and a stereo output, then a control input per parameter in the
// order of the effect's parameter table.
inline constexpr std::uint32_t kInLeft = 0;
inline constexpr std::uint32_t kInRight = 1;
inline constexpr std::uint32_t kOutLeft = 2;
inline constexpr std::uint32_t kOutRight = 3;
inline constexpr std::uint32_t kFirstControl = 4;
inline constexpr int kAudioPorts = 4;

struct Edition {
    const char* uri;
    const char* name;
    const char* turtleFile; // the plug-in's description in the bundle
    const fx::Parameter* parameters;
    int parameterCount;
};

inline constexpr const char* kZelkUri = "https://zelk.example/plugins/zelk";
inline constexpr const char* kCurvesUri = "https://zelk.example/plugins/zelkcurves";

// Zelk, then ZelkCurves: the order of lv2_descriptor's indices.
extern const Edition kEditions[2];

} // namespace lv2edition
