// The record curve an effect is set to, where zelk can know it: Zelk's (the RIAA curve, for
// playback or recording by its Mode), and that of an effect with a "Curve" parameter showing
// one of the published curves (by name, short name or code), with its Mode, its Transfer (a
// capture that already has the RIAA curve in it) and its low cut off. Anything else (a custom
// curve, a low cut, a plug-in zelk does not know) has no curve to compare with.
#pragma once

#include "plugin.h"

#include <optional>
#include <string>

namespace cli {

struct IdealCurve {
    std::string name;        // "RIAA", "Columbia LP"
    double shelfUs = 0.0;    // the time constants in microseconds; 0 where the curve has none
    double turnoverUs = 0.0; // (without a shelf the bass boost rises for ever)
    double rolloffUs = 0.0;
    bool riaaTransfer = false; // the RIAA curve undone first
    bool recording = false;    // the inverse of the whole

    // "RIAA playback curve", "Columbia LP recording curve, RIAA undone first".
    std::string title() const;
    // The level of the analog network at `frequency` in dB, relative to 1 kHz.
    double levelDb(double frequency) const;
};

// The curve `effect` is set to now, if zelk can know it.
std::optional<IdealCurve> idealCurve(Effect& effect);

} // namespace cli
