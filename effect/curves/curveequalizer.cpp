/*
 * Turns the host's parameter positions into filter settings and hands them to a CurveFilter. start
 * designs for the stream's rate and resets the filter from silence. change redesigns only when the
 * shape differs from designedShape, then ramps the filter to the new settings. tail designs its
 * own copy and leaves the running state alone. Until start runs, the designs use the rate that
 * designRateFor gives for 0.
 */
#include "curveequalizer.h"

#include "curvesdescriptor.h"
#include "powerten.h"

namespace {

// The longest impulse response that the tail size reports: a minute.
constexpr double kLongestTailSeconds = 60.0;

// Fields are compared exactly, so any difference, however small, counts as a new shape and causes
// a redesign.
bool sameShape(const CurveShape& a, const CurveShape& b) noexcept {
    return a.turnover == b.turnover && a.shelf == b.shelf && a.rolloff == b.rolloff &&
           a.lowCut == b.lowCut && a.riaaTransfer == b.riaaTransfer && a.recording == b.recording;
}

// Compares everything the filter runs with, so a change of gain or channels alone also counts as
// new settings.
bool sameSettings(const CurveSettingsForFilter& a, const CurveSettingsForFilter& b) noexcept {
    if (a.design.sections != b.design.sections || a.design.gain != b.design.gain ||
        a.outputGain != b.outputGain || a.referenceW != b.referenceW) {
        return false;
    }
    for (int k = 0; k < a.design.sections; ++k) {
        if (a.design.zero[k] != b.design.zero[k] || a.design.pole[k] != b.design.pole[k]) {
            return false;
        }
    }
    for (int c = 0; c < 2; ++c) {
        if (a.matrix[c][0] != b.matrix[c][0] || a.matrix[c][1] != b.matrix[c][1]) {
            return false;
        }
    }
    return true;
}

} // namespace

CurveEqualizer::CurveEqualizer() noexcept
    : filter()
    , designRate(designRateFor(0.0))
    , designedShape()
    , design()
    , target() {}

CurveSettingsForFilter CurveEqualizer::settingsFor(const curves::Values& values,
                                                   bool newRate) noexcept {
    const CurveShape shape = curves::shapeOf(values);
    if (newRate || !sameShape(shape, designedShape)) {
        design = designCurve(analogCurve(shape), designRate);
        designedShape = shape;
    }
    CurveSettingsForFilter settings;
    settings.design = design;
    // The gain in dB times 0.05 is dB/20, the exponent of ten for an amplitude ratio: +6 dB gives
    // 10^0.3, about 2.0.
    settings.outputGain = tenToThe(values[curves::kGain] * 0.05);
    settings.referenceW = referenceW(designRate);
    curves::channelMatrix(static_cast<int>(values[curves::kChannels]), settings.matrix);
    return settings;
}

void CurveEqualizer::start(const float* positions, float rate) noexcept {
    const curves::Values values = curves::settingsAt(positions);
    designRate = designRateFor(static_cast<double>(rate));
    // newRate is true because designRate may have changed while the shape did not, and the cached
    // design would still be for the old rate.
    target = settingsFor(values, true);
    filter.reset(target);
}

void CurveEqualizer::change(const float* positions) noexcept {
    const CurveSettingsForFilter next = settingsFor(curves::settingsAt(positions), false);
    // Unchanged settings start no ramp, so a host that repeats its settings leaves a running
    // change alone.
    if (!sameSettings(next, target)) {
        target = next;
        // At 44.1 kHz, 0.005 s is 220.5 frames, and adding 0.5 before truncation rounds this to
        // 221.
        const double frames = CurveFilter::kRampSeconds * designRate;
        filter.rampTo(target, static_cast<int>(frames + 0.5));
    }
}

int CurveEqualizer::tail(const float* positions, float rate) const noexcept {
    const double designed = designRateFor(static_cast<double>(rate));
    const CurveDesign tailDesign =
        designCurve(analogCurve(curves::shapeOf(curves::settingsAt(positions))), designed);
    // The cap is a minute of frames at the design rate: 2,880,000 at 48 kHz.
    return decayFrames(tailDesign, 120.0, static_cast<int>(kLongestTailSeconds * designed));
}
