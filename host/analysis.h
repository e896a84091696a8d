// Measuring what an effect does to a sine.
#pragma once

#include <cmath>
#include <functional>

namespace host {

// Processes a block of stereo frames in place.
using StereoProcessor = std::function<void(double* left, double* right, int frames)>;

// The steady-state gain (linear) of `process` for a sine at `frequency`: a sine of amplitude
// 0.25 on both channels runs through it in blocks of `blockSize` frames for half a second to
// settle, then for one more second, to whose left output a sine at that frequency is fitted by
// least squares. Any rate and any frequency below half of it work, whole periods or not.
double measureSineGain(const StereoProcessor& process, double sampleRate, double frequency,
                       int blockSize = 512);

inline double toDb(double gain) {
    return 20.0 * std::log10(gain);
}

} // namespace host
