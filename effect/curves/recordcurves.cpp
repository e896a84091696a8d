#include "recordcurves.h"

#include "portablemath.h"
#include "powerten.h"

#include <cmath>

namespace curves {

// Sources: the trade and collectors' tables of cutting characteristics (1950s) and the replay
// tables that sound archives compiled from them.
const NamedCurve kCurveTable[kNamedCurves] = {
    {"RIAA", "RIAA", "500R-13.7", 3180.0, 318.0, 75.0},
    {"Flat", "Flat", "", 0.0, 0.0, 0.0},
    {"European 78 (250N-0)", "250N-0", "250N-0", 0.0, 636.0, 0.0},
    {"Blumlein 300 (300N-0)", "300N-0", "300N-0", 0.0, 531.0, 0.0},
    {"500 Flat (500N-0)", "500N-0", "500N-0", 0.0, 318.0, 0.0},
    {"American 78 (250N-6)", "250N-6", "250N-6", 0.0, 636.0, 27.0},
    {"American 78 (250N-8)", "250N-8", "250N-8", 0.0, 636.0, 36.2},
    {"Columbia 78", "Col 78", "300N-16", 0.0, 530.0, 100.0},
    {"Old RCA (800N-8)", "800N-8", "800N-8", 0.0, 199.0, 36.7},
    {"Decca 78 FFRR", "Decca 78", "300N-5.5", 0.0, 531.0, 25.0},
    {"CCIR 78", "CCIR 78", "350N-10.5", 0.0, 450.0, 50.0},
    {"IEC N78", "IEC N78", "350A-10.5", 3180.0, 450.0, 50.0},
    {"NAB 1942", "NAB 1942", "500N-16", 0.0, 318.0, 100.0},
    {"Columbia LP", "Col LP", "500C-16", 1590.0, 318.0, 100.0},
    {"NAB 1949 (NARTB)", "NAB 1949", "500B-16", 3180.0, 318.0, 100.0},
    {"AES 1951", "AES 1951", "400N-12.3", 0.0, 398.0, 63.7},
    {"RCA 45", "RCA 45", "800N-13.7", 0.0, 200.0, 75.0},
    {"RCA Old Orthophonic", "RCA Orth", "500N-13.7", 0.0, 318.0, 75.0},
    {"London LP (FFRR)", "London", "500C-10.5", 1590.0, 318.0, 50.0},
    {"Teldec", "Teldec", "500R-11", 3180.0, 318.0, 50.0},
};

namespace {

constexpr double kRolloffReference = 10000.0; // Hz: the roll-off is quoted as the cut here

double clamp(double x, double low, double high) noexcept {
    return x < low ? low : (x > high ? high : x);
}

// A log scale from range[0] at kOffZone to range[1] at 1; off below kOffZone.
double logScaleOf(float value, const double (&range)[2]) noexcept {
    if (!(value >= kOffZone)) {
        return 0.0;
    }
    const double position = (static_cast<double>(value) - kOffZone) / (1.0 - kOffZone);
    return range[0] * portable::exp(position * portable::log(range[1] / range[0]));
}
float logScaleValue(double hertz, const double (&range)[2]) noexcept {
    if (!(hertz > 0.0)) {
        return 0.0f;
    }
    const double position = portable::log(clamp(hertz, range[0], range[1]) / range[0]) /
                            portable::log(range[1] / range[0]);
    return static_cast<float>(kOffZone + position * (1.0 - kOffZone));
}

int stepOf(float value, int steps) noexcept {
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value >= 1.0f) {
        return steps;
    }
    return static_cast<int>(static_cast<double>(value) * steps + 0.5);
}

} // namespace

double turnoverOf(float value) noexcept {
    return logScaleOf(value, kTurnoverRange);
}
double shelfOf(float value) noexcept {
    return logScaleOf(value, kShelfRange);
}
double lowCutOf(float value) noexcept {
    return logScaleOf(value, kLowCutRange);
}
double rolloffDbOf(float value) noexcept {
    const double decibels = static_cast<double>(value) * kMaxRolloffDb;
    return decibels >= kRolloffOffDb ? clamp(decibels, 0.0, kMaxRolloffDb) : 0.0;
}
bool riaaTransferOf(float value) noexcept {
    return value >= 0.5f;
}
bool recordingOf(float value) noexcept {
    return value >= 0.5f;
}
double gainDbOf(float value) noexcept {
    return clamp(static_cast<double>(value), 0.0, 1.0) * (2.0 * kGainRangeDb) - kGainRangeDb;
}
int curveOf(float value) noexcept {
    return stepOf(value, kCustomCurve);
}
int channelsOf(float value) noexcept {
    return stepOf(value, kNumChannelModes - 1);
}

