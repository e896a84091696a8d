/*
 * Builds the signal as one mono float buffer appended section by section: a quarter second of
 * silence, the exponential sweep, half a second of silence, then for each of three frequencies a
 * half-second burst followed by a quarter second of silence. The buffer is then copied into
 * interleaved left and right frames and written through libsndfile as a float WAV. A failed open,
 * a short write and a failing close each become a UserError.
 */
#include "testsignal.h"

#include "error.h"
#include "portablemath.h"

#include <sndfile.h>

#include <cmath>
#include <vector>

namespace cli {

namespace {

constexpr double kAmplitude = 0.25; // -12 dBFS

} // namespace

void writeTestSignal(const std::string& path, int rate) {
    std::vector<float> samples; // mono; both channels carry it
    const double r = rate;
    const auto silence = [&](double seconds) {
        // Truncates to whole frames: 0.25 s at 44100 Hz appends 11025 zeros.
        samples.insert(samples.end(), static_cast<std::size_t>(seconds * r), 0.0f);
    };
    // Sweep: phase of an exponential chirp from f0 to f1 over T seconds.
    const double f0 = 20.0, f1 = 20000.0, sweepSeconds = 8.0;
    // The phase is the integral of the frequency f0·e^(t·k/T), so the frequency is f0 at t = 0 and
    // reaches f1 at t = T, since e^k = f1/f0 = 1000.
    const double k = std::log(f1 / f0);
    const auto sweepFrames = static_cast<long>(sweepSeconds * r);
    silence(0.25);
    for (long n = 0; n < sweepFrames; ++n) {
        const double t = static_cast<double>(n) / r;
        const double phase =
            2.0 * portable::kPi * f0 * sweepSeconds / k * (std::exp(t * k / sweepSeconds) - 1.0);
        samples.push_back(static_cast<float>(kAmplitude * std::sin(phase)));
    }
    silence(0.5);
    // Bursts of half a second with 5 ms raised-cosine edges.
    for (double frequency : {100.0, 1000.0, 10000.0}) {
        const auto frames = static_cast<long>(0.5 * r);
        const auto ramp = static_cast<long>(0.005 * r);
        for (long n = 0; n < frames; ++n) {
            double envelope = 1.0;
            // Distance in frames to the nearer end of the burst; at 48000 Hz the ramp is 240
            // frames, so the first and last 240 frames are shaped, with the envelope 0 at the very
            // first and last frame.
            const long edge = std::min(n, frames - 1 - n);
            if (edge < ramp) {
                envelope = 0.5 - 0.5 * std::cos(portable::kPi * static_cast<double>(edge) /
                                                static_cast<double>(ramp));
            }
            samples.push_back(static_cast<float>(
                kAmplitude * envelope *
                std::sin(2.0 * portable::kPi * frequency * static_cast<double>(n) / r)));
        }
        silence(0.25);
    }

    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        throw UserError("cannot write the test signal " + path + ": " + sf_strerror(nullptr));
    }
    // Interleaved: frame i puts the same sample in stereo[2i] (left) and stereo[2i+1] (right), the
    // layout sf_writef_float takes for two channels.
    std::vector<float> stereo(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        stereo[2 * i] = samples[i];
        stereo[2 * i + 1] = samples[i];
    }
    const auto frames = static_cast<sf_count_t>(samples.size());
    const bool complete = sf_writef_float(file, stereo.data(), frames) == frames;
    // The file is closed before any error is thrown, so the handle is released even when the write
    // came up short.
    const int closed = sf_close(file);
    if (!complete || closed != 0) {
        throw UserError("cannot write the test signal " + path + " (is the disk full?)");
    }
}

} // namespace cli
