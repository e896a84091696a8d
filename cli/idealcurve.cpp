#include "idealcurve.h"

#include "portablemath.h"
#include "recordcurves.h"
#include "text.h"

#include <algorithm>
#include <cmath>

namespace cli {

namespace {

constexpr std::uint32_t kZelkId = 0x5A6B7168; // 'Zkqh'

// The display of the parameter called `name`, lowered; empty when there is none.
std::string shows(const Effect& effect, const char* name) {
    const int index = effect.findParameter(name);
    return index < 0 ? std::string() : lowered(effect.parameterDisplay(index));
}

// 20 log10 |1 + j 2 pi f tau|, tau in microseconds.
double termDb(double frequency, double tauUs) {
    const double w = 2.0 * portable::kPi * frequency * tauUs * 1e-6;
    return 10.0 * std::log10(1.0 + w * w);
}

double networkDb(const IdealCurve& curve, double frequency) {
    double db = 0.0;
    if (curve.turnoverUs > 0.0) {
        db += termDb(frequency, curve.turnoverUs);
        db -= curve.shelfUs > 0.0
                  ? termDb(frequency, curve.shelfUs)
                  : 20.0 * std::log10(2.0 * portable::kPi * frequency * curve.turnoverUs * 1e-6);
    }
    if (curve.rolloffUs > 0.0) {
        db -= termDb(frequency, curve.rolloffUs);
    }
    if (curve.riaaTransfer) {
        db += termDb(frequency, 3180.0) + termDb(frequency, 75.0) - termDb(frequency, 318.0);
    }
    return curve.recording ? -db : db;
}

} // namespace

std::string IdealCurve::title() const {
    return name + (recording ? " recording" : " playback") + " curve" +
           (riaaTransfer ? ", RIAA undone first" : "");
}

double IdealCurve::levelDb(double frequency) const {
    return networkDb(*this, frequency) - networkDb(*this, 1000.0);
}

std::optional<IdealCurve> idealCurve(Effect& effect) {
    IdealCurve curve;
    const std::string mode = shows(effect, "Mode");
    if (mode == "inverse" || mode == "record" || mode == "recording") {
        curve.recording = true;
    } else if (!mode.empty() && mode != "regular" && mode != "playback") {
        return std::nullopt;
    }
    const std::string shown = shows(effect, "Curve");
    if (shown.empty()) {
        if (static_cast<std::uint32_t>(effect.record()->uniqueID) != kZelkId) {
            return std::nullopt;
        }
        const curves::NamedCurve& riaa = curves::kCurveTable[0];
        curve.name = riaa.name;
        curve.shelfUs = riaa.shelfUs;
        curve.turnoverUs = riaa.turnoverUs;
        curve.rolloffUs = riaa.rolloffUs;
        return curve;
    }
    const auto named = std::find_if(std::begin(curves::kCurveTable), std::end(curves::kCurveTable),
                                    [&](const curves::NamedCurve& c) {
                                        return shown == lowered(c.name) ||
                                               shown == lowered(c.shortName) ||
                                               (*c.code != '\0' && shown == lowered(c.code));
                                    });
    const std::string transfer = shows(effect, "Transfer");
    const std::string lowCut = shows(effect, "Low cut");
    const std::string channels = shows(effect, "Channels");
    if (named == std::end(curves::kCurveTable) ||
        (!transfer.empty() && transfer != "flat" && transfer != "riaa") ||
        (!lowCut.empty() && lowCut != "off") || channels == "vertical") {
        return std::nullopt;
    }
    curve.name = named->name;
    curve.shelfUs = named->shelfUs;
    curve.turnoverUs = named->turnoverUs;
    curve.rolloffUs = named->rolloffUs;
    curve.riaaTransfer = transfer == "riaa";
    return curve;
}

} // namespace cli
