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

} // namespace

// R = 10 log10(1 + (2 pi 10 kHz tau)^2), and the corner f3 = 10 kHz / sqrt(10^(R/10) - 1).
double rolloffDbOfTimeConstant(double seconds) noexcept {
    const double x = 2.0 * portable::kPi * kRolloffReference * seconds;
    return 10.0 * portable::log(1.0 + x * x) / portable::log(10.0);
}
double rolloffCornerOf(double decibels) noexcept {
    return kRolloffReference / std::sqrt(tenToThe(decibels / 10.0) - 1.0);
}

NamedValues namedValues(int curve) noexcept {
    const NamedCurve& c = kCurveTable[curve];
    return {c.turnoverUs > 0.0 ? cornerOf(c.turnoverUs * 1e-6) : 0.0,
            c.rolloffUs > 0.0 ? rolloffDbOfTimeConstant(c.rolloffUs * 1e-6) : 0.0,
            c.shelfUs > 0.0 ? cornerOf(c.shelfUs * 1e-6) : 0.0};
}

CurveShape shapeOf(const Values& values) noexcept {
    CurveShape shape;
    shape.turnover = values[kTurnover];
    shape.shelf = values[kShelf];
    shape.rolloff = values[kRolloff] > 0.0 ? rolloffCornerOf(values[kRolloff]) : 0.0;
    shape.lowCut = values[kLowCut];
    shape.riaaTransfer = values[kTransfer] >= 0.5;
    shape.recording = values[kMode] >= 0.5;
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