float turnoverValue(double hertz) noexcept {
    return logScaleValue(hertz, kTurnoverRange);
}
float shelfValue(double hertz) noexcept {
    return logScaleValue(hertz, kShelfRange);
}
float lowCutValue(double hertz) noexcept {
    return logScaleValue(hertz, kLowCutRange);
}
float rolloffValue(double decibels) noexcept {
    return static_cast<float>(clamp(decibels, 0.0, kMaxRolloffDb) / kMaxRolloffDb);
}
float gainValue(double decibels) noexcept {
    return static_cast<float>((clamp(decibels, -kGainRangeDb, kGainRangeDb) + kGainRangeDb) /
                              (2.0 * kGainRangeDb));
}
float curveValue(int curve) noexcept {
    return static_cast<float>(static_cast<double>(curve) / kCustomCurve);
}
float channelsValue(int channels) noexcept {
    return static_cast<float>(static_cast<double>(channels) / (kNumChannelModes - 1));
}

// R = 10 log10(1 + (2 pi 10 kHz tau)^2), and the corner f3 = 10 kHz / sqrt(10^(R/10) - 1).
double rolloffDbOfTimeConstant(double seconds) noexcept {
    const double x = 2.0 * portable::kPi * kRolloffReference * seconds;
    return 10.0 * portable::log(1.0 + x * x) / portable::log(10.0);
}
double rolloffCornerOf(double decibels) noexcept {
    return kRolloffReference / std::sqrt(tenToThe(decibels / 10.0) - 1.0);
}

CurveValues curveValues(int curve) noexcept {
    const NamedCurve& c = kCurveTable[curve];
    return {c.turnoverUs > 0.0 ? turnoverValue(cornerOf(c.turnoverUs * 1e-6)) : 0.0f,
            c.rolloffUs > 0.0 ? rolloffValue(rolloffDbOfTimeConstant(c.rolloffUs * 1e-6)) : 0.0f,
            c.shelfUs > 0.0 ? shelfValue(cornerOf(c.shelfUs * 1e-6)) : 0.0f};
}

CurveShape shapeOf(const float (&values)[kNumParams]) noexcept {
    CurveShape shape;
    shape.turnover = turnoverOf(values[kTurnover]);
    shape.shelf = shelfOf(values[kShelf]);
    const double rolloff = rolloffDbOf(values[kRolloff]);
    shape.rolloff = rolloff > 0.0 ? rolloffCornerOf(rolloff) : 0.0;
    shape.lowCut = lowCutOf(values[kLowCut]);
    shape.riaaTransfer = riaaTransferOf(values[kTransfer]);
    shape.recording = recordingOf(values[kMode]);
    return shape;
}

void channelMatrix(int channels, double (&m)[2][2]) noexcept {
    switch (channels) {
    case kMono: // (L + R) / 2 on both: a mono groove read with a stereo cartridge
        m[0][0] = 0.5, m[0][1] = 0.5, m[1][0] = 0.5, m[1][1] = 0.5;
        break;
    case kLeft:
        m[0][0] = 1.0, m[0][1] = 0.0, m[1][0] = 1.0, m[1][1] = 0.0;
        break;
    case kRight:
        m[0][0] = 0.0, m[0][1] = 1.0, m[1][0] = 0.0, m[1][1] = 1.0;
        break;
    case kVertical: // (L - R) / 2 on both: the groove's vertical component
        m[0][0] = 0.5, m[0][1] = -0.5, m[1][0] = 0.5, m[1][1] = -0.5;
        break;
    default:
        m[0][0] = 1.0, m[0][1] = 0.0, m[1][0] = 0.0, m[1][1] = 1.0;
        break;
    }
}

} // namespace curves
