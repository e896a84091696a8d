/*
 * Measures an output's levels and turns a level target into one gain. A Meter always tracks the
 * sample peak itself. It holds a libebur128 state only when a true peak or loudness was asked for,
 * and add feeds that state an interleaved copy of each block; truePeak and loudness read the state
 * once the blocks have been added. leveling reads a Meter after the first pass and picks the peak
 * that counts for the output format. It lowers the peak target through peakCeiling and returns the
 * smaller of the loudness and peak gains with its summary text, or an error when no gain can be
 * found.
 */
#include "level.h"

#include "formats.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace cli {

namespace {

// Amplitude ratio to decibels: a gain of 2 gives about +6.02 dB and 0.5 about -6.02 dB.
double decibels(double gain) {
    return 20.0 * std::log10(gain);
}

} // namespace

// Owns the libebur128 state so that Meter's unique_ptr frees it; a null state (a failed init) is
// not passed to ebur128_destroy.
struct Meter::Loudness {
    ebur128_state* state = nullptr;
    ~Loudness() {
        if (state != nullptr) {
            ebur128_destroy(&state);
        }
    }
};

Meter::Meter(int channels, int rate, bool truePeak, bool loudness)
    : channelCount(channels) {
    // With neither measure asked for, mode is 0, no state is made, and add keeps only the sample
    // peak.
    const int mode = (truePeak ? EBUR128_MODE_TRUE_PEAK : 0) | (loudness ? EBUR128_MODE_I : 0);
    if (mode != 0) {
        state = std::make_unique<Loudness>();
        state->state =
            ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), mode);
        // On this throw the Loudness already made is freed with a null state, so its destructor
        // does nothing.
        if (state->state == nullptr) {
            throw std::runtime_error("cannot start libebur128 for " + std::to_string(channels) +
                                     " channels at " + std::to_string(rate) + " Hz");
        }
    }
}

Meter::~Meter() = default;

void Meter::add(const double* const* channels, std::size_t frames) {
    const auto count = static_cast<std::size_t>(channelCount);
    // Starts from the peak of earlier blocks, so after every block `peak` holds the maximum
    // absolute sample of the whole stream so far.
    double top = peak;
    for (std::size_t c = 0; c < count; ++c) {
        for (std::size_t i = 0; i < frames; ++i) {
            top = std::max(top, std::fabs(channels[c][i]));
        }
    }
    peak = top;
    if (state == nullptr) {
        return;
    }
    // The buffer only grows, to the largest block seen, so blocks of equal size reuse it without
    // reallocating.
    interleaved.resize(std::max(interleaved.size(), frames * count));
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < count; ++c) {
            interleaved[i * count + c] = channels[c][i];
        }
    }
    // libebur128 takes interleaved frames: sample i of channel c sits at i * count + c, e.g. frame
    // 3 of channel 1 in stereo at index 7.
    ebur128_add_frames_double(state->state, interleaved.data(), frames);
}

double Meter::truePeak() const {
    double top = 0.0;
    // Without a state the loop does not run and the result is 0; a channel whose true peak cannot
    // be read is skipped.
    for (unsigned c = 0; state != nullptr && c < static_cast<unsigned>(channelCount); ++c) {
        double channel = 0.0;
        if (ebur128_true_peak(state->state, c, &channel) == EBUR128_SUCCESS) {
            top = std::max(top, channel);
        }
    }
    return top;
}

double Meter::loudness() const {
    // Both a missing state and a failed measurement give -infinity, the same value as silence.
    double lufs = -HUGE_VAL;
    if (state == nullptr || ebur128_loudness_global(state->state, &lufs) != EBUR128_SUCCESS) {
        return -HUGE_VAL;
    }
    return lufs;
}

bool truePeakCounts(int format) {
    return isLossy(format);
}

// Worked example for 16-bit samples with target 1.0: step = 2^-15. Without dither the ceiling is 1
// - 0.5 * 2^-15, about 0.999985. With dither it is 1 - 1.5 * 2^-15.
double peakCeiling(double target, int format, bool dithered) {
    if (truePeakCounts(format)) {
        // libebur128 reconstructs in single precision.
        return target * (1.0 - std::ldexp(1.0, -20));
    }
    const int bits = integerBits(format);
    if (bits == 0) {
        // The nearest float may lie above the double it rounds.
        return target * (1.0 - std::ldexp(1.0, -23));
    }
    // A sample is rounded to within half a step, and read back as its steps over full scale;
    // the dither adds up to one step either way.
    const double step = std::ldexp(1.0, 1 - bits);
    return target - (dithered ? 1.5 : 0.5) * step;
}

// Each target that is not given has its gain set to HUGE_VAL, so it never wins the comparison.
// Example: measured -30 LUFS with target -23 gives a loudness gain of +7 dB. If the peak gain is
// +5 dB, the peak wins, and the text reports -25 LUFS reached.
Leveling leveling(const Meter& meter, const LevelTarget& target, int format, bool dithered) {
    Leveling result;
    const bool truePeak = truePeakCounts(format);
    const char* unit = truePeak ? "dBTP" : "dBFS";
    const double measuredPeak = truePeak ? meter.truePeak() : meter.samplePeak();
    const double measuredLoudness = target.loudness ? meter.loudness() : 0.0;
    char text[160];
    if (target.loudness && !std::isfinite(measuredLoudness)) {
        result.error = "its loudness cannot be measured: it is silent or shorter than 0.4 s";
        return result;
    }
    // The silence checks run before any division by the peak. `!(x > 0)` catches a zero peak as
    // well as NaN.
    if (target.peak && !(measuredPeak > 0.0)) {
        result.error = "it is silent: no gain brings its peak to --peak";
        return result;
    }
    const double loudnessGain =
        target.loudness ? std::pow(10.0, (*target.loudness - measuredLoudness) / 20.0) : HUGE_VAL;
    const double peakGain =
        target.peak
            ? peakCeiling(std::pow(10.0, *target.peak / 20.0), format, dithered) / measuredPeak
            : HUGE_VAL;
    // A tie goes to the loudness branch, whose text names only the loudness.
    if (loudnessGain <= peakGain) {
        result.gain = loudnessGain;
        std::snprintf(text, sizeof text, "gain %+.2f dB for %.1f LUFS", decibels(loudnessGain),
                      *target.loudness);
    } else if (target.loudness) {
        result.gain = peakGain;
        std::snprintf(text, sizeof text,
                      "gain %+.2f dB for a peak of %.2f %s (loudness %.1f LUFS; %.1f LUFS would "
                      "pass the peak)",
                      decibels(peakGain), *target.peak, unit, measuredLoudness + decibels(peakGain),
                      *target.loudness);
    } else {
        result.gain = peakGain;
        std::snprintf(text, sizeof text, "gain %+.2f dB for a peak of %.2f %s", decibels(peakGain),
                      *target.peak, unit);
    }
    result.text = text;
    return result;
}

} // namespace cli
