// Sample-rate conversion through libsoxr at its highest quality: 32-bit precision in double
// arithmetic, linear phase (the filter's delay taken off, so the output starts with the input),
// a passband flat within 0.01 dB to 91 % of the lower Nyquist frequency and the exact ratio of
// the two rates. Streamed: any number of frames in, the frames ready out, the rest at the end.
// libsoxr picks its engine by the processor: with AVX (every x86-64 processor of the last
// decade) the same everywhere; its plain engine, without AVX or with SOXR_USE_SIMD=0 in the
// environment, differs in the last bits and takes about twice as long.
#pragma once

#include <cstddef>
#include <vector>

struct soxr;

namespace cli {

class Resampler {
public:
    // From `inputRate` to `outputRate` (only their ratio counts), for `channels` channels.
    Resampler(double inputRate, double outputRate, int channels);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts `frames` frames of in[0 .. channels - 1] and appends what comes out to out[c].
    void process(const double* const* in, std::size_t frames, std::vector<double>* out);
    // Appends the frames still held once the input has ended.
    void finish(std::vector<double>* out);

    // Output frames per input frame.
    double ratio() const noexcept { return outputPerInput; }

private:
    void run(const double* const* in, std::size_t frames, std::vector<double>* out);

    soxr* resampler = nullptr;
    int channelCount;
    double outputPerInput;
};

} // namespace cli
