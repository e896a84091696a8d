// The level an output reaches and the gain that sets it: the sample peak, the true peak and the
// EBU R128 integrated loudness of a stream of frames (libebur128), and the peak each type of
// output may reach before it clips.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cli {

class Meter {
public:
    // For `channels` channels at `rate`; the true peak and the loudness only where asked for.
    Meter(int channels, int rate, bool truePeak, bool loudness);
    ~Meter();
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;

    // Takes `frames` frames of channels[0 .. channels - 1].
    void add(const double* const* channels, std::size_t frames);

    // Linear, full scale 1.
    double samplePeak() const noexcept { return peak; }
    // Linear: the peak between the samples as well, as a decoder reconstructs the signal (4 times
    // oversampled below 96 kHz, twice below 192 kHz); 0 unless asked for.
    double truePeak() const;
    // LUFS over the whole stream, gated; -infinity when it is silent or shorter than 0.4 s.
    double loudness() const;

private:
    struct Loudness; // libebur128's state
    std::unique_ptr<Loudness> state;
    int channelCount;
    double peak = 0.0;
    std::vector<double> interleaved;
};

// Whether the peak that counts for an output of libsndfile format `format` is the true peak:
// for lossy outputs, whose decoders reconstruct the signal between the samples; for the others
// the sample peak before quantisation counts.
bool truePeakCounts(int format);

// The highest peak (linear) an output of `format` may have before its samples are quantised (or
// encoded) for the peak read from the written file to stay at or below `target` (linear): less
// the dither (`dithered`, one least significant bit) and the rounding of integer samples, less a
// float's rounding for float samples, and for a true peak less the rounding of its measure.
double peakCeiling(double target, int format, bool dithered);

// What --loudness and --peak ask for, in LUFS and dBFS (dBTP for lossy outputs).
struct LevelTarget {
    std::optional<double> loudness;
    std::optional<double> peak;

    bool any() const noexcept { return loudness || peak; }
};

// The gain that brings an output to `target`, from a first pass measured by `meter`: the one
// that reaches the loudness, or the peak, or with both the lower of the two (the peak a ceiling
// for the loudness).
struct Leveling {
    double gain = 1.0; // linear
    std::string text;  // for the summary and the coding history: "gain -4.21 dB for -23.0 LUFS"
    std::string error; // why no gain reaches it (a silent output), else empty
};
Leveling leveling(const Meter& meter, const LevelTarget& target, int format, bool dithered);

} // namespace cli
