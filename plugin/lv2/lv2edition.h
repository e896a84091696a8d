// The LV2 edition of an effect as hosts see it: its address, its ports and the file that
// describes it. Shared by the plug-in library and by the program that writes the Turtle files at
// build time, so that the two can never disagree. Addresses, port indices and symbols never
// change once released: hosts save settings and sessions by them.
#pragma once

#include "descriptor.h"

#include <cstdint>
#include <string>

namespace lv2edition {

// Every plug-in has a stereo input and a stereo output, then a control input per parameter in
// the order of the effect's parameter table, then, for an effect that reports its latency, an
// output for it.
inline constexpr std::uint32_t kInLeft = 0;
inline constexpr std::uint32_t kInRight = 1;
inline constexpr std::uint32_t kOutLeft = 2;
inline constexpr std::uint32_t kOutRight = 3;
inline constexpr std::uint32_t kFirstControl = 4;
inline constexpr int kAudioPorts = 4;

// Where the addresses of the plug-ins begin.
inline constexpr const char* kAddressBase = "https://zelk.example/plugins/";

// The plug-in's address: the base and the effect's name in lower case
// ("https://zelk.example/plugins/zelkcurves").
std::string addressOf(const fx::Descriptor& effect);

// The file in the bundle that describes the plug-in ("ZelkCurves.ttl").
std::string turtleFileOf(const fx::Descriptor& effect);

// The index of the latency output, for an effect that reports its latency.
inline std::uint32_t latencyPort(const fx::Descriptor& effect) noexcept {
    return kFirstControl + static_cast<std::uint32_t>(effect.parameterCount);
}

} // namespace lv2edition
