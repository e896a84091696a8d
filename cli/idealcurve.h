// The record curve an effect is set to, where zelk can know it: for an effect of the list, the
// curve its descriptor says its settings stand for (Zelk: the RIAA curve for playback or
// recording by its Mode; ZelkCurves: a named curve with its Mode and Transfer). Anything else (a
// custom curve, a low cut, a plug-in zelk does not know) has no curve to compare with.
#pragma once

#include "plugin.h"

#include <optional>
#include <string>

namespace cli {

struct IdealCurve {
    std::string name; // "RIAA playback curve", "Columbia LP recording curve, RIAA undone first"
    bool recording;   // the inverse of a playback curve
    AnalogCurve network;

    const std::string& title() const { return name; }
    // The level of the analog network at `frequency` in dB, relative to 1 kHz.
    double levelDb(double frequency) const { return analogLevelDb(network, frequency); }
};

// The curve `effect` is set to now, if zelk can know it.
std::optional<IdealCurve> idealCurve(const Effect& effect);

} // namespace cli
